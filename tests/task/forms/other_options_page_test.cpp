// The task editor's "Other options" page on its own: a task shown and taken
// back, each control's key, the questions of the synchronisation, and a
// task saved from the page run by the built program.
#include "task/forms/other_options_page.h"

#include "e2e/e2e_support.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/printer_list.h"
#include "foundation/log_names.h"
#include "task/task_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Every key of the page away from its default.
TTaskSettings FixtureTask()
{
    // Starts from the defaults and then overrides them, so a key missing from this list could slip
    // through the round trip unnoticed; add new keys of the page here.
    TTaskSettings t = NewTaskSettings();
    t.Destination = QStringLiteral("/backup");
    t.Sources.resize(1);
    t.Sources[0].SPath = t.Sources[0].VPath = QStringLiteral("/data");
    t.SyncMode = sySelectedRetain;
    t.SyncBefore = true;
    // Has to fit SyncFiles below: the page switches the trash off while copies are kept on
    // synchronisation.
    t.UseRecycler = false;
    t.BakFiles = true;
    t.BakSec.FileSuffix = QStringLiteral("old-#");
    t.BakSec.MaxHist = 3;
    t.SyncFiles = true;
    t.SyncSec.FileSuffix = QStringLiteral("+gone");
    t.SendMail = mmError;
    t.MailData.SMTP = QStringLiteral("mail.example");
    t.PreCmd = TExternalProg{QStringLiteral("/bin/true"), 4, epEnabled | 30};
    t.PostCmd = TExternalProg{QStringLiteral("/bin/false"), 0x103, epEnabled | epConsole};
    t.EncryptCommands = 1;
    t.Note = QStringLiteral("\"Weekly backup\",\"of the docs\"");
    t.TaskPwd = QStringLiteral("secret");
    t.LogName = QStringLiteral("weekly.log");
    // Level 2 with three flags. The word is shared by two option pages: level, warnings and print
    // on one, lmOverwrite on the other, so neither may disturb the other's bits.
    t.LogFile = 2 | lmWarnings | lmPrint | lmOverwrite;
    t.ChangeNames = TTextChange::tcLower;
    t.ReplMode = cpSimple;
    t.ReplChar = '_';
    t.IgnoreJunctions = false;
    t.AllowJunctions = true;
    t.FollowJunctions = true;
    t.BufferSize = 1048576;
    t.NoWriteCache = true;
    t.CopyNoAttributes = true;
    t.Timeout = 90;
    t.TimeoutMax = 7;
    t.Priority = tpLower;
    t.MaxLoad = false;
    t.Speed = 2048;
    t.TimestampFile = true;
    t.SkipUnavailDir = true;
    t.ScanDirectories = true;
    t.AllowDisplayOff = true;
    t.NoVolumeCheck = true;
    return t;
}

// Turns a task into the lines its file would have, without touching the disk. Comparing these
// lists covers each key that WriteTaskIni writes, also those a test did not think of.
QStringList Ini(const TTaskSettings& t)
{
    TMemIniFile ini;
    WriteTaskIni(ini, t);
    return ini.GetStrings();
}

// Holds the page in a window of its own and gives the tests the editor's steps: Show puts a task
// on the page, Taken reads the page back into a copy. The controls of an option page have one
// stage more: Option selects the page in the list, and what is set there reaches the task through
// Apply. The controls for synchronisation, copies, programs and mail sit outside the option pages
// and show up in Taken at once. Log folder and printers are program-wide and are put back in
// TearDown.
class OtherOptionsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logDir_.isValid());
        savedLogDir_ = ProgramSettings.Directories.LogDir;
        ProgramSettings.Directories.LogDir = logDir_.path();
        // The page sits in a window, as in the editor.
        auto* layout = new QVBoxLayout(&host_);
        // The parent owns the page and deletes it with host_, so page_ is a plain pointer that the
        // fixture does not delete.
        page_ = new TOtherOptionsPage(&host_);
        layout->addWidget(page_);
        host_.resize(760, 560);
        ASSERT_TRUE(ShowActive(&host_));
    }
    void TearDown() override
    {
        ProgramSettings.Directories.LogDir = savedLogDir_;
        SetSystemPrinterNames({});
    }

    void Show(const TTaskSettings& t) { page_->ShowTask(t, TTaskEditContext{QStringLiteral("/tasks/weekly.buj")}); }
    // Takes the task by value: the caller's copy stays as it was and can serve as the expected
    // side of a comparison.
    TTaskSettings Taken(TTaskSettings t) const
    {
        page_->TakeTask(t);
        return t;
    }
    void Option(TOptionPage p) { Child<QListWidget>(page_, "lbOptions")->setCurrentRow(p); }
    // click() does nothing on a disabled button, so Apply has an effect after a change on the
    // option page or after enabling the button by hand.
    void Apply() { Child<QPushButton>(page_, "btnApply")->click(); }

    QWidget host_;
    TOtherOptionsPage* page_ = nullptr;
    QTemporaryDir logDir_;
    QString savedLogDir_;
};

