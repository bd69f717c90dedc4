// The clean-up window: a task file opened and saved unchanged stays the
// same file, each control changes its own key, the subject rules, and a
// run from the window: the old copies in the real confirmation list, what
// stays ticked there is all that is deleted (to the trash when asked), and
// a folder that is missing or holds nothing old deletes nothing and says so.
#include "tools/forms/cleanup_dialog.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/forms/gui_helpers.h"
#include "services/ftp_test_support.h"
#include "support/env_override.h"
#include "task/task_file.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/tool_window_rules.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QTableView>
#include <QTimer>

#include <cmath>
#include <functional>
#include <optional>

namespace corvasta::testing {
namespace {

// Drives the clean-up window through its own controls and checks what comes out: the task it
// holds, the file it writes, or the files left on disk. A task goes in by ShowTask or ReadTaskFile
// and comes back by Task or WriteTaskFile; the run tests call Start on the window instead. Prompts
// are recorded rather than shown, and real windows that open meanwhile are answered by WhenShown
// handlers, which have to be set up before the call that opens them. ExitStatus is shared by all
// runs, so a test reads it right after its own Start.
TCleanupTask EveryCleanupKeySet(const QTemporaryDir& dir)
{
    TCleanupTask t = NewCleanupTask();
    t.Directory = dir.filePath(QStringLiteral("backup"));
    t.AgeMode = 5;
    t.TimeCount = 17;
    // Floor drops the time of day, so the date is a whole day and does not depend on the hour at
    // which the test runs.
    t.Date = std::floor(Now()) - 40;
    t.Types = 2;
    t.TypeList = QStringLiteral("TMP,BAK");
    t.Subject = csFiles;
    t.Compressed = false;
    t.FreeSpace = true;
    // More than 32 bits can hold (4,294,967,295), so an amount cut short on its way through the
    // window would show in the saved file.
    t.SpaceSize = 5'000'000'000LL;
    t.DriveIdent = QStringLiteral("Disk?");
    t.Sync = cySyncSelect;
    t.SyncDir = dir.filePath(QStringLiteral("source"));
    t.UseRecycler = true;
    t.EmptyDirs = true;
    t.EmptyRoot = false;
    // The two groups of security copy settings get different values, files with a suffix here and
    // folders with a prefix below, so a window that mixed them up would write a different file.
    t.BakSec.Selection = {ssFiles};
    t.BakSec.FileSuffix = QStringLiteral("%bdate%");
    t.SyncSec.Selection = {ssDirs};
    t.SyncSec.DirPrefix = QStringLiteral("~old");
    t.SecOptions = PackSecOptions(3, suYears, true);
    t.FilterRegular = true;
    t.FilterMode = fmExclude;
    t.Filter = QStringLiteral("^keep");
    t.ProtMode = 0x83;
    t.TaskLogName = QStringLiteral("/var/log/clean.log");
    t.UserAccount.Username = QStringLiteral("backup");
    t.UserAccount.Password = QStringLiteral("s3cret");
    return t;
}

// Gives each test a fresh temporary folder, recorded prompts and a window that is not shown unless
// the test shows it. A test that needs a second window makes its own and passes it prompts_.Make()
// too, so its messages land in the same record.
class CleanupDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        dialog_.Prompts = prompts_.Make();
        // The desktop trash lives in the Trash folder below XDG_DATA_HOME. Pointing that into the
        // temporary folder keeps deleted test files out of the user's trash and lets a test look
        // them up there.
        dataHome_.emplace("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
        QDir().mkpath(dir_.filePath(QStringLiteral("data")));
    }
    // Each call writes the same t.cuj again, so a test can hold only one such task file at a time.
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    QString TaskFile(const TCleanupTask& t)
    {
        const QString file = dir_.filePath(QStringLiteral("t.cuj"));
        EXPECT_TRUE(WriteCleanupTaskFile(file, t).Ok);
        return file;
    }
    // A backup with two old copies in "old", one in "keep", one new copy.
    TCleanupTask OldCopies()
    {
        // Writing the files is part of making the task: a test that runs several cases calls this
        // again to bring back what the case before deleted.
        const QString b = dir_.filePath(QStringLiteral("backup"));
        // The last argument is the age in days. Against the limit of 10 set below, the three files
        // of 40 days are old and the one of 1 day is not.
        WriteAged(b + QStringLiteral("/old/a.txt"), "a", 40);
        WriteAged(b + QStringLiteral("/old/b.txt"), "b", 40);
        WriteAged(b + QStringLiteral("/keep/c.txt"), "c", 40);
        WriteAged(b + QStringLiteral("/new.txt"), "n", 1);
        TCleanupTask t = NewCleanupTask();
        t.Directory = b;
        t.AgeMode = 1;  // older than 10 days
        t.TimeCount = 10;
        t.EmptyDirs = false;
        t.ProtMode = 2;
        t.TaskLogName = dir_.filePath(QStringLiteral("clean.log"));
        return t;
    }
    // Reports in a fixed order which of the four files of OldCopies still exist, so results
    // compare directly with a list. A file added by a test itself is not looked for here and needs
    // a check of its own.
    QStringList Left() const
    {
        QStringList files;
        const QString b = dir_.filePath(QStringLiteral("backup"));
        for (const char* f : {"old/a.txt", "old/b.txt", "keep/c.txt", "new.txt"})
            if (QFile::exists(b + QLatin1Char('/') + QLatin1String(f))) files << QLatin1String(f);
        return files;
    }
    QTemporaryDir dir_;
    // Declared before dialog_ and so destroyed after it: the window holds prompt functions that
    // record into this object.
    TRecordedPrompts prompts_;
    TCleanUpDialog dialog_;
    // Optional because its value is only set in SetUp, once dir_ is known to be valid. As the last
    // member it is destroyed first, before dir_ removes the folder it names.
    std::optional<EnvOverride> dataHome_;
};

TEST_F(CleanupDialogTest, OpenedAndSavedUnchangedGivesTheSameFile)
{
    const QString file = TaskFile(EveryCleanupKeySet(dir_));
    ASSERT_TRUE(dialog_.ReadTaskFile(file));
    // Filling the controls from a file must not count as an edit, although it changes nearly all
    // of them.
    EXPECT_FALSE(Child<QPushButton>(&dialog_, "SaveBtn")->isEnabled());
    const QString copy = dir_.filePath(QStringLiteral("copy.cuj"));
    ASSERT_TRUE(dialog_.WriteTaskFile(copy));
    // Comparing bytes rather than keys also catches a changed order, number format or encoding.
    EXPECT_EQ(FileBytes(copy), FileBytes(file));
}

// Each case changes one control of a window showing the same file, saves to another file and
// compares the keys. The expected list is the whole difference, so a control that also alters a
// second key fails, as does one that alters none. For this the starting value has to differ from
// what the case sets.
TEST_F(CleanupDialogTest, EachControlChangesItsOwnKey)
{
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        QStringList keys;
    };
    const std::vector<Case> cases = {
        {"folder", [](QWidget* d) { Child<QComboBox>(d, "cbDir")->setEditText(QStringLiteral("/srv/b")); },
         {QStringLiteral("Cleanup/Directory")}},
        {"age", [](QWidget* d) { Child<QRadioButton>(d, "rbMonths")->click(); }, {QStringLiteral("Cleanup/Mode")}},
        {"subject", [](QWidget* d) { Child<QRadioButton>(d, "rbBakFiles")->click(); },
         {QStringLiteral("Cleanup/Subject")}},
        {"types", [](QWidget* d) { Child<QCheckBox>(d, "IncludeTypesCB")->click(); },
         {QStringLiteral("Cleanup/Types")}},
        {"type list", [](QWidget* d) { QTest::keyClicks(Child<QLineEdit>(d, "TypenEdit"), QStringLiteral(",LOG")); },
         {QStringLiteral("Cleanup/TypeList")}},
        {"unpacking", [](QWidget* d) { Child<QCheckBox>(d, "UnPackCB")->click(); },
         {QStringLiteral("Cleanup/Compressed")}},
        {"free space", [](QWidget* d) { Child<QCheckBox>(d, "cbDelVol")->click(); },
         {QStringLiteral("Cleanup/FreeSpace")}},
        {"space", [](QWidget* d) {
             // Without selecting first, the typed text would be added to the size already shown
             // instead of replacing it.
             auto* e = Child<QLineEdit>(d, "edVolSize");
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("2 GB"));
         },
         {QStringLiteral("Cleanup/SpaceSize")}},
        {"synchronisation", [](QWidget* d) { Child<QRadioButton>(d, "rbNoSync")->click(); },
         {QStringLiteral("Cleanup/Sync")}},
        {"trash", [](QWidget* d) { Child<QCheckBox>(d, "RecycleCB")->click(); },
         {QStringLiteral("Cleanup/UseRecycler")}},
        {"empty root folders", [](QWidget* d) { Child<QCheckBox>(d, "cbEmptyRoot")->click(); },
         {QStringLiteral("Cleanup/EmptyRoot")}},
        {"count", [](QWidget* d) { Child<QSpinBox>(d, "reCount")->setValue(5); },
         {QStringLiteral("Cleanup/TimeCount")}},
        {"log", [](QWidget* d) {
             // Replaces the log prompt after the task was read, answering as if another mode had
             // been chosen and confirmed. The cast holds because the loop below passes nothing but
             // a TCleanUpDialog.
             static_cast<TCleanUpDialog*>(d)->Prompts.Log = [](QWidget*, int, bool, int& mode, QString&) {
                 mode = 1;
                 return true;
             };
             Child<QPushButton>(d, "btnLog")->click();
         },
         {QStringLiteral("Cleanup/LogFile")}},
        {"server", [](QWidget* d) {
             // Changes the host alone and leaves the other server settings as they came in, so
             // only that key may differ afterwards.
             static_cast<TCleanUpDialog*>(d)->Prompts.Ftp = [](QWidget*, TFtpParams& par) {
                 par.Host = QStringLiteral("ftp.example.org");
                 return true;
             };
             Child<QToolButton>(d, "btFtp")->click();
         },
         {QStringLiteral("Ftp/Host")}},
    };
    const QString file = TaskFile(EveryCleanupKeySet(dir_));
    const QMap<QString, QString> before = IniKeys(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so that a change made by one case cannot show up among the
        // keys of the next.
        TCleanUpDialog d;
        d.Prompts = prompts_.Make();
        ASSERT_TRUE(d.ReadTaskFile(file));
        c.act(&d);
        EXPECT_EQ(d.EditStatus(), esChanged);
        const QString saved = dir_.filePath(QStringLiteral("changed.cuj"));
        // Removes the file of the case before, so its keys cannot be taken for the result of this
        // one.
        QFile::remove(saved);
        ASSERT_TRUE(d.WriteTaskFile(saved));
        EXPECT_EQ(ChangedKeys(before, IniKeys(saved)), c.keys);
    }
}

