// The control panel on a laptop's screen of 1366x768 keeps its shape: made
// nearly as wide as the screen, ten rounds of German, hidden to the
// notification area and shown again, and back to English leave it as wide
// and high as it was, inside the screen;
// and in both languages every text of the automatic page with a weekly
// slot in front (as the program started at logon shows it) is whole.
#include "app/forms/auto_backups_page.h"
#include "app/forms/main_form.h"
#include "app/program_settings.h"
#include "foundation/forms/check_boxes.h"
#include "support/program_catalogues.h"
#include "clipped_controls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

using namespace corvasta;

namespace {

class PanelShape : public ::testing::Test {
protected:
    static void SetUpTestSuite() { corvasta::testing::UseProgramCatalogues(); }
    void TearDown() override
    {
        SwitchTo("en");
        MainWindowState() = TMainWindowState{};
    }

    static void SwitchTo(const char* code)
    {
        SwitchWindowLanguage(QString::fromLatin1(code));
        // The panel fits itself to the new texts once every page has them.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The program's state with a weekly slot, as the wizard or the page
    // makes it (the automatic page shows the program's slots).
    static TMainWindowState& WithWeeklySlot()
    {
        TMainWindowState& state = MainWindowState();
        state = TMainWindowState{};
        state.AutoTasks.resize(16);
        // The pixel density the settings file gives the window's place.
        state.FormPos.dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        state.AutoTasks[0].TaskName = QStringLiteral("daily");
        state.AutoTasks[0].TaskPath = QStringLiteral("/home/anna/daily.buj");
        state.AutoTasks[0].BuProcess = asWeekDay;
        state.AutoTasks[0].WeekDay = 127;
        return state;
    }

    // The texts the person cannot read whole: a label or button narrower
    // than its text, a combo box's field narrower than what it shows.
    static QStringList CutTexts(QWidget* window)
    {
        QStringList cut;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            QString text;
            int room = 0;
            if (auto* combo = qobject_cast<TCheckComboBox*>(w)) {
                text = combo->DisplayText();
                QStyleOptionComboBox option;
                option.initFrom(combo);
                room = combo->style()
                           ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                           .width();
            } else if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap()) {
                text = label->text();
                if (label->textFormat() == Qt::RichText || text.contains(QLatin1Char('<'))) continue;
                room = label->contentsRect().width() - 2 * label->margin() - label->indent();
            } else {
                continue;
            }
            text.remove(QLatin1Char('&'));
            const int needed = w->fontMetrics().horizontalAdvance(text.section(QLatin1Char('\n'), 0, 0));
            if (!text.isEmpty() && needed > room)
                cut << QStringLiteral("%1 \"%2\": %3 of %4").arg(w->objectName(), text).arg(room).arg(needed);
        }
        return cut;
    }
};

TEST_F(PanelShape, TenRoundsOfGermanHiddenShownAndBackLeaveItsSize)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
    TMainWindowState& state = WithWeeklySlot();
    TBuMainForm form(state);
    form.SetFollowAutostart(false);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    // Made wider by the person, nearly as wide as the screen: a width the
    // window's place on the screen is restored with at every show.
    form.resize(area.width() - 80, form.height());
    QCoreApplication::processEvents();
    const QSize size = form.size();
    ASSERT_EQ(size.width(), area.width() - 80);
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        SwitchTo("de");
        // As the icon's click hides it and brings it back.
        form.KeepState();
        form.hide();
        form.ShowAndActivate();
        QCoreApplication::processEvents();
        SwitchTo("en");
        ASSERT_EQ(form.size(), size);
        EXPECT_TRUE(area.contains(form.frameGeometry()));
    }
}

TEST_F(PanelShape, EveryTextOfTheAutomaticPageIsWholeInBothLanguages)
{
    TMainWindowState& state = WithWeeklySlot();
    TBuMainForm form(state);
    form.SetFollowAutostart(false);
    form.ShowPage(TMainPage::mpAuto);
    form.AutoPage()->ShowAutoTask(0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* code : {"en", "de", "en"}) {
        SCOPED_TRACE(code);
        SwitchTo(code);
        auto* days = form.findChild<TCheckComboBox*>(QStringLiteral("ccWeekdays"));
        ASSERT_TRUE(days && days->isVisible());
        EXPECT_EQ(CutTexts(&form).join(QLatin1String("; ")).toStdString(), "");
        EXPECT_EQ(corvasta::testing::ClippedControls(&form, &form, false).join(QLatin1String("; ")).toStdString(), "");
    }
}

}  // namespace