// Shown, every option page visited and applied without a change, and taken
// back: the same task and the same file.
TEST_F(OtherOptionsPageTest, ATaskShownAndTakenBackUnchangedIsTheSame)
{
    // Read from its file, so that its secrets are written back as stored.
    const QString file = logDir_.filePath(QStringLiteral("fixture.buj"));
    ASSERT_TRUE(WriteTaskFile(file, FixtureTask()).Ok);
    TTaskSettings fixture;
    ASSERT_TRUE(ReadTaskFile(file, fixture).Ok);
    int changes = 0;
    // Connected before Show, so that signals sent while the controls are being filled would be
    // counted.
    QObject::connect(page_, &TTaskPage::Changed, [&changes] { ++changes; });
    Show(fixture);
    EXPECT_EQ(changes, 0) << "showing is no change";
    TTaskSettings back = Taken(fixture);
    EXPECT_TRUE(SameTaskSettings(back, fixture));
    EXPECT_EQ(Ini(back), Ini(fixture));

    for (int p = 0; p < OptionPageCount; ++p) {
        if (p == opSecurity) continue;  // a stored password asks before any change
        SCOPED_TRACE(p);
        Option(static_cast<TOptionPage>(p));
        EXPECT_FALSE(Child<QPushButton>(page_, "btnApply")->isEnabled()) << "nothing to apply yet";
        // Forces an apply that the page does not offer yet, since click() ignores a disabled
        // button. The option page then writes its controls back unchanged, and the file must still
        // be the same.
        Child<QPushButton>(page_, "btnApply")->setEnabled(true);
        Apply();
        EXPECT_EQ(Ini(Taken(fixture)), Ini(fixture));
    }
    // Taken into a task with other values elsewhere, only the page's keys move.
    TTaskSettings other = NewTaskSettings();
    other.Destination = QStringLiteral("/elsewhere");
    other.Verify = true;
    other.Secrets = fixture.Secrets;
    TTaskSettings expected = other;
    // TakeOtherOptions copies the page's keys from one task to another without any controls, which
    // gives the expected result to hold the page against.
    TakeOtherOptions(fixture, expected);
    EXPECT_EQ(Ini(Taken(other)), Ini(expected));
}

