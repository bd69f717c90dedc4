// The main window's menus at work, offscreen: each command's effect (a
// file deleted or kept, a program started, a dialog opened on its page,
// the box that tells why nothing happened).
#include "app/forms/main_form.h"
#include "app/forms/main_menus.h"
#include "app/forms/main_tray.h"
#include "app/main_window_rules.h"
#include "app/program_settings.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/printer_list.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/lock_file.h"
#include "foundation/settings_folder.h"
#include "foundation/translation_setup.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "support/build_paths.h"
#include "support/fake_logind.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>
#include <vector>

namespace corvasta {
namespace {

// Answers the message boxes that come one after another: each gets the
// button named (a box's buttons are "Yes", "No", "OK" ...), and its text
// is kept.
class BoxAnswers {
public:
    // Arms the handler for the first box at once, so the object has to exist before the command
    // that opens the box is triggered. Each later handler is armed from the one before it.
    explicit BoxAnswers(std::deque<QString> buttons) : buttons_(std::move(buttons)) { Next(); }
    // Holds one text for each answered box that has a "Message" widget. Tests compare its size
    // with the number of boxes they expect, since a box that never came simply leaves the list
    // shorter.
    const QStringList& Texts() const { return *texts_; }

private:
    // Takes the front button off the queue and arms one handler for it; that handler calls Next()
    // again after its click. With {"OK", "Yes", "No"} the first box gets OK, the second Yes, the
    // third No, and then the empty queue ends the chain, so a fourth box would get no answer from
    // here.
    void Next()
    {
        if (buttons_.empty()) return;
        const QString button = buttons_.front();
        buttons_.pop_front();
        auto texts = texts_;
        // The handler holds its own reference to the text list, but it reaches the queue through
        // this, so a BoxAnswers has to stay in scope until its last named box has come.
        WhenShown(QStringLiteral("MessageForm"), [this, texts, button](QWidget* w) {
            if (auto* label = w->findChild<QWidget*>(QStringLiteral("Message")))
                *texts << label->property("text").toString();
            // Buttons are found by object name, not by caption. A wrong name is recorded with
            // EXPECT rather than ASSERT, so that the handler goes on to press Escape and the box
            // does not stay open and hold up the test.
            auto* b = w->findChild<QAbstractButton*>(button);
            EXPECT_TRUE(b) << button.toStdString();
            if (b) b->click();
            else PressKey(FocusIn(w), Qt::Key_Escape);
            // Armed only after this box has been answered, so the next button is meant for the box
            // that follows.
            Next();
        });
    }

    std::deque<QString> buttons_;
    // Shared with the armed handlers, each of which keeps a copy of the pointer.
    std::shared_ptr<QStringList> texts_ = std::make_shared<QStringList>();
};

// Finds the action by object name at any depth, so items in submenus are reached from the top menu
// without opening it. The command runs inside trigger(), so handlers for the dialogs it opens must
// be armed before this call. A failed ASSERT leaves only this helper; the calling test goes on.
void Trigger(QMenu* menu, const char* name)
{
    auto* action = menu->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_TRUE(action) << name;
    action->trigger();
}

// Moves the program's global folders and settings into a temporary folder for the length of one
// test and puts them back afterwards. Tests drive either a bare TMainMenus built by Menus(), whose
// callbacks write into the members below, or a whole TBuMainForm.
class MainMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // TearDown() restores these by position: 0 is TaskFolder, 1 DefaultLogDir, 2 SettingsFile,
        // 3 SettingsDir. A new entry has to be added in both places in the same order. SettingsDir
        // is saved although it is not changed here, because a test may set it.
        saved_ = {TaskFolder, DefaultLogDir, SettingsFile, SettingsDir};
        savedSettings_ = ProgramSettings;
        TaskFolder = dir_.path() + QStringLiteral("/");
        // Both folders are needed before File() is given a name such as "logs/mine.log", because
        // opening a file for writing does not create its folder.
        QDir(dir_.path()).mkpath(QStringLiteral("logs"));
        QDir(dir_.path()).mkpath(QStringLiteral("prog"));
        DefaultLogDir = dir_.filePath(QStringLiteral("logs"));
        ProgramSettings.Directories.LogDir.clear();
        SettingsFile = dir_.filePath(QStringLiteral("corvasta.ini"));
        // Tests write straight to AutoTasks[0] and AutoTasks[1], so the slots must exist before a
        // test body starts.
        state_.AutoTasks.resize(16);
    }
    void TearDown() override
    {
        TaskFolder = saved_[0];
        DefaultLogDir = saved_[1];
        SettingsFile = saved_[2];
        SettingsDir = saved_[3];
        ProgramSettings = savedSettings_;
        // A test that kept its settings in the folder lets go of the file.
        ProgramSettingsStore().Close();
        // Takes away the printer list that a test may have put in, so that it does not reach the
        // tests that follow.
        SetSystemPrinterNames({});
    }

