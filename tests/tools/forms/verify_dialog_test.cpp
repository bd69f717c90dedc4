// The verify window: a task file opened and saved unchanged stays the same
// file, each control changes its own key, the layout rules, the question
// before a changed task is dropped, and a run from the window that names
// the file whose copy differs.
#include "tools/forms/verify_dialog.h"

#include "engine/aes_stream.h"
#include "engine/file_copy_worker.h"
#include "foundation/date_format.h"
#include "foundation/forms/gui_helpers.h"
#include "task/task_file.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/local_verify.h"
#include "tools/tool_window_settings.h"
#include "run/log_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <QThread>

#include <functional>

namespace corvasta::testing {
namespace {

// Every key away from its default.
TVerifyTask EveryKeySet(const QTemporaryDir& dir)
{
    // The values are starting points for the tests below, which switch some of them the other way:
    // a click on the unpack box turns UnCompress from false to true, one on the decrypt box turns
    // NoDecrypt from true to false. A changed value here can make such a step change nothing.
    TVerifyTask t = NewVerifyTask();
    t.VerifyMode = vmSeparated;
    t.Source = dir.filePath(QStringLiteral("backup"));
    t.Dest = dir.filePath(QStringLiteral("home"));
    t.Origin = false;
    t.AgeMode = 7;
    t.TimeCount = 4;
    t.Date = 45366;
    t.ProtMode = 0x83;
    t.TaskLogName = QStringLiteral("v.log");
    t.UnCompress = false;
    t.NoDecrypt = true;
    t.DefPwd = QStringLiteral("correct horse");
    t.BakSec.DirPrefix = QStringLiteral("~old");
    t.SyncSec.FileSuffix = QStringLiteral("+gone");
    t.FilterRegular = true;
    t.FilterMode = fmExclude;
    t.Filter = QStringLiteral("\\.tmp$");
    t.DriveIdent = QStringLiteral("Disk?");
    t.UserAccount = {QStringLiteral("me"), QStringLiteral("secret")};
    return t;
}

class VerifyDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes to paths
        // below a folder that was not made.
        ASSERT_TRUE(dir_.isValid());
        // The answers stay adjustable afterwards: tests set SaveAnswer, FileAnswer and the like on
        // prompts_ after this call, and read what was asked from the same object.
        dialog_.Prompts = prompts_.Make();
    }
    QString TaskFile(const TVerifyTask& t, const QString& name = QStringLiteral("t.vfj"))
    {
        // EXPECT and not ASSERT, because gtest's fatal assertions can stand only in functions
        // returning void, and this one returns the path.
        const QString file = dir_.filePath(name);
        EXPECT_TRUE(WriteVerifyTaskFile(file, t).Ok);
        return file;
    }
    // A task verifying the copies in "backup" against the folder "home" by
    // their own names, its log in full in "verify.log".
    TVerifyTask HomeTask() const
    {
        TVerifyTask t = NewVerifyTask();
        // Source and Dest are only named here, not created. A test has to write files below both
        // before it starts a run. No password is set either; a test with encrypted copies adds
        // DefPwd or answers the question.
        t.Source = dir_.filePath(QStringLiteral("backup"));
        t.Dest = dir_.filePath(QStringLiteral("home"));
        t.Origin = false;
        t.ProtMode = 2;
        t.TaskLogName = dir_.filePath(QStringLiteral("verify.log"));
        return t;
    }
    // The copy a backup encrypting with "correct horse" makes of source.
    static void WriteEncryptedCopy(const QString& source, const QString& copy)
    {
        // The password test writes nothing else below the backup folder, so the folder comes into
        // being here.
        QDir().mkpath(QFileInfo(copy).path());
        TFileCopyWorker writer(source, copy,
                              std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("correct horse")), 3, 0),
                              TCopyOptions{}, 0);
        // The copy is made by a worker that is started and then waited for, so its error code is
        // read only once it is done. A failed ASSERT leaves just this helper, not the test, which
        // is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        writer.Start();
        ASSERT_TRUE(writer.WaitUntilDone());
        ASSERT_EQ(writer.ErrorCode(), 0) << writer.SysErrorMsg().toStdString();
    }
    // Members are destroyed in reverse order: the dialog goes first, while the prompts its
    // callbacks report to and the folder still exist. Keep dialog_ last.
    QTemporaryDir dir_;
    TRecordedPrompts prompts_;
    TVerifyDialog dialog_;
};

