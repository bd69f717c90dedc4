// Backups to a Samba share on 127.0.0.1, mounted through GVfs inside a
// D-Bus session of the test's own: the program mounts the share with the
// task's account, writes there and unmounts what it mounted.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include <pwd.h>
#include <unistd.h>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

const QString kPassword = QStringLiteral("Sh4re-pa55!word");

QString FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return QString();
    return QString::number(probe.serverPort());
}

bool PortAnswers(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(200);
}

// Watches every process's command line while it lives: a password there is
// readable by every user of the machine.
class CommandLineWatch {
public:
    explicit CommandLineWatch(QByteArray secret) : secret_(std::move(secret))
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
                while (procs.hasNext()) {
                    QFile f(procs.next() + QStringLiteral("/cmdline"));
                    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret_)) seen_ = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~CommandLineWatch() { Stop(); }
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

bool IsMountPoint(const QString& path)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray needle = ' ' + QFile::encodeName(path) + ' ';
    return f.readAll().contains(needle);
}

class NetworkShareE2E : public ::testing::Test, public ProgramFixture {
protected:
    void SetUp() override
    {
        for (const char* tool : {"smbd", "smbpasswd", "gio", "dbus-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
                QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin")}).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/deps test)";
        }
        if (!QFile::exists(QStringLiteral("/usr/libexec/gvfsd-smb")) || !QFile::exists(QStringLiteral("/dev/fuse")))
            GTEST_SKIP() << "GVfs with SMB and FUSE is not available";
        ASSERT_TRUE(StartSamba());
        ASSERT_TRUE(StartBus());
        uri = QStringLiteral("smb://127.0.0.1:%1/data/").arg(port);
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "bravo");
    }

    void TearDown() override
    {
        if (bus.state() != QProcess::NotRunning) {
            Gio({QStringLiteral("mount"), QStringLiteral("-u"), uri});
            bus.terminate();
            bus.waitForFinished(5000);
        }
        // GVfs unmounts its folder when the session ends; a folder left
        // mounted would keep the temporary folder from being removed.
        const QString gvfs = Path(QStringLiteral("runtime/gvfs"));
        QElapsedTimer t;
        t.start();
        while (IsMountPoint(gvfs) && t.elapsed() < 5000) QThread::msleep(100);
        if (IsMountPoint(gvfs)) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), gvfs});
        if (smbd.state() != QProcess::NotRunning) {
            smbd.terminate();
            if (!smbd.waitForFinished(5000)) smbd.kill();
            smbd.waitForFinished(2000);
        }
    }

    bool StartSamba()
    {
        port = FreePort();
        const passwd* pw = getpwuid(getuid());
        if (port.isEmpty() || !pw) return false;
        user = QString::fromLocal8Bit(pw->pw_name);
        const QString base = Path(QStringLiteral("samba"));
        for (const char* d : {"share", "private", "lock", "state", "cache", "run", "log"})
            QDir().mkpath(base + QLatin1Char('/') + QLatin1String(d));
        share = base + QStringLiteral("/share");
        conf = base + QStringLiteral("/smb.conf");
        Write(QStringLiteral("samba/smb.conf"),
              QStringLiteral("[global]\n"
                             "  server role = standalone server\n"
                             "  smb ports = %1\n"
                             "  interfaces = 127.0.0.1\n"
                             "  bind interfaces only = yes\n"
                             "  private dir = %2/private\n"
                             "  lock directory = %2/lock\n"
                             "  state directory = %2/state\n"
                             "  cache directory = %2/cache\n"
                             "  pid directory = %2/run\n"
                             "  ncalrpc dir = %2/run/ncalrpc\n"
                             "  log file = %2/log/log.%m\n"
                             "  passdb backend = tdbsam:%2/private/passdb.tdb\n"
                             "  load printers = no\n"
                             "  printcap name = /dev/null\n"
                             "  disable spoolss = yes\n"
                             "  map to guest = never\n"
                             "[data]\n"
                             "  path = %2/share\n"
                             "  read only = no\n"
                             "  valid users = %3\n")
                  .arg(port, base, user)
                  .toUtf8());
        QProcess passwd;
        passwd.start(QStringLiteral("smbpasswd"),
                     {QStringLiteral("-c"), conf, QStringLiteral("-s"), QStringLiteral("-a"), user});
        passwd.waitForStarted();
        passwd.write((kPassword + QLatin1Char('\n') + kPassword + QLatin1Char('\n')).toUtf8());
        passwd.closeWriteChannel();
        if (!passwd.waitForFinished(30000) || passwd.exitCode() != 0) return false;

        smbd.setProcessChannelMode(QProcess::MergedChannels);
        smbd.start(QStringLiteral("smbd"), {QStringLiteral("-F"),
                                            QStringLiteral("--configfile=") + conf, QStringLiteral("-d"),
                                            QStringLiteral("1")});
        if (!smbd.waitForStarted()) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            if (PortAnswers(port.toUShort())) return true;
            if (smbd.state() == QProcess::NotRunning) return false;
            QThread::msleep(100);
        }
        return false;
    }

    // A session bus of this test: GVfs starts on it with the fixture's
    // runtime folder and shows its mounts below it.
    bool StartBus()
    {
        bus.setProcessEnvironment(Environment());
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted()) return false;
        QElapsedTimer t;
        t.start();
        while (!bus.canReadLine() && t.elapsed() < 10000) bus.waitForReadyRead(200);
        address = QString::fromUtf8(bus.readLine()).trimmed();
        return !address.isEmpty();
    }

    QProcessEnvironment SessionEnvironment() const
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return env;
    }

    int Gio(const QStringList& args, const QByteArray& input = QByteArray()) const
    {
        QProcess p;
        p.setProcessEnvironment(SessionEnvironment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("gio"), args);
        if (!p.waitForStarted()) return -1;
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    bool ShareMounted() const { return Gio({QStringLiteral("info"), uri}) == 0; }

    ProgramRun Backup(const QString& password)
    {
        TTaskSettings t = Task(uri + QStringLiteral("backup"), {Path(QStringLiteral("src"))});
        t.DestMode = dmOneDir;
        t.UserAccount = {user, password};
        return RunProgramAs(ProgramFile(), SessionEnvironment(), {QStringLiteral("/force"), Save(t)});
    }

    QProcess smbd, bus;
    QString port, user, share, conf, address, uri;
};