    // Writes a file below the temporary folder and returns its full path. The name may hold a
    // subfolder, which must exist already. An existing file is emptied first, and the data is on
    // disk on return because the QFile is closed when it goes out of scope.
    QString File(const QString& name, const QByteArray& data = "[Global]\n") const
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    // Builds the menus on their own, without the main window. Each callback only records what it
    // was given: changed_, selectFolder_, selectType_ and opened_. Because they point into the
    // fixture, the menus must not outlive the test; a local unique_ptr sees to that.
    std::unique_ptr<TMainMenus> Menus(std::function<QStringList()> select = {})
    {
        TMainMenuHost host;
        host.Window = &window_;
        host.State = &state_;
        host.ProgramFolder = dir_.filePath(QStringLiteral("prog"));
        host.ListChanged = [this](int list) { changed_ << list; };
        // Stands in for the file selection dialog. Without a select function it returns an empty
        // list, as if nothing had been chosen.
        host.SelectTaskFiles = [this, select](const QString& folder, const QString&, int type) {
            selectFolder_ = folder;
            selectType_ = type;
            return select ? select() : QStringList();
        };
        // Keeps the address instead of starting a browser, and returns true so the menus take the
        // page as opened.
        host.OpenUrl = [this](const QUrl& url) {
            opened_ << url;
            return true;
        };
        return std::make_unique<TMainMenus>(std::move(host));
    }

    // Declared first and so destroyed last; the folder and all that the test wrote into it are
    // removed with it, after TearDown() has run.
    QTemporaryDir dir_;
    QStringList saved_;
    TQxSettings savedSettings_;
    // Handed out by pointer to the menu host and passed to some of the forms, so a test can
    // prepare the state beforehand and read the effect of a command here afterwards.
    TMainWindowState state_;
    QWidget window_;
    QList<int> changed_;
    QString selectFolder_;
    int selectType_ = 0;
    QList<QUrl> opened_;
};

// Three files are selected and each takes another path: b belongs to a slot and only gets a
// refusal with OK, a is confirmed with Yes, and c is the open task and is declined with No. The
// refusal for b comes first, although a stands before it in the selection.
TEST_F(MainMenusTest, DeletingTaskFilesKeepsSlotTasksAndDeletesOnlyWhatWasConfirmed)
{
    const QString a = File(QStringLiteral("a.buj")), b = File(QStringLiteral("b.buj")),
                  c = File(QStringLiteral("c.buj"));
    // The slot holds the full path, while the task list and CurrentTask hold the bare file name,
    // so the command has to match both forms against the paths that were selected.
    state_.AutoTasks[0].TaskPath = b;
    state_.AutoTasks[0].TaskName = QStringLiteral("b");
    state_.TaskLists[tlBackup] = {{QStringLiteral("a.buj")}, {QStringLiteral("b.buj")}, {QStringLiteral("c.buj")}};
    state_.CurrentTask = QStringLiteral("c.buj");
    auto menus = Menus([&] { return QStringList{a, b, c}; });

    BoxAnswers answers({QStringLiteral("OK"), QStringLiteral("Yes"), QStringLiteral("No")});
    Trigger(menus->MainMenu(), "pmiDelete");

    // The folder arrives without the slash that SetUp() put at the end of TaskFolder.
    EXPECT_EQ(selectFolder_, dir_.path());
    EXPECT_EQ(selectType_, 1);
    ASSERT_EQ(answers.Texts().size(), 3);
    EXPECT_TRUE(answers.Texts()[0].contains(b)) << answers.Texts()[0].toStdString();
    EXPECT_TRUE(answers.Texts()[1].startsWith(QStringLiteral("Delete Backup task")));
    EXPECT_TRUE(answers.Texts()[2].startsWith(QStringLiteral("Delete currently opened Backup task")));
    // Only the confirmed file is gone, and only from its list.
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_TRUE(QFile::exists(c));
    const std::vector<TTaskListEntry> rest{{QStringLiteral("b.buj")}, {QStringLiteral("c.buj")}};
    EXPECT_EQ(state_.TaskLists[tlBackup], rest);
    // Exactly one notice for the one list that changed, even though three files went through the
    // command.
    EXPECT_EQ(changed_, QList<int>{tlBackup});
}

// The lock lies in the settings folder, wherever /ini: put the settings file.
TEST_F(MainMenusTest, NoTaskFileIsOfferedForDeletionWhileABackupRuns)
{
    SettingsDir = dir_.path() + QStringLiteral("/");
    // The settings file is put in another folder than SettingsDir, so a lock looked for beside the
    // settings file would not be found and the test would fail.
    SettingsFile = dir_.filePath(QStringLiteral("prog/elsewhere.ini"));
    ASSERT_TRUE(CreateLockFile(SettingsDir, QStringLiteral("x.buj")));
    bool asked = false;
    auto menus = Menus([&] {
        asked = true;
        return QStringList();
    });
    BoxAnswers answers({QStringLiteral("OK")});
    Trigger(menus->MainMenu(), "pmiDelete");
    // Released before the checks, because a failed ASSERT leaves the test at once and the lock
    // would still be held for the tests after it.
    ReleaseLockFile();
    // The refusal has to come before the file selection, not after it.
    EXPECT_FALSE(asked);
    ASSERT_EQ(answers.Texts().size(), 1);
    EXPECT_TRUE(answers.Texts()[0].startsWith(QStringLiteral("A backup is currently running.")));
}