// The box for empty folders governs the one for empty root folders: ticking the first ticks the
// second and locks it. The boxes say "retain" while the task fields say the opposite, which is why
// two ticked boxes give two false fields.
TEST_F(CleanupDialogTest, RetainingEmptyFoldersRetainsEmptyRootFolders)
{
    dialog_.ShowTask(NewCleanupTask());
    Child<QCheckBox>(&dialog_, "cbEmptyDirs")->click();
    EXPECT_TRUE(Child<QCheckBox>(&dialog_, "cbEmptyRoot")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(&dialog_, "cbEmptyRoot")->isEnabled());
    const TCleanupTask t = dialog_.Task();
    EXPECT_FALSE(t.EmptyDirs);
    EXPECT_FALSE(t.EmptyRoot);
}

TEST_F(CleanupDialogTest, SecurityCopiesByTheirOwnDateSelectNoFileAge)
{
    TCleanupTask t = NewCleanupTask();
    // Any mode but 0 would do: the 0 expected below then shows that the choice of the copies' own
    // date has cleared it.
    t.AgeMode = 3;
    dialog_.ShowTask(t);
    Child<QRadioButton>(&dialog_, "rbBakFiles")->click();
    Child<QRadioButton>(&dialog_, "rbSecWeeks")->click();
    Child<QSpinBox>(&dialog_, "reSecCount")->setValue(3);
    Child<QCheckBox>(&dialog_, "cxSecOptions")->click();
    // 65539 is 65536 plus the count 3.
    EXPECT_EQ(dialog_.Task().SecOptions, 65539);
    EXPECT_EQ(dialog_.Task().AgeMode, 0);
    // The window is never shown here, so isVisible would be false for every control. isVisibleTo
    // tells whether the group would show if the window did.
    EXPECT_FALSE(Child(&dialog_, "gbAge")->isVisibleTo(&dialog_));
    Child<QRadioButton>(&dialog_, "rbSecYears")->click();
    Child<QSpinBox>(&dialog_, "reSecCount")->setValue(2);
    // 73730 is 65536 + 8192 + 2: going from weeks to years adds 8192, and the count is now 2
    // instead of 3.
    EXPECT_EQ(dialog_.Task().SecOptions, 73730);
    Child<QCheckBox>(&dialog_, "cxSecOptions")->click();
    EXPECT_TRUE(Child(&dialog_, "gbAge")->isVisibleTo(&dialog_));
}

