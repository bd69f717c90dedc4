// Real backup jobs on temporary folders, run on a worker thread with the
// progress window on the test's thread: the window's buttons reach the run,
// and the run's end reaches the window.
#include "run/forms/gui_run.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/progress_bar.h"
#include "run/forms/window_run_fixture.h"

#include <QLabel>
#include <QListWidget>
#include <QTcpServer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvasta::testing {
namespace {

// The window, counting what the run reports from its threads.
class CountingWindow : public TZeigFortschritt {
public:
    void StepProgress(int percent) override
    {
        ++progressCalls;
        TZeigFortschritt::StepProgress(percent);
    }
    void CopyStarting(const QString&, const QString&) override { copyStarted = true; }
    std::atomic<int> progressCalls{0};
    std::atomic<bool> copyStarted{false};
};

// Steps run one after the other on the test's thread, each once its
// condition holds, while the job runs.
class Script {
public:
    struct Step {
        std::function<bool()> When;
        std::function<void()> Do;
    };
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ >= steps_.size()) {
                timer_.stop();
                return;
            }
            if (steps_[next_].When()) steps_[next_++].Do();
        });
        timer_.start();
    }
    bool Finished() const { return next_ == steps_.size(); }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
};

class GuiRunTest : public WindowRunFixture {
protected:
    void SaveSlowTask() { ASSERT_NO_FATAL_FAILURE(SaveTask(SlowTask())); }

    // The job as a /force start with /prompt:delay runs it: the end display
    // counts down the settings' wait time.
    TBackupJobResult Job(TInteraction mode = iaDelay)
    {
        control.Reset();
        return RunBackupJobInWindow(window, 0, mode, tpNormal, TaskFile(), JobEnv());
    }

    QPushButton* Button() { return window.findChild<QPushButton*>(QStringLiteral("Button")); }
    QToolButton* PauseBtn() { return window.findChild<QToolButton*>(QStringLiteral("PauseBtn")); }

    // What the window's closing display shows.
    struct TEndShown {
        QString Status, Heading, Counts;
        int Total = -1;
    };
    // A step of a Script: once the button offers Done, notes the closing
    // display into end.
    Script::Step NoteEnd(TEndShown& end)
    {
        return {[this] { return Button()->text().startsWith(QStringLiteral("Done")); },
                [this, &end] {
                    end.Status = window.findChild<QLabel*>(QStringLiteral("StatusLabel1"))->text();
                    end.Heading = window.findChild<QLabel*>(QStringLiteral("ActionLabel"))->text();
                    end.Counts = window.findChild<QLabel*>(QStringLiteral("TotalPercentLabel"))->text();
                    end.Total = window.findChild<TNewProgressBar*>(QStringLiteral("GesamtBalken"))->Position();
                }};
    }

    CountingWindow window;
};

TEST_F(GuiRunTest, PauseHoldsTheCopyAndContinueFinishesIt)
{
    SaveSlowTask();
    int atPause = -1;
    int afterPause = -1;
    int singleAtPause = -1;
    int singleAfterPause = -1;
    bool controlPaused = false;
    bool resumed = false;
    Script script({
        {[&] { return window.copyStarted && window.progressCalls >= 3 && window.isVisible(); },
         [&] { PauseBtn()->click(); }},
        // A block already under way may still report; then nothing moves.
        {[&, t = std::make_shared<int>(0)] { return ++*t > 10; },
         [&] {
             controlPaused = control.Paused();
             atPause = window.progressCalls;
             singleAtPause = window.SingleValue();
         }},
        {[&, t = std::make_shared<int>(0)] { return ++*t > 30; },
         [&] {
             afterPause = window.progressCalls;
             singleAfterPause = window.SingleValue();
             PauseBtn()->click();
             resumed = !control.Paused();
         }},
    });
    const TBackupJobResult r = Job();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(controlPaused) << "the pause button reaches the run's control object";
    EXPECT_EQ(afterPause, atPause) << "no progress while paused";
    EXPECT_EQ(singleAfterPause, singleAtPause);
    EXPECT_LT(singleAtPause, 100);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(r.ExitCode, 0) << LogText().toStdString();
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/big.bin")).size(), 1 << 20);
    EXPECT_EQ(ReadBytes(dst + QLatin1String("/small.txt")), QByteArray("small"));
    EXPECT_FALSE(window.isVisible()) << "the end display closed itself after its countdown";
}