TEST_F(VerifyDialogTest, OpenedAndSavedUnchangedGivesTheSameFile)
{
    const QString file = TaskFile(EveryKeySet(dir_));
    ASSERT_TRUE(dialog_.ReadTaskFile(file));
    // Reading the file fills the controls. Save still being off shows that this filling was not
    // taken for an edit by the user.
    EXPECT_FALSE(Child<QPushButton>(&dialog_, "SaveBtn")->isEnabled());
    const QString copy = dir_.filePath(QStringLiteral("copy.vfj"));
    ASSERT_TRUE(dialog_.WriteTaskFile(copy));
    // Comparing bytes rather than tasks also catches a key that is written in another order or
    // another form, or one the window drops.
    EXPECT_EQ(FileBytes(copy), FileBytes(file));
}

// Each case loads the same file into a window, works one control, saves to a second file and
// compares the two key by key. The expected list has to match exactly, so a control that changes
// nothing fails as much as one that drags another key along.
TEST_F(VerifyDialogTest, EachControlChangesItsOwnKey)
{
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        QStringList keys;
    };
    // The lambdas below hold this by reference, so it has to live as long as the case table.
    const QString other = dir_.filePath(QStringLiteral("other"));
    // Each action must pick a value other than the one in EveryKeySet, or no key would change: the
    // count goes from 4 to 9, the age from its stored choice to another button.
    const std::vector<Case> cases = {
        {"backup location", [&](QWidget* d) { Child<QComboBox>(d, "cbSource")->setEditText(other); },
         {QStringLiteral("Verify/Source")}},
        {"reference folder", [&](QWidget* d) { Child<QComboBox>(d, "cbDest")->setEditText(other); },
         {QStringLiteral("Verify/DestDir")}},
        {"compare with the origin", [](QWidget* d) { Child<QRadioButton>(d, "rbtOrigin")->click(); },
         {QStringLiteral("Verify/Origin")}},
        {"age", [](QWidget* d) { Child<QRadioButton>(d, "rbNYears")->click(); }, {QStringLiteral("Verify/Mode")}},
        {"count", [](QWidget* d) { Child<QSpinBox>(d, "reCount")->setValue(9); },
         {QStringLiteral("Verify/TimeCount")}},
        {"date", [](QWidget* d) { Child<QDateEdit>(d, "DateTimePicker")->setDate(QDate(2023, 1, 2)); },
         {QStringLiteral("Verify/Date")}},
        {"unpacking", [](QWidget* d) { Child<QCheckBox>(d, "UnpackCB")->click(); },
         {QStringLiteral("Verify/UnCompress")}},
        {"decryption", [](QWidget* d) { Child<QCheckBox>(d, "cbDecrypt")->click(); },
         {QStringLiteral("Verify/NoDecrypt")}},
        {"account",
         [](QWidget* d) {
             static_cast<TVerifyDialog*>(d)->Prompts.Account = [](QWidget*, const QString&, const QString&,
                                                                  TUserAccount& a) {
                 a.Username = QStringLiteral("other");
                 return true;
             };
             Child<QToolButton>(d, "btnAccount")->click();
         },
         {QStringLiteral("User/Username")}},
    };
    const QString file = TaskFile(EveryKeySet(dir_));
    const QMap<QString, QString> before = IniKeys(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so that the changes of earlier cases do not add up.
        TVerifyDialog d;
        d.Prompts = prompts_.Make();
        ASSERT_TRUE(d.ReadTaskFile(file));
        c.act(&d);
        EXPECT_EQ(d.EditStatus(), esChanged);
        const QString saved = dir_.filePath(QStringLiteral("changed.vfj"));
        // Without this, a save that wrote nothing could be judged by the file of the case before.
        QFile::remove(saved);
        ASSERT_TRUE(d.WriteTaskFile(saved));
        EXPECT_EQ(ChangedKeys(before, IniKeys(saved)), c.keys);
    }
}

