// The log settings dialog, shown modally and answered as a user would.
#include "task/forms/log_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/printer_list.h"
#include "foundation/log_names.h"
#include "foundation/program_vocabulary.h"
#include "task/task_file.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Opens the log settings dialog modally and checks how its controls map to a word of bits and a
// log name. EditLogSettings takes both by reference, so a test sets them, arms WhenShown, makes
// the call, and compares what comes back; a cancelled dialog must leave both as they were.
// EditLogMode is the form without the name. The log folder and the list of printers are
// program-wide state, which the fixture replaces and puts back, because the dialog shortens names
// and offers printing according to them.
bool Shown(QWidget* dialog, const char* name)
{
    return Child(dialog, name)->isVisibleTo(dialog);
}

// QAbstractButton is the common base of radio buttons and check boxes, so one helper reads both.
bool Checked(QWidget* dialog, const char* name)
{
    return Child<QAbstractButton>(dialog, name)->isChecked();
}

class LogDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Kept before the folder is pointed at the temporary one, so that TearDown can put it back
        // for the tests that follow.
        savedLogDir_ = ProgramSettings.Directories.LogDir;
        ProgramSettings.Directories.LogDir = dir_.path();
        // A system with a printer, unless a test says otherwise.
        SetSystemPrinterNames([] { return QStringList{QStringLiteral("Office")}; });
    }
    void TearDown() override
    {
        ProgramSettings.Directories.LogDir = savedLogDir_;
        SetSystemPrinterNames({});
    }

    QString LogDir() const { return dir_.path() + QLatin1Char('/'); }

    QTemporaryDir dir_;
    QString savedLogDir_;
};

// What a word and a name open with, and that OK gives both back as the
// dialog rebuilds them.
TEST_F(LogDialogTest, OpensWithTheWordAndGivesItBack)
{
    // The low two bits of the word are the level: 0 off, 1 short, 2 long, 3 verbose. The next test
    // shows the others by switching them one by one: 0x04 warnings, 0x40 print, 0x80 summary,
    // 0x100 delete old entries. So 0x1C2 is a long log with print, summary and deletion, and 0x45
    // a short one with warnings and print. A name that is not empty opens with rbTaskLog checked.
    const struct {
        TLogKind kind;
        int mode;
        const char* name;
        const char* level;
        bool options, warningShown, warningChecked, summaryShown, taskLog, delLog;
        const char* title;
        // What OK writes, which can differ from the word put in: 0x3E16 comes back as 0x06, level
        // 2 and warnings, and a verbose 0x07 loses the warnings bit and becomes 0x03.
        int modeBack;
        const char* nameBack;
    } cases[] = {
        {lkBackup, 0x1C2, "run.log", "rbModeLong", true, true, false, true, true, true, "Settings for Backup log", 0x1C2,
         "run.log"},
        // Bits the dialog does not edit are dropped.
        {lkBackup, 0x3E16, "", "rbModeLong", true, true, true, true, false, false, "Settings for Backup log", 0x06, ""},
        {lkVerify, 0x45, "", "rbModeShort", true, true, true, false, false, false, "Settings for Verify log", 0x45, ""},
        // A restore's long log has no skipped files; the stored bit stays.
        {lkRestore, 0x86, "R-x.log", "rbModeLong", true, false, true, true, true, false, "Settings for Restore log",
         0x86, "R-x.log"},
        // Clean-up never shows the box, and takes the bit off.
        {lkCleanup, 0x05, "", "rbModeShort", true, false, false, false, false, false, "Settings for Cleanup log", 0x01,
         ""},
        {lkBackup, 0x07, "", "rbModeVerbose", true, false, false, true, false, false, "Settings for Backup log", 0x03,
         ""},
        {lkFtpBackup, 0x100, "%dest%/x.log", "rbModeOff", false, false, false, false, true, true,
         "Settings for Backup log", 0x100, "%dest%/x.log"},
    };
    for (const auto& c : cases) {
        // Prints the mode in decimal, so 0x1C2 appears as 450 in a failure.
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " mode " << c.mode);
        bool level = false, options = false, warningShown = false, warningChecked = false, summaryShown = false,
             taskLog = false, delLog = false;
        QString title, field;
        WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
            level = Checked(d, c.level);
            options = Shown(d, "gbOptions");
            warningShown = Shown(d, "cbWarning");
            warningChecked = Checked(d, "cbWarning");
            summaryShown = Shown(d, "cbErrSummary");
            taskLog = Checked(d, "rbTaskLog");
            delLog = Checked(d, "cbDelLog");
            title = d->windowTitle();
            field = Child<QLineEdit>(d, "edLogname")->text();
            PressKey(FocusIn(d), Qt::Key_Return);
        });
        // Copies, because the call writes into its arguments and the table is const.
        int mode = c.mode;
        QString name = QString::fromUtf8(c.name);
        EXPECT_TRUE(EditLogSettings(CenterPos, c.kind, mode, name));
        EXPECT_TRUE(level);
        EXPECT_EQ(options, c.options);
        EXPECT_EQ(warningShown, c.warningShown);
        EXPECT_EQ(warningChecked, c.warningChecked);
        EXPECT_EQ(summaryShown, c.summaryShown);
        EXPECT_EQ(taskLog, c.taskLog);
        EXPECT_EQ(delLog, c.delLog);
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(field, QString::fromUtf8(c.name));
        EXPECT_EQ(mode, c.modeBack);
        EXPECT_EQ(name, QString::fromUtf8(c.nameBack));
    }
}

