// The restore and verify windows for a backup kept on an FTP server, opened
// from the backup task as the main window does and run: the server's files
// are read into a local copy first, and every text the person sees (the
// fields, the confirmation list, the progress window, the password
// question, the closing display) and every line the log keeps names the
// server's address, never that copy.
#include "tools/forms/restore_dialog.h"
#include "tools/forms/verify_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/program_vocabulary.h"
#include "run/forms/progress_window.h"
#include "run/log_service.h"
#include "services/connection_params.h"
#include "services/ftp_test_support.h"
#include "task/task_file.h"
#include "tools/forms/tool_window_fixtures.h"
#include "tools/local_restore.h"
#include "tools/local_verify.h"
#include "tools/tool_task_run.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeView>
#include <QSet>
#include <QTemporaryDir>

#include <mutex>

namespace corvasta::testing {
namespace {

// The server's folder: a name no other place of the test has.
const QString Offsite = QStringLiteral("offsite");

// Every text on show in the program's windows while it lives: titles,
// labels, fields, buttons, hints and the rows of lists and trees.
class TShownTexts {
public:
    TShownTexts()
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Sweep(); });
        timer_.start();
    }
    void Sweep()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            Add(top->windowTitle());
            for (QWidget* w : top->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(top)) continue;
                Add(w->toolTip());
                if (auto* l = qobject_cast<QLabel*>(w)) Add(l->text());
                else if (auto* e = qobject_cast<QLineEdit*>(w)) Add(e->text());
                else if (auto* b = qobject_cast<QAbstractButton*>(w)) Add(b->text());
                else if (auto* c = qobject_cast<QComboBox*>(w)) {
                    for (int i = 0; i < c->count(); ++i) Add(c->itemText(i));
                    Add(c->currentText());
                } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
                    if (v->model()) AddRows(v->model(), {});
                }
            }
        }
    }
    void Add(const QString& text)
    {
        if (!text.isEmpty()) texts_.insert(text);
    }
    QStringList All() const { return QStringList(texts_.cbegin(), texts_.cend()); }

private:
    void AddRows(QAbstractItemModel* m, const QModelIndex& parent)
    {
        for (int r = 0; r < m->rowCount(parent); ++r)
            for (int c = 0; c < m->columnCount(parent); ++c) {
                const QModelIndex i = m->index(r, c, parent);
                Add(i.data().toString());
                Add(i.data(Qt::ToolTipRole).toString());
                if (c == 0) AddRows(m, i);
            }
    }
    QSet<QString> texts_;
    QTimer timer_;
};

// What a run tells its progress window and asks its user, as the run says it.
class TRecordingRun : public TRunObserver, public TRunInteraction {
public:
    void Begin(const QString& heading, int, bool) override { Note(heading); }
    void Destination(const QString& text) override { Note(text); }
    void Prompt(TSourceSelection, const QString& hint, const QString& path, int64_t) override
    {
        Note(hint);
        Note(path);
    }
    void StatusLine(int, const QString& text) override { Note(text); }
    void TrayProgress(const QString& name, int) override { Note(name); }
    void CopyStarting(const QString& source, const QString&) override { Note(source); }
    std::optional<QString> EncryptionPassword(const QString& title, const QString& prompt, int) override
    {
        Note(title);
        Note(prompt);
        std::lock_guard lock(mutex_);
        Asked << prompt;
        return QStringLiteral("pass");
    }
    bool Confirm(TRunQuestion, const QString& text) override
    {
        Note(text);
        return false;
    }
    TVolumeAnswer InsertVolume(const QString& text) override
    {
        Note(text);
        return TVolumeAnswer::Cancel;
    }
    void ShowError(const QString& text) override { Note(text); }
    std::optional<TTimePeriod> TimeSlot(const TTimePeriod&) override { return std::nullopt; }

    QStringList Told, Asked;

private:
    void Note(const QString& text)
    {
        std::lock_guard lock(mutex_);
        if (!text.isEmpty()) Told << text;
    }
    std::mutex mutex_;
};

class ServerBackupWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The copy of the server's folder goes where the test can name it.
        savedTemp_ = WorkTempDir;
        WorkTempDir = dir_.filePath(QStringLiteral("staging"));
        ASSERT_TRUE(QDir().mkpath(WorkTempDir));
        ASSERT_GT(server_.Port(), 0) << "the FTP test server did not start";
        const QString on = server_.Root() + QLatin1Char('/') + Offsite;
        WriteAged(on + QStringLiteral("/a.txt"), "alpha");
        WriteAged(on + QStringLiteral("/sub/b.txt"), "bravo");
        // One copy encrypted: the run asks for its password by its name.
        WriteAged(dir_.filePath(QStringLiteral("plain/c.txt")), "charlie");
        TFileCopyWorker writer(dir_.filePath(QStringLiteral("plain/c.txt")), on + QStringLiteral("/c.txt.enc"),
                              std::make_shared<TEncryption>(PasswordBytes(QStringLiteral("pass")), 3, 0), TCopyOptions{},
                              0);
        writer.Start();
        ASSERT_TRUE(writer.WaitUntilDone());
        ASSERT_EQ(writer.ErrorCode(), 0);
        server_.Adopt(on);
        ASSERT_NO_FATAL_FAILURE(WriteBackupTask(server_.Port()));
    }
    void TearDown() override { WorkTempDir = savedTemp_; }

    // The backup task: the folder "home" into the server's folder of the
    // server at port.
    void WriteBackupTask(int port)
    {
        TTaskSettings bu = NewTaskSettings();
        bu.FtpBackup = true;
        bu.FtpPar.Host = QStringLiteral("127.0.0.1");
        bu.FtpPar.Port = port;
        bu.FtpPar.Username = server_.User();
        bu.FtpPar.Password = QStringLiteral("s3cret");
        bu.FtpPar.Directory = QLatin1Char('/') + Offsite;
        bu.DestMode = dmOneDir;
        bu.Compress = false;
        TExtensionList home;
        home.VPath = home.SPath = Home();
        home.Selected = true;
        bu.Sources.push_back(home);
        ASSERT_TRUE(WriteTaskFile(Buj(), bu).Ok);
        ftp_ = bu.FtpPar;
        address_ = GetFtpUrl(ftp_);
        while (address_.endsWith(QLatin1Char('/'))) address_.chop(1);
    }

    QString Home() const { return dir_.filePath(QStringLiteral("home")); }
    QString Buj() const { return dir_.filePath(QStringLiteral("daily.buj")); }
    QString LogFile() const { return dir_.filePath(QStringLiteral("run.log")); }

    // No text names the local copy, and a path to the server's folder or
    // to a copy that is only there names the server's address (a path
    // shortened to fit keeps its start and its name), unless the line says
    // itself that it names a folder on the server.
    void ExpectTheServerNotTheCopy(const QStringList& texts)
    {
        static const QRegularExpression ftpFolderLine(
            QStringLiteral("^   => (FTP root directory|Current FTP directory): \"/"));
        QStringList wrong;
        for (const QString& t : texts) {
            const bool serverPath = (t.contains(QLatin1Char('/') + Offsite) || t.contains(QStringLiteral("/c.txt.enc"))) &&
                                    !ftpFolderLine.match(t).hasMatch();
            if (t.contains(WorkTempDir) || t.contains(QStringLiteral("/ftp-")) ||
                (serverPath && !t.contains(QStringLiteral("ftp://"))))
                wrong << t;
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(texts.filter(address_).isEmpty()) << address_.toStdString();
    }

    QTemporaryDir dir_;
    QString savedTemp_;
    PyFtpServer server_{{}};
    TFtpParams ftp_;
    QString address_;  // the server's folder as the windows name it
    TRecordedPrompts prompts_;
};