TEST_F(VerifyDialogTest, OneArchiveComparesWithAChosenFolderAndAsksForTheArchive)
{
    TVerifyTask t = EveryKeySet(dir_);
    // The origin is chosen at first, so that finding it off below proves that the switch to one
    // archive did it. NoDecrypt serves the same way: EveryKeySet has it on, and the switch turns
    // it off.
    t.Origin = true;
    dialog_.ShowTask(t);
    prompts_.FileAnswer.clear();  // the user cancels the archive dialog
    Child<QRadioButton>(&dialog_, "rbZip")->click();
    EXPECT_EQ(prompts_.FileAsked, 1);
    const TVerifyTask r = dialog_.Task();
    EXPECT_EQ(r.VerifyMode, vmOneZip);
    EXPECT_FALSE(r.Origin);
    EXPECT_FALSE(r.NoDecrypt);
    // The folder of the separate copies is not carried over as if it were an archive; after the
    // cancelled dialog there is no source.
    EXPECT_EQ(r.Source, QString());
    // The dialog is not shown in this test, so isVisible would be false for every control.
    // isVisibleTo asks whether the control would show if the dialog did.
    EXPECT_FALSE(Child(&dialog_, "pnRef")->isVisibleTo(&dialog_));
    EXPECT_EQ(Child<QStackedWidget>(&dialog_, "pgDest")->currentWidget(), Child(&dialog_, "tsSelection"));
    EXPECT_FALSE(Child(&dialog_, "rbFtp")->isEnabled());

    // Back to separate copies: an archive named before gives its folder.
    const QString archive = dir_.filePath(QStringLiteral("b/all.zip"));
    WriteAged(archive, "PK");
    // Both answers are needed for the next choice: the file answer ends up as the task's Source,
    // the folder answer as its ZipBase.
    prompts_.FileAnswer = archive;
    prompts_.FolderAnswer = dir_.filePath(QStringLiteral("b"));
    Child<QRadioButton>(&dialog_, "rbFolderZip")->click();
    EXPECT_EQ(dialog_.Task().Source, archive);
    EXPECT_EQ(dialog_.Task().ZipBase, dir_.filePath(QStringLiteral("b")));
    Child<QRadioButton>(&dialog_, "rbSingle")->click();
    EXPECT_EQ(dialog_.Task().Source, dir_.filePath(QStringLiteral("b")));
}

// The button and the task are both checked, so that neither can keep the server when the other has
// gone back to the local folder.
TEST_F(VerifyDialogTest, AServerThatWasNotDescribedIsNoSource)
{
    dialog_.ShowTask(EveryKeySet(dir_));
    Child<QRadioButton>(&dialog_, "rbFtp")->click();  // the FTP dialog is cancelled
    EXPECT_TRUE(Child<QRadioButton>(&dialog_, "rbLocal")->isChecked());
    EXPECT_FALSE(dialog_.Task().VfFtp);
}