// One action on one control changes exactly its part of the word or name.
TEST_F(LogDialogTest, EachControlChangesItsOwnPart)
{
    const QString logDir = LogDir();
    // mode and name are expected after one action on 0x1C2 and "run.log". Going to short leaves
    // 0x141: level 1, print and deletion stay, the summary bit goes. Choosing the default log
    // clears the name and also the deletion bit, 0x1C2 to 0xC2.
    const struct {
        const char* what;
        TLogKind kind;
        std::function<void(QWidget*)> act;
        int mode;
        QString name;
    } cases[] = {
        {"verbose", lkBackup, [](QWidget* d) { Child<QRadioButton>(d, "rbModeVerbose")->click(); }, 0x1C3,
         QStringLiteral("run.log")},
        {"short clears the summary", lkBackup, [](QWidget* d) { Child<QRadioButton>(d, "rbModeShort")->click(); },
         0x141, QStringLiteral("run.log")},
        {"warnings", lkBackup, [](QWidget* d) { Child<QCheckBox>(d, "cbWarning")->click(); }, 0x1C6,
         QStringLiteral("run.log")},
        {"print", lkBackup, [](QWidget* d) { Child<QCheckBox>(d, "cbPrint")->click(); }, 0x182,
         QStringLiteral("run.log")},
        {"summary", lkBackup, [](QWidget* d) { Child<QCheckBox>(d, "cbErrSummary")->click(); }, 0x142,
         QStringLiteral("run.log")},
        {"keep old entries", lkBackup, [](QWidget* d) { Child<QCheckBox>(d, "cbDelLog")->click(); }, 0xC2,
         QStringLiteral("run.log")},
        {"default log", lkBackup, [](QWidget* d) { Child<QRadioButton>(d, "rbDefLog")->click(); }, 0xC2, QString()},
        {"typed name", lkBackup,
         [](QWidget* d) {
             // No extension is typed; OK adds ".log". The next row enters a path inside the log
             // folder, which comes back relative to it.
             auto* e = Child<QLineEdit>(d, "edLogname");
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("%dest%/Logs/run"));
         },
         0x1C2, QStringLiteral("%dest%/Logs/run.log")},
        {"name in the log folder", lkBackup,
         [logDir](QWidget* d) { Child<QLineEdit>(d, "edLogname")->setText(logDir + QStringLiteral("a/b")); }, 0x1C2,
         QStringLiteral("a/b.log")},
        {"name of the task", lkVerify, [](QWidget* d) { Child<QToolButton>(d, "btLogReset")->click(); }, 0x1C2,
         QStringLiteral("V-%taskname%.log")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
            c.act(d);
            Child<QPushButton>(d, "OK")->click();
        });
        int mode = 0x1C2;
        QString name = QStringLiteral("run.log");
        ASSERT_TRUE(EditLogSettings(CenterPos, c.kind, mode, name));
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(LogDialogTest, TheLogFileChoiceEnablesItsControls)
{
    // fieldOn, placeholderOn, delOn and folderShown start at the opposite of what is expected, so
    // a callback that did not run fails the test.
    bool fieldOn = true, placeholderOn = true, delOn = true, folderShown = false, folderGone = true;
    QString folder, named, afterDefault;
    WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
        fieldOn = Child(d, "edLogname")->isEnabled();
        placeholderOn = Child(d, "btLogPh")->isEnabled();
        delOn = Child(d, "cbDelLog")->isEnabled();
        folderShown = Shown(d, "laLogDir") && Shown(d, "laDirLabel");
        // Text and tool tip together, so the check holds whichever of the two carries the folder's
        // full name.
        folder = Child<QLabel>(d, "laLogDir")->text() + Child<QLabel>(d, "laLogDir")->toolTip();
        Child<QRadioButton>(d, "rbTaskLog")->click();
        named = Child<QLineEdit>(d, "edLogname")->text();
        // A change of the word for Escape to discard; the default log chosen next also empties the
        // name field.
        Child<QCheckBox>(d, "cbDelLog")->click();
        Child<QRadioButton>(d, "rbDefLog")->click();
        afterDefault = Child<QLineEdit>(d, "edLogname")->text();
        PressKey(FocusIn(d), Qt::Key_Escape);
    });
    int mode = 0x02;
    QString name;
    EXPECT_FALSE(EditLogSettings(CenterPos, lkCleanup, mode, name));
    EXPECT_FALSE(fieldOn);
    EXPECT_FALSE(placeholderOn);
    EXPECT_FALSE(delOn);
    EXPECT_TRUE(folderShown);
    // Looks for the last part of the path alone, so a label that shortens the front still passes.
    EXPECT_TRUE(folder.contains(dir_.path().section(QLatin1Char('/'), -1))) << folder.toStdString();
    EXPECT_EQ(named, QStringLiteral("C-%taskname%.log"));
    EXPECT_EQ(afterDefault, QString());
    EXPECT_EQ(mode, 0x02) << "Escape writes nothing";
    EXPECT_EQ(name, QString());

    // No folder for a name that brings its own.
    WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
        folderGone = !Shown(d, "laLogDir") && !Shown(d, "laDirLabel");
        // Changes the word in the dialog, so the unchanged 0x102 below shows that Cancel discards
        // it.
        Child<QCheckBox>(d, "cbPrint")->click();
        Child<QPushButton>(d, "Cancel")->click();
    });
    name = QStringLiteral("%Dest%/Logs/run.log");
    mode = 0x102;
    EXPECT_FALSE(EditLogSettings(CenterPos, lkBackup, mode, name));
    EXPECT_TRUE(folderGone);
    EXPECT_EQ(mode, 0x102);
    EXPECT_EQ(name, QStringLiteral("%Dest%/Logs/run.log"));
}

