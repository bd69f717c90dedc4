// The main window with the windows behind it, offscreen: the settings
// button opens the program preferences; the automatic page is the slot page,
// whose slots are written as the page is left; "Keep running in background"
// brings the autostart entry in line, unless the program was told to leave
// it alone.
#include "app/forms/auto_backups_page.h"
#include "app/forms/main_form.h"
#include "app/forms/settings_dialog.h"
#include "app/program_settings.h"
#include "app/forms/panel_settings_fixture.h"
#include "foundation/forms/gui_helpers.h"
#include "platform/desktop_links.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class MainFormSettingsTest : public PanelSettingsFixture {
protected:
    void SetUp() override
    {
        PanelSettingsFixture::SetUp();
        WriteSettings({});
        Load();
    }
    QString Entry() const { return Path(QStringLiteral("home/.config/autostart/Corvasta.desktop")); }

    template <typename T>
    static T* Get(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(MainFormSettingsTest, SettingsButtonOpensThePreferencesAndTheAutoPageIsTheSlotPage)
{
    TBuMainForm form(MainWindowState());
    ASSERT_TRUE(ShowActive(&form));

    QString opened;
    QTimer::singleShot(0, [&opened] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        opened = d->objectName();
        EXPECT_NE(dynamic_cast<TPrefsDialog*>(d), nullptr);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
    });
    QTest::mouseClick(Get<QPushButton>(form, "sbSettings"), Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("SettingsDialog"));

    auto* pages = Get<QStackedWidget>(form, "pcMain");
    QTest::mouseClick(Get<QPushButton>(form, "sbAuto"), Qt::LeftButton);
    ASSERT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsAuto"));
    auto* page = pages->currentWidget()->findChild<TAutoBackupsPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, form.AutoPage());
    EXPECT_EQ(page->objectName(), QStringLiteral("AutoBackupsPage"));
    EXPECT_TRUE(page->isVisible());
}

TEST_F(MainFormSettingsTest, SlotsAreWrittenWhenThePageIsLeftAndTheAutostartEntryFollows)
{
    const QString task = SlotTask(QStringLiteral("A"));
    TBuMainForm form(MainWindowState());
    form.SetFollowAutostart(true);
    ASSERT_TRUE(ShowActive(&form));
    DesktopLink link;

    // Keeping the program running wants the entry; no longer, not.
    auto* sysTray = Get<QCheckBox>(form, "cbSysTray");
    sysTray->setChecked(true);
    ASSERT_EQ(ReadDesktopLink(Entry(), link), 0) << "ticked: the program starts at logon";
    EXPECT_EQ(link.arguments, (QStringList{QStringLiteral("/auto"), QStringLiteral("/stay")}))
        << "no slot is active: the logon start stays all the same";
    sysTray->setChecked(false);
    EXPECT_FALSE(QFileInfo::exists(Entry()));

    // A daily slot set on the page reaches the file as the page is left.
    TAutoBackupsPage* page = form.AutoPage();
    page->SetFileChooser([task] { return task; });
    page->SetConfirm([](const QString&) { return true; });
    QTest::mouseClick(Get<QPushButton>(form, "sbAuto"), Qt::LeftButton);
    QTest::mouseClick(Get<QPushButton>(*page, "bbLoadAutoTask"), Qt::LeftButton);
    auto* mode = Get<QComboBox>(*page, "cbAutoStart");
    mode->setCurrentIndex(asDailyAt);
    emit mode->activated(asDailyAt);
    Get<QTimeEdit>(*page, "dtpAutoTime")->setTime(QTime(21, 30));
    EXPECT_EQ(Key(Settings(), 0, "Mode"), asNone) << "nothing written while the page is shown";
    QTest::mouseClick(Get<QPushButton>(form, "sbTools"), Qt::LeftButton);
    EXPECT_EQ(Settings().ReadString(QStringLiteral("AutoTask0"), QStringLiteral("Name"), QString()), task);
    EXPECT_EQ(Key(Settings(), 0, "Mode"), asDailyAt);
    EXPECT_EQ(Key(Settings(), 0, "BackupTime"), (21 * 60 + 30) * 60000);
    ASSERT_EQ(ReadDesktopLink(Entry(), link), 0) << "an active slot wants the entry";
    EXPECT_EQ(link.arguments, QStringList{QStringLiteral("/auto")});

    // A change left on the page when the window closes is written too.
    QTest::mouseClick(Get<QPushButton>(form, "sbAuto"), Qt::LeftButton);
    Get<QTimeEdit>(*page, "dtpAutoTime")->setTime(QTime(6, 15));
    form.close();
    EXPECT_EQ(Key(Settings(), 0, "BackupTime"), (6 * 60 + 15) * 60000);
}

TEST_F(MainFormSettingsTest, AStartWithDisableLeavesTheEntryAlone)
{
    const QString task = SlotTask(QStringLiteral("A"));
    TBuMainForm form(MainWindowState());
    form.SetFollowAutostart(false);
    ASSERT_TRUE(ShowActive(&form));
    Get<QCheckBox>(form, "cbSysTray")->setChecked(true);
    // A slot made active on the page is written, the entry still left.
    TAutoBackupsPage* page = form.AutoPage();
    page->SetFileChooser([task] { return task; });
    page->SetConfirm([](const QString&) { return true; });
    QTest::mouseClick(Get<QPushButton>(form, "sbAuto"), Qt::LeftButton);
    QTest::mouseClick(Get<QPushButton>(*page, "bbLoadAutoTask"), Qt::LeftButton);
    auto* mode = Get<QComboBox>(*page, "cbAutoStart");
    mode->setCurrentIndex(asLogon);
    emit mode->activated(asLogon);
    EXPECT_FALSE(QFileInfo::exists(Entry()));
    form.close();
    EXPECT_EQ(Key(Settings(), 0, "Mode"), asLogon);
    EXPECT_FALSE(QFileInfo::exists(Entry()));
}

}  // namespace