TEST_F(CleanupDialogTest, ChoosingTypesWithoutAListAsksForThem)
{
    dialog_.Prompts.Types = DefaultToolPrompts().Types;  // the real list dialog
    dialog_.ShowTask(NewCleanupTask());
    QStringList offered;
    // Has to be set up before the click, which opens the list dialog and only then lets the window
    // take over the chosen types.
    WhenShown(QStringLiteral("SelectFromListDialog"), [&offered](QWidget* w) {
        // The default list is the program's types that are never compressed.
        Child<QPushButton>(w, "btnDefault")->click();
        auto* list = Child<QListWidget>(w, "lbxStringList");
        for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
        Child<QPushButton>(w, "OKBtn")->click();
    });
    Child<QCheckBox>(&dialog_, "IncludeTypesCB")->click();
    EXPECT_TRUE(offered.contains(QStringLiteral("zip"))) << offered.join(QLatin1Char(',')).toStdString();
    const TCleanupTask t = dialog_.Task();
    // 1 stands for the types listed being included, 2 below for their being excluded.
    EXPECT_EQ(t.Types, 1);
    EXPECT_EQ(t.TypeList, offered.join(QLatin1Char(',')));
    // The two boxes exclude each other.
    Child<QCheckBox>(&dialog_, "ExcludeTypesCB")->click();
    EXPECT_FALSE(Child<QCheckBox>(&dialog_, "IncludeTypesCB")->isChecked());
    EXPECT_EQ(dialog_.Task().Types, 2);
}