// Without a printer the box cannot act: not offered, saying why, and the
// task's choice stays for the day a printer is there again.
TEST_F(LogDialogTest, WithoutAPrinterPrintingIsNotOfferedAndTheChoiceStays)
{
    SetSystemPrinterNames([] { return QStringList(); });
    bool enabled = true;
    QString tip;
    WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
        auto* print = Child<QCheckBox>(d, "cbPrint");
        enabled = print->isEnabled();
        tip = print->toolTip();
        // Changes the level so that OK has something to write: 2 becomes 3 while lmPrint, whose
        // box is disabled, must survive.
        Child<QRadioButton>(d, "rbModeVerbose")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    int mode = 2 | lmPrint;
    QString name;
    ASSERT_TRUE(EditLogSettings(CenterPos, lkBackup, mode, name));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(tip, QStringLiteral("No printers available on this system!"));
    EXPECT_EQ(mode, 3 | lmPrint);
}

TEST_F(LogDialogTest, WarningsAtLevelOffChooseTheShortLog)
{
    WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
        // click() works on a hidden button; a disabled one would ignore it.
        auto* warning = Child<QCheckBox>(d, "cbWarning");
        // The box sits in the group hidden at "Off"; whoever checks it asks
        // for a log.
        warning->click();
        Child<QPushButton>(d, "OK")->click();
    });
    int mode = 0;
    QString name;
    ASSERT_TRUE(EditLogSettings(CenterPos, lkBackup, mode, name));
    // 0x05 is level 1 with the warnings bit 0x04: checking the box raised the level from off to
    // short.
    EXPECT_EQ(mode, 0x05);
}

