// One run of a task at a time: a second start of a task that another start
// is running ends at once with its own exit code and says so, and the run
// under way goes on untouched; the same holds for two logon starts.
#include "slot_support.h"
#include "support/fake_logind.h"

#include "run/run_guard.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class RunGuardE2E : public ::testing::Test, public SlotFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/b.txt"), "bravo");
        // The program before the backup holds the first run until the test
        // lets it go.
        Write(QStringLiteral("hold.sh"), QStringLiteral("#!/bin/sh\ntouch '%1'\ni=0\nwhile [ ! -e '%2' ] && [ $i -lt 900 ]; "
                                                        "do sleep 0.1; i=$((i+1)); done\n")
                                             .arg(Path(QStringLiteral("started")), Path(QStringLiteral("release")))
                                             .toUtf8());
        QFile::setPermissions(Path(QStringLiteral("hold.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    TTaskSettings HeldTask() const
    {
        TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))});
        t.PreCmd.Command = QLatin1Char('"') + Path(QStringLiteral("hold.sh")) + QLatin1Char('"');
        t.PreCmd.Wait = epEnabled;
        return t;
    }

    bool WaitForHold() const
    {
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(Path(QStringLiteral("started"))) && clock.elapsed() < 60000) QThread::msleep(20);
        return QFileInfo::exists(Path(QStringLiteral("started")));
    }
    void Release() const { Write(QStringLiteral("release"), ""); }

    SplitRun Run(const QStringList& args, const QProcessEnvironment& env) const { return RunSplit(args, env); }

    QString Dst(const QString& file) const { return Path(QStringLiteral("dst")) + Path(QStringLiteral("src/")) + file; }
};


// A backup started while the same task runs (named here by a relative
// name, the first start by its full one) ends at once with exit code 7, on
// standard error and in the default log, touches nothing and takes no end
// action; the first run completes as if alone. A different task runs
// beside it.
TEST_F(RunGuardE2E, ASecondStartOfARunningBackupEndsAtOnce)
{
    FakeLogind logind;
    if (!logind.Start()) GTEST_SKIP() << logind.Error().toStdString();
    const QString task = Save(HeldTask());
    TTaskSettings other = Task(Path(QStringLiteral("dst2")), {Path(QStringLiteral("src"))});
    other.LogName = Path(QStringLiteral("other.log"));
    const QString otherTask = Save(other, QStringLiteral("other.buj"));

    BackgroundRun first(Environment(), Path(QString()), {QStringLiteral("/force"), task});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForHold()) << first.Output().toStdString();

    QStringList args{QStringLiteral("/force"), QStringLiteral("daily.buj")};
    args << QStringLiteral("/end:poweroff") << QStringLiteral("/wait:0");
    const SplitRun second = Run(args, logind.Point(Environment()));
    EXPECT_EQ(second.ExitCode, ExitAlreadyRunning) << Show(second);
    EXPECT_TRUE(second.Err.contains(QStringLiteral("The task \"%1\" is already running").arg(task))) << Show(second);
    EXPECT_TRUE(DefaultLog().contains(QStringLiteral("The task is already running: ") + task))
        << DefaultLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dst(QStringLiteral("a.txt")))) << "the second start copied";
    EXPECT_TRUE(logind.Calls().isEmpty()) << "the second start took an end action in the first one's run";

    const SplitRun beside = Run({QStringLiteral("/force"), otherTask}, Environment());
    EXPECT_EQ(beside.ExitCode, 0) << "another task was held back: " << Show(beside);

    Release();
    EXPECT_EQ(first.Finish(), 0) << first.Output().toStdString() << Log().toStdString();
    EXPECT_EQ(ReadFile(Dst(QStringLiteral("a.txt"))), QByteArray("alpha"));
    EXPECT_EQ(ReadFile(Dst(QStringLiteral("b.txt"))), QByteArray("bravo"));
    EXPECT_FALSE(Log().contains(QStringLiteral("Could not"))) << Log().toStdString();

    // Once the first run is over the task runs again.
    const SplitRun again = Run({QStringLiteral("/force"), QStringLiteral("/prompt:quiet"), task}, Environment());
    EXPECT_EQ(again.ExitCode, 0) << Show(again);
}

