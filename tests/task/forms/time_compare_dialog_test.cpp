// The compare settings dialog, for a backup task and for a restore.
#include "task/forms/time_compare_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "task/task_file.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Drives the compare settings dialog through EditCompareSettings and EditTimeTolerance and checks
// what ends up in the caller's variables. The answer to the dialog is handed to WhenShown before
// the modal call, because the test gets control back only after the dialog has closed. That lambda
// reads the controls into captured locals, changes some and then accepts or cancels; the
// expectations follow once the call has returned. The settings come from this helper, which starts
// from NewTaskSettings and overrides the three fields the dialog edits.
TTaskSettings Task(TCompareMode mode, int span, int dst)
{
    TTaskSettings t = NewTaskSettings();
    t.CompareMode = mode;
    t.Timespan = span;
    t.IgnoreDst = dst;
    return t;
}

// Each stored mode opens chosen, with only the offered modes shown, and
// comes back unchanged, also one that is not offered.
TEST(TimeCompareDialog, EachModeOpensChosenAndComesBackUnchanged)
{
    const struct {
        TCompareMode mode;
        // When true, the two modes that look at the size are hidden. The last row combines this
        // with cmSizeOnly, so the chosen button is itself a hidden one and must still be returned.
        bool noSize;
        // Not the number of the Qt::CheckState: 1 stands for Checked and 2 for PartiallyChecked,
        // while Qt numbers them the other way round. A plain cast between the two would swap them.
        int dst;
        const char* button;
        const char* shown;
        Qt::CheckState state;
    } cases[] = {
        {cmNewer, false, 0, "rbNewer", "rbNewer rbExact rbTimeSize rbSizeOnly", Qt::Unchecked},
        {cmExact, false, 1, "rbExact", "rbNewer rbExact rbTimeSize rbSizeOnly", Qt::Checked},
        {cmTimeSize, false, 2, "rbTimeSize", "rbNewer rbExact rbTimeSize rbSizeOnly", Qt::PartiallyChecked},
        {cmSizeOnly, true, 2, "rbSizeOnly", "rbNewer rbExact", Qt::PartiallyChecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The flags, the text and the span start at values the expectations reject, so a lambda
        // that never ran cannot pass unnoticed.
        bool chosen = false, modesShown = false;
        QString shown;
        Qt::CheckState state = Qt::Unchecked;
        int span = 0;
        WhenShown(QStringLiteral("TimeCompareDialog"), [&](QWidget* d) {
            chosen = Child<QRadioButton>(d, c.button)->isChecked();
            modesShown = Child(d, "pnTop")->isVisibleTo(d);
            QStringList visible;
            for (const char* name : {"rbNewer", "rbExact", "rbTimeSize", "rbSizeOnly"})
                if (Child(d, name)->isVisibleTo(d)) visible << QString::fromLatin1(name);
            // The names are joined in the order of the loop above, so the expected strings in the
            // table must list the buttons in that same order.
            shown = visible.join(QLatin1Char(' '));
            state = Child<QCheckBox>(d, "cbDstIgnore")->checkState();
            span = Child<QSpinBox>(d, "reTimeDiff")->value();
            // Return goes to the widget that has the focus instead of clicking OK, so this also
            // checks that the key alone accepts the dialog.
            PressKey(FocusIn(d), Qt::Key_Return);
        });
        TTaskSettings t = Task(c.mode, 3600, c.dst);
        ASSERT_TRUE(EditCompareSettings(QPoint(20, 20), false, c.noSize, t));
        EXPECT_TRUE(chosen);
        EXPECT_TRUE(modesShown);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(span, 3600);
        EXPECT_EQ(t.CompareMode, c.mode);
        EXPECT_EQ(t.Timespan, 3600);
        EXPECT_EQ(t.IgnoreDst, c.dst);
    }
}

TEST(TimeCompareDialog, EachControlChangesItsField)
{
    // Every row starts from cmTimeSize, 10 and 2 and moves one control. The other two expected
    // values are therefore the starting ones, which shows that a control does not disturb its
    // neighbours' fields.
    const struct {
        const char* what;
        std::function<void(QWidget*)> act;
        TCompareMode mode;
        // The allowance starts partially checked (2). A click on a tristate box goes on to
        // Checked, which is stored as 1; reaching Unchecked would take a second click, so the
        // "off" row sets the state directly.
        int span, dst;
    } cases[] = {
        {"exact", [](QWidget* d) { Child<QRadioButton>(d, "rbExact")->click(); }, cmExact, 10, 2},
        {"size only", [](QWidget* d) { Child<QRadioButton>(d, "rbSizeOnly")->click(); }, cmSizeOnly, 10, 2},
        {"tolerance",
         [](QWidget* d) {
             auto* s = Child<QSpinBox>(d, "reTimeDiff");
             // Selected first so that the typed digits replace the 10; otherwise they would be
             // added to it.
             s->selectAll();
             QTest::keyClicks(s, QStringLiteral("90"));
         },
         cmTimeSize, 90, 2},
        {"allowance on", [](QWidget* d) { Child<QCheckBox>(d, "cbDstIgnore")->click(); }, cmTimeSize, 10, 1},
        {"allowance off", [](QWidget* d) { Child<QCheckBox>(d, "cbDstIgnore")->setCheckState(Qt::Unchecked); },
         cmTimeSize, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WhenShown(QStringLiteral("TimeCompareDialog"), [&](QWidget* d) {
            c.act(d);
            Child<QPushButton>(d, "OK")->click();
        });
        TTaskSettings t = Task(cmTimeSize, 10, 2);
        ASSERT_TRUE(EditCompareSettings(QPoint(20, 20), false, false, t));
        EXPECT_EQ(t.CompareMode, c.mode);
        EXPECT_EQ(t.Timespan, c.span);
        EXPECT_EQ(t.IgnoreDst, c.dst);
    }
}

TEST(TimeCompareDialog, CancelAndEscapeWriteNothing)
{
    for (const bool escape : {false, true}) {
        WhenShown(QStringLiteral("TimeCompareDialog"), [&](QWidget* d) {
            // All three controls are moved away from the values passed in (cmExact, 5 and 0), so a
            // write of any one of them would show after the dialog is dismissed.
            Child<QRadioButton>(d, "rbSizeOnly")->click();
            Child<QSpinBox>(d, "reTimeDiff")->setValue(77);
            Child<QCheckBox>(d, "cbDstIgnore")->setCheckState(Qt::Checked);
            if (escape) PressKey(FocusIn(d), Qt::Key_Escape);
            else Child<QPushButton>(d, "Cancel")->click();
        });
        TTaskSettings t = Task(cmExact, 5, 0);
        EXPECT_FALSE(EditCompareSettings(QPoint(20, 20), false, false, t));
        EXPECT_EQ(t.CompareMode, cmExact);
        EXPECT_EQ(t.Timespan, 5);
        EXPECT_EQ(t.IgnoreDst, 0);
    }
}

// A restore edits the tolerance and an on/off allowance only.
TEST(TimeCompareDialog, TheToleranceAloneForARestore)
{
    // Both start as true because false is expected; they have to be overwritten by the lambda for
    // the test to pass.
    bool modesShown = true, tristate = true;
    WhenShown(QStringLiteral("TimeCompareDialog"), [&](QWidget* d) {
        modesShown = Child(d, "pnTop")->isVisibleTo(d);
        auto* box = Child<QCheckBox>(d, "cbDstIgnore");
        tristate = box->isTristate();
        // With two states, one click takes the box from checked to unchecked, so dst goes from
        // true to false. A tristate box would show a different cycle.
        box->click();
        Child<QSpinBox>(d, "reTimeDiff")->setValue(4);
        Child<QPushButton>(d, "OK")->click();
    });
    int diff = 2;
    bool dst = true;
    ASSERT_TRUE(EditTimeTolerance(QPoint(20, 20), diff, dst));
    EXPECT_FALSE(modesShown);
    EXPECT_FALSE(tristate);
    EXPECT_EQ(diff, 4);
    EXPECT_FALSE(dst);
}

TEST(TimeCompareDialog, ACentrePointCentresAndBottomPosPutsTheBottomEdgeThere)
{
    QRect centred, above;
    WhenShown(QStringLiteral("TimeCompareDialog"), [&](QWidget* d) {
        // Taken while the dialog is still open, since it is gone by the time the call returns. The
        // frame geometry includes the window's border and title bar, which the placement has to
        // count in.
        centred = d->frameGeometry();
        PressKey(FocusIn(d), Qt::Key_Escape);
    });
    TTaskSettings t = Task(cmNewer, 2, 2);
    EXPECT_FALSE(EditCompareSettings(CenterPos, false, false, t));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels of slack for the rounding when a width or height is halved.
    EXPECT_LE(std::abs(centred.center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(centred.center().y() - screen.center().y()), 2);

    WhenShown(QStringLiteral("TimeCompareDialog"), [&](QWidget* d) {
        // QRect::bottom() is the last row inside the rectangle, so the edge itself is one further:
        // a frame with top 260 and height 240 has bottom() 499 and its edge at 500.
        above = d->frameGeometry();
        PressKey(FocusIn(d), Qt::Key_Escape);
    });
    // The second argument turns the point's meaning round: the dialog stands on y = 500 instead of
    // starting there.
    EXPECT_FALSE(EditCompareSettings(QPoint(300, 500), true, false, t));
    // The frame of a window is known only once it is shown; the bottom edge
    // is off by at most its border.
    EXPECT_NEAR(above.bottom() + 1, 500, 8);
    // The top must lie above y = 300, so the dialog really extends upwards from the point by more
    // than 200 pixels.
    EXPECT_LT(above.top(), 500 - 200);
}

// A task with its compare settings away from the defaults, opened and
// confirmed, is written as it was, byte for byte.
TEST(TimeCompareDialog, AnUnchangedTaskIsWrittenAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 0 lies below the field's range: a task written by hand may hold it.
    for (int span : {7200, 0}) {
        // For the span of 0 the spin box cannot show the stored value. Writing back what it shows
        // would change the task, so an untouched field has to leave the span alone.
        TTaskSettings task = Task(cmSizeOnly, span, 1);
        task.Destination = dir.path() + QStringLiteral("/dest");
        const QString before = dir.path() + QStringLiteral("/before.cvj");
        const QString after = dir.path() + QStringLiteral("/after.cvj");
        // The reference file has to be written before the dialog runs, because the call edits the
        // same task object in place.
        ASSERT_TRUE(WriteTaskFile(before, task).Ok);
        WhenShown(QStringLiteral("TimeCompareDialog"), [](QWidget* d) { Child<QPushButton>(d, "OK")->click(); });
        // The size modes are hidden although the task uses one of them, so confirming must not
        // replace the mode with an offered one either.
        ASSERT_TRUE(EditCompareSettings(QPoint(20, 20), false, true, task));
        ASSERT_TRUE(WriteTaskFile(after, task).Ok);
        QFile a(before), b(after);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << span;
    }
}

}  // namespace
}  // namespace corvasta::testing