TEST_F(LogDialogTest, WithoutTheFileChoiceOldEntriesAreNeverDeleted)
{
    bool groupShown = true;
    WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
        groupShown = Shown(d, "gbLogFile");
        Child<QPushButton>(d, "OK")->click();
    });
    int mode = 0x1C2;
    // Takes no name, and hides the group for the log file. The deletion bit 0x100 goes with it, so
    // 0x1C2 becomes 0xC2; level, print and summary stay.
    ASSERT_TRUE(EditLogMode(CenterPos, lkRestore, mode));
    EXPECT_FALSE(groupShown);
    EXPECT_EQ(mode, 0xC2);
}

TEST_F(LogDialogTest, APlaceholderIsInsertedAtTheCaret)
{
    QStringList offered;
    WhenShown(QStringLiteral("LogDialog"), [&](QWidget* d) {
        auto* e = Child<QLineEdit>(d, "edLogname");
        e->setCursorPosition(2);  // after "R-"
        // Armed inside the outer callback, before the button is clicked, because the menu opens
        // within that click.
        WhenShown(QStringLiteral("LogPlaceholderMenu"), [&](QWidget* m) {
            auto* menu = qobject_cast<QMenu*>(m);
            for (QAction* a : menu->actions()) offered << a->text();
            // Marks the first entry so that Return triggers it, as from the keyboard.
            menu->setActiveAction(menu->actions().at(0));
            PressKey(menu, Qt::Key_Return);
        });
        Child<QToolButton>(d, "btLogPh")->click();
        Child<QPushButton>(d, "OK")->click();
    });
    int mode = 0x02;
    QString name = QStringLiteral("R-x.log");
    ASSERT_TRUE(EditLogSettings(CenterPos, lkRestore, mode, name));
    EXPECT_EQ(offered.size(), 7);
    EXPECT_FALSE(offered.contains(QStringLiteral("%dest%")));
    // The caret stood after "R-", so "%date%" went between that and "x.log"; nothing was replaced.
    EXPECT_EQ(name, QStringLiteral("R-%date%x.log"));
}

// A task with its log settings away from the defaults, opened and confirmed,
// is written as it was, byte for byte.
TEST_F(LogDialogTest, AnUnchangedTaskIsWrittenAsItWas)
{
    TTaskSettings task = NewTaskSettings();
    task.Destination = dir_.path() + QStringLiteral("/dest");
    // 0x1C6 is the long log with warnings, print, summary and deletion. The dialog can show all of
    // these for a backup, so OK can give the word back whole.
    task.LogFile = 0x1C6;
    task.LogName = QStringLiteral("sub/night.log");
    const QString before = dir_.path() + QStringLiteral("/before.cvj");
    const QString after = dir_.path() + QStringLiteral("/after.cvj");
    ASSERT_TRUE(WriteTaskFile(before, task).Ok);
    WhenShown(QStringLiteral("LogDialog"), [](QWidget* d) { Child<QPushButton>(d, "OK")->click(); });
    // Passes the task's own fields, so OK writes straight into the task that is saved next.
    ASSERT_TRUE(EditLogSettings(CenterPos, lkBackup, task.LogFile, task.LogName));
    ASSERT_TRUE(WriteTaskFile(after, task).Ok);
    QFile a(before), b(after);
    // Without these asserts two files that failed to open would both read as empty and compare
    // equal.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

}  // namespace
}  // namespace corvasta::testing