// Two starts of one user from two sessions, each with a runtime folder and
// a home of its own (a timer's start beside a person's), meet at the same
// lock: the second ends with 7 and names the run that holds the task, and
// the first completes as if alone.
TEST_F(RunGuardE2E, StartsFromTwoSessionsOfOneUserMeetAtOneLock)
{
    const QString task = Save(HeldTask());
    BackgroundRun first(Environment(), Path(QString()), {QStringLiteral("/force"), task});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForHold()) << first.Output().toStdString();

    QProcessEnvironment other = Environment();
    for (const char* name : {"home2", "runtime2"}) {
        ASSERT_TRUE(QDir().mkpath(Path(QString::fromLatin1(name))));
        ::chmod(QFile::encodeName(Path(QString::fromLatin1(name))).constData(), 0700);
    }
    other.insert(QStringLiteral("HOME"), Path(QStringLiteral("home2")));
    other.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("home2/.config")));
    other.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("home2/.local/share")));
    other.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("home2/.cache")));
    other.insert(QStringLiteral("XDG_STATE_HOME"), Path(QStringLiteral("home2/.local/state")));
    other.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime2")));
    const SplitRun second = Run({QStringLiteral("/force"), task}, other);
    EXPECT_EQ(second.ExitCode, ExitAlreadyRunning) << Show(second);
    const QString holder = QStringLiteral("The task \"%1\" is already running (process %2, runtime folder %3, home %4)")
                               .arg(task, QString::number(first.Pid()), RuntimePath(),
                                    Path(QStringLiteral("home")));
    EXPECT_TRUE(second.Err.contains(holder)) << Show(second);
    EXPECT_FALSE(QFileInfo::exists(Dst(QStringLiteral("a.txt")))) << "the second start copied";

    Release();
    EXPECT_EQ(first.Finish(), 0) << first.Output().toStdString() << Log().toStdString();
    EXPECT_EQ(ReadFile(Dst(QStringLiteral("b.txt"))), QByteArray("bravo"));
    // Free again, from either session.
    const SplitRun again = Run({QStringLiteral("/force"), task}, other);
    EXPECT_EQ(again.ExitCode, 0) << Show(again);
}

// The tools keep to the same guard: a restore, verify or clean-up task held
// by another start (here the test itself holds its guard) is not run, and
// each says so; the same task runs once the guard is free.
TEST_F(RunGuardE2E, AToolTaskRunningElsewhereIsNotRunAgain)
{
    const QString bk = Path(QStringLiteral("bk"));
    const QString src = Path(QStringLiteral("src"));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), Save(Task(bk, {src}))}).ExitCode, 0) << Log().toStdString();
    const QString out = Path(QStringLiteral("out"));
    const struct {
        const char* option;
        QString name;
        QString body;
    } cases[] = {
        {"/restore", QStringLiteral("r.rsj"),
         QStringLiteral("[Restore]\nLogFile=1\nLogName=%1\nSource=%2%3\nDestDir=%4\n").arg(Path("r.log"), bk, src, out)},
        {"/verify", QStringLiteral("v.vfj"),
         QStringLiteral("[Verify]\nLogFile=1\nLogName=%1\nSource=%2%3\nOrigin=0\nDestDir=%3\n").arg(Path("v.log"), bk, src)},
        {"/clean", QStringLiteral("c.cuj"),
         QStringLiteral("[Cleanup]\nLogFile=1\nLogName=%1\nDirectory=%2\nMode=1\nTimeCount=30\n").arg(Path("c.log"), bk)},
    };
    // The program's runtime folder, as the program under test sees it.
    qputenv("XDG_RUNTIME_DIR", RuntimePath().toUtf8());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Write(c.name, c.body.toUtf8());
        const QString file = Path(c.name);
        {
            const TRunGuard other(TaskGuardNames(file));
            ASSERT_EQ(other.State(), TRunGuard::rgHeld) << other.Error().toStdString();
            const SplitRun held = Run({QString::fromLatin1(c.option), file}, Environment());
            EXPECT_EQ(held.ExitCode, ExitAlreadyRunning) << Show(held);
            EXPECT_TRUE(held.Err.contains(QStringLiteral("The task \"%1\" is already running").arg(file)))
                << Show(held);
            EXPECT_TRUE(DefaultLog().contains(QStringLiteral("The task \"%1\" is already running").arg(file)));
            EXPECT_FALSE(QFileInfo::exists(Path(QString::fromLatin1(c.option + 1).left(1) + QStringLiteral(".log"))))
                << "the held task ran";
        }
        const SplitRun free = Run({QString::fromLatin1(c.option), file}, Environment());
        EXPECT_EQ(free.ExitCode, 0) << Show(free);
    }
    EXPECT_EQ(ReadFile(out + QStringLiteral("/a.txt")), QByteArray("alpha"));
}