TEST_F(CleanupDialogTest, RootFoldersShowNoTypesOptionsOrKeptCopies)
{
    dialog_.ShowTask(NewCleanupTask());
    Child<QRadioButton>(&dialog_, "rbDirs")->click();
    for (const char* hidden : {"gbTypes", "gbOptions", "gbBakSec", "cbEmptyDirs"})
        EXPECT_FALSE(Child(&dialog_, hidden)->isVisibleTo(&dialog_)) << hidden;
    EXPECT_TRUE(Child<QPushButton>(&dialog_, "StartBtn")->text().contains(QStringLiteral("directories")));
}

// Runs the clean-up from the window, answering its confirmation list with
// answer (which gets the dialog's tree and rows); the first line of the
// progress window's closing display, empty when there was none.
// The list's "Root directory:" as the last confirmation list showed it.
QString confirmedCleanupRoot;

// Start runs the whole clean-up before it returns, so the handler for the list and the progress
// watch are both in place beforehand. The outcome is left in ExitStatus and confirmedCleanupRoot
// as well as in the returned line.
QString RunConfirmed(TCleanUpDialog& dialog, const std::function<void(QWidget*)>& answer)
{
    bool shown = false;
    // Cleared first, so that a run without a list cannot pass with the root of the run before.
    confirmedCleanupRoot.clear();
    WhenShown(QStringLiteral("ConfirmFiles"), [&shown, answer](QWidget* w) {
        shown = true;
        // Read before answering, since the answer closes the list.
        confirmedCleanupRoot = Child<QLabel>(w, "lblBase")->text();
        answer(w);
    });
    TProgressWatch watch;
    dialog.Start();
    EXPECT_TRUE(shown) << "no confirmation list";
    // After the answer No there is no progress window to have ended, so its heading is checked
    // only when there was one.
    if (watch.Ended) {
        EXPECT_EQ(watch.Heading, QStringLiteral("Cleanup completed"));
    }
    return watch.Line1;
}

// The tree item whose text starts with name (below parent).
QModelIndex FindNode(QAbstractItemModel* model, const QString& name, const QModelIndex& parent = {})
{
    // Searches depth first and returns the first match, a node before its children. For "keep" the
    // top node, whose text is the root's path, does not match, so its children are searched next.
    // An invalid index means that nothing matched.
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        // Only the start is compared, so text that follows the name in a node does no harm; a name
        // that begins another one could match the wrong node.
        if (i.data().toString().startsWith(name)) return i;
        const QModelIndex below = FindNode(model, name, i);
        if (below.isValid()) return below;
    }
    return {};
}