// One control on one option page, applied: exactly its key changes.
TEST_F(OtherOptionsPageTest, EachOptionChangesItsKeyOnApply)
{
    // A row names the option page, the action, and in expect the same change made directly on the
    // task. Whole files are compared, so an action that also moved another key would fail.
    const struct {
        const char* what;
        TOptionPage page;
        std::function<void(QWidget*)> act;
        std::function<void(TTaskSettings&)> expect;
    } cases[] = {
        {"description", opDescription,
         [](QWidget* p) { Child<QPlainTextEdit>(p, "meDesc")->setPlainText(QStringLiteral("two words\nsecond line")); },
         [](TTaskSettings& t) { t.Note = QStringLiteral("\"two words\",\"second line\""); }},
        {"task log", opLogFile,
         [](QWidget* p) {
             // The task log is chosen first, because the name and the deletion go with that
             // choice. "nightly" is typed without an extension and is stored as "nightly.log".
             Child<QRadioButton>(p, "rbTaskLog")->click();
             auto* e = Child<QLineEdit>(p, "edLogname");
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("nightly"));
             Child<QCheckBox>(p, "cbDelLog")->click();
         },
         [](TTaskSettings& t) {
             t.LogName = QStringLiteral("nightly.log");
             t.LogFile |= lmOverwrite;
         }},
        {"short log with warnings", opLogSettings,
         [](QWidget* p) {
             // base has 2 | lmPrint. The expected word clears the two level bits with ~3, sets 1
             // and adds lmWarnings, which makes 1 | lmPrint | lmWarnings: print has to survive the
             // change of level.
             Child<QRadioButton>(p, "rbModeShort")->click();
             Child<QCheckBox>(p, "cbWarning")->click();
         },
         [](TTaskSettings& t) { t.LogFile = (t.LogFile & ~3) | 1 | lmWarnings; }},
        {"upper case", opFilenames, [](QWidget* p) { Child<QRadioButton>(p, "rbChgUpper")->click(); },
         [](TTaskSettings& t) { t.ChangeNames = TTextChange::tcUpper; }},
        {"replacement", opFilenames,
         [](QWidget* p) {
             // The field for the character is disabled until this button is chosen, so the order
             // matters for the typing.
             Child<QRadioButton>(p, "rbRepl")->click();
             auto* e = Child<QLineEdit>(p, "edReplChar");
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("_"));
         },
         [](TTaskSettings& t) {
             t.ReplMode = cpSimple;
             t.ReplChar = '_';
         }},
        {"junctions", opJunctions,
         [](QWidget* p) {
             // Each box is clicked once from a new task's values, so ignoring goes off while
             // allowing and following go on. A disabled box would ignore its click.
             Child<QCheckBox>(p, "cbIgnoreJunctions")->click();
             Child<QCheckBox>(p, "cbJunctions")->click();
             Child<QCheckBox>(p, "cbFollowJunction")->click();
         },
         [](TTaskSettings& t) {
             t.IgnoreJunctions = false;
             t.AllowJunctions = true;
             t.FollowJunctions = true;
         }},
        {"buffer", opBuffer,
         [](QWidget* p) {
             // The task holds 1024 times the number in the field: 1024 entered is stored as
             // 1048576.
             Child<QSpinBox>(p, "reBuffer")->setValue(1024);
             // A new task has NoWriteCache off, and clicking the box for using the cache turns it
             // on: box and key are opposites.
             Child<QCheckBox>(p, "cbUseCache")->click();
         },
         [](TTaskSettings& t) {
             t.BufferSize = 1024 * 1024;
             t.NoWriteCache = true;
         }},
        {"time-out", opTimeout,
         [](QWidget* p) {
             Child<QSpinBox>(p, "reTimeout")->setValue(120);
             Child<QSpinBox>(p, "reTimeoutMax")->setValue(9);
         },
         [](TTaskSettings& t) {
             t.Timeout = 120;
             t.TimeoutMax = 9;
         }},
        {"very high priority", opPriority,
         [](QWidget* p) {
             Child<QRadioButton>(p, "rbPrVeryHigh")->click();
             Child<QCheckBox>(p, "cbReduceLoad")->click();
         },
         [](TTaskSettings& t) {
             t.Priority = tpHighest;
             t.MaxLoad = false;
         }},
        {"speed", opSpeed, [](QWidget* p) { Child<QSpinBox>(p, "reSpeed")->setValue(250); },
         [](TTaskSettings& t) { t.Speed = 250; }},
        {"timestamp", opTimestamp, [](QWidget* p) { Child<QCheckBox>(p, "cbTimestamp")->click(); },
         [](TTaskSettings& t) { t.TimestampFile = true; }},
        {"skip", opSkipDirs, [](QWidget* p) { Child<QCheckBox>(p, "cbSkipDir")->click(); },
         [](TTaskSettings& t) { t.SkipUnavailDir = true; }},
        {"scan", opScanDirs, [](QWidget* p) { Child<QCheckBox>(p, "cbScanDirs")->click(); },
         [](TTaskSettings& t) { t.ScanDirectories = true; }},
        {"display", opPower, [](QWidget* p) { Child<QCheckBox>(p, "cbNoDisplay")->click(); },
         [](TTaskSettings& t) { t.AllowDisplayOff = true; }},
        {"volumes", opMedia, [](QWidget* p) { Child<QCheckBox>(p, "cbNoVolume")->click(); },
         [](TTaskSettings& t) { t.NoVolumeCheck = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskSettings base = NewTaskSettings();
        // Gives the log rows a level to change and a flag to keep.
        base.LogFile = 2 | lmPrint;
        Show(base);
        Option(c.page);
        c.act(page_);
        // Nothing moves before "Apply changes".
        EXPECT_EQ(Ini(Taken(base)), Ini(base));
        Apply();
        TTaskSettings expected = base;
        c.expect(expected);
        EXPECT_EQ(Ini(Taken(base)), Ini(expected));
    }
}

