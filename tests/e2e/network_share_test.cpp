// Backups to a Samba share on 127.0.0.1, mounted through GVfs inside a
// D-Bus session of the test's own: the program mounts the share with the
// task's account, writes there and unmounts what it mounted.
#include "e2e_support.h"
#include "support/build_paths.h"
#include "support/samba_share.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const QString kPassword = kSharePassword;

// Watches every process's command line while it lives: a password there is
// readable by every user of the machine.
class CommandLineWatch {
public:
    // The thread is started in the body, when secret_ and both flags are already initialised, so
    // the loop cannot read a member before it is set.
    explicit CommandLineWatch(QByteArray secret) : secret_(std::move(secret))
    {
        thread_ = std::thread([this] {
            // Each round walks all of /proc and then pauses 5 ms. A process that starts and ends
            // between two looks goes unnoticed, so a false result means that the secret was not
            // seen, not that it was never there.
            while (!stop_) {
                QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
                while (procs.hasNext()) {
                    QFile f(procs.next() + QStringLiteral("/cmdline"));
                    // Folders without a readable cmdline, and processes that ended since the
                    // listing, fail to open and are passed over. Nothing resets seen_, so one
                    // sighting lasts until the end.
                    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret_)) seen_ = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // Destroying a thread that is still joinable would terminate the test program, so this covers
    // a test that leaves before calling Stop itself.
    ~CommandLineWatch() { Stop(); }
    // Joins before reading seen_, so a sighting in the last round still counts. A second call
    // finds nothing to join and returns the same result, which lets the destructor follow an
    // explicit call.
    bool Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    QByteArray secret_;
    std::atomic<bool> stop_{false}, seen_{false};
    std::thread thread_;
};

class NetworkShareE2E : public ::testing::Test, public ProgramFixture, public SambaShare {
protected:
    void SetUp() override
    {
        const QString missing = MissingForShare();
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(StartShare(Path(QStringLiteral("samba")), Environment())) << Failure.toStdString();
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "bravo");
    }

    // GoogleTest runs this even when SetUp skipped or failed, so StopShare is also reached when
    // the share never started.
    void TearDown() override { StopShare(); }

    // Backs up src into the share's backup folder using the fixture's user and the given password.
    // With dmOneDir the contents land directly in the destination: src/sub/b.txt becomes
    // backup/sub/b.txt.
    ProgramRun Backup(const QString& password)
    {
        TTaskSettings t = Task(uri + QStringLiteral("backup"), {Path(QStringLiteral("src"))});
        t.DestMode = dmOneDir;
        t.UserAccount = {user, password};
        return RunProgramAs(ProgramFile(), SessionEnvironment(), {QStringLiteral("/force"), Save(t)});
    }

};

TEST_F(NetworkShareE2E, BackupToAShareMountsItWritesThereAndUnmountsIt)
{
    // A share that was already mounted would make the connect and terminate lines checked below
    // meaningless.
    ASSERT_FALSE(ShareMounted());
    CommandLineWatch watch(kPassword.toUtf8());
    const ProgramRun run = Backup(kPassword);
    EXPECT_FALSE(watch.Stop()) << "the password was on a command line";
    const QString log = Log();
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();

    // Reads the folder behind the share directly, not through a mount, so the check still works
    // once the program has unmounted it.
    EXPECT_EQ(ReadFile(share + QStringLiteral("/backup/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(ReadFile(share + QStringLiteral("/backup/sub/b.txt")), QByteArray("bravo"));
    EXPECT_TRUE(log.contains(QStringLiteral("  ==> Connected as \"%1\"").arg(user))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("  ==> Connection as \"%1\" to \"//127.0.0.1:%2/data\" was terminated")
                                 .arg(user, port)))
        << log.toStdString();
    EXPECT_FALSE(log.contains(kPassword));
    EXPECT_FALSE(ShareMounted());
}

TEST_F(NetworkShareE2E, AWrongPasswordEndsWithExitCode2AndIsNowhereInTheLog)
{
    const QString wrong = QStringLiteral("not-the-Pa55word");
    const ProgramRun run = Backup(wrong);
    const QString log = Log();
    EXPECT_EQ(run.ExitCode, 2) << run.Output.toStdString() << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error connecting to network resource: ") +
                             QStringLiteral("The user name or password is incorrect.")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Connected as")));
    // A refused login must not leave even an empty destination folder behind.
    EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/backup")));
    for (const QString& text : {log, run.Output}) {
        EXPECT_FALSE(text.contains(wrong)) << text.toStdString();
        EXPECT_FALSE(text.contains(kPassword)) << text.toStdString();
    }
    // Nor in anything else the program wrote (settings, run state).
    QDirIterator files(Path(QStringLiteral("home")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // QDir::Hidden is needed to descend into dot folders such as .config. The search is for the
    // plain UTF-8 bytes, so an encoded form of the password would not be found.
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(ReadFile(file).contains(wrong.toUtf8())) << file.toStdString();
    }
    EXPECT_FALSE(ShareMounted());
}

TEST_F(NetworkShareE2E, AShareMountedBeforeIsUsedAndLeftMounted)
{
    // The input answers the mount prompts in order: the user, an empty line that accepts the
    // default domain, then the password.
    ASSERT_EQ(Gio({QStringLiteral("mount"), uri}, (user + QStringLiteral("\n\n") + kPassword + QLatin1Char('\n')).toUtf8()),
              0);
    ASSERT_TRUE(ShareMounted());
    const ProgramRun run = Backup(kPassword);
    const QString log = Log();
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();

    EXPECT_EQ(ReadFile(share + QStringLiteral("/backup/a.txt")), QByteArray("alpha"));
    // The task carries an account here too, but with the mount already in place the program must
    // neither log a connection of its own nor end one.
    EXPECT_FALSE(log.contains(QStringLiteral("Connected as"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("was terminated"))) << log.toStdString();
    EXPECT_TRUE(ShareMounted());
}

TEST_F(NetworkShareE2E, ASourceOnAShareIsReadThroughItsMountAndUnmountedAfterwards)
{
    // The source files are put straight into the folder behind the share, so the program's run is
    // the first to need a mount.
    QDir().mkpath(share + QStringLiteral("/docs/sub"));
    QFile a(share + QStringLiteral("/docs/a.txt")), b(share + QStringLiteral("/docs/sub/b.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    a.write("remote alpha");
    b.write("remote bravo");
    // Closing flushes the buffered writes; without it the run could read empty files.
    a.close();
    b.close();
    // Backup() always copies the local src, so this test builds its own task in the other
    // direction: docs/sub/b.txt on the share arrives as dst/sub/b.txt.
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {uri + QStringLiteral("docs")});
    t.DestMode = dmOneDir;
    t.UserAccount = {user, kPassword};
    const ProgramRun run =
        RunProgramAs(ProgramFile(), SessionEnvironment(), {QStringLiteral("/force"), Save(t)});
    const QString log = Log();
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();
    EXPECT_EQ(Read(QStringLiteral("dst/a.txt")), "remote alpha");
    EXPECT_EQ(Read(QStringLiteral("dst/sub/b.txt")), "remote bravo");
    EXPECT_TRUE(log.contains(QStringLiteral("was terminated"))) << log.toStdString();
    EXPECT_FALSE(ShareMounted());
}

}  // namespace