TEST_F(CleanupDialogTest, OnlyWhatStaysTickedIsDeleted)
{
    struct Case {
        const char* what;
        std::function<void(QWidget*)> answer;
        QStringList left;
    };
    const auto yes = [](QWidget* w) { Child<QPushButton>(w, "btYes")->click(); };
    const std::vector<Case> cases = {
        {"everything old", yes, {QStringLiteral("new.txt")}},
        {"a folder unticked",
         [yes](QWidget* w) {
             QAbstractItemModel* tree = Child<QTreeView>(w, "tvFiles")->model();
             const QModelIndex keep = FindNode(tree, QStringLiteral("keep"));
             ASSERT_TRUE(keep.isValid());
             // Sets the check state through the model, as a click on the box would. Unticking the
             // folder has to untick the files in it: keep/c.txt is expected to survive.
             tree->setData(keep, Qt::Unchecked, Qt::CheckStateRole);
             yes(w);
         },
         {QStringLiteral("keep/c.txt"), QStringLiteral("new.txt")}},
        {"a file unticked",
         [yes](QWidget* w) {
             auto* treeView = Child<QTreeView>(w, "tvFiles");
             const QModelIndex old = FindNode(treeView->model(), QStringLiteral("old"));
             ASSERT_TRUE(old.isValid());
             // The file list shows the files of the folder current in the tree, so "old" is made
             // current before its rows are read.
             treeView->setCurrentIndex(old);
             QAbstractItemModel* rows = Child<QAbstractItemView>(w, "lvFiles")->model();
             // Becomes true only if the row for b.txt was found and the model accepted the change,
             // so a missing row cannot pass for an unticked one.
             bool unticked = false;
             for (int r = 0; r < rows->rowCount(); ++r)
                 if (rows->index(r, 0).data().toString() == QLatin1String("b.txt"))
                     unticked = rows->setData(rows->index(r, 0), Qt::Unchecked, Qt::CheckStateRole);
             ASSERT_TRUE(unticked);
             yes(w);
         },
         {QStringLiteral("old/b.txt"), QStringLiteral("new.txt")}},
        {"the answer No", [](QWidget* w) { Child<QPushButton>(w, "btNo")->click(); },
         {QStringLiteral("old/a.txt"), QStringLiteral("old/b.txt"), QStringLiteral("keep/c.txt"),
          QStringLiteral("new.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the files the case before deleted and shows the task anew.
        dialog_.ShowTask(OldCopies());
        const QString end = RunConfirmed(dialog_, c.answer);
        // The folder the person chose is the list's root.
        EXPECT_EQ(confirmedCleanupRoot, dir_.filePath(QStringLiteral("backup")));
        EXPECT_EQ(ExitStatus, 0);
        EXPECT_TRUE(prompts_.Errors.isEmpty()) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Left(), c.left) << end.toStdString();
        // The outcome is told, except after the answer No.
        EXPECT_TRUE(prompts_.Infos.isEmpty());
        // All four files are left only after the answer No, so a closing line is expected in
        // exactly the other cases.
        EXPECT_EQ(end.isEmpty(), c.left.size() == 4) << end.toStdString();
        if (!end.isEmpty()) {
            EXPECT_TRUE(end.endsWith(QStringLiteral(" deleted"))) << end.toStdString();
        }
        prompts_.Errors.clear();
        prompts_.Infos.clear();
    }
}

// A server's folder is read into a local copy; the list names the server's
// address as its root, never that copy, and the answer No leaves the
// server's files alone.
TEST_F(CleanupDialogTest, TheListOfAServersFolderShowsTheServersAddress)
{
    // A real FTP server on this machine; a port of 0 means it did not start. Its Root() folder is
    // what the client sees as "/", so files written to Root()/bk are found under the task's
    // directory /bk.
    PyFtpServer server({});
    ASSERT_GT(server.Port(), 0) << "the FTP test server did not start";
    WriteAged(server.Root() + QStringLiteral("/bk/old.txt"), "o", 40);
    WriteAged(server.Root() + QStringLiteral("/bk/new.txt"), "n", 1);
    TCleanupTask t = NewCleanupTask();
    t.CuFtp = true;
    t.FtpPar.Host = QStringLiteral("127.0.0.1");
    t.FtpPar.Port = server.Port();
    t.FtpPar.Username = server.User();
    t.FtpPar.Password = QStringLiteral("s3cret");
    t.FtpPar.Directory = QStringLiteral("/bk");
    t.AgeMode = 1;
    t.TimeCount = 10;
    dialog_.ShowTask(t);
    QString treeTop;  // the tree's first node: the folder the list starts at
    RunConfirmed(dialog_, [&treeTop](QWidget* w) {
        // Taken while the list is open, because its model is gone once the window closes.
        treeTop = Child<QTreeView>(w, "tvFiles")->model()->index(0, 0).data().toString();
        Child<QPushButton>(w, "btNo")->click();
    });
    EXPECT_TRUE(prompts_.Errors.isEmpty()) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
    // endsWith gives a bool, which chopped takes as a count: one character is cut when the address
    // ends in a slash, none otherwise.
    EXPECT_EQ(confirmedCleanupRoot, GetFtpUrl(t.FtpPar).chopped(GetFtpUrl(t.FtpPar).endsWith(QLatin1Char('/'))));
    // Checked against fixed text too, so that the comparison above cannot pass on two empty
    // strings.
    EXPECT_TRUE(confirmedCleanupRoot.startsWith(QStringLiteral("ftp://127.0.0.1"))) << confirmedCleanupRoot.toStdString();
    EXPECT_TRUE(treeTop.startsWith(confirmedCleanupRoot)) << treeTop.toStdString();
    EXPECT_TRUE(QFileInfo::exists(server.Root() + QStringLiteral("/bk/old.txt")));
}

TEST_F(CleanupDialogTest, ConfirmedCopiesGoToTheTrashWhenAsked)
{
    TCleanupTask t = OldCopies();
    t.UseRecycler = true;
    dialog_.ShowTask(t);
    RunConfirmed(dialog_, [](QWidget* w) { Child<QPushButton>(w, "btYes")->click(); });
    EXPECT_EQ(ExitStatus, 0);
    // This would hold just as well for files deleted outright; finding them in the trash below is
    // what tells the two apart.
    EXPECT_EQ(Left(), QStringList{QStringLiteral("new.txt")});
    const QString trash = dir_.filePath(QStringLiteral("data/Trash/files/"));
    // The trash holds its entries side by side without their former folders, so a.txt from "old"
    // and c.txt from "keep" are looked up in the same place.
    for (const char* f : {"a.txt", "b.txt", "c.txt"})
        EXPECT_TRUE(QFile::exists(trash + QLatin1String(f))) << f;
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("new.txt")));
}