TEST_F(OtherOptionsPageTest, LeavingAnOptionPageForgetsWhatWasNotApplied)
{
    TTaskSettings base = NewTaskSettings();
    Show(base);
    Option(opSpeed);
    // Left without Apply: coming back to this option page has to read the task's 0 again, not 99.
    Child<QSpinBox>(page_, "reSpeed")->setValue(99);
    Option(opTimestamp);
    Option(opSpeed);
    EXPECT_EQ(Child<QSpinBox>(page_, "reSpeed")->value(), 0);
    EXPECT_EQ(Taken(base).Speed, 0);
}

TEST_F(OtherOptionsPageTest, OptionPageControlsFollowEachOther)
{
    Show(NewTaskSettings());
    Option(opTimeout);
    auto* timeout = Child<QSpinBox>(page_, "reTimeout");
    timeout->setValue(0);
    EXPECT_FALSE(Child(page_, "reTimeoutMax")->isEnabled()) << "no time-out, no count";
    timeout->setValue(10);
    EXPECT_TRUE(Child(page_, "reTimeoutMax")->isEnabled());

    Option(opLogSettings);
    // At verbose the warnings box is hidden and the summary stays; at off the whole group goes.
    // The log dialog treats a backup log the same way.
    Child<QRadioButton>(page_, "rbModeVerbose")->click();
    EXPECT_FALSE(Child(page_, "cbWarning")->isVisibleTo(page_));
    EXPECT_TRUE(Child(page_, "cbErrSummary")->isVisibleTo(page_));
    Child<QRadioButton>(page_, "rbModeOff")->click();
    EXPECT_FALSE(Child(page_, "gbLogOptions")->isVisibleTo(page_));

    Option(opFilenames);
    EXPECT_FALSE(Child(page_, "edReplChar")->isEnabled());
    Child<QRadioButton>(page_, "rbRepl")->click();
    EXPECT_TRUE(Child(page_, "edReplChar")->isEnabled());
}

// Printing after the backup is offered only with a printer to print on;
// without one the task keeps its choice through a change of the level.
TEST_F(OtherOptionsPageTest, PrintingIsOfferedOnlyWithAPrinter)
{
    TTaskSettings task = NewTaskSettings();
    task.LogFile = 1 | lmPrint;
    for (const bool printer : {true, false}) {
        SCOPED_TRACE(printer);
        // Set before Show, so that the page meets the new list. printer is captured by value
        // because the function is kept and called after this statement.
        SetSystemPrinterNames([printer] { return printer ? QStringList{QStringLiteral("Office")} : QStringList(); });
        Show(task);
        Option(opLogSettings);
        auto* print = Child<QCheckBox>(page_, "cbPrint");
        EXPECT_EQ(print->isEnabled(), printer);
        // The tool tip gives the reason for a disabled box, so it is empty exactly when there is a
        // printer.
        EXPECT_EQ(print->toolTip().isEmpty(), printer) << "no reason given";
        EXPECT_TRUE(print->isChecked());
        Child<QRadioButton>(page_, "rbModeLong")->click();
        Apply();
        // Level 1 became 2 in both rounds, and lmPrint stayed even where its box was disabled.
        EXPECT_EQ(Taken(task).LogFile & (lmLevelMask | lmPrint), 2 | lmPrint);
    }
}