TEST_F(MainMenusTest, CompanionAndUtilityProgramsStartFromTheirFolderOrSayTheyAreMissing)
{
    // A program that leaves a mark with its arguments shows it was started.
    const QString marker = dir_.filePath(QStringLiteral("started"));
    // The script prints each argument followed by a bar. It writes to a .tmp file and then renames
    // it, so the marker appears only when it is complete and the wait below cannot read half of
    // it. arg() replaces %1 alone; the %s of printf has no digit and stays.
    const QString script = File(QStringLiteral("prog/Olvendar"),
                                QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                                    .arg(marker)
                                    .toUtf8());
    // File() creates a plain file, which could not be started without the execute permission.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    // The destination has a placeholder in the middle. The expected argument further down is
    // "/path:/mnt/b/", so the path handed over stops at the last folder before %date%.
    state_.CurrentTask = File(QStringLiteral("t.buj"), "[Global]\nDestination=/mnt/b/%date%/x\nDestMode=0\n");
    // A utility program of the settings file starts from its own item.
    File(QStringLiteral("corvasta.ini"),
         QStringLiteral("[Utilities]\nCount=1\nApp00=Mine|%1\n").arg(script).toUtf8());
    auto menus = Menus();

    Trigger(menus->UtilsMenu(), "pmiRestoreSingleFiles");
    // The program runs on its own after the trigger, so the test polls for the marker, for ten
    // seconds at most.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("/path:/mnt/b/|"));
    f.close();
    // Without this the wait for the second program would be met at once by the first one's marker.
    QFile::remove(marker);

    auto* mine = menus->UtilsMenu()->findChild<QAction*>(QStringLiteral("miApp00"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->text(), QStringLiteral("Mine"));
    mine->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);

    // A companion program that is not installed is not offered; one that
    // is, is.
    emit menus->UtilsMenu()->aboutToShow();
    const auto shown = [&](const char* name) {
        return menus->UtilsMenu()->findChild<QAction*>(QString::fromLatin1(name))->isVisible();
    };
    EXPECT_TRUE(shown("pmiExtRestore"));
    for (const char* name : {"pmiSched", "pmiDrelmor", "pmiQuillsave", "pmiTarnwick"}) EXPECT_FALSE(shown(name)) << name;
}

TEST_F(MainMenusTest, TheUtilitiesAreOfferedOnlyWithAProgramToStart)
{
    // No companion program and no utility listed: the menu would hold its
    // heading alone.
    {
        // This form lives in its own block, so it is gone before the settings file gets its
        // utility. The second form is built after the file is written and shows the button.
        TBuMainForm form;
        // isHidden() is asked instead of isVisible(), because the form itself is never shown and
        // isVisible() would be false for every widget in it.
        EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("sbUtils"))->isHidden());
        EXPECT_FALSE(form.Menus()->UtilsMenu()->menuAction()->isVisible());
    }
    File(QStringLiteral("corvasta.ini"), "[Utilities]\nCount=1\nApp00=Mine|/bin/true\n");
    TBuMainForm form;
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("sbUtils"))->isHidden());
    EXPECT_TRUE(form.Menus()->UtilsMenu()->menuAction()->isVisible());
    // The list is edited in a window that says so.
    QString title;
    // Armed before the trigger, which returns only when the dialog has been closed; Escape closes
    // it.
    WhenShown(QStringLiteral("AppListDialog"), [&title](QWidget* w) {
        title = w->windowTitle();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    Trigger(form.Menus()->MainMenu(), "pmiUtilities");
    EXPECT_EQ(title, QStringLiteral("Edit list of utility programs"));
}

TEST_F(MainMenusTest, LogsAreDeletedAfterTheQuestionAndAMissingOneIsTold)
{
    const QString log = File(QStringLiteral("logs/mine.log"), "log");
    // The task names its log by full path, while the question expected below shows the file name
    // alone.
    state_.CurrentTask = File(QStringLiteral("t.buj"), QStringLiteral("[Global]\nLogName=%1\n").arg(log).toUtf8());
    const QString ftp = File(QStringLiteral("logs/QxFtp.log"), "ftp");
    auto menus = Menus();

    struct Case {
        const char* item;
        QString file;
        const char* question;
    };
    const Case cases[] = {
        {"pmiDelCurrentLog", log, "Delete log file \"mine.log\"?"},
        {"pmiDelFtpLog", ftp, "Delete FTP communication log file?"},
    };
    // Each item is triggered three times, and the order matters: No must leave the file for the
    // second round, and Yes must remove it so that the third round finds none.
    for (const Case& c : cases) {
        {
            // No keeps the file.
            BoxAnswers answers({QStringLiteral("No")});
            Trigger(menus->MainMenu(), c.item);
            ASSERT_EQ(answers.Texts().size(), 1) << c.item;
            EXPECT_EQ(answers.Texts()[0], QString::fromUtf8(c.question));
            EXPECT_TRUE(QFile::exists(c.file));
        }
        BoxAnswers yes({QStringLiteral("Yes")});
        Trigger(menus->MainMenu(), c.item);
        EXPECT_FALSE(QFile::exists(c.file)) << c.item;

        // The same item again, now without its file: no question comes, only one box to confirm.
        BoxAnswers missing({QStringLiteral("OK")});
        Trigger(menus->MainMenu(), c.item);
        ASSERT_EQ(missing.Texts().size(), 1) << c.item;
        // The two items word the missing log differently, and either wording is accepted for both.
        EXPECT_TRUE(missing.Texts()[0] == QStringLiteral("No log available!") ||
                    missing.Texts()[0].contains(QStringLiteral("has been written yet")))
            << missing.Texts()[0].toStdString();
    }
}

TEST_F(MainMenusTest, OldLogsGoByTheAgeChosenAndTheStoredChoiceStays)
{
    // The heading starts with a UTF-8 byte order mark. The literal is split after it because a hex
    // escape takes in every hex digit that follows, and the C of "Corvasta" is one: \xBFC would no
    // longer fit in a char.
    const QByteArray own("\xEF\xBB\xBF" "Corvasta - 64-bit (Version 6.0.0.1) [01] - Data backup\r\nline\r\n");
    const QString old = File(QStringLiteral("logs/old.log"), own), young = File(QStringLiteral("logs/young.log"), own);
    for (const auto& [file, days] : {std::pair{old, 30}, std::pair{young, 10}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file time can be set only while the file is open. ReadWrite keeps the contents,
        // where WriteOnly alone would empty the file.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
    }
    // Three weeks are 21 days: the log of 30 days is older and goes, the one of 10 days stays.
    ProgramSettings.LogSettings.LogDelSettings = {2, 3, 0, 0};  // three weeks
    auto menus = Menus();

    BoxAnswers answers({QStringLiteral("OK")});
    // Return accepts the dialog as it comes up, so the age used is the stored one. This handler
    // and the one in answers wait for different dialogs, so both can be armed at the same time.
    WhenShown(QStringLiteral("SelectDateDialog"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Return); });
    Trigger(menus->MainMenu(), "pmiDeleteLogs");

    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(young));
    ASSERT_EQ(answers.Texts().size(), 1);
    EXPECT_TRUE(answers.Texts()[0].endsWith(QStringLiteral("1 file deleted"))) << answers.Texts()[0].toStdString();
    // Accepting the dialog must not turn the stored span of weeks into a fixed date: mode and
    // count are as before, and Date is still 0.
    EXPECT_EQ(ProgramSettings.LogSettings.LogDelSettings.Mode, 2);
    EXPECT_EQ(ProgramSettings.LogSettings.LogDelSettings.Count, 3);
    EXPECT_EQ(ProgramSettings.LogSettings.LogDelSettings.Date, 0);
}