TEST_F(VerifyDialogTest, AChangedTaskIsNotDroppedWithoutAsking)
{
    const QString file = TaskFile(EveryKeySet(dir_));
    ASSERT_TRUE(dialog_.ReadTaskFile(file));
    // Kept from before the edit, to prove after "Cancel" and "No" that neither touched the file.
    const QByteArray stored = FileBytes(file);
    Child<QCheckBox>(&dialog_, "UnpackCB")->click();

    prompts_.SaveAnswer = sqCancel;
    EXPECT_EQ(dialog_.CheckSaved(), csStop);
    prompts_.SaveAnswer = sqNo;
    EXPECT_EQ(dialog_.CheckSaved(), csGoOn);
    EXPECT_EQ(FileBytes(file), stored);
    // Cancelling does not settle the matter: the task still counts as changed, so the second call
    // asks again. The question names the file at stake.
    ASSERT_EQ(prompts_.Questions.size(), 2);
    EXPECT_TRUE(prompts_.Questions[0].contains(QStringLiteral("t.vfj")));

    // A second change on top of the first. "Yes" has to store both: UnCompress goes from false to
    // true and NoDecrypt from true to false, so the unpack change survived the earlier "No" in the
    // window.
    Child<QCheckBox>(&dialog_, "cbDecrypt")->click();
    prompts_.SaveAnswer = sqYes;
    EXPECT_EQ(dialog_.CheckSaved(), csGoOn);
    TVerifyTask r = NewVerifyTask();
    ASSERT_TRUE(ReadVerifyTaskFile(file, r).Ok);
    EXPECT_TRUE(r.UnCompress);
    EXPECT_FALSE(r.NoDecrypt);

    // A new task without a file: "No" goes on with nothing saved.
    TVerifyDialog fresh;
    fresh.Prompts = prompts_.Make();
    Child<QCheckBox>(&fresh, "UnpackCB")->click();
    prompts_.SaveAnswer = sqNo;
    // The result differs from the csGoOn of a "No" for a task with a file, so a caller can tell
    // that there is no file to go on with.
    EXPECT_EQ(fresh.CheckSaved(), csGoOnUnsaved);
}

TEST_F(VerifyDialogTest, StartNamesTheFileWhoseCopyDiffers)
{
    const QString backup = dir_.filePath(QStringLiteral("backup"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    WriteAged(backup + QStringLiteral("/a.txt"), "alpha");
    WriteAged(backup + QStringLiteral("/sub/b.txt"), "bravo");
    WriteAged(home + QStringLiteral("/a.txt"), "alpha");
    // The same length as "bravo", so the sizes agree and only comparing the contents can find the
    // difference.
    WriteAged(home + QStringLiteral("/sub/b.txt"), "brawo");
    const TVerifyTask t = HomeTask();
    dialog_.ShowTask(t);

    {
        // The outcome is the progress window's closing display.
        TProgressWatch watch;
        // The watch is made before Start, because it records what the progress window shows during
        // the run. The inner block ends it before the second run gets a watch of its own.
        dialog_.Start();
        EXPECT_EQ(watch.Heading, QStringLiteral("Verification completed"));
        EXPECT_EQ(watch.Line1, QStringLiteral("2 files verified"));
        EXPECT_EQ(watch.Line2, QStringLiteral("1 error"));
    }
    // A difference found gives 4 and still counts the file as verified: two files, one error. It
    // is a result of the run and not a failure to run, so no message box is expected.
    EXPECT_EQ(ExitStatus, 4);
    EXPECT_TRUE(prompts_.Errors.isEmpty());
    EXPECT_TRUE(prompts_.Infos.isEmpty());
    const QString log = QString::fromUtf8(FileBytes(t.TaskLogName));
    EXPECT_TRUE(log.contains(QStringLiteral("sub/b.txt"))) << log.toStdString();
    // The full log may mention a.txt elsewhere, so only the lines marked with *** are searched.
    // The path sub/b.txt does not contain "a.txt" and cannot trip the check.
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("***"))) {
            EXPECT_FALSE(line.contains(QStringLiteral("a.txt"))) << line.toStdString();
        }
    }

    // The same copies compare equal once the source is put right.
    WriteAged(home + QStringLiteral("/sub/b.txt"), "bravo");
    // The window runs again with the task it already holds. The status has to come back to 0 and
    // not keep the 4 of the first run.
    TProgressWatch watch;
    dialog_.Start();
    EXPECT_EQ(ExitStatus, 0);
    EXPECT_TRUE(prompts_.Errors.isEmpty()) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(watch.Line2, QStringLiteral("No errors"));
}