// A "/" would make folders of every name with a character to replace.
TEST_F(OtherOptionsPageTest, AReplacementANameCannotHoldIsRefused)
{
    TTaskSettings base = NewTaskSettings();
    Show(base);
    Option(opFilenames);
    Child<QRadioButton>(page_, "rbRepl")->click();
    auto* e = Child<QLineEdit>(page_, "edReplChar");
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("/"));
    QString message;
    TakeMessage(&message);
    Apply();
    EXPECT_EQ(message, QStringLiteral("A file name cannot hold this character!"));
    EXPECT_EQ(Ini(Taken(base)), Ini(base));
    EXPECT_TRUE(Child(page_, "btnApply")->isEnabled());
}

TEST_F(OtherOptionsPageTest, MismatchingPasswordsStoreNothing)
{
    TTaskSettings base = NewTaskSettings();
    Show(base);
    Option(opSecurity);
    QTest::keyClicks(Child<QLineEdit>(page_, "edTaskPwd"), QStringLiteral("one"));
    QTest::keyClicks(Child<QLineEdit>(page_, "edConfPwd"), QStringLiteral("two"));
    QString message;
    TakeMessage(&message);
    Apply();
    EXPECT_EQ(message, QStringLiteral("Passwords do not match!"));
    EXPECT_EQ(Taken(base).TaskPwd, QString());
    EXPECT_TRUE(Child(page_, "btnApply")->isEnabled());

    Child<QLineEdit>(page_, "edConfPwd")->setText(QStringLiteral("one"));
    Apply();
    EXPECT_EQ(Taken(base).TaskPwd, QStringLiteral("one"));
}

TEST_F(OtherOptionsPageTest, ChangingAStoredPasswordNeedsTheCurrentOne)
{
    for (const char* answer : {"wrong", "old"}) {
        SCOPED_TRACE(answer);
        TTaskSettings base = NewTaskSettings();
        base.TaskPwd = QStringLiteral("old");
        Show(base);
        Option(opSecurity);
        // The two new entries agree, so the mismatch message cannot be what stops the change.
        Child<QLineEdit>(page_, "edTaskPwd")->setText(QStringLiteral("new"));
        Child<QLineEdit>(page_, "edConfPwd")->setText(QStringLiteral("new"));
        const QString typed = QString::fromLatin1(answer);
        // Typed into whatever has the focus, which also shows that the dialog opens ready for
        // typing.
        WhenShown(QStringLiteral("PasswordDialog"), [typed](QWidget* d) {
            QTest::keyClicks(FocusIn(d), typed);
            PressKey(FocusIn(d), Qt::Key_Return);
        });
        QString message;
        // Armed for the wrong answer alone; with the right one no message comes that could use it
        // up.
        if (typed == QLatin1String("wrong")) TakeMessage(&message);
        Apply();
        if (typed == QLatin1String("wrong")) {
            EXPECT_EQ(message, QStringLiteral("Unauthorized attempt to change the password!"));
            EXPECT_EQ(Taken(base).TaskPwd, QStringLiteral("old"));
        } else {
            EXPECT_EQ(Taken(base).TaskPwd, QStringLiteral("new"));
        }
    }
}

// Answers the questions as they come, one after the other; asked counts them.
void AnswerInTurn(QList<bool> answers, int* asked = nullptr)
{
    if (answers.isEmpty()) return;
    // The lambda runs after this function has returned, so the list is copied into it. asked stays
    // a pointer and must outlive the last question.
    WhenShown(QStringLiteral("MessageForm"), [answers, asked](QWidget* m) {
        if (asked) ++*asked;
        // A copy to take from, because what the lambda captured is const inside it.
        QList<bool> rest = answers;
        const bool yes = rest.takeFirst();
        Child<QPushButton>(m, yes ? "Yes" : "No")->click();
        // The code that asked goes on when this callback has returned, so the wait for the next
        // question is in place before it opens.
        AnswerInTurn(rest, asked);
    });
}

void AnswerQuestion(bool yes)
{
    AnswerInTurn({yes});
}