TEST_F(ServerBackupWindowsTest, TheRestoreWindowNamesTheServerFromItsFieldToTheClosingDisplay)
{
    TShownTexts seen;
    TRestoreDialog window;
    window.Prompts = prompts_.Make();
    QStringList asked;
    window.PrepareProgress = [&](TZeigFortschritt& progress) {
        progress.PasswordPrompt = [&](const QString&, const QString& prompt, int) -> std::optional<QString> {
            asked << prompt;
            seen.Sweep();
            return QStringLiteral("pass");
        };
    };
    QString shownSource, shownDest, listRoot;
    bool listed = false;
    TProgressWatch watch;
    WhenShown(QStringLiteral("RestoreDialog"), [&](QWidget* w) {
        shownSource = Child<QLineEdit>(w, "edtFtp")->text();
        shownDest = Child<QComboBox>(w, "cbDest")->currentText();
        WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
            listed = true;
            seen.Sweep();
            listRoot = Child<QLabel>(d, "lblBase")->text();
            Child<QPushButton>(d, "btYes")->click();
        });
        static_cast<TRestoreDialog*>(w)->Start();
        seen.Sweep();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    // The task the person ran is offered for keeping; not kept.
    prompts_.SaveAnswer = sqNo;
    window.RestoreDir(Buj());
    EXPECT_EQ(prompts_.Questions, QStringList{QStringLiteral("Save restore task?")});
    EXPECT_EQ(shownSource, address_);
    EXPECT_EQ(QDir::cleanPath(shownDest), Home());
    EXPECT_TRUE(listed);
    EXPECT_EQ(listRoot, address_);
    // The tree of the list starts at the server's folder.
    EXPECT_TRUE(seen.All().contains(address_ + QStringLiteral(" (2+1)"))) << seen.All().join('\n').toStdString();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("c.txt.enc"))) << asked[0].toStdString();
    EXPECT_EQ(watch.Heading, QStringLiteral("Restore finished"));
    EXPECT_EQ(watch.Line1, QStringLiteral("3 files restored"));
    EXPECT_EQ(FileBytes(Home() + QStringLiteral("/c.txt")), "charlie");
    EXPECT_TRUE(prompts_.Errors.isEmpty()) << prompts_.Errors.join(QLatin1Char('\n')).toStdString();
    QStringList texts = seen.All() + asked;
    ExpectTheServerNotTheCopy(texts);
}

TEST_F(ServerBackupWindowsTest, TheVerifyWindowNamesTheServerAlsoForTheCopyThatDiffers)
{
    WriteAged(Home() + QStringLiteral("/a.txt"), "alpha");
    WriteAged(Home() + QStringLiteral("/sub/b.txt"), "brawo");
    WriteAged(Home() + QStringLiteral("/c.txt"), "charlie");
    TShownTexts seen;
    TVerifyDialog window;
    window.Prompts = prompts_.Make();
    QStringList asked;
    window.Prompts.RunPassword = [&](const QString&, const QString& prompt) -> std::optional<QString> {
        asked << prompt;
        seen.Sweep();
        return QStringLiteral("pass");
    };
    QString shownSource;
    TProgressWatch watch;
    WhenShown(QStringLiteral("VerifyDialog"), [&](QWidget* w) {
        shownSource = Child<QLineEdit>(w, "edtFtp")->text();
        static_cast<TVerifyDialog*>(w)->Start();
        seen.Sweep();
        Child<QPushButton>(w, "bbtBack")->click();
    });
    prompts_.SaveAnswer = sqNo;
    window.NewTask(Buj());
    EXPECT_EQ(shownSource, address_);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("c.txt.enc"))) << asked[0].toStdString();
    EXPECT_EQ(watch.Heading, QStringLiteral("Verification completed"));
    EXPECT_EQ(watch.Line1, QStringLiteral("3 files verified"));
    EXPECT_EQ(watch.Line2, QStringLiteral("1 error"));
    // The copy that differs is named by its place in the server's folder.
    EXPECT_FALSE(seen.All().filter(QStringLiteral("sub/b.txt")).isEmpty()) << seen.All().join('\n').toStdString();
    ExpectTheServerNotTheCopy(seen.All() + asked);
}