// Each file the verify finds at fault is one row of the window's failures
// list that names the file and says its cause once.
TEST_F(VerifyDialogTest, EachFailureRowNamesItsFileAndItsCauseOnce)
{
    const QString backup = dir_.filePath(QStringLiteral("backup"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    WriteAged(backup + QStringLiteral("/differs.txt"), "bravo");
    WriteAged(home + QStringLiteral("/differs.txt"), "brawo");
    // Has no partner in the home folder, which makes it the "not found" case.
    WriteAged(backup + QStringLiteral("/gone.txt"), "charlie");
    // An encrypted copy damaged in the middle of its data.
    const QString source = home + QStringLiteral("/damaged.txt");
    WriteAged(source, QByteArray(64 * 1024, 'd'));
    const QString copy = backup + QStringLiteral("/damaged.txt.enc");
    ASSERT_NO_FATAL_FAILURE(WriteEncryptedCopy(source, copy));
    QByteArray bytes = FileBytes(copy);
    // XOR with a value other than zero changes the byte whatever it was. With 64 KiB of source,
    // the middle of the copy lies well inside the encrypted data, so the copy is still recognised
    // and fails while being decrypted.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
    WriteAged(copy, bytes);

    TVerifyTask t = HomeTask();
    // The right password is given in the task, so the run has nothing to ask and the decryption
    // can fail only through the damage.
    t.DefPwd = QStringLiteral("correct horse");
    dialog_.ShowTask(t);
    TProgressWatch watch;
    dialog_.Start();
    // Exactly three rows: together with one match for each name below, this leaves no room for a
    // file listed twice or a row without a file.
    ASSERT_EQ(watch.FailureRows.size(), 3) << watch.FailureRows.join(QLatin1Char('\n')).toStdString();
    struct Case {
        const char* file;
        QString cause;
    };
    const std::vector<Case> cases = {
        {"differs.txt", QStringLiteral("Different content")},
        {"gone.txt", QStringLiteral("not found")},
        {"damaged.txt", QStringLiteral("Decryption failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Matches by substring, which works as none of the three names is part of another.
        const QStringList rows = watch.FailureRows.filter(QLatin1String(c.file));
        ASSERT_EQ(rows.size(), 1) << watch.FailureRows.join(QLatin1Char('\n')).toStdString();
        const QString& row = rows[0];
        // Upper and lower case are ignored, since the cause may open a sentence in the row. A
        // count of 1 fails both when the cause is missing and when it is repeated.
        EXPECT_EQ(row.count(c.cause, Qt::CaseInsensitive), 1) << row.toStdString();
        // The letters the log marks its lines with are no words for a reader.
        EXPECT_FALSE(row.contains(QStringLiteral("(D)")) || row.contains(QStringLiteral("(N)"))) << row.toStdString();
    }
}

// The progress window names the task it runs, as a backup's does; a task
// without file by the window's action.
TEST_F(VerifyDialogTest, TheProgressWindowNamesTheTask)
{
    WriteAged(dir_.filePath(QStringLiteral("backup/a.txt")), "alpha");
    WriteAged(dir_.filePath(QStringLiteral("home/a.txt")), "alpha");
    {
        // Shown from memory and never saved, so there is no file name to put in the title.
        dialog_.ShowTask(HomeTask());
        TProgressWatch watch;
        dialog_.Start();
        EXPECT_TRUE(watch.Title.endsWith(QStringLiteral(" => Verify backed-up files"))) << watch.Title.toStdString();
    }
    TVerifyDialog saved;
    saved.Prompts = prompts_.Make();
    // The title gives the bare name: the text expected after "task: " would not match if the
    // folder came along.
    ASSERT_TRUE(saved.ReadTaskFile(TaskFile(HomeTask(), QStringLiteral("weekly.vfj"))));
    TProgressWatch watch;
    saved.Start();
    EXPECT_TRUE(watch.Title.endsWith(QStringLiteral(" => Verify task: weekly.vfj"))) << watch.Title.toStdString();
    EXPECT_EQ(ExitStatus, 0) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
}

// "View" in the log group opens the log the runs write; before the first
// run it says that none was written yet, and names the file.
TEST_F(VerifyDialogTest, ViewShowsTheLogOrSaysNoRunWroteOne)
{
    const QString backup = dir_.filePath(QStringLiteral("backup"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    WriteAged(backup + QStringLiteral("/a.txt"), "alpha");
    WriteAged(home + QStringLiteral("/a.txt"), "alpha");
    const TVerifyTask t = HomeTask();
    dialog_.ShowTask(t);
    // Looked up by the base class, so the test does not depend on which kind of button it is.
    auto* view = dialog_.findChild<QAbstractButton*>(QStringLiteral("bbtShowLog"));
    ASSERT_TRUE(view);

    QString told;
    // Set up before the click, as the message has to be taken while the click is being handled.
    TakeMessage(&told);
    view->click();
    EXPECT_TRUE(told.startsWith(QStringLiteral("No log has been written yet"))) << told.toStdString();
    EXPECT_TRUE(told.contains(t.TaskLogName)) << told.toStdString();

    {
        TProgressWatch watch;
        dialog_.Start();
    }
    // Without the log the second click would bring the message again and not the text window the
    // handler below waits for.
    ASSERT_TRUE(QFileInfo::exists(t.TaskLogName));
    QString shown;
    WhenShown(QStringLiteral("ShowTextDialog"), [&shown](QWidget* w) {
        shown = w->windowTitle();
        // Nobody else is there to close the window, so the handler does it once the title is
        // noted.
        w->close();
    });
    view->click();
    EXPECT_TRUE(shown.contains(QStringLiteral("verify.log"))) << shown.toStdString();
}

TEST_F(VerifyDialogTest, TheRunAsksTheWindowForThePasswordOfEncryptedCopies)
{
    const QString backup = dir_.filePath(QStringLiteral("backup"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    for (const char* name : {"a.txt", "b.txt"}) {
        const QString source = home + QLatin1Char('/') + QLatin1String(name);
        WriteAged(source, QByteArray(name) + " content");
        ASSERT_NO_FATAL_FAILURE(
            WriteEncryptedCopy(source, backup + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".enc")));
    }
    // No DefPwd is set, so the run has to ask for the password.
    TVerifyTask t = NewVerifyTask();
    t.Source = backup;
    t.Dest = home;
    t.Origin = false;
    dialog_.ShowTask(t);
    QStringList asked;
    // Starts true and is combined with each call, so one question from another thread leaves it
    // false. The number of questions checked below rules out that it stayed true for want of any
    // call.
    bool onWindowThread = true;
    // Two copies and two answers: "wrong" is refused, the second question says so and gets
    // "correct horse", and the other copy then opens without a third question.
    QStringList answers = {QStringLiteral("wrong"), QStringLiteral("correct horse")};
    dialog_.Prompts.RunPassword = [&](const QString&, const QString& prompt) -> std::optional<QString> {
        onWindowThread = onWindowThread && QThread::currentThread() == dialog_.thread();
        asked << prompt;
        // takeFirst must not be called on an empty list, so a question too many gets no password
        // and shows in the count of asked.
        return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
    };
    TProgressWatch watch;
    dialog_.Start();
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(ExitStatus, 0) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(asked.size(), 2) << asked.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(asked[1].contains(QStringLiteral("invalid"))) << asked[1].toStdString();
    EXPECT_EQ(watch.Line1, QStringLiteral("2 files verified"));
}

TEST_F(VerifyDialogTest, ANewTaskFromAnArchiveBackupAsksForTheArchiveBeforeTheWindowShows)
{
    TTaskSettings bu = NewTaskSettings();
    bu.Destination = dir_.filePath(QStringLiteral("bk"));
    // A backup into a single archive leads the new verify task to the one-archive mode, where the
    // archive itself has to be chosen.
    bu.DestMode = dmOneZip;
    bu.ZipName = QStringLiteral("QX-Zip-%date%");
    TExtensionList s;
    s.VPath = s.SPath = dir_.filePath(QStringLiteral("docs"));
    s.Selected = true;
    bu.Sources.push_back(s);
    const QString buj = dir_.filePath(QStringLiteral("b.buj"));
    ASSERT_TRUE(WriteTaskFile(buj, bu).Ok);

    bool selectionShown = false;
    // Registered before NewTask, which returns only after the window is closed; the handler does
    // that with its last click.
    WhenShown(QStringLiteral("VerifyDialog"), [&selectionShown](QWidget* w) {
        selectionShown = Child<QRadioButton>(w, "rbZip")->isChecked() && Child<QRadioButton>(w, "rbtSelect")->isChecked();
        Child<QPushButton>(w, "bbtStart")->click();  // no archive: refused
        Child<QPushButton>(w, "bbtBack")->click();
    });
    prompts_.SaveAnswer = sqNo;
    // With "No" to saving, no task file exists, and the empty result says so.
    EXPECT_EQ(dialog_.NewTask(buj), QString());
    EXPECT_EQ(prompts_.FileAsked, 1);  // the archive is asked for before the window shows
    EXPECT_TRUE(selectionShown);
    // The one error comes from the refused start; cancelling the archive dialog before it gives
    // none.
    ASSERT_EQ(prompts_.Errors.size(), 1);
    // The task the person started is offered for keeping.
    EXPECT_EQ(prompts_.Questions, QStringList{QStringLiteral("Save verify task?")});
}

TEST_F(VerifyDialogTest, AMissingBackupFolderIsToldAndNothingRuns)
{
    TVerifyTask t = NewVerifyTask();
    // Never created. The reference folder does exist, so the missing side can only be the backup.
    t.Source = dir_.filePath(QStringLiteral("not-mounted"));
    t.Dest = dir_.path();
    t.Origin = false;
    dialog_.ShowTask(t);
    dialog_.Start();
    // A status of its own: 3 for a run that could not begin, against 4 for one that found
    // differences.
    EXPECT_EQ(ExitStatus, 3);
    ASSERT_EQ(prompts_.Errors.size(), 1);
    EXPECT_TRUE(prompts_.Errors[0].contains(QStringLiteral("not-mounted"))) << prompts_.Errors[0].toStdString();
    // The letters that tell an unattended log which side was missing are no
    // news to the one who just chose the folders.
    EXPECT_FALSE(prompts_.Errors[0].endsWith(QStringLiteral("(S)"))) << prompts_.Errors[0].toStdString();
}

TEST_F(VerifyDialogTest, ATaskFileNeverReachesTheWindowsOwnSettings)
{
    const QString settings = dir_.filePath(QStringLiteral("settings.ini"));
    const QString saved = SettingsFile;
    // A global, redirected before the window is made and put back after it is gone, so that
    // neither the user's settings nor other tests are touched.
    SettingsFile = settings;
    {
        TVerifyDialog d;
        d.Prompts = prompts_.Make();
        // A task shown without a file becomes the window's own. The task file read next has
        // another source and UnCompress off, so either value in the settings would betray that it
        // leaked in.
        TVerifyTask own = d.Task();
        own.Source = dir_.filePath(QStringLiteral("mine"));
        d.ShowTask(own);
        ASSERT_TRUE(d.ReadTaskFile(TaskFile(EveryKeySet(dir_))));
        d.show();
        Child<QPushButton>(&d, "bbtBack")->click();
        EXPECT_FALSE(d.isVisible());
    }
    SettingsFile = saved;
    const TVerifyWindowState state = ReadVerifyWindowState(settings);
    EXPECT_EQ(state.Task.Source, dir_.filePath(QStringLiteral("mine")));
    EXPECT_TRUE(state.Task.UnCompress);
    // The list of locations is the exception: the folder from the task file is remembered there
    // for choosing again.
    EXPECT_TRUE(state.Sources.contains(dir_.filePath(QStringLiteral("backup"))));
}

// The security copies a verification leaves out are set with the group's
// button; the saved task's next run, without a window, follows them.
TEST_F(VerifyDialogTest, SecurityCopiesSetInTheWindowAreLeftOutByTheNextRun)
{
    const QString backup = dir_.filePath(QStringLiteral("backup"));
    const QString home = dir_.filePath(QStringLiteral("home"));
    WriteAged(backup + QStringLiteral("/a.txt"), "alpha");
    // Has no counterpart at home, so it is an error until the suffix marks it as a security copy.
    WriteAged(backup + QStringLiteral("/a.txt.keep"), "the alpha before");
    WriteAged(home + QStringLiteral("/a.txt"), "alpha");
    TVerifyTask t = HomeTask();
    // Both suffixes are cleared so that the first run leaves nothing out.
    t.BakSec.FileSuffix.clear();
    t.SyncSec.FileSuffix.clear();
    const QString file = dir_.filePath(QStringLiteral("copies.vfj"));
    ASSERT_TRUE(WriteVerifyTaskFile(file, t).Ok);
    // Runs the task file without the window, so it sees just what was saved. The log service lives
    // until StartVerify has returned, events and console output go nowhere, and the result is read
    // from ExitStatus.
    const auto runSaved = [&] {
        TLogService log(TLogEnvironment::FromProgramSettings());
        TVerifyServices services;
        services.Log = &log;
        services.ReportEvent = [](uint32_t, const QStringList&) {};
        services.Console = [](const QString&) {};
        StartVerify(file, 0, iaNone, services);
        return ExitStatus;
    };
    // The copy has no reference: it counts against the backup.
    EXPECT_EQ(runSaved(), 4);

    ASSERT_TRUE(dialog_.ReadTaskFile(file));
    TSecSettings bak;
    // Given without the dot, though the file is called a.txt.keep.
    bak.FileSuffix = QStringLiteral("keep");
    bak.Selection = {ssFiles};  // the files with the suffix are security copies
    // Has to be ready before the click that asks for it. The second half of the pair stays at its
    // defaults.
    prompts_.SecAnswer = std::make_pair(bak, TSecSettings{});
    Child<QPushButton>(&dialog_, "btnBakCopies")->click();
    ASSERT_EQ(prompts_.SecTitles.size(), 1);
    EXPECT_EQ(prompts_.SecTitles[0], QStringLiteral("Exclude security copies from verification"));
    EXPECT_TRUE(Child<QLabel>(&dialog_, "laBakSec")->text().contains(QStringLiteral("keep")))
        << Child<QLabel>(&dialog_, "laBakSec")->text().toStdString();
    EXPECT_EQ(dialog_.EditStatus(), esChanged);
    // Writes back to the file read above without a question, which is how the next run gets the
    // new suffix.
    Child<QPushButton>(&dialog_, "SaveBtn")->click();
    EXPECT_EQ(dialog_.EditStatus(), esSaved);
    // The same files as in the first run: with a.txt.keep left out, only the matching a.txt
    // remains, and 4 becomes 0.
    EXPECT_EQ(runSaved(), 0) << FileBytes(t.TaskLogName).toStdString();
}

}  // namespace
}  // namespace corvasta::testing
