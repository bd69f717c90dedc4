// The main window with the windows behind it, offscreen: the settings
// button opens the program preferences; the automatic page is the slot page,
// whose slots are written as the page is left; "Keep running in background"
// brings the autostart entry in line, unless the program was told to leave
// it alone.
#include "app/forms/auto_backups_page.h"
#include "app/forms/main_form.h"
#include "app/forms/main_menus.h"
#include "app/forms/settings_dialog.h"
#include "app/program_settings.h"
#include "app/forms/panel_settings_fixture.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/printer_list.h"
#include "platform/desktop_links.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QListWidget>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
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
    QString Entry() const { return Path(QStringLiteral("home/.config/autostart/corvasta.desktop")); }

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
    ASSERT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsAutoBackup"));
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

namespace {

// Opens the preferences from the settings button on page, lets use act on
// them and confirms.
void EditFromPanel(TBuMainForm& form, int page, const std::function<void(QWidget&)>& use)
{
    QTimer::singleShot(0, [page, &use] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_NE(d, nullptr);
        d->findChild<QListWidget*>(QStringLiteral("lbSettings"))->setCurrentRow(page);
        use(*d);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
    });
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("sbSettings")), Qt::LeftButton);
}

// "Default position" and "Default size" put the control panel back once;
// the next confirmed preferences leave it where the user put it.
TEST_F(MainFormSettingsTest, DefaultPositionAndSizeActOnce)
{
    TBuMainForm form(MainWindowState());
    // The design size, as the window is made.
    const QSize design = form.size();
    ASSERT_TRUE(ShowActive(&form));
    form.move(300, 260);
    form.resize(form.width(), form.height() + 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.pos() == QPoint(300, 260); }));
    const QSize changed = form.size();
    ASSERT_NE(changed, design);

    EditFromPanel(form, 0, [](QWidget& d) { d.findChild<QCheckBox*>(QStringLiteral("cbDefPos"))->click(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.pos() == QPoint(50, 50); })) << form.pos().x() << "," << form.pos().y();
    EXPECT_EQ(form.size(), changed) << "the size went back without being asked";

    EditFromPanel(form, 0, [](QWidget& d) {
        auto* box = d.findChild<QCheckBox*>(QStringLiteral("cbDefSize"));
        EXPECT_FALSE(box->isChecked()) << "a one-time request shown as asked for";
        box->click();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == design; }))
        << form.width() << "x" << form.height() << " for " << design.width() << "x" << design.height();

    form.move(200, 210);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.pos() == QPoint(200, 210); }));
    EditFromPanel(form, 0, [](QWidget&) {});
    EXPECT_EQ(form.pos(), QPoint(200, 210)) << "the request was kept";
}

// Comment lines of the backup task list take the comment colours of the
// settings, also once the preferences changed them.
TEST_F(MainFormSettingsTest, CommentLinesTakeTheCommentColours)
{
    MainWindowState().TaskLists[tlBackup] = {{QStringLiteral("Weekly"), true, false},
                                             {SlotTask(QStringLiteral("A")), false, false}};
    ProgramSettings.ViewSettings.ComBgCol = 0x00FFFF;  // yellow as a stored value (red low)
    ProgramSettings.ViewSettings.ComFgCol = 0x800000;  // navy
    TBuMainForm form(MainWindowState());
    ASSERT_TRUE(ShowActive(&form));
    auto* lb = form.findChild<QListWidget*>(QStringLiteral("lbMyBackups"));
    ASSERT_NE(lb, nullptr);
    ASSERT_EQ(lb->count(), 2);
    EXPECT_EQ(lb->item(0)->background().color(), QColor(255, 255, 0));
    EXPECT_EQ(lb->item(0)->foreground().color(), QColor(0, 0, 128));
    EXPECT_NE(lb->item(1)->background().color(), QColor(255, 255, 0)) << "a task entry took the comment colour";

    EditFromPanel(form, 0, [](QWidget& d) {
        QTimer::singleShot(0, [] {
            auto* pick = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(pick, nullptr);
            pick->setCurrentColor(QColor(QStringLiteral("#c0ffee")));
            pick->accept();
        });
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbBgCol")), Qt::LeftButton);
    });
    EXPECT_EQ(lb->item(0)->background().color(), QColor(QStringLiteral("#c0ffee")));
}

// The printer the program prints on is settled when the window first shows:
// the stored one stays (also while no printer is there), none stored takes
// the system's default, and where the system names none the preferences
// open on their printer page; what is chosen there is written. The printer
// item of the menu acts only with a printer to set up.
TEST_F(MainFormSettingsTest, TheFirstShowSettlesThePrinter)
{
    struct Restore {
        ~Restore() { SetSystemPrinterNames({}); }
    } restore;
    const QStringList two{QStringLiteral("Office"), QStringLiteral("Lab")};
    const auto printerItem = [](TBuMainForm& form) {
        form.Menus()->ShowAvailableItems();
        return form.Menus()->MainMenu()->findChild<QAction*>(QStringLiteral("pmiPrinter"));
    };

    // No default printer: asked on the printer page.
    SetSystemPrinterNames([two] { return two; });
    QString page;
    WhenShown(QStringLiteral("SettingsDialog"), [&page](QWidget* d) {
        page = Get<QLabel>(*d, "paTitle")->text();
        Get<QComboBox>(*d, "cxPrinter")->setCurrentIndex(1);
        QTest::mouseClick(Get<QPushButton>(*d, "OK"), Qt::LeftButton);
    });
    {
        TBuMainForm form(MainWindowState());
        // The preferences take the activation from it.
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&page] { return !page.isEmpty() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(page, QStringLiteral("Printer"));
        EXPECT_EQ(Settings().ReadString(QStringLiteral("Printer"), QStringLiteral("Printer"), QString()),
                  QStringLiteral("Lab"));
        EXPECT_TRUE(printerItem(form)->isEnabled());
    }

    // The system's default, without a question.
    ProgramSettings.PrinterSettings.PrtName.clear();
    SetSystemPrinterNames([two] { return two; }, QStringLiteral("Lab"));
    bool asked = false;
    IfShown(QStringLiteral("SettingsDialog"), [&asked](QWidget* d) {
        asked = true;
        QTest::mouseClick(Get<QPushButton>(*d, "Cancel"), Qt::LeftButton);
    });
    {
        TBuMainForm form(MainWindowState());
        ASSERT_TRUE(ShowActive(&form));
        ASSERT_TRUE(QTest::qWaitFor([] { return !ProgramSettings.PrinterSettings.PrtName.isEmpty(); }));
        EXPECT_EQ(ProgramSettings.PrinterSettings.PrtName, QStringLiteral("Lab"));
        EXPECT_FALSE(asked);
    }

    // No printer at all: the stored one waits for it; nothing to set up.
    ProgramSettings.PrinterSettings.PrtName = QStringLiteral("Away");
    SetSystemPrinterNames([] { return QStringList(); });
    {
        TBuMainForm form(MainWindowState());
        ASSERT_TRUE(ShowActive(&form));
        QAction* item = printerItem(form);
        EXPECT_FALSE(item->isEnabled());
        EXPECT_EQ(item->toolTip(), QStringLiteral("No printers available on this system!"));
        EXPECT_EQ(ProgramSettings.PrinterSettings.PrtName, QStringLiteral("Away"));
    }
}

}  // namespace