// Three runs that find nothing to delete: no file old enough, a folder that is not there, and no
// folder given. The first is a normal outcome told as information with status 0, the other two are
// errors. No confirmation list may open, so Start is called without a handler for one.
TEST_F(CleanupDialogTest, NothingOldOrNoFolderDeletesNothingAndSaysSo)
{
    TCleanupTask t = OldCopies();
    t.TimeCount = 100;  // nothing is that old
    dialog_.ShowTask(t);
    dialog_.Start();
    EXPECT_EQ(ExitStatus, 0);
    ASSERT_EQ(prompts_.Infos.size(), 1);
    EXPECT_TRUE(prompts_.Infos[0].contains(QStringLiteral("No matching files"))) << prompts_.Infos[0].toStdString();
    EXPECT_EQ(Left().size(), 4);

    t.Directory = dir_.filePath(QStringLiteral("unmounted"));
    dialog_.ShowTask(t);
    dialog_.Start();
    EXPECT_EQ(ExitStatus, 3);
    ASSERT_EQ(prompts_.Errors.size(), 1);
    EXPECT_TRUE(prompts_.Errors[0].contains(QStringLiteral("unmounted"))) << prompts_.Errors[0].toStdString();

    t.Directory.clear();
    dialog_.ShowTask(t);
    dialog_.Start();
    // The record was not cleared, so 2 means one more error than after the missing folder.
    ASSERT_EQ(prompts_.Errors.size(), 2);
    EXPECT_EQ(Left().size(), 4);
}

