// The restore window as a user drives it: a task file shown and saved
// unchanged is the same file, each control changes its one key, and a
// start restores exactly what is left ticked in the confirmation list,
// as the saved task does when it runs without a window.
#include "tools/forms/restore_dialog.h"

#include "foundation/destinations.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"
#include "run/log_service.h"
#include "task/task_file.h"
#include "tools/local_restore.h"
#include "tools/restore_window_rules.h"
#include "tools/forms/tool_window_fixtures.h"
#include "support/program_catalogues.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

namespace corvasta::testing {
namespace {

// Returns true only if the file opened and write took every byte of data. The file is closed by
// f's destructor as the function returns, so a caller can read it straight away.
bool PutFile(const QString& path, const QByteArray& data)
{
    // QFile::open creates a missing file but not its folder, so the path down to it is made first.
    // mkpath also succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that can't be opened reads as an empty array, the same as an empty file. A caller
// comparing two results must therefore know that the files exist.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists the files below root by relative path, so a result can be compared with a literal list.
// Empty folders don't show, and a root that doesn't exist gives an empty list.
QStringList Tree(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted to make comparisons stable.
    files.sort();
    return files;
}

// Flattens an ini file into one map from "section/key" to value, for example "Restore/TimeCount"
// to "7". Two files can then be compared key by key, whatever order they are written in.
std::map<QString, QString> Keys(const QString& file)
{
    const TMemIniFile ini(file);
    std::map<QString, QString> keys;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section))
            keys[section + QLatin1Char('/') + key] = ini.ReadString(section, key, QString());
    return keys;
}

// Every key away from its default, within what the source allows.
TRestoreTask Unusual(const QString& source, const QString& dest)
{
    TRestoreTask t = NewRestoreTask();
    t.Source = source;
    t.Dest = dest;
    t.Overwrite = roAll;
    t.AgeMode = 5;
    t.TimeCount = 7;
    // Taken relative to the default, so the date differs from it whatever NewRestoreTask puts
    // there.
    t.Date = t.Date - 3;
    t.ProtMode = 2;
    t.TaskLogName = QStringLiteral("/var/tmp/restore.log");
    t.CreationTime = false;
    t.CopyPermissions = t.AllowJunctions = t.CopyAltStreams = t.EmptyDirs = t.ArchBit = t.SyncMode = true;
    t.CopySummary = true;  // no box for it: kept as the file holds it
    t.GzUnpack = false;
    t.ZipUnpack = true;
    t.NoDecrypt = true;
    t.DefPwd = QStringLiteral("fixed secret");
    t.SecurityCopies = true;
    t.BakSec.Selection = {ssFiles};
    t.BakSec.DirPrefix = QStringLiteral("~old");
    t.BakSec.FileSuffix = QStringLiteral("bak;old");
    t.SyncSec.Selection = {ssDirs};
    t.FilterRegular = true;
    t.FilterMode = fmExclude;
    t.Filter = QStringLiteral("\\.tmp$");
    t.DriveIdent = QStringLiteral("Disk?");
    t.DeltaTime = 5;
    t.DstIgnore = true;
    t.UserAccount.Username = QStringLiteral("someone");
    t.UserAccount.Password = QStringLiteral("pw");
    // This has to stay the last step: the option states are worked out from t as it stands, so a
    // field assigned after it would not be matched against them.
    DropDisabledOptions(t, RestoreOptionStates(t, GetFileSystem(source)));
    return t;
}

class RestoreDialogTest : public ::testing::Test {
protected:
    // Declared first because the three paths below are built from it. Members are initialised in
    // the order they are declared.
    QTemporaryDir dir;
    QString backup = dir.filePath(QStringLiteral("backup"));
    // Only a path: SetUp doesn't create this folder.
    QString out = dir.filePath(QStringLiteral("out"));
    QString taskFile = dir.filePath(QStringLiteral("task.rsj"));