// The list comes from the server's listing before any plain copy is read:
// a file the person unticks is never read, one the server will not give
// is an error named with the server's reply, and the rest is restored.
TEST_F(ServerBackupWindowsTest, TheListComesBeforeTheDataAndAFileTheServerRefusesIsOneError)
{
    const QString retrLog = dir_.filePath(QStringLiteral("retr.log"));
    PyFtpServer refusing({"--fault", "no-retr:b.txt", "--retr-log", retrLog});
    ASSERT_GT(refusing.Port(), 0) << "the FTP test server did not start";
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), server_.Root() + QLatin1Char('/') + Offsite,
                                                      refusing.Root() + QLatin1Char('/') + Offsite}),
              0);
    ASSERT_NO_FATAL_FAILURE(WriteBackupTask(refusing.Port()));
    // The files whose data the server sent so far, by name.
    const auto read = [&] {
        QStringList names;
        for (const QString& line : QString::fromUtf8(FileBytes(retrLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << QFileInfo(line).fileName();
        names.sort();
        return names;
    };
    TShownTexts seen;
    TRestoreDialog window;
    window.Prompts = prompts_.Make();
    window.PrepareProgress = [&](TZeigFortschritt& progress) {
        progress.PasswordPrompt = [](const QString&, const QString&, int) -> std::optional<QString> {
            return QStringLiteral("pass");
        };
    };
    QStringList readAtList, listed;
    bool unticked = false;
    TProgressWatch watch;
    WhenShown(QStringLiteral("RestoreDialog"), [&](QWidget* w) {
        WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
            readAtList = read();
            auto* tree = Child<QTreeView>(d, "tvFiles");
            QAbstractItemModel* rows = Child<QAbstractItemView>(d, "lvFiles")->model();
            const QModelIndex top = tree->model()->index(0, 0);
            std::vector<QModelIndex> folders{top};
            for (int r = 0; r < tree->model()->rowCount(top); ++r) folders.push_back(tree->model()->index(r, 0, top));
            for (const QModelIndex& folder : folders) {
                tree->setCurrentIndex(folder);
                for (int r = 0; r < rows->rowCount(); ++r) {
                    const QString name = rows->index(r, 0).data().toString();
                    listed << name;
                    if (name == QLatin1String("a.txt"))
                        unticked = rows->setData(rows->index(r, 0), Qt::Unchecked, Qt::CheckStateRole);
                }
            }
            Child<QPushButton>(d, "btYes")->click();
        });
        static_cast<TRestoreDialog*>(w)->Start();
        seen.Sweep();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    // The task the person ran is offered for keeping; not kept.
    prompts_.SaveAnswer = sqNo;
    window.RestoreDir(Buj());
    EXPECT_EQ(prompts_.Questions, QStringList{QStringLiteral("Save restore task?")});
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    EXPECT_TRUE(unticked);
    // Only what names the list (the encrypted copy's header) came before it.
    EXPECT_EQ(readAtList, QStringList{QStringLiteral("c.txt.enc")});
    EXPECT_EQ(read(), QStringList{QStringLiteral("c.txt.enc")}) << "an unticked or refused file was read";
    EXPECT_EQ(watch.Heading, QStringLiteral("Restore finished"));
    EXPECT_EQ(watch.Line1, QStringLiteral("1 file restored - 1 error"));
    EXPECT_EQ(FileBytes(Home() + QStringLiteral("/c.txt")), "charlie");
    EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(Home() + QStringLiteral("/sub/b.txt")));
    const QStringList errors = seen.All().filter(QStringLiteral("/sub/b.txt"));
    EXPECT_FALSE(errors.filter(QStringLiteral("550 Permission denied")).isEmpty()) << seen.All().join('\n').toStdString();
}

// The same runs as the windows start them, each call to the progress window
// and each question recorded as the run makes it, and the log in full.
TEST_F(ServerBackupWindowsTest, EveryPathTheRunsTellOrLogIsTheServers)
{
    static const QRegularExpression AllRead(QStringLiteral("^Read from the FTP server: ([1-9][0-9]*) of \\1 files$"));
    WriteAged(Home() + QStringLiteral("/a.txt"), "alpha");
    WriteAged(Home() + QStringLiteral("/sub/b.txt"), "brawo");
    WriteAged(Home() + QStringLiteral("/c.txt"), "charlie");
    const auto logLines = [this] {
        return QString::fromUtf8(FileBytes(LogFile())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    {
        SCOPED_TRACE("restore");
        TRestoreTask t = NewRestoreTask();
        t.RsFtp = true;
        t.FtpPar = ftp_;
        t.Dest = dir_.filePath(QStringLiteral("back"));
        // Synchronised: the list of what goes names what it is compared with.
        t.SyncMode = true;
        WriteAged(t.Dest + QStringLiteral("/extra.txt"), "not in the backup");
        t.ProtMode = lmVerbose;
        t.TaskLogName = LogFile();
        TRecordingRun run;
        TLogService log(TLogEnvironment::FromProgramSettings());
        TRestoreServices services;
        services.Log = &log;
        services.Observer = &run;
        services.Interaction = &run;
        services.Confirm = [&run](TFileTransferList& list, const TRestoreConfirmation& call) {
            run.Told << call.Source << call.Dest;
            for (int i = 0; i < list.Count(); ++i) run.Told << list.Text(i);
            return true;
        };
        services.ReportEvent = [](uint32_t, const QStringList&) {};
        services.Console = [&run](const QString& text) { run.Told << text; };
        EXPECT_EQ(RunRestoreTask(t, QString(), iaPrompt, services), brOK) << run.Told.join('\n').toStdString();
        EXPECT_EQ(run.Asked.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(t.Dest + QStringLiteral("/extra.txt")));
        EXPECT_FALSE(run.Told.filter(QStringLiteral("will be synchronized with \"") + address_).isEmpty())
            << run.Told.join('\n').toStdString();
        EXPECT_FALSE(run.Told.filter(address_ + QStringLiteral("/sub/b.txt")).isEmpty())
            << run.Told.join('\n').toStdString();
        // The data coming from the server is shown as it comes.
        EXPECT_FALSE(run.Told.filter(AllRead).isEmpty()) << run.Told.join('\n').toStdString();
        ExpectTheServerNotTheCopy(run.Told);
        ExpectTheServerNotTheCopy(logLines());
    }
    {
        SCOPED_TRACE("verify");
        TVerifyTask t = NewVerifyTask();
        t.VfFtp = true;
        t.FtpPar = ftp_;
        t.Dest = Home();
        t.Origin = false;
        TRecordingRun run;
        TLogService log(TLogEnvironment::FromProgramSettings());
        QFile::remove(LogFile());
        OpenToolLog(log, lmVerbose, LogFile(), false, QStringLiteral("Verify"));
        TVerifyServices services;
        services.Log = &log;
        services.Observer = &run;
        services.Interaction = &run;
        QString msg;
        EXPECT_EQ(RunVerifyTask(t, QString(), iaPrompt, services, msg), brError) << msg.toStdString();
        log.CloseLogFile(false);
        EXPECT_EQ(run.Asked.size(), 1);
        // A copy is read from the server when the walk comes to it: the
        // window shows each one as it is compared.
        EXPECT_EQ(run.Told.filter(QRegularExpression(QStringLiteral("^[0-9]+ files? verified$"))).size(), 3)
            << run.Told.join('\n').toStdString();
        ExpectTheServerNotTheCopy(run.Told + QStringList{msg});
        ExpectTheServerNotTheCopy(logLines());
    }
}

}  // namespace
}  // namespace corvasta::testing