TEST_F(GuiRunTest, CancelEndsTheRunWithExitCodeFive)
{
    SaveSlowTask();
    QString endText;
    QString buttonText;
    Script script({
        {[&] { return window.copyStarted && window.progressCalls >= 2 && window.isVisible(); },
         [&] {
             WhenShown(QStringLiteral("MessageForm"),
                       [](QWidget* q) { q->findChild<QPushButton*>(QStringLiteral("Yes"))->click(); });
             Button()->click();
         }},
        {[&] { return Button()->text().startsWith(QStringLiteral("Done")); },
         [&] {
             endText = window.findChild<QLabel*>(QStringLiteral("StatusLabel1"))->text();
             buttonText = Button()->text();
         }},
    });
    const TBackupJobResult r = Job();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(r.ExitCode, 5) << LogText().toStdString();
    EXPECT_EQ(r.Outcome.Status, bsCanceled);
    EXPECT_EQ(r.Result, brError);
    EXPECT_FALSE(r.TaskUpdated);
    EXPECT_FALSE(Exists(dst + QLatin1String("/big.bin"))) << "no partial copy under the real name";
    EXPECT_TRUE(endText.startsWith(QStringLiteral("Canceled by user"))) << endText.toStdString();
    EXPECT_EQ(buttonText, QStringLiteral("Done (1 s)"));
    EXPECT_TRUE(window.Stopped);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(GuiRunTest, ACompleteRunEndsWithItsSummary)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    MakeFile(QStringLiteral("sub/b.txt"), "beta");
    TTaskSettings task = NewTask(dmOneDir);
    ASSERT_TRUE(WriteTaskFile(TaskFile(), task).Ok);
    TEndShown end;
    Script script({NoteEnd(end)});
    const TBackupJobResult r = Job();
    EXPECT_EQ(r.ExitCode, 0) << LogText().toStdString();
    EXPECT_TRUE(r.TaskUpdated);
    EXPECT_EQ(end.Heading, QStringLiteral("Backup completed"));
    EXPECT_TRUE(end.Status.startsWith(QStringLiteral("2 of 2 files copied"))) << end.Status.toStdString();
    EXPECT_EQ(end.Total, 100);
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("daily.buj")));
}