// Freeing space deletes the oldest files up to the size typed: a text that
// is no size stops the run before anything is looked at, where it would
// otherwise stand for some other amount.
TEST_F(CleanupDialogTest, ASizeToFreeThatIsNoSizeDeletesNothing)
{
    TCleanupTask t = OldCopies();
    t.FreeSpace = true;
    dialog_.ShowTask(t);
    auto* size = dialog_.findChild<QLineEdit*>(QStringLiteral("edVolSize"));
    ASSERT_NE(size, nullptr);
    // No number at all, a number with an unknown unit, zero, and nothing typed: each has to be
    // refused, zero included.
    for (const char* text : {"abc", "5 XB", "0", ""}) {
        SCOPED_TRACE(text);
        prompts_.Errors.clear();
        // Left over from the run before, the status would already be 6; resetting it makes sure
        // this run sets it.
        ExitStatus = 0;
        size->setText(QString::fromLatin1(text));
        EXPECT_EQ(dialog_.Start(), brError);
        EXPECT_EQ(ExitStatus, 6);
        EXPECT_EQ(prompts_.Errors, QStringList{QStringLiteral("Invalid size value!")});
        EXPECT_EQ(Left().size(), 4);
    }
    EXPECT_TRUE(CleanupSpaceSizeReadable(QStringLiteral("1 KiB"), 0));
    // The window's own wording of an amount has to pass, or a task shown and left untouched would
    // be refused.
    EXPECT_TRUE(CleanupSpaceSizeReadable(SizeStr(5'000'000'000LL), 5'000'000'000LL));
}

// A size to free that is no size is not saved as some other size: saving
// says why and writes nothing, with the text kept as typed also while other
// controls change the window; a size saves as typed.
TEST_F(CleanupDialogTest, ASizeToFreeThatIsNoSizeIsNotSaved)
{
    const QString file = TaskFile(EveryCleanupKeySet(dir_));
    const QString saved = dir_.filePath(QStringLiteral("saved.cuj"));
    for (const char* text : {"abc", "12 XB", "0"}) {
        SCOPED_TRACE(text);
        prompts_.Errors.clear();
        prompts_.FileAsked = 0;
        TCleanUpDialog d;
        d.Prompts = prompts_.Make();
        ASSERT_TRUE(d.ReadTaskFile(file));
        auto* size = Child<QLineEdit>(&d, "edVolSize");
        // Real key presses rather than setText, so the window treats the text as typed by a person
        // and counts the task as changed.
        size->selectAll();
        QTest::keyClicks(size, QString::fromLatin1(text));
        Child<QRadioButton>(&d, "rbMonths")->click();
        Child<QCheckBox>(&d, "UnPackCB")->click();
        EXPECT_EQ(size->text(), QString::fromLatin1(text));

        EXPECT_FALSE(d.WriteTaskFile(saved));
        EXPECT_FALSE(QFile::exists(saved));
        EXPECT_FALSE(d.SaveTaskAs());
        // The size is checked before a file name is asked for, so the person does not choose a
        // file in vain.
        EXPECT_EQ(prompts_.FileAsked, 0);
        // Closing with "save the changes" keeps the window open.
        prompts_.SaveAnswer = sqYes;
        EXPECT_EQ(d.CheckSaved(), csStop);
        // One message for each of the three attempts above: writing to a file, saving under a new
        // name, and closing with "save".
        EXPECT_EQ(prompts_.Errors, QStringList(3, QStringLiteral("Invalid size value!")));
        EXPECT_EQ(d.EditStatus(), esChanged);
        EXPECT_EQ(size->text(), QString::fromLatin1(text));
        // Closing with "save" would have written to the file that was opened, so that one is
        // checked for its old amount as well.
        EXPECT_EQ(IniKeys(file).value(QStringLiteral("Cleanup/SpaceSize")), QStringLiteral("5000000000"));

        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("2 GB"));
        ASSERT_TRUE(d.WriteTaskFile(saved));
        // GB counts in thousands: 2 GB is 2,000,000,000 bytes, not 2,147,483,648.
        EXPECT_EQ(IniKeys(saved).value(QStringLiteral("Cleanup/SpaceSize")), QStringLiteral("2000000000"));
        // Otherwise the next text's check that nothing was written would find this file.
        QFile::remove(saved);
    }
}