    void SetUp() override
    {
        // The folder is made before the task is, because Unusual asks for the file system of the
        // source.
        ASSERT_TRUE(QDir().mkpath(backup));
        ASSERT_TRUE(WriteRestoreTaskFile(taskFile, Unusual(backup, out)).Ok);
    }
};

// The comparison is byte for byte, so order and formatting count as well as values. The status and
// the disabled save button show that filling the controls from a file does not count as an edit.
TEST_F(RestoreDialogTest, ATaskFileShownAndSavedUnchangedIsTheSameFile)
{
    TRestoreDialog window;
    ASSERT_TRUE(window.ReadTaskFile(taskFile));
    EXPECT_EQ(window.EditStatus(), esSaved);
    EXPECT_FALSE(Child<QPushButton>(&window, "SaveBtn")->isEnabled());
    // Written under a second name so that the original stays on disk to compare with.
    const QString again = dir.filePath(QStringLiteral("again.rsj"));
    ASSERT_TRUE(window.WriteTaskFile(again));
    EXPECT_EQ(ReadAll(again), ReadAll(taskFile));
}

TEST_F(RestoreDialogTest, EachControlChangesItsOneKey)
{
    // Each case pairs the key expected to change with the one action on a control that should
    // change it. The key also labels the case in a failure message.
    const struct {
        const char* key;
        std::function<void(QWidget*)> act;
    } cases[] = {
        {"Overwrite", [](QWidget* w) { Child<QRadioButton>(w, "rbOwNone")->click(); }},
        {"Mode", [](QWidget* w) { Child<QRadioButton>(w, "rbNYears")->click(); }},
        {"TimeCount", [](QWidget* w) { Child<QSpinBox>(w, "reCount")->setValue(12); }},
        {"Origin", [](QWidget* w) { Child<QRadioButton>(w, "rbtOrigin")->click(); }},
        {"DestDir", [](QWidget* w) { Child<QComboBox>(w, "cbDest")->setEditText(QStringLiteral("/elsewhere")); }},
        {"EmptyDirs", [](QWidget* w) { Child<QCheckBox>(w, "cbEmptyDirs")->click(); }},
        {"ArchBit", [](QWidget* w) { Child<QCheckBox>(w, "cbResArchive")->click(); }},
        {"SyncMode", [](QWidget* w) { Child<QCheckBox>(w, "cbSync")->click(); }},
        {"NoDecrypt", [](QWidget* w) { Child<QCheckBox>(w, "cbDecrypt")->click(); }},
        {"UnCompress", [](QWidget* w) { Child<QCheckBox>(w, "GzUnPackCB")->click(); }},
        {"AllowJunctions", [](QWidget* w) { Child<QCheckBox>(w, "cbJunctions")->click(); }},
        {"SecurityCopies", [](QWidget* w) { Child<QGroupBox>(w, "gbBakFiles")->setChecked(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new window for each case reads the same untouched task file, so the change made by one
        // case can't show up in the next.
        TRestoreDialog window;
        window.show();
        ASSERT_TRUE(window.ReadTaskFile(taskFile));
        c.act(&window);
        EXPECT_EQ(window.EditStatus(), esChanged);
        EXPECT_TRUE(Child<QPushButton>(&window, "SaveBtn")->isEnabled());
        const QString changed = dir.filePath(QStringLiteral("changed.rsj"));
        ASSERT_TRUE(window.WriteTaskFile(changed));
        const auto before = Keys(taskFile);
        const auto after = Keys(changed);
        // Collects the differences both ways: the first loop finds keys that are new or have
        // another value, the second finds keys that have vanished. For the TimeCount case the
        // value goes from 7 to 12, so the list holds just "Restore/TimeCount".
        QStringList differ;
        for (const auto& [k, v] : after)
            if (!before.count(k) || before.at(k) != v) differ << k;
        for (const auto& [k, v] : before)
            if (!after.count(k)) differ << k;
        // Comparing the whole list catches a control that changes nothing, which leaves it empty,
        // as well as one that changes a second key. In the SecurityCopies case it also means that
        // switching the group off leaves the names in it as they were.
        EXPECT_EQ(differ, QStringList{QStringLiteral("Restore/") + QLatin1String(c.key)});
        window.hide();
    }
}

// The fixed password of a restore is the one the backup was made with:
// typed once, it is taken, whatever its length.
TEST_F(RestoreDialogTest, TheFixedPasswordIsTypedOnce)
{
    TRestoreDialog window;
    window.show();
    ASSERT_TRUE(window.ReadTaskFile(taskFile));
    // Starts as true so that the expectation below fails if the dialog never comes up.
    bool repeatShown = true;
    QString refusal;
    // Registered before the click that opens the dialog. The expectations right after that click
    // use what this handler collects, so it has to have run by the time the click returns.
    WhenShown(QStringLiteral("NewPwdDialog"), [&](QWidget* dialog) {
        repeatShown = dialog->findChild<QWidget*>(QStringLiteral("paConfirm"))->isVisible();
        auto* pwd = dialog->findChild<QLineEdit*>(QStringLiteral("edtPwd"));
        // keyClicks inserts at the cursor, and the task already holds "fixed secret". Clearing
        // first makes the three typed letters the whole password.
        pwd->clear();
        QTest::keyClicks(pwd, QStringLiteral("abc"));
        // A refusal would be a message box: taken if it comes.
        IfShown(QStringLiteral("MessageForm"), [&refusal](QWidget* box) {
            refusal = box->findChild<QLabel*>(QStringLiteral("Message"))->text();
            PressKey(FocusIn(box), Qt::Key_Escape);
        });
        Child<QPushButton>(dialog, "OKBtn")->click();
        // A refusal leaves the dialog open: close it so the test goes on.
        if (dialog->isVisible()) Child<QPushButton>(dialog, "CancelBtn")->click();
    });
    Child<QPushButton>(&window, "bbPassword")->click();
    EXPECT_FALSE(repeatShown);
    EXPECT_EQ(refusal, QString());
    EXPECT_EQ(window.Task().DefPwd, QStringLiteral("abc"));
}

TEST_F(RestoreDialogTest, TheSourceKindAndBackupKindKeepOnlyTheOptionsThatApply)
{
    // Cutting a zip name back to its folder for separated files.
    TRestoreTask zipped = Unusual(backup, out);
    // Changed after Unusual has fitted the options to the plain folder. No Backup.zip is created:
    // the test is about the name, not about an archive.
    zipped.Source = backup + QStringLiteral("/Backup.zip");
    zipped.RestMode = rmZipPerDir;
    const QString zippedFile = dir.filePath(QStringLiteral("zipped.rsj"));
    ASSERT_TRUE(WriteRestoreTaskFile(zippedFile, zipped).Ok);
    TRestoreDialog window;
    ASSERT_TRUE(window.ReadTaskFile(zippedFile));
    // isVisible is true for a child only while its window is shown, so the check on the group box
    // at the end needs this.
    window.show();
    ASSERT_TRUE(Child<QRadioButton>(&window, "rbFolderZip")->isChecked());
    Child<QRadioButton>(&window, "rbSingle")->click();
    // Separated files are found in a folder, so the name of the archive goes and the slash stays:
    // ".../backup/Backup.zip" becomes ".../backup/".
    EXPECT_EQ(window.Task().Source, backup + QStringLiteral("/"));
    EXPECT_TRUE(window.Task().CopySummary);  // kept as the file holds it, whatever the source
    EXPECT_TRUE(Child<QCheckBox>(&window, "cbJunctions")->isEnabled());
    EXPECT_TRUE(Child<QGroupBox>(&window, "gbBakFiles")->isVisible());
}

TEST_F(RestoreDialogTest, APrefillFromABackupTaskShowsItsLocationAndWhereItsFilesCameFrom)
{
    // The destination mode of the backup task decides the prefill. One folder leads to a
    // destination path taken from the source, while separation by drives leads to the original
    // location.
    const struct {
        const char* name;
        TDestMode destMode;
        bool origin;
    } cases[] = {
        {"one folder", dmOneDir, false},
        {"separated by drives", dmDrives, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString buj = dir.filePath(QStringLiteral("daily.buj"));
        TTaskSettings bu = NewTaskSettings();
        bu.Destination = backup;
        bu.DestMode = c.destMode;
        bu.Compress = false;
        TExtensionList first;
        first.VPath = first.SPath = QStringLiteral("/home/me/work");
        first.Selected = true;
        bu.Sources.push_back(first);
        ASSERT_TRUE(WriteTaskFile(buj, bu).Ok);
        TRestoreDialog window;
        QString source, dest;
        // saveEnabled starts as true and source as empty, so the checks below fail if the window
        // is never shown.
        bool origin = false, saveEnabled = true;
        // The fields are read while the window is up. Escape then closes it, which lets RestoreDir
        // below return.
        WhenShown(QStringLiteral("RestoreDialog"), [&](QWidget* w) {
            source = Child<QComboBox>(w, "cbSource")->currentText();
            dest = Child<QComboBox>(w, "cbDest")->currentText();
            origin = Child<QRadioButton>(w, "rbtOrigin")->isChecked();
            saveEnabled = Child<QPushButton>(w, "SaveBtn")->isEnabled();
            PressKey(FocusIn(w), Qt::Key_Escape);
        });
        // Nothing was saved: no task file is in use.
        EXPECT_TRUE(window.RestoreDir(buj).isEmpty());
        // cleanPath removes a trailing slash, so the check holds whether or not the window shows
        // one.
        EXPECT_EQ(QDir::cleanPath(source), backup);
        EXPECT_EQ(origin, c.origin);
        // Checked only for one folder. In the other case the original location is selected, and
        // the test makes no claim about the destination field.
        if (!c.origin) { EXPECT_EQ(QDir::cleanPath(dest), QStringLiteral("/home/me/work")); }
        EXPECT_FALSE(saveEnabled);
    }
}

// The schedule button's hint follows a language switch, shown or hidden;
// where no task can be scheduled the reason stays its hint through it.
TEST_F(RestoreDialogTest, TheScheduleButtonsHintFollowsALanguageSwitch)
{
    UseProgramCatalogues();
    const QString english = QStringLiteral("Start restore as scheduled task");
    const QString german = QStringLiteral("Wiederherstellung als geplante Aufgabe starten");
    TRecordedPrompts prompts;
    TRestoreDialog window;
    window.Prompts = prompts.Make();
    auto* button = Child<QPushButton>(&window, "btnSchedTask");
    // Pending events are processed after the switch, so that a language change posted to the
    // window has arrived before the hint is read.
    const auto switchTo = [](const char* code) {
        SwitchWindowLanguage(QString::fromLatin1(code));
        QCoreApplication::processEvents();
    };
    window.show();
    EXPECT_EQ(button->toolTip(), english);
    window.hide();
    // The switch happens while the window is hidden. The next showing has to come up with the
    // German hint, not the one it had when it was last visible.
    switchTo("de");
    window.show();
    EXPECT_EQ(button->toolTip(), german);
    switchTo("en");
    EXPECT_EQ(button->toolTip(), english);
    window.hide();

    // The problem is set before Make is called again and the window is shown anew, so this showing
    // starts with scheduling refused.
    prompts.SchedulerProblem = QStringLiteral("No service manager of the user answers");
    window.Prompts = prompts.Make();
    window.show();
    switchTo("de");
    EXPECT_EQ(button->toolTip(), prompts.SchedulerProblem);
    EXPECT_FALSE(button->isEnabled());
    window.hide();
    // With the problem gone, the normal hint has to return in the language now in use, German, and
    // not in the one that was current when the problem arose.
    prompts.SchedulerProblem.clear();
    window.Prompts = prompts.Make();
    window.show();
    EXPECT_EQ(button->toolTip(), german);
    window.hide();
    // The language is switched for the program and not for this window, so it is put back for the
    // tests that run after this one.
    switchTo("en");
}

// SetUp replaces the one of the base class and doesn't call it: the task file holds a plain task
// that can run, in place of the unusual one. The backup folder comes into being as PutFile writes
// into it.
class RestoreRunTest : public RestoreDialogTest {
protected:
    void SetUp() override
    {
        // Each file holds its own relative path as content. Two of the four lie below d1, one of
        // them a level deeper, so leaving out d1 leaves two.
        for (const char* p : {"d1/x.txt", "d1/sub/w.txt", "d2/y.txt", "z.txt"})
            ASSERT_TRUE(PutFile(backup + QLatin1Char('/') + QLatin1String(p), QByteArray(p)));
        TRestoreTask t = NewRestoreTask();
        t.Source = backup;
        t.Dest = out;
        t.Overwrite = roAll;
        t.CreationTime = false;
        t.ProtMode = 1;
        t.TaskLogName = dir.filePath(QStringLiteral("restore.log"));
        ASSERT_TRUE(WriteRestoreTaskFile(taskFile, t).Ok);
    }
};

// The node of the confirmation tree whose text starts with name.
QModelIndex NodeIndex(QAbstractItemModel* m, const QString& name)
{
    // A default QModelIndex stands for the invisible root of a model, so the walk starts with the
    // top-level rows.
    std::vector<QModelIndex> stack{QModelIndex()};
    while (!stack.empty()) {
        const QModelIndex p = stack.back();
        stack.pop_back();
        for (int r = 0; r < m->rowCount(p); ++r) {
            const QModelIndex i = m->index(r, 0, p);
            // The text goes on with a count in brackets after the name. Including " (" in the
            // match keeps "d1" from also finding a folder such as "d10".
            if (i.data().toString().startsWith(name + QStringLiteral(" ("))) return i;
            stack.push_back(i);
        }
    }
    return {};
}

TEST_F(RestoreRunTest, AFolderUntickedInTheListIsNotRestoredAndTheSavedTaskRunsTheSameWithoutWindows)
{
    TRestoreDialog window;
    ASSERT_TRUE(window.ReadTaskFile(taskFile));
    window.show();
    bool listed = false;
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        listed = true;
        QTreeView* tree = Child<QTreeView>(d, "tvFiles");
        const QModelIndex d1 = NodeIndex(tree->model(), QStringLiteral("d1"));
        ASSERT_TRUE(d1.isValid());
        // Unticking the folder node has to take everything below it along: d1/x.txt as well as
        // d1/sub/w.txt, which leaves the 2 files counted below.
        tree->model()->setData(d1, Qt::Unchecked, Qt::CheckStateRole);
        Child<QPushButton>(d, "btYes")->click();
    });
    TProgressWatch watch;
    EXPECT_EQ(window.Start(), brOK) << watch.Line1.toStdString();
    EXPECT_TRUE(listed);
    EXPECT_EQ(watch.Heading, QStringLiteral("Restore finished"));
    EXPECT_EQ(watch.Line1, QStringLiteral("2 files restored"));
    EXPECT_EQ(watch.Line2.trimmed(), QString()) << "the count said twice";
    EXPECT_TRUE(watch.Title.endsWith(QStringLiteral(" => Restore task: task.rsj"))) << watch.Title.toStdString();
    // A task read from its file and started is still the file's.
    EXPECT_EQ(window.EditStatus(), esSaved);
    const QStringList expected{QStringLiteral("d2/y.txt"), QStringLiteral("z.txt")};
    EXPECT_EQ(Tree(out), expected);

    // The same task without a window has nobody to ask and restores all.
    ASSERT_TRUE(QDir(out).removeRecursively());
    // This run has no window, so the log and the callbacks are supplied by hand. The event and
    // console callbacks do nothing.
    TLogService log(TLogEnvironment::FromProgramSettings());
    TRestoreServices services;
    services.Log = &log;
    services.ReportEvent = [](uint32_t, const QStringList&) {};
    services.Console = [](const QString&) {};
    // Reads the task from disk. The unticked folder belonged to one run and was not saved, so all
    // four files come back.
    EXPECT_EQ(StartRestore(taskFile, 0, iaNone, services), brOK);
    EXPECT_EQ(Tree(out), (QStringList{QStringLiteral("d1/sub/w.txt"), QStringLiteral("d1/x.txt"),
                                      QStringLiteral("d2/y.txt"), QStringLiteral("z.txt")}));
}

// The window forgets its task file as it closes; what it hands back is the
// file that was in use then (the tools page lists it).
TEST_F(RestoreRunTest, TheWindowHandsBackTheTaskFileInUseWhenItCloses)
{
    TRestoreDialog window;
    WhenShown(QStringLiteral("RestoreDialog"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
    EXPECT_EQ(window.RestoreTask(taskFile), taskFile);
    // The same window is used again, this time without a task file. The empty result shows that
    // the file of the first call is not handed back a second time.
    WhenShown(QStringLiteral("RestoreDialog"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
    EXPECT_EQ(window.RestoreDir(QString()), QString());
}

TEST_F(RestoreRunTest, AnEmptyBackupFolderRestoresNothingAndTheWindowSaysSo)
{
    const QString empty = dir.filePath(QStringLiteral("unmounted"));
    ASSERT_TRUE(QDir().mkpath(empty));
    TRestoreDialog window;
    ASSERT_TRUE(window.ReadTaskFile(taskFile));
    window.show();
    // Only the field is edited. The task file still names the full backup, so the run has to
    // follow what the window shows.
    Child<QComboBox>(&window, "cbSource")->setEditText(empty);
    bool listed = false;
    // IfShown, because the list is expected to stay away. Should it appear after all, listed
    // records it.
    IfShown(QStringLiteral("ConfirmFiles"), [&](QWidget*) { listed = true; });
    TProgressWatch watch;
    EXPECT_EQ(window.Start(), brError);
    EXPECT_FALSE(listed);
    EXPECT_TRUE(watch.Line1.contains(QStringLiteral("No backed-up files found"))) << watch.Line1.toStdString();
    // Both outcomes are accepted: a destination that was never created and one that exists without
    // files.
    EXPECT_FALSE(QFileInfo::exists(out) && !Tree(out).isEmpty());
}

// The closing display offers the end action; the one chosen is carried
// out once the run is over, and the window's schedule button makes a
// scheduled restore of the task file.
TEST_F(RestoreRunTest, TheEndActionChosenInTheClosingDisplayFollowsAndTheTaskIsScheduledFromItsFile)
{
    TRestoreDialog window;
    TRecordedPrompts prompts;
    window.Prompts = prompts.Make();
    ASSERT_TRUE(window.ReadTaskFile(taskFile));
    window.show();
    EXPECT_TRUE(Child<QPushButton>(&window, "btnSchedTask")->isEnabled());
    WhenShown(QStringLiteral("ConfirmFiles"), [](QWidget* d) { Child<QPushButton>(d, "btYes")->click(); });
    TProgressWatch watch;
    // Set before Start because the closing display comes up during that call. The choice has to
    // reach the prompts as one suspend request, checked below.
    watch.EndAction = 3;  // "Standby"
    EXPECT_EQ(window.Start(), brOK);
    EXPECT_EQ(watch.Line1, QStringLiteral("4 files restored"));
    EXPECT_EQ(prompts.SessionRequests, QList<TSessionRequest>{srSuspend});
    EXPECT_TRUE(prompts.Errors.isEmpty()) << prompts.Errors.join(QLatin1Char('\n')).toStdString();

    // "Use current settings?" Yes: the file shown is written and scheduled.
    prompts.YesNoAnswer = true;
    Child<QPushButton>(&window, "btnSchedTask")->click();
    // The request may arrive after the click has returned, so the test waits for it before it
    // looks at the entry.
    EXPECT_TRUE(WaitUntil([&] { return !prompts.Scheduled.isEmpty(); }));
    ASSERT_EQ(prompts.Scheduled.size(), 1);
    EXPECT_EQ(prompts.Scheduled[0].first, static_cast<int>(paRestore));
    EXPECT_EQ(prompts.Scheduled[0].second, taskFile);
    window.hide();
}

}  // namespace
}  // namespace corvasta::testing