TEST_F(MainMenusTest, HelpOpensItsPageOrSaysThereIsNone)
{
    auto menus = Menus();
    {
        BoxAnswers answers({QStringLiteral("OK")});
        Trigger(menus->MainMenu(), "pmiLicense");
        ASSERT_EQ(answers.Texts().size(), 1);
        EXPECT_EQ(answers.Texts()[0], QStringLiteral("Help is not available on this system!"));
        EXPECT_TRUE(opened_.isEmpty());
    }
    // The help folder appears only now, with the menus already built. The same item must then open
    // its page, so the menus may not remember from the first try that there was no help.
    QDir(dir_.path()).mkpath(QStringLiteral("prog/help"));
    const QString info = File(QStringLiteral("prog/help/qx-info.html"), "<html/>");
    const QString auto_ = File(QStringLiteral("prog/help/qx-auto.html"), "<html/>");
    Trigger(menus->MainMenu(), "pmiLicense");
    menus->SetHelpTopic(QStringLiteral("Automatic backups"), MainPageHeading(TMainPage::mpAuto).HelpTopic);
    Trigger(menus->MainMenu(), "pmiHelpContext");
    ASSERT_EQ(opened_.size(), 2);
    EXPECT_EQ(opened_[0].toLocalFile(), info);
    // The licence is a section of the information page, so the address needs the fragment as well
    // as the file.
    EXPECT_EQ(opened_[0].fragment(), QStringLiteral("license"));
    EXPECT_EQ(opened_[1].toLocalFile(), auto_);
    EXPECT_EQ(menus->MainMenu()->findChild<QAction*>(QStringLiteral("pmiHelpContext"))->text(),
              QStringLiteral("Automatic backups"));
}