TEST_F(OtherOptionsPageTest, SwitchingSynchronisationOnWarnsOnceAndNoKeepsItOff)
{
    TTaskSettings base = NewTaskSettings();
    base.Sources.resize(1);
    Show(base);
    auto* sync = Child<QComboBox>(page_, "cbSync");
    int asked = 0;
    // answer: Yes, No, or -1 for no question expected.
    const auto choose = [&](int index, int answer) {
        if (answer >= 0) AnswerInTurn({answer == 1}, &asked);
        // Sets the row without emitting activated, so the signal is sent by hand to make it a
        // user's choice. The rows follow the values of the enum, which is why index and mode can
        // be compared.
        sync->setCurrentIndex(index);
        emit sync->activated(index);
    };
    // Answers No: the warning was asked once, and both the box and the task are back at off.
    choose(syAll, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sync->currentIndex(), syOff);
    EXPECT_EQ(Taken(base).SyncMode, syOff);

    choose(syAll, 1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Taken(base).SyncMode, syAll);
    EXPECT_TRUE(Child(page_, "KeepSyncCB")->isEnabled());
    EXPECT_TRUE(Child(page_, "rbSyncBefore")->isEnabled());

    choose(sySelectedRetain, -1);
    EXPECT_EQ(asked, 2) << "already on: no second warning";
    EXPECT_EQ(Taken(base).SyncMode, sySelectedRetain);
}

TEST_F(OtherOptionsPageTest, SynchronisationAndDeletingAtTheSourceExcludeEachOther)
{
    TTaskSettings base = NewTaskSettings();
    base.Sources.resize(1);
    base.DeleteFile = true;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        Show(base);
        auto* sync = Child<QComboBox>(page_, "cbSync");
        // The incompatibility first, then (agreed) the warning.
        int asked = 0;
        // An answer too many would be left waiting, so the list holds as many as are expected, one
        // for No and two for Yes; asked confirms that number below.
        AnswerInTurn(yes ? QList<bool>{true, true} : QList<bool>{false}, &asked);
        sync->setCurrentIndex(syAll);
        emit sync->activated(syAll);
        const TTaskSettings t = Taken(base);
        EXPECT_EQ(t.SyncMode, yes ? syAll : syOff);
        // In both outcomes one of the two is on and the other off: No keeps the deletion, Yes
        // trades it for synchronisation.
        EXPECT_EQ(t.DeleteFile, !yes);
        EXPECT_EQ(asked, yes ? 2 : 1);
    }
}

TEST_F(OtherOptionsPageTest, TheTrashIsNoChoiceWhileCopiesAreKeptOnSynchronisation)
{
    TTaskSettings base = NewTaskSettings();
    base.Sources.resize(1);
    base.SyncMode = syAll;
    base.UseRecycler = true;
    Show(base);
    auto* recycle = Child<QCheckBox>(page_, "cbSyncRecycle");
    EXPECT_TRUE(recycle->isEnabled());
    // Keeping copies clears the trash as well as disabling it, so the task taken below has
    // SyncFiles on and UseRecycler off.
    Child<QCheckBox>(page_, "KeepSyncCB")->click();
    EXPECT_FALSE(recycle->isEnabled());
    EXPECT_FALSE(recycle->isChecked());
    const TTaskSettings t = Taken(base);
    EXPECT_TRUE(t.SyncFiles);
    EXPECT_FALSE(t.UseRecycler);
    // Switching the copies off makes the trash available again; whether its tick returns is not
    // checked here.
    Child<QCheckBox>(page_, "KeepSyncCB")->click();
    EXPECT_TRUE(recycle->isEnabled());
}

// Another page changing the layout: what no longer applies is switched off.
TEST_F(OtherOptionsPageTest, FollowingAZipLayoutDisablesAndClearsTheCopies)
{
    TTaskSettings base = NewTaskSettings();
    base.Sources.resize(1);
    base.SyncMode = syAll;
    base.BakFiles = true;
    base.SyncFiles = true;
    Show(base);
    // Starts from what the page holds and changes the layout alone, as another page of the editor
    // would before this one is told through Follow.
    TTaskSettings zip = Taken(base);
    zip.DestMode = dmZipDir;
    page_->Follow(zip);
    EXPECT_FALSE(Child(page_, "cbSync")->isEnabled());
    EXPECT_FALSE(Child(page_, "KeepBakCB")->isEnabled());
    const TTaskSettings t = Taken(zip);
    EXPECT_FALSE(t.BakFiles);
    EXPECT_FALSE(t.SyncFiles);

    // Synchronisation switched off elsewhere shows here.
    Show(base);
    TTaskSettings off = Taken(base);
    off.SyncMode = syOff;
    page_->Follow(off);
    EXPECT_EQ(Child<QComboBox>(page_, "cbSync")->currentIndex(), syOff);
    EXPECT_EQ(Taken(off).SyncMode, syOff);
}