TEST_F(NetworkShareE2E, BackupToAShareMountsItWritesThereAndUnmountsIt)
{
    ASSERT_FALSE(ShareMounted());
    CommandLineWatch watch(kPassword.toUtf8());
    const ProgramRun run = Backup(kPassword);
    EXPECT_FALSE(watch.Stop()) << "the password was on a command line";
    const QString log = Log();
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();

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
    EXPECT_FALSE(QFileInfo::exists(share + QStringLiteral("/backup")));
    for (const QString& text : {log, run.Output}) {
        EXPECT_FALSE(text.contains(wrong)) << text.toStdString();
        EXPECT_FALSE(text.contains(kPassword)) << text.toStdString();
    }
    // Nor in anything else the program wrote (settings, run state).
    QDirIterator files(Path(QStringLiteral("home")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(ReadFile(file).contains(wrong.toUtf8())) << file.toStdString();
    }
    EXPECT_FALSE(ShareMounted());
}

TEST_F(NetworkShareE2E, AShareMountedBeforeIsUsedAndLeftMounted)
{
    ASSERT_EQ(Gio({QStringLiteral("mount"), uri}, (user + QStringLiteral("\n\n") + kPassword + QLatin1Char('\n')).toUtf8()),
              0);
    ASSERT_TRUE(ShareMounted());
    const ProgramRun run = Backup(kPassword);
    const QString log = Log();
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << log.toStdString();

    EXPECT_EQ(ReadFile(share + QStringLiteral("/backup/a.txt")), QByteArray("alpha"));
    EXPECT_FALSE(log.contains(QStringLiteral("Connected as"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("was terminated"))) << log.toStdString();
    EXPECT_TRUE(ShareMounted());
}

TEST_F(NetworkShareE2E, ASourceOnAShareIsReadThroughItsMountAndUnmountedAfterwards)
{
    QDir().mkpath(share + QStringLiteral("/docs/sub"));
    QFile a(share + QStringLiteral("/docs/a.txt")), b(share + QStringLiteral("/docs/sub/b.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    a.write("remote alpha");
    b.write("remote bravo");
    a.close();
    b.close();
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