// Runs fn with the permission bits binding the superuser too (the threads
// fn starts inherit that), then gives the rights back.
void WithoutOverride(const std::function<void()>& fn)
{
    if (::geteuid() != 0) {
        fn();
        return;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    const auto saved = data[0].effective;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
    fn();
    data[0].effective = saved;
    EXPECT_EQ(syscall(SYS_capset, &header, data), 0);
}

// A run that did not do all it was asked never looks like a success: its
// heading says how it ended, and the bar and the counts stay where the run
// got to. An FTP server that cannot be reached copies nothing (the bar
// stays empty); a source folder that cannot be read leaves the rest copied
// and counts the error.
TEST_F(GuiRunTest, ARunThatFailedIsNotShownAsCompleted)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    MakeFile(QStringLiteral("b.txt"), "bravo");
    MakeFile(QStringLiteral("locked/c.txt"), "charlie");
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const struct {
        const char* what;
        std::function<void(TTaskSettings&)> change;
        bool locked;
        QString heading;
    } cases[] = {
        {"unreachable FTP server",
         [closedPort](TTaskSettings& t) {
             t.FtpBackup = true;
             t.FtpPar.Host = QStringLiteral("127.0.0.1");
             t.FtpPar.Port = closedPort;
             t.FtpPar.Username = QStringLiteral("anna");
             t.FtpPar.Directory = QStringLiteral("backup");
             t.FtpPar.ConnTimeout = 5000;
             t.FtpPar.ResponseTimeOut = 5000;
         },
         false, QStringLiteral("Backup failed")},
        {"unreadable folder", [](TTaskSettings&) {}, true, QStringLiteral("Backup completed with errors")},
        // Seen: "Backup completed with errors" over "0 of 0 files copied".
        {"source folder gone",
         [this](TTaskSettings& t) {
             t.Sources[0].SPath = src + QLatin1String("/gone");
             t.Sources[0].VPath = t.Sources[0].SPath;
         },
         false, QStringLiteral("Backup failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskSettings task = NewTask(dmOneDir);
        c.change(task);
        ASSERT_TRUE(WriteTaskFile(TaskFile(), task).Ok);
        TEndShown end;
        Script script({NoteEnd(end)});
        const QByteArray locked = QFile::encodeName(src + QLatin1String("/locked"));
        TBackupJobResult r;
        if (c.locked) {
            ASSERT_EQ(::chmod(locked.constData(), 0), 0);
            WithoutOverride([&] { r = Job(); });
            ::chmod(locked.constData(), 0755);
        } else {
            r = Job();
        }
        EXPECT_TRUE(script.Finished());
        EXPECT_NE(r.ExitCode, 0) << LogText().toStdString();
        EXPECT_EQ(end.Heading, c.heading) << end.Status.toStdString();
        if (c.locked) {
            // What could be read was copied, and the error is counted.
            EXPECT_TRUE(end.Status.contains(QStringLiteral("1 error"))) << end.Status.toStdString();
            EXPECT_TRUE(end.Status.contains(QStringLiteral("2 of 2 files copied"))) << end.Status.toStdString();
        } else {
            // Nothing was copied: no full bar, no "100%", and no count of
            // nothing copied in place of what happened.
            EXPECT_FALSE(end.Status.contains(QStringLiteral("0 of 0 files"))) << end.Status.toStdString();
            EXPECT_LT(end.Total, 100) << end.Counts.toStdString();
            EXPECT_FALSE(end.Counts.startsWith(QStringLiteral("100%"))) << end.Counts.toStdString();
        }
        ClearLog();
    }
}

// A destination that is a file is not written to: the closing display's
// list of errors names the path and the system's reason, and the file is
// left as it was.
TEST_F(GuiRunTest, ADestinationThatIsAFileIsListedWithItsReason)
{
    MakeFile(QStringLiteral("a.txt"), "alpha");
    ASSERT_TRUE(WriteBytes(dst, "not a folder"));
    SaveTask(NewTask(dmOneDir));
    QStringList rows;
    Script script({{[this] { return Button()->text().startsWith(QStringLiteral("Done")); },
                    [this, &rows] {
                        auto* list = window.findChild<QListWidget*>(QStringLiteral("ErrorList"));
                        for (int i = 0; list && list->isVisible() && i < list->count(); ++i)
                            rows << list->item(i)->text();
                    }}});
    const TBackupJobResult r = Job();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(r.ExitCode, 2) << LogText().toStdString();
    const QString why = QStringLiteral("Could not write to path \"") + dst + QStringLiteral("\"! - Not a directory.");
    EXPECT_FALSE(rows.filter(why).isEmpty()) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ReadBytes(dst), "not a folder");
}

TEST_F(GuiRunTest, AMissingTaskFileIsShownInABoxThatClosesItself)
{
    // iaNone does not prompt on errors: the box must not wait for a click.
    bool boxShown = false;
    WhenShown(QStringLiteral("MessageForm"), [&](QWidget*) { boxShown = true; });
    const TBackupJobResult r = Job(iaNone);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(ShownWindow(QStringLiteral("MessageForm")));
}

}  // namespace
}  // namespace corvasta::testing