TEST_F(OtherOptionsPageTest, AProgramSwitchedOnWithoutACommandAsksForOneAndCancelLeavesItOff)
{
    TTaskSettings base = NewTaskSettings();
    Show(base);
    WhenShown(QStringLiteral("AddProgramsDialog"), [](QWidget* d) { Child<QPushButton>(d, "Cancel")->click(); });
    Child<QCheckBox>(page_, "cbPreC")->click();
    EXPECT_FALSE(Child<QCheckBox>(page_, "cbPreC")->isChecked());
    EXPECT_FALSE(Taken(base).PreCmd.Enabled()) << "never enabled without a command";

    WhenShown(QStringLiteral("AddProgramsDialog"), [](QWidget* d) {
        Child<QLineEdit>(d, "edPreCommand")->setText(QStringLiteral("/bin/true"));
        Child<QPushButton>(d, "OK")->click();
    });
    Child<QCheckBox>(page_, "cbPreC")->click();
    EXPECT_TRUE(Child<QCheckBox>(page_, "cbPreC")->isChecked());
    EXPECT_EQ(Child(page_, "cbPreC")->toolTip(), QStringLiteral("/bin/true"));
    const TTaskSettings on = Taken(base);
    EXPECT_TRUE(on.PreCmd.Enabled());
    EXPECT_EQ(on.PreCmd.Command, QStringLiteral("/bin/true"));

    Child<QCheckBox>(page_, "cbPreC")->click();
    EXPECT_FALSE(Taken(base).PreCmd.Enabled());
    EXPECT_EQ(Taken(base).PreCmd.Command, QStringLiteral("/bin/true")) << "the command stays for later";
}

// The mail box opens the mail settings; cancelled, nothing is sent.
TEST_F(OtherOptionsPageTest, TheMailBoxAsksForTheMailSettings)
{
    TTaskSettings base = NewTaskSettings();
    // Filled in beforehand, so the second dialog needs no more than the choice of rbError before
    // OK.
    base.MailData.SMTP = QStringLiteral("mail.example.org");
    base.MailData.Sender = QStringLiteral("backup@example.org");
    base.MailData.Username = QStringLiteral("backup");
    base.MailData.Recipients = QStringLiteral("me@example.org");
    Show(base);
    auto* box = Child<QCheckBox>(page_, "cbMail");
    WhenShown(QStringLiteral("MailDialog"), [](QWidget* d) { Child<QPushButton>(d, "Cancel")->click(); });
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Taken(base).SendMail, mmNone);

    // The button of an unchecked box checks it, which asks again.
    WhenShown(QStringLiteral("MailDialog"), [](QWidget* d) {
        Child<QRadioButton>(d, "rbError")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    Child<QPushButton>(page_, "MailBtn")->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Taken(base).SendMail, mmError);

    box->click();
    EXPECT_EQ(Taken(base).SendMail, mmNone) << "unchecking needs no dialog";
}

TEST_F(OtherOptionsPageTest, TheReplacementFieldLeftEmptyKeepsTheCharacterThereWas)
{
    TTaskSettings base = NewTaskSettings();
    base.ReplChar = '+';
    Show(base);
    Option(opFilenames);
    Child<QRadioButton>(page_, "rbRepl")->click();
    Child<QLineEdit>(page_, "edReplChar")->clear();
    Apply();
    const TTaskSettings t = Taken(base);
    EXPECT_EQ(t.ReplMode, cpSimple);
    EXPECT_EQ(t.ReplChar, '+');
}

// Joins the page fixture with ProgramFixture, so one test can set a task on the page and then have
// the built program run it.
class OtherOptionsRun : public OtherOptionsPageTest, public ProgramFixture {};

