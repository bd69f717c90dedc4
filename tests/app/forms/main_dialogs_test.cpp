// The main window's small dialogs: the tray start prompt, the date
// selection, the note editor, the start screen and the lamp, with the rules
// behind them tried as tables.
#include "app/forms/lamp.h"
#include "app/forms/main_form.h"
#include "app/forms/memo_dialog.h"
#include "app/forms/select_date_dialog.h"
#include "app/forms/start_imm_dialog.h"
#include "app/forms/start_screen.h"
#include "app/main_dialogs.h"
#include "foundation/date_format.h"
#include "foundation/forms/gui_helpers.h"
#include "platform/user_account.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>

using namespace corvasta;

namespace {

// Tests the rules for place, date and width as plain functions with known values, and the windows
// through their widgets. Where a dialog is opened for an answer, WhenShown is given a function
// first, because the opening call returns only once the dialog is closed; the function reads and
// works the widgets meanwhile, and the test then compares the returned choice and data. Press
// finds a button by its object name for those functions; if there is none, the assertion ends
// Press alone, not its caller.
void Press(QWidget* window, const char* button)
{
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

TEST(MainDialogRules, TrayPromptStaysInsideTheWorkArea)
{
    // The prompt's place is its size plus 20 pixels left of and above the mouse, but at least 10
    // inside the work area's left and top edges, which lie at 100 and 50. For the mouse at 150,
    // 100 that gives 150 - 200 - 20 = -70 and 100 - 150 - 20 = -70, so both are pulled in, to 110
    // and 60.
    const QRect work(100, 50, 1000, 700);
    const struct {
        QPoint cursor;
        QPoint place;
    } cases[] = {
        {{700, 600}, {700 - 200 - 20, 600 - 150 - 20}},  // above and left of the mouse
        {{150, 100}, {110, 60}},                          // 50 pixels from the corner: 10 inside
        {{400, 120}, {180, 60}},                          // only the top is pulled in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor.x());
        EXPECT_EQ(TrayPromptPlace(c.cursor, QSize(200, 150), work), c.place);
    }
}

TEST(MainDialogRules, RelativeDatesAndTheConfirmedSelection)
{
    // The last day of a month, with a time of day: going back one month has to cut the day to 29,
    // and the time has to survive each step. The units run from 1: day, week, month, year.
    const TDateTime now = EncodeDateTime(2024, 3, 31, 15, 30, 0, 0);
    const struct {
        int unit, count;
        TDateTime date;
    } cases[] = {
        {1, 3, EncodeDateTime(2024, 3, 28, 15, 30, 0, 0)},
        {2, 2, EncodeDateTime(2024, 3, 17, 15, 30, 0, 0)},
        {3, 1, EncodeDateTime(2024, 2, 29, 15, 30, 0, 0)},  // no 31 February: the month's last day
        {4, 1, EncodeDateTime(2023, 3, 31, 15, 30, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_NEAR(RelativeDate(c.unit, c.count, now), c.date, 1e-6);
    }
    // A fixed choice gives Mode 0 whatever the unit, and its date loses the time of day: 15:30
    // becomes midnight.
    const TDateSelection fixed = ConfirmedDateSelection(true, 2, 5, now, 1);
    EXPECT_EQ(fixed.Mode, 0);
    EXPECT_EQ(fixed.Date, EncodeDate(2024, 3, 31));
    EXPECT_EQ(fixed.Auto, 1);
    // The unit comes in as a list index from 0 and goes out as a Mode from 1: index 2, the months,
    // gives Mode 3.
    const TDateSelection relative = ConfirmedDateSelection(false, 2, 5, now, 0);
    EXPECT_EQ(relative.Mode, 3);
    EXPECT_EQ(relative.Count, 5);

    // The arguments are the present width, the widest line and the work area's width. A line of
    // 900 would want 900 + 90 = 990 and is held to 1000 / 2 = 500.
    EXPECT_EQ(MemoClientWidth(300, 200, 1000), 300);  // wide enough already
    EXPECT_EQ(MemoClientWidth(100, 200, 1000), 220);  // the widest line and a tenth
    EXPECT_EQ(MemoClientWidth(100, 900, 1000), 500);  // at most half the work area
}

TEST(StartImmDialogTest, EachButtonGivesItsChoiceAndClosingIsCancel)
{
    const struct {
        const char* button;
        int result;
    } cases[] = {{"bbBackup", tsBackup}, {"bbStandby", tsBackupStandby}, {"bbHibernate", tsBackupHibernate},
                 {"bbCancel", tsCancel}, {nullptr, tsCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "Escape");
        QString title;
        WhenShown(QStringLiteral("StartImmDialog"), [&title, &c](QWidget* w) {
            title = w->windowTitle();
            // A null name stands for closing with Escape, which has to give the same result as the
            // Cancel button.
            if (c.button) Press(w, c.button);
            else PressKey(FocusIn(w), Qt::Key_Escape);
        });
        EXPECT_EQ(AskTrayStart(QPoint(900, 700), QStringLiteral("Daily")), c.result);
        EXPECT_EQ(title, QStringLiteral("Backup task: Daily"));
    }
}

TEST(StartImmDialogTest, OpensTenPixelsInsideTheWorkAreaNearItsCorner)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    TStartImmDialog dialog;
    // For a dialog larger than 20 pixels each way, 50 - size - 20 falls below 10, so the margin
    // decides and the test need not know the real size.
    dialog.Prepare(work.topLeft() + QPoint(50, 50), QStringLiteral("Daily"));
    EXPECT_EQ(dialog.frameGeometry().topLeft(), work.topLeft() + QPoint(10, 10));
}

TEST(SelectDateDialogTest, ARelativeSelectionOpensOnItsPageAndComesBackUnchanged)
{
    TDateSelection sel;
    sel.Mode = 3;
    sel.Count = 2;
    sel.Auto = 1;
    // A date far from the relative one: the label has to be worked out from today, not from this
    // stored date.
    sel.Date = EncodeDate(2020, 5, 6);
    QString unit, shown;
    bool relativePage = false;
    WhenShown(QStringLiteral("SelectDateDialog"), [&](QWidget* w) {
        relativePage = w->findChild<QStackedWidget*>(QStringLiteral("pcDate"))->currentWidget()->objectName() ==
                       QLatin1String("tsRelative");
        unit = w->findChild<QComboBox*>(QStringLiteral("cbTimeUnit"))->currentText();
        shown = w->findChild<QLabel*>(QStringLiteral("laDate"))->text();
        Press(w, "OKBtn");
    });
    const QString expected = QStringLiteral("< ") + DateToStr(RelativeDate(3, 2, Now()));
    ASSERT_TRUE(SelectDate(QPoint(-1, -1), QStringLiteral("Delete logs"), sel));
    EXPECT_TRUE(relativePage);
    EXPECT_EQ(unit, QStringLiteral("month(s)"));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(sel.Mode, 3);
    EXPECT_EQ(sel.Count, 2);
    EXPECT_EQ(sel.Auto, 1);

    // The unit and count follow the controls; Cancel changes nothing.
    WhenShown(QStringLiteral("SelectDateDialog"), [](QWidget* w) {
        // Index 1 is the weeks, unit 2 for RelativeDate; the label has to follow while the dialog
        // is still open.
        w->findChild<QComboBox*>(QStringLiteral("cbTimeUnit"))->setCurrentIndex(1);
        w->findChild<QSpinBox*>(QStringLiteral("reCount"))->setValue(4);
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("laDate"))->text(),
                  QStringLiteral("< ") + DateToStr(RelativeDate(2, 4, Now())));
        Press(w, "CancelBtn");
    });
    EXPECT_FALSE(SelectDate(QPoint(10, 10), QString(), sel));
    EXPECT_EQ(sel.Mode, 3);
    EXPECT_EQ(sel.Count, 2);
}

TEST(SelectDateDialogTest, AFixedDateComesBackAtMidnight)
{
    TDateSelection sel;
    // Starts from a relative Mode, so the click on the fixed choice has to turn the page and the
    // result has to become Mode 0.
    sel.Mode = 2;
    sel.Count = 1;
    WhenShown(QStringLiteral("SelectDateDialog"), [](QWidget* w) {
        w->findChild<QRadioButton*>(QStringLiteral("rbFixed"))->click();
        EXPECT_EQ(w->findChild<QStackedWidget*>(QStringLiteral("pcDate"))->currentWidget()->objectName(),
                  QStringLiteral("tsFixed"));
        w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker"))->setDate(QDate(2023, 11, 5));
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    ASSERT_TRUE(SelectDate(QPoint(-1, -1), QString(), sel));
    EXPECT_EQ(sel.Mode, 0);
    EXPECT_EQ(sel.Date, EncodeDate(2023, 11, 5));
}

TEST(MemoDialogTest, LinesGoAndComeAsCommaText)
{
    // In comma text a line with a comma or a blank stands in quotes; the line added below needs
    // none.
    QString text = QStringLiteral("first,\"with, comma\",\"with blank\"");
    QString shown;
    WhenShown(QStringLiteral("MemoDialog"), [&shown](QWidget* w) {
        auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
        shown = memo->toPlainText();
        EXPECT_EQ(w->focusWidget(), memo);  // the text has the focus once the window is active
        memo->appendPlainText(QStringLiteral("last"));
        Press(w, "OKBtn");
    });
    ASSERT_TRUE(EditMemo(QPoint(-1, -1), QStringLiteral("Note"), QStringLiteral("Note of the task:"), text));
    EXPECT_EQ(shown, QStringLiteral("first\nwith, comma\nwith blank"));
    EXPECT_EQ(text, QStringLiteral("first,\"with, comma\",\"with blank\",last"));

    WhenShown(QStringLiteral("MemoDialog"), [](QWidget* w) {
        w->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->setPlainText(QStringLiteral("gone"));
        Press(w, "CancelBtn");
    });
    EXPECT_FALSE(EditMemo(QPoint(-1, -1), QString(), QString(), text));
    EXPECT_EQ(text, QStringLiteral("first,\"with, comma\",\"with blank\",last"));
}

TEST(MemoDialogTest, ALongLineWidensTheWindowUpToHalfTheWorkArea)
{
    const int half = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    TMemoDialog narrow;
    narrow.Prepare(QPoint(-1, -1), QString(), QString(), QStringLiteral("short"), true);
    TMemoDialog wide;
    wide.Prepare(QPoint(-1, -1), QString(), QString(), QString(25, QLatin1Char('w')), true);
    TMemoDialog huge;
    huge.Prepare(QPoint(-1, -1), QString(), QString(), QString(2000, QLatin1Char('w')), true);
    EXPECT_GT(wide.width(), narrow.width());
    // The limit is for the text area, so the viewport is measured; the window may be wider by its
    // frame and margins.
    EXPECT_LE(huge.findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->viewport()->width(), half);
    EXPECT_GT(huge.width(), wide.width());
}

TEST(StartScreenTest, ShowsTheStartsLines)
{
    TStartScreen screen;
    // The test never calls show itself: ShowMsg has to show the screen as well as fill its labels.
    screen.ShowMsg(QStringLiteral("Version 6.2"), QStringLiteral("Test build"), QStringLiteral("Loading tasks"));
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("lblVers"))->text(), QStringLiteral("Version 6.2"));
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("lblCop"))->text(), QStringLiteral("Test build"));
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("lblHint"))->text(), QStringLiteral("Loading tasks"));
}

// The main window's lamp beside "Keep running in background": shown to a
// user who may administer the machine, lit while the program runs as root,
// and painted in the colour of its state.
TEST(LampTest, TheMainWindowsLampShowsTheRightsTheProgramRunsWith)
{
    TMainWindowState state;
    TBuMainForm form(state);
    auto* lamp = form.findChild<TLamp*>(QStringLiteral("lmpAdmin"));
    ASSERT_NE(lamp, nullptr);
    // isHidden tells what was set for the lamp itself; isVisible would be false here in any case,
    // as the form is not shown yet.
    EXPECT_EQ(!lamp->isHidden(), UserIsAdministrator() || ProcessRunsAsRoot());
    EXPECT_EQ(lamp->LightOn(), ProcessRunsAsRoot());
    // Drawn in the shown window, also where this user would not see it.
    lamp->show();
    ASSERT_TRUE(ShowActive(&form));
    ASSERT_FALSE(lamp->size().isEmpty());
    for (bool on : {true, false}) {
        // Both states are set by hand, since the account that runs the test gives just one of
        // them.
        lamp->SetLightOn(on);
        const QImage image = lamp->grab().toImage();
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)),
                  on ? QColor(0, 155, 0) : QColor(179, 40, 26));
    }
}

}  // namespace