TEST_F(MainMenusTest, PreferenceItemsOpenTheSettingsOnTheirPage)
{
    // The printer item acts only with a printer to set up.
    SetSystemPrinterNames([] { return QStringList{QStringLiteral("Office")}; });
    // The printer chosen in the settings is one that the list above offers.
    ProgramSettings.PrinterSettings.PrtName = QStringLiteral("Office");
    TBuMainForm form;
    ASSERT_TRUE(form.findChild<QPushButton*>(QStringLiteral("sbMenu"))->menu());
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("sbMenu"))->menu()->objectName(), QStringLiteral("pmMain"));
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("sbUtils"))->menu()->objectName(), QStringLiteral("pmUtils"));
    // The position in this array is the page number expected, so pmiLog at index 5 must open page
    // 5. The order has to follow the pages of pcSettings.
    const char* items[] = {"pmiView",   "pmiStart",   "pmiShutdown",    "pmiCopyOptions", "pmiSecCopies",
                           "pmiLog",    "pmiPrinter", "pmiDirectories", "pmiOther"};
    for (int i = 0; i < 9; ++i) {
        // No page has the index -1, so an item that opens no dialog fails the check instead of
        // passing with the value of the round before.
        int page = -1;
        WhenShown(QStringLiteral("SettingsDialog"), [&page](QWidget* w) {
            page = w->findChild<QStackedWidget*>(QStringLiteral("pcSettings"))->currentIndex();
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        Trigger(form.Menus()->MainMenu(), items[i]);
        EXPECT_EQ(page, i) << items[i];
    }
    // The help item follows the page in front.
    form.ShowPage(TMainPage::mpAuto);
    EXPECT_EQ(form.Menus()->MainMenu()->findChild<QAction*>(QStringLiteral("pmiHelpContext"))->text(),
              MainPageHeading(TMainPage::mpAuto).HelpCaption);
}

TEST_F(MainMenusTest, TheLanguageItemsSwitchTheMenusAndKeepTheChoice)
{
    SetCatalogueFolder(corvasta::testing::LocaleDir());
    for (const QString& d : ProgramTextDomains()) AddTextDomain(d);
    InstallGettextTranslator();
    // The fixture does not save these globals, so the test does it itself and puts them back at
    // its end.
    const QString savedConfig = ConfigFileName, savedLang = CurrentLangCode;
    const bool savedSave = SaveLangToConfig;
    ConfigFileName = dir_.filePath(QStringLiteral("corvasta.cfg"));
    SaveLangToConfig = true;
    SwitchWindowLanguage(QStringLiteral("en"));
    CurrentLangCode = QStringLiteral("en");
    auto menus = Menus();
    // Looks the title up anew on each call, so it shows the text after the latest switch.
    const auto logs = [&] { return menus->MainMenu()->findChild<QMenu*>(QStringLiteral("pmiLogs"))->title(); };
    EXPECT_EQ(logs(), QStringLiteral("Logs"));

    menus->SetLanguage(QStringLiteral("deu"));  // the code is cut to two letters
    // Lets the queued events of the language change be handled before the title is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(CurrentLangCode, QStringLiteral("de"));
    EXPECT_EQ(logs(), QStringLiteral("Protokolle"));
    // Reads through a new ini object, so the value has to be in the file and not just in memory.
    EXPECT_EQ(TMemIniFile(ConfigFileName).ReadString(QStringLiteral("Language"), QStringLiteral("LangID"), QString()),
              QStringLiteral("de"));

    menus->SetLanguage(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(logs(), QStringLiteral("Logs"));

    SwitchWindowLanguage(QStringLiteral("en"));
    ConfigFileName = savedConfig;
    CurrentLangCode = savedLang;
    SaveLangToConfig = savedSave;
}

// Longer German texts may widen the control panel, but only while they are
// shown: back in English it has the width it had, however often the
// language goes back and forth. A width the user chose stays too.
TEST_F(MainMenusTest, LanguageSwitchesLeaveThePanelAtItsWidth)
{
    SetCatalogueFolder(corvasta::testing::LocaleDir());
    for (const QString& d : ProgramTextDomains()) AddTextDomain(d);
    InstallGettextTranslator();
    // Events are processed twice: handling the language change can queue further events, such as
    // layout requests, and the size is settled only after those.
    const auto switchTo = [](const char* code) {
        SwitchWindowLanguage(QString::fromLatin1(code));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    switchTo("en");
    TBuMainForm form;
    form.show();
    QCoreApplication::processEvents();
    // Taken after the first showing in English; the loop below also ends in English, so the two
    // sizes can be compared.
    const QSize english = form.size();
    for (const char* code : {"de", "en", "de", "en"}) {
        switchTo(code);
        EXPECT_GE(form.width(), form.minimumWidth()) << code;
        EXPECT_GE(form.height(), form.minimumHeight()) << code;
    }
    EXPECT_EQ(form.size(), english);

    // Larger than the English size both ways, so a switch that merely went back to the size from
    // before would be noticed.
    const QSize chosen = english + QSize(120, 40);
    form.resize(chosen);
    QCoreApplication::processEvents();
    for (const char* code : {"de", "en"}) switchTo(code);
    EXPECT_EQ(form.size(), chosen);
    switchTo("en");
}

// The notification area's "Start backups": the used slots, the start
// prompt, the run of the slot on request, then standby or hibernation when
// chosen; cancel runs nothing.
TEST_F(MainMenusTest, TrayStartsSlotsAfterThePromptAndSuspendsWhenAsked)
{
    // Slots count from 0 here but from 1 for the user: index 1 becomes the item itmAuto2, the
    // caption "2 - Daily" and the selection "#2".
    state_.AutoTasks[1].TaskName = QStringLiteral("Daily");
    state_.AutoTasks[1].TaskPath = File(QStringLiteral("Daily.buj"));
    TBuMainForm form(state_);
    QStringList runs;
    // A std::vector: Qt's own list comparison hands a null pointer to
    // memcmp for two empty lists, which the checking build stops at.
    std::vector<int> requests;
    form.SetStartSlots([&runs](const QString& selection) { runs << selection; });
    // Takes the place of the real session action, so the machine running the tests is not
    // suspended; the request is only noted.
    form.SetSessionAction([&requests](TSessionRequest request, QString&) {
        requests.push_back(request);
        return TSessionReply::Done;
    });
    QMenu* menu = form.Tray()->Menu();
    ASSERT_TRUE(menu);
    // Called directly because the menu is never opened in this test, and the slot items are looked
    // up right after it.
    form.Tray()->BuildTaskMenu();
    auto* daily = menu->findChild<QAction*>(QStringLiteral("itmAuto2"));
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->text(), QStringLiteral("2 - Daily"));
    ASSERT_TRUE(menu->findChild<QAction*>(QStringLiteral("itmAll")));

    const struct {
        const char* button;
        QStringList runs;
        std::vector<int> requests;
    } cases[] = {
        {"bbBackup", {"#2"}, {}},
        {"bbStandby", {"#2"}, {srSuspend}},
        {"bbHibernate", {"#2"}, {srHibernate}},
        {"bbCancel", {}, {}},
    };
    for (const auto& c : cases) {
        // The callbacks hold references to these two lists, so they are emptied rather than
        // replaced; otherwise the runs of the earlier rounds would be counted again.
        runs.clear();
        requests.clear();
        const QString button = QString::fromLatin1(c.button);
        WhenShown(QStringLiteral("StartImmDialog"), [button](QWidget* w) {
            w->findChild<QAbstractButton*>(button)->click();
        });
        daily->trigger();
        EXPECT_EQ(runs, c.runs) << c.button;
        EXPECT_EQ(requests, c.requests) << c.button;
    }
}

// Standby, shutdown and log off from the notification area: the logoff
// backups run first where asked; a failed one keeps the session, a refused
// action keeps the program running and says so.
TEST_F(MainMenusTest, TrayEndActionsRunTheLogoffBackupsFirstAndEndOnlyWhenTaken)
{
    // Compare the two rows with brError: a failed backup stops itBackupRestart, with no request
    // and the program still running, but itStandbyBack sends its suspend request all the same.
    // Suspending never ends the program, so ended is false there even where the reply is Done.
    const struct {
        const char* item;
        TBuResult logoff;
        TSessionReply reply;
        bool backupsRan;
        int request;  // -1: none asked
        bool ended;
    } cases[] = {
        {"itBackupOff", brOK, TSessionReply::Done, true, srPowerOff, true},
        {"itBackupRestart", brError, TSessionReply::Done, true, -1, false},
        {"itStandbyBack", brError, TSessionReply::Done, true, srSuspend, false},
        {"itShutdownOff", brOK, TSessionReply::Done, false, srPowerOff, true},
        {"itShutdownRestart", brOK, TSessionReply::Done, false, srReboot, true},
        {"itLogoffBack", brOK, TSessionReply::Done, true, srLogOff, true},
        {"itLogoffNoBack", brOK, TSessionReply::Refused, false, srLogOff, false},
        {"itStandbyNoBack", brOK, TSessionReply::NotAvailable, false, srSuspend, false},
    };
    for (const auto& c : cases) {
        // A new state and form for each row, so no row depends on what the one before left behind.
        TMainWindowState state;
        TBuMainForm form(state);
        bool ran = false, ended = false;
        int request = -1;
        form.SetLogoffBackups([&ran, &c] {
            ran = true;
            return c.logoff;
        });
        form.SetSessionAction([&request, &c](TSessionRequest r, QString& reason) {
            request = r;
            // Filled in for every reply, also for Done, but only the other replies lead to a box
            // that shows it.
            reason = QStringLiteral("denied");
            return c.reply;
        });
        form.SetEndProgram([&ended] { ended = true; });
        std::unique_ptr<BoxAnswers> box;
        // Armed only where a box is expected. For a reply of Done the handler would stay waiting
        // with nothing to answer.
        if (c.reply != TSessionReply::Done) box = std::make_unique<BoxAnswers>(std::deque<QString>{QStringLiteral("OK")});
        Trigger(form.Tray()->Menu(), c.item);
        EXPECT_EQ(ran, c.backupsRan) << c.item;
        EXPECT_EQ(request, c.request) << c.item;
        EXPECT_EQ(ended, c.ended) << c.item;
        if (box) {
            ASSERT_EQ(box->Texts().size(), 1) << c.item;
            EXPECT_TRUE(box->Texts()[0].endsWith(QStringLiteral("denied"))) << box->Texts()[0].toStdString();
        }
    }
}

// Hybrid sleep from the notification area: offered only where logind says
// "yes" for this user, and then asked of logind, never a power-off; the
// program stays, as after a standby.
TEST_F(MainMenusTest, HybridSleepIsOfferedWhereLogindHasItAndSleeps)
{
    corvasta::testing::FakeLogind logind;
    if (!logind.Start()) {
        GTEST_SKIP() << logind.Error().toStdString();
    }
    const QByteArray oldBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Points the system bus at the fake service, and is set before the form is built. The block
    // below destroys the form before the address is put back.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.Address().toUtf8());
    {
        TMainWindowState state;
        TBuMainForm form(state);
        bool ran = false, ended = false, otherAction = false;
        form.SetLogoffBackups([&ran] {
            ran = true;
            return brOK;
        });
        form.SetSessionAction([&otherAction](TSessionRequest, QString&) {
            otherAction = true;
            return TSessionReply::Done;
        });
        form.SetEndProgram([&ended] { ended = true; });
        auto* shutdown = form.Tray()->Menu()->findChild<QMenu*>(QStringLiteral("itShutdown"));
        ASSERT_NE(shutdown, nullptr);
        // Sends aboutToShow so that the menu asks again, then reads the item. The variant with
        // backups must be shown or hidden together with it.
        const auto offered = [&] {
            Q_EMIT shutdown->aboutToShow();
            const bool now = shutdown->findChild<QAction*>(QStringLiteral("itHybridSleep"))->isVisible();
            EXPECT_EQ(shutdown->findChild<QAction*>(QStringLiteral("itBackupHybrid"))->isVisible(), now);
            return now;
        };
        EXPECT_FALSE(offered()) << "offered where the system has none";
        // logind answers "challenge" when the user would first have to authenticate, which is not
        // enough for the item to be offered.
        logind.SetCanHybridSleep(QStringLiteral("challenge"));
        EXPECT_FALSE(offered()) << "offered where it needs a password";
        logind.SetCanHybridSleep(QStringLiteral("yes"));
        EXPECT_TRUE(offered());

        Trigger(form.Tray()->Menu(), "itHybridSleep");
        // The false is the "interactive" argument of the logind call: no password prompt is asked
        // for.
        EXPECT_EQ(logind.Calls(), QStringList{QStringLiteral("HybridSleep false")});
        EXPECT_FALSE(ran);
        Trigger(form.Tray()->Menu(), "itBackupHybrid");
        EXPECT_TRUE(ran);
        // The fake keeps adding to its list, so the second command shows as a second, equal entry.
        EXPECT_EQ(logind.Calls(), (QStringList{QStringLiteral("HybridSleep false"), QStringLiteral("HybridSleep false")}));
        // Hybrid sleep goes to logind directly and must not pass through the session action that
        // standby and power-off use.
        EXPECT_FALSE(otherAction) << "another action than hybrid sleep was asked for";
        EXPECT_FALSE(ended);
    }
    // qgetenv() gives an empty value for an unset variable, and then the variable is removed again
    // instead of being left set to nothing.
    if (oldBus.isEmpty()) qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else qputenv("DBUS_SYSTEM_BUS_ADDRESS", oldBus);
}

TEST_F(MainMenusTest, ResetProgramPutsTheWindowBackAtItsFirstPlace)
{
    state_.FormPos = {700, 900, 600, 800, 300, 200, 96};
    TBuMainForm form(state_);
    // Measured before the resize below, which makes the window larger than its design so that the
    // reset has something to undo.
    const QSize design = form.size();
    form.resize(design + QSize(200, 100));
    Trigger(form.Tray()->Menu(), "itResetProgram");
    EXPECT_EQ(state_.FormPos.xprim, 50);
    EXPECT_EQ(state_.FormPos.ymult, 50);
    // The design size, cut to the screen by the rule every showing applies.
    EXPECT_LE(state_.FormPos.w, design.width());
    EXPECT_LE(form.width(), design.width());
    EXPECT_LE(form.height(), design.height());
    // The test never shows the form itself, so the reset command has to do it.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.CurrentPage(), TMainPage::mpBackup);
}

// A protocol log never written says how to get one; the changelog and the
// licence that ship with the program open; the version is named once.
TEST_F(MainMenusTest, LogsNeverWrittenSayHowAndTheShippedFilesOpen)
{
    auto menus = Menus();
    // One OK for each of the two triggers below; the mail log must bring its own box.
    BoxAnswers answers({QStringLiteral("OK"), QStringLiteral("OK")});
    Trigger(menus->MainMenu(), "pmiShowFtpLog");
    Trigger(menus->MainMenu(), "pmiShowMailLog");
    ASSERT_EQ(answers.Texts().size(), 2);
    EXPECT_TRUE(answers.Texts()[0].contains(QStringLiteral("QxFtp.log"))) << answers.Texts()[0].toStdString();
    EXPECT_TRUE(answers.Texts()[0].contains(QStringLiteral("\"Write communication log to file\"")));
    EXPECT_TRUE(answers.Texts()[1].contains(QStringLiteral("QxSmtp.log"))) << answers.Texts()[1].toStdString();

    QDir(dir_.path()).mkpath(QStringLiteral("prog/help"));
    File(QStringLiteral("prog/help/changelog.txt"), "6.0\n- first\n");
    QString shown;
    WhenShown(QStringLiteral("ShowTextDialog"), [&shown](QWidget* w) {
        // Without a text field the string stays empty and the check below fails, instead of the
        // handler reading through a null pointer.
        shown = w->findChild<QPlainTextEdit*>() ? w->findChild<QPlainTextEdit*>()->toPlainText() : QString();
        w->close();
    });
    Trigger(menus->MainMenu(), "pmiChangelog");
    EXPECT_TRUE(shown.contains(QStringLiteral("- first"))) << shown.toStdString();

    EXPECT_EQ(VersionInfoText().count(QStringLiteral("Version")), 1) << VersionInfoText().toStdString();
}

// The update and web items are offered only with an update source, and
// then open its pages.
TEST_F(MainMenusTest, UpdateAndWebItemsOnlyWithASource)
{
    // The host reads this variable by reference each time it is asked, so the test can add an
    // update source later without building new menus.
    QString page;
    // Filled by hand because Menus() sets no DownloadPage.
    TMainMenuHost host;
    host.Window = &window_;
    host.State = &state_;
    host.ProgramFolder = dir_.filePath(QStringLiteral("prog"));
    host.DownloadPage = [&page] { return page; };
    host.OpenUrl = [this](const QUrl& url) {
        opened_ << url;
        return true;
    };
    TMainMenus menus(std::move(host));
    QMenu* help = menus.MainMenu()->findChild<QMenu*>(QStringLiteral("pmiHelp"));
    ASSERT_TRUE(help);
    // Visibility is worked out when the help menu is about to show, so the signal is sent before
    // each reading.
    const auto visible = [&] {
        emit help->aboutToShow();
        QStringList names;
        for (const char* name : {"pmiCheckUpdate", "pmiHomepage", "pmiDownload"})
            if (help->findChild<QAction*>(QString::fromLatin1(name))->isVisible()) names << QString::fromLatin1(name);
        return names;
    };
    EXPECT_TRUE(visible().isEmpty());
    page = QStringLiteral("https://updates.example/corvasta/download/");
    EXPECT_EQ(visible(), (QStringList{QStringLiteral("pmiCheckUpdate"), QStringLiteral("pmiHomepage"),
                                      QStringLiteral("pmiDownload")}));
    Trigger(menus.MainMenu(), "pmiHomepage");
    Trigger(menus.MainMenu(), "pmiDownload");
    // The home page is the download address cut down to scheme and host; the download item opens
    // the address unchanged.
    EXPECT_EQ(opened_, (QList<QUrl>{QUrl(QStringLiteral("https://updates.example")), QUrl(page)}));
}

// "Check for update ..." runs the check; the program ends only when the
// check started the installer, which is to replace it.
TEST_F(MainMenusTest, TheUpdateCheckEndsTheProgramOnlyForTheInstaller)
{
    // Both outcomes of the check are run. The item has to call it exactly once each time, and
    // EndProgram follows its return value alone.
    for (const bool installerStarted : {false, true}) {
        int checks = 0;
        bool ended = false;
        TMainMenuHost host;
        host.Window = &window_;
        host.State = &state_;
        host.ProgramFolder = dir_.filePath(QStringLiteral("prog"));
        host.CheckForUpdate = [&checks, installerStarted] {
            ++checks;
            return installerStarted;
        };
        host.EndProgram = [&ended] { ended = true; };
        TMainMenus menus(std::move(host));
        Trigger(menus.MainMenu(), "pmiCheckUpdate");
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(ended, installerStarted);
    }
}

// The icon style of the notification area's menu is kept in the settings
// file at once, and a new window starts with it.
TEST_F(MainMenusTest, TheIconStyleIsCheckedAndKeptAtOnce)
{
    const TQxSettings saved = ProgramSettings;
    TSettingsLoadContext context;
    // The settings file does not exist yet in the temporary folder. Loading from its path comes
    // before the form is built, and the icon style is later expected in that same file.
    ProgramSettingsStore().LoadFromIni(SettingsFile, context);
    // Set after the load, so the temporary folder holds whatever the load made of it.
    TaskFolder = dir_.path() + QStringLiteral("/");
    {
        TBuMainForm form(state_);
        EXPECT_EQ(form.Tray()->Style(), 0);
        Trigger(form.Tray()->Menu(), "itRedIcon");
        EXPECT_EQ(state_.OldIcon, 1);
        EXPECT_TRUE(form.Tray()->Menu()->findChild<QAction*>(QStringLiteral("itRedIcon"))->isChecked());
        EXPECT_FALSE(form.Tray()->Menu()->findChild<QAction*>(QStringLiteral("itWhiteIcon"))->isChecked());
        // Read back from the file while the form still exists, so the value cannot have been
        // written only on closing. The default of -1 makes a missing entry fail.
        EXPECT_EQ(TMemIniFile(SettingsFile).ReadInteger(QStringLiteral("Config"), QStringLiteral("OldIcon"), -1), 1);
    }
    // The first form is gone by now. The second one is built from the same state_, and must show
    // the style without a click.
    TBuMainForm again(state_);
    EXPECT_EQ(again.Tray()->Style(), 1);
    EXPECT_TRUE(again.Tray()->Menu()->findChild<QAction*>(QStringLiteral("itRedIcon"))->isChecked());
    ProgramSettings = saved;
}

}  // namespace
}  // namespace corvasta