// A task made on the page as a user would (synchronisation chosen, security
// copies with two numbered versions, programs before and after typed in
// their dialog) and run with /force by the built program.
TEST_F(OtherOptionsRun, TheRunDoesWhatThePageSet)
{
    const QString src = Path(QStringLiteral("src"));
    const QString dst = Path(QStringLiteral("dst"));
    Write(QStringLiteral("src/keep.txt"), "v1");
    Write(QStringLiteral("src/gone.txt"), "deleted later");
    // The scripts append a word to the file named by their first argument, so marks.txt records
    // that both ran and in what order.
    Write(QStringLiteral("pre.sh"), "#!/bin/sh\necho pre >> \"$1\"\n");
    Write(QStringLiteral("post.sh"), "#!/bin/sh\necho post >> \"$1\"\n");
    for (const char* s : {"pre.sh", "post.sh"})
        QFile::setPermissions(Path(QString::fromLatin1(s)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString marks = Path(QStringLiteral("marks.txt"));

    TTaskSettings task = Task(dst, {src});
    task.DestMode = dmOneDir;
    Show(task);

    // Answers the warning that comes with switching synchronisation on; armed before activated is
    // emitted.
    AnswerQuestion(true);
    auto* sync = Child<QComboBox>(page_, "cbSync");
    sync->setCurrentIndex(syAll);
    emit sync->activated(syAll);

    Child<QCheckBox>(page_, "KeepBakCB")->click();
    WhenShown(QStringLiteral("SuffixDialog"), [](QWidget* d) {
        // Two old versions: with three contents of keep.txt in turn, v1 and v2 are both kept.
        Child<QSpinBox>(d, "reMaxHist")->setValue(2);
        Child<QPushButton>(d, "OK")->click();
    });
    Child<QPushButton>(page_, "BakNameBtn")->click();

    WhenShown(QStringLiteral("AddProgramsDialog"), [this, marks](QWidget* d) {
        Child<QLineEdit>(d, "edPreCommand")->setText(Path(QStringLiteral("pre.sh")) + QLatin1Char(' ') + marks);
        Child<QLineEdit>(d, "edPostCommand")->setText(Path(QStringLiteral("post.sh")) + QLatin1Char(' ') + marks);
        // Set as a property because the widget is fetched as a plain QWidget, which has no
        // setChecked.
        Child<QWidget>(d, "gbPost")->setProperty("checked", true);
        Child<QPushButton>(d, "OK")->click();
    });
    // One click opens the dialog armed above, where the commands for before and after are both
    // entered.
    Child<QCheckBox>(page_, "cbPreC")->click();

    page_->TakeTask(task);
    const QString file = Save(task);

    ProgramRun run = RunProgram({QStringLiteral("/force"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    // Deleted after the first run has copied it, so the next run finds it in the destination alone
    // and must remove it there.
    QFile::remove(src + QStringLiteral("/gone.txt"));
    for (const char* v : {"v2", "v3"}) {
        Write(QStringLiteral("src/keep.txt"), v);
        QFile f(src + QStringLiteral("/keep.txt"));
        // setFileTime needs the file to be open.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Static, so it counts on through the loop: v2 is dated one minute ahead and v3 two.
        // Writes that follow each other quickly would otherwise have nearly the same time, and the
        // newer file might not be seen as changed.
        static int minute = 0;
        f.setFileTime(QDateTime::currentDateTime().addSecs(60 * ++minute), QFileDevice::FileModificationTime);
        f.close();
        run = RunProgram({QStringLiteral("/force"), file});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    }
    // The numbers count back from the newest: the second run moves v1 to bak-1, the third moves it
    // on to bak-2 and puts v2 in bak-1.
    QStringList files = QDir(dst).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("keep.bak-1.txt"), QStringLiteral("keep.bak-2.txt"),
                                  QStringLiteral("keep.txt")}))
        << "gone.txt is synchronised away; two old versions are kept";
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/keep.txt")), QByteArray("v3"));
    EXPECT_EQ(ReadFile(dst + QStringLiteral("/keep.bak-1.txt")), QByteArray("v2"));
    // Three runs, the one before the loop and two in it, each with pre ahead of post.
    EXPECT_EQ(ReadFile(marks), QByteArray("pre\npost\npre\npost\npre\npost\n"));
}

}  // namespace
}  // namespace corvasta::testing