TEST_F(CleanupDialogTest, ADamagedCompressedCopyIsListedByItsNameAndTheRestGoesOn)
{
    TCleanupTask t = OldCopies();
    // Named like a compressed copy but without a gzip header, so its content cannot be unpacked.
    // It is as old as the others and should be listed and deleted along with them.
    WriteAged(dir_.filePath(QStringLiteral("backup/old/broken.txt.gz")), "not a gzip header at all", 40);
    dialog_.ShowTask(t);
    QStringList rowsOfOld;
    RunConfirmed(dialog_, [&rowsOfOld](QWidget* w) {
        auto* treeView = Child<QTreeView>(w, "tvFiles");
        treeView->setCurrentIndex(FindNode(treeView->model(), QStringLiteral("old")));
        QAbstractItemModel* rows = Child<QAbstractItemView>(w, "lvFiles")->model();
        // The rows are collected before the click on Yes closes the list.
        for (int r = 0; r < rows->rowCount(); ++r) rowsOfOld << rows->index(r, 0).data().toString();
        Child<QPushButton>(w, "btYes")->click();
    });
    EXPECT_TRUE(rowsOfOld.contains(QStringLiteral("broken.txt.gz"))) << rowsOfOld.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(ExitStatus, 0);
    EXPECT_EQ(Left(), QStringList{QStringLiteral("new.txt")});
    // Left() looks only for the files of OldCopies, so the damaged copy is checked by itself.
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("backup/old/broken.txt.gz"))));
}

TEST_F(CleanupDialogTest, ANewTaskFromABackupTaskShowsItsFolderAndIsScheduledFromItsFile)
{
    TTaskSettings bu = NewTaskSettings();
    // The placeholder stands for a new folder at each backup. The clean-up has to work above all
    // of them, so of backup/%date%/data only backup/ is to be shown.
    bu.Destination = dir_.filePath(QStringLiteral("backup/%date%/data"));
    bu.DriveId = QStringLiteral("Drv");
    const QString buj = dir_.filePath(QStringLiteral("daily.buj"));
    ASSERT_TRUE(WriteTaskFile(buj, bu).Ok);
    const QString cuj = dir_.filePath(QStringLiteral("weekly.cuj"));
    QString shownFolder;
    bool schedEnabled = false;
    // NewTask returns only when its window closes, so all that happens in the window is set up
    // here, and its state is copied out for the checks that follow.
    WhenShown(QStringLiteral("CleanUpDialog"), [&](QWidget* w) {
        shownFolder = Child<QComboBox>(w, "cbDir")->currentText();
        schedEnabled = Child<QPushButton>(w, "btnSchedTask")->isEnabled();
        Child<QPushButton>(w, "btnSchedTask")->click();
        // The wizard opens once the click was handled.
        QTimer::singleShot(0, w, [w] { Child<QPushButton>(w, "bbtBack")->click(); });
    });
    // "Use current settings?" Yes: the task, never saved, gets its file first.
    prompts_.YesNoAnswer = true;
    // The answer to the file chooser: the name under which the new task is saved before it is
    // scheduled.
    prompts_.FileAnswer = cuj;
    EXPECT_EQ(dialog_.NewTask(buj), cuj);
    EXPECT_EQ(shownFolder, dir_.filePath(QStringLiteral("backup/")));
    EXPECT_TRUE(schedEnabled);
    ASSERT_EQ(prompts_.Scheduled.size(), 1);
    EXPECT_EQ(prompts_.Scheduled[0].first, static_cast<int>(paCleanup));
    EXPECT_EQ(prompts_.Scheduled[0].second, cuj);
    TCleanupTask saved = NewCleanupTask();
    // Read back from disk, which shows that the file handed to the scheduler holds the task as
    // shown in the window.
    ASSERT_TRUE(ReadCleanupTaskFile(cuj, saved).Ok);
    EXPECT_EQ(saved.Directory, dir_.filePath(QStringLiteral("backup/")));
    // Saved, so closing asks nothing.
    EXPECT_EQ(prompts_.Questions, QStringList{QStringLiteral("Use current settings?")});
}

// Shows the window twice, first with a reason against scheduling and then without one. Both times
// the prompts are made anew after the reason was set and before the window shows, and the button
// has to follow without a new window being built.
TEST_F(CleanupDialogTest, WithoutAServiceManagerTheScheduleButtonSaysWhyAndStaysOff)
{
    prompts_.SchedulerProblem = QStringLiteral("No service manager of the user answers");
    dialog_.Prompts = prompts_.Make();
    dialog_.show();
    auto* button = Child<QPushButton>(&dialog_, "btnSchedTask");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), prompts_.SchedulerProblem);
    dialog_.hide();
    prompts_.SchedulerProblem.clear();
    dialog_.Prompts = prompts_.Make();
    dialog_.show();
    EXPECT_TRUE(button->isEnabled());
    // Only the old reason must be gone; the button may have a tool tip of its own.
    EXPECT_FALSE(button->toolTip().contains(QStringLiteral("service manager")));
    dialog_.hide();
}

}  // namespace
}  // namespace corvasta::testing