// A task is one task by its file, whatever name reached it: a second start
// through a hard link in another folder, or of the task saved anew under
// its name while it runs, ends with 7 and copies nothing.
TEST_F(RunGuardE2E, ATaskIsOneTaskWhateverNameReachedIt)
{
    const QString task = Save(HeldTask());
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("elsewhere"))));
    const QString hardLink = Path(QStringLiteral("elsewhere/linked.buj"));
    ASSERT_EQ(::link(QFile::encodeName(task).constData(), QFile::encodeName(hardLink).constData()), 0);

    BackgroundRun first(Environment(), Path(QString()), {QStringLiteral("/force"), task});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForHold()) << first.Output().toStdString();
    const struct {
        const char* what;
        std::function<QString()> name;
    } ways[] = {
        {"a hard link in another folder", [&] { return hardLink; }},
        {"the task saved anew under its name", [&] { return Save(HeldTask()); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        const QString name = w.name();
        const SplitRun second = Run({QStringLiteral("/force"), name}, Environment());
        EXPECT_EQ(second.ExitCode, ExitAlreadyRunning) << Show(second);
        EXPECT_TRUE(second.Err.contains(QStringLiteral("The task \"%1\" is already running").arg(name))) << Show(second);
        EXPECT_FALSE(QFileInfo::exists(Dst(QStringLiteral("a.txt")))) << "the second start copied";
    }
    Release();
    EXPECT_EQ(first.Finish(), 0) << first.Output().toStdString() << Log().toStdString();
    EXPECT_EQ(ReadFile(Dst(QStringLiteral("b.txt"))), QByteArray("bravo"));
    const SplitRun again = Run({QStringLiteral("/force"), hardLink}, Environment());
    EXPECT_EQ(again.ExitCode, 0) << Show(again);
}

// Where the account's lock folder in its home cannot be made (its name
// taken by a file, a FIFO, a link or another user's folder, or the home
// read-only), a start from another session would not be seen: the run is
// refused with its own exit code, says which folder and why on standard
// error and in the default log, and copies nothing. The account's home is
// one of the test's own, named by an account database laid over the
// system's in a mount namespace of the run's own.
TEST_F(RunGuardE2E, AnAccountLockFolderThatCannotBeMadeRefusesTheRun)
{
    if (!OwnMountsPossible()) GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    const QString account = Path(QStringLiteral("account"));
    const QString cache = account + QStringLiteral("/.cache");
    const QString lockFolder = cache + QStringLiteral("/corvasta-tasks-") + QString::number(::geteuid());
    // The system's account database with this user's home moved.
    QFile passwd(QStringLiteral("/etc/passwd"));
    ASSERT_TRUE(passwd.open(QIODevice::ReadOnly));
    QByteArray database;
    for (QByteArray line : passwd.readAll().split('\n')) {
        QList<QByteArray> fields = line.split(':');
        if (fields.size() == 7 && fields[2] == QByteArray::number(::geteuid())) {
            fields[5] = QFile::encodeName(account);
            line = fields.join(':');
        }
        if (!line.isEmpty()) database += line + '\n';
    }
    Write(QStringLiteral("passwd"), database);
    // Laid over the whole of /etc rather than bound over its one file:
    // tests beside this one add and remove users, and each change puts a
    // new file in the place of /etc/passwd, which a bind on the old one
    // would no longer cover.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("etc-layer"))));
    const QString bindDatabase = QStringLiteral("mount -t tmpfs layer '%1'\n"
                                                "mkdir '%1/upper' '%1/work'\n"
                                                "cp '%2' '%1/upper/passwd'\n"
                                                "mount -t overlay layer -o lowerdir=/etc,upperdir='%1/upper',workdir='%1/work' /etc\n")
                                     .arg(Path(QStringLiteral("etc-layer")), Path(QStringLiteral("passwd")));
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    const QByteArray encoded = QFile::encodeName(lockFolder);
    const struct {
        const char* what;
        std::function<void()> plant;
        QString setup;
        QString failedAt;
    } cases[] = {
        {"a file", [&] { Write(QStringLiteral("account/.cache/corvasta-tasks-") + QString::number(::geteuid()), "x"); },
         QString(), lockFolder},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(encoded.constData(), 0600), 0); }, QString(), lockFolder},
        {"a link to a private folder",
         [&] {
             ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("private"))));
             ::chmod(QFile::encodeName(Path(QStringLiteral("private"))).constData(), 0700);
             ASSERT_EQ(::symlink(QFile::encodeName(Path(QStringLiteral("private"))).constData(), encoded.constData()), 0);
         },
         QString(), lockFolder},
        {"a folder of another user",
         [&] {
             ASSERT_EQ(::mkdir(encoded.constData(), 0700), 0);
             ASSERT_EQ(::chown(encoded.constData(), 65534, 65534), 0);
         },
         QString(), lockFolder},
        {"a read-only home", [] {},
         QStringLiteral("mount --bind '%1' '%1'\nmount -o remount,bind,ro '%1'\n").arg(account), cache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(account).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(c.setup.isEmpty() ? cache : account));
        c.plant();
        QFile::remove(Path(QStringLiteral("home/.local/state/corvasta/corvasta.log")));
        const ProgramRun run = RunInOwnMounts(bindDatabase + c.setup, {QStringLiteral("/force"), task});
        EXPECT_EQ(run.ExitCode, ExitNotGuarded) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("The run is refused"))) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(c.failedAt + QLatin1Char(':'))) << run.Output.toStdString();
        EXPECT_TRUE(DefaultLog().contains(QStringLiteral("The run is refused"))) << DefaultLog().toStdString();
        EXPECT_FALSE(QFileInfo::exists(Dst(QStringLiteral("a.txt")))) << "an unguarded run copied";
    }

    // With nothing in the way the lock folder is made in that home, and the
    // run goes.
    QDir(account).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(account));
    const ProgramRun run = RunInOwnMounts(bindDatabase, {QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << Log().toStdString();
    EXPECT_TRUE(QFileInfo(lockFolder).isDir());
    EXPECT_EQ(ReadFile(Dst(QStringLiteral("a.txt"))), QByteArray("alpha"));
}

// Without a session runtime folder the lock lives in the user's own cache
// folder, never under a name another user can take first in the temporary
// folder: a name planted there (a folder of another user, or a file) does
// not switch the guard off, and a second start of the running task still
// ends with 7. With no private place at all the run is refused, never run
// unguarded.
TEST_F(RunGuardE2E, WithoutARuntimeFolderTheGuardStillHolds)
{
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), Path(QStringLiteral("tmp")));
    const QString planted = Path(QStringLiteral("tmp/corvasta-")) + QString::number(::geteuid());
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(planted));
        ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(planted).constData(), 0777);
    } else {
        Write(QStringLiteral("tmp/corvasta-") + QString::number(::geteuid()), "taken");
    }
    const QString task = Save(HeldTask());

    BackgroundRun first(env, Path(QString()), {QStringLiteral("/force"), task});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForHold()) << first.Output().toStdString();
    const SplitRun second = Run({QStringLiteral("/force"), task}, env);
    EXPECT_EQ(second.ExitCode, ExitAlreadyRunning) << Show(second);
    EXPECT_FALSE(QFileInfo::exists(Dst(QStringLiteral("a.txt")))) << "the second start copied";
    Release();
    EXPECT_EQ(first.Finish(), 0) << first.Output().toStdString() << Log().toStdString();
    EXPECT_FALSE(first.Output().contains(QStringLiteral("refused"))) << first.Output().toStdString();
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("home/.cache/corvasta-runtime-")) + QString::number(::geteuid()))
                    .isDir());

    // A cache folder that others may write to is no private place: the run
    // is refused, says why, and copies nothing.
    QDir(Path(QStringLiteral("dst"))).removeRecursively();
    ::chmod(QFile::encodeName(Path(QStringLiteral("home/.cache"))).constData(), 0777);
    Release();
    const SplitRun refused = Run({QStringLiteral("/force"), task}, env);
    ::chmod(QFile::encodeName(Path(QStringLiteral("home/.cache"))).constData(), 0700);
    // Its own exit code: 1 tells a missing task file.
    EXPECT_EQ(refused.ExitCode, ExitNotGuarded) << Show(refused);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("The run is refused"))) << Show(refused);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << Show(refused);
    EXPECT_FALSE(QFileInfo::exists(Dst(QStringLiteral("a.txt")))) << "an unguarded run copied";

    // The tools and the logon start are refused the same way.
    ::chmod(QFile::encodeName(Path(QStringLiteral("home/.cache"))).constData(), 0777);
    Write(QStringLiteral("v.vfj"), QStringLiteral("[Verify]\nLogFile=1\nLogName=%1\nSource=%2\nOrigin=0\nDestDir=%3\n")
                                       .arg(Path("v.log"), Path(QStringLiteral("dst")), Path(QStringLiteral("src")))
                                       .toUtf8());
    const SplitRun tool = Run({QStringLiteral("/verify"), Path(QStringLiteral("v.vfj"))}, env);
    const SplitRun logon = Run({QStringLiteral("/auto")}, env);
    ::chmod(QFile::encodeName(Path(QStringLiteral("home/.cache"))).constData(), 0700);
    EXPECT_EQ(tool.ExitCode, ExitNotGuarded) << Show(tool);
    EXPECT_TRUE(tool.Err.contains(QStringLiteral("The run is refused"))) << Show(tool);
    EXPECT_EQ(logon.ExitCode, ExitNotGuarded) << Show(logon);
    EXPECT_TRUE(logon.Err.contains(QStringLiteral("The run is refused"))) << Show(logon);
}

// A second logon start while the first runs the due slots ends at once
// with exit code 7 and runs nothing; the first one's slots run once.
TEST_F(RunGuardE2E, ASecondLogonStartEndsAtOnce)
{
    const QString held = Save(HeldTask(), QStringLiteral("held.buj"));
    const QString counted = SlotTask(QStringLiteral("B"));
    WriteSettings({{held, 1}, {counted, 1}});

    BackgroundRun first(Environment(), Path(QString()), {QStringLiteral("/auto")});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForHold()) << first.Output().toStdString();

    const SplitRun second = Run({QStringLiteral("/auto")}, Environment());
    EXPECT_EQ(second.ExitCode, ExitAlreadyRunning) << Show(second);
    EXPECT_TRUE(second.Err.contains(QStringLiteral("already being run by another start"))) << Show(second);
    EXPECT_FALSE(BackedUp(QStringLiteral("B"))) << "the second logon start ran a slot";

    Release();
    EXPECT_EQ(first.Finish(), 0) << first.Output().toStdString();
    EXPECT_EQ(ReadFile(Dst(QStringLiteral("a.txt"))), QByteArray("alpha"));
    EXPECT_TRUE(BackedUp(QStringLiteral("B")));
}

}  // namespace
