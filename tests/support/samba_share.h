/*
 * Runs smbd and a private dbus-daemon as child processes and drives gio against them, so that a
 * test gets an SMB location it can mount and read. StartShare brings up Samba first, then the bus,
 * and builds the uri last from the port Samba took. Gio runs each command with the stored
 * environment plus the bus address, so it needs a started bus. StopShare goes the other way: it
 * unmounts while the bus still runs, ends the bus, waits for the mount folder to go and then ends
 * smbd. A step that fails puts its reason in Failure and returns false.
 */
#pragma once
// A Samba share on 127.0.0.1 ("smb://127.0.0.1:<port>/data/", the account
// of the user the test runs as, password kSharePassword) and a D-Bus
// session of the test's own, on which GVfs starts with the runtime folder
// of the environment given and shows its mounts below it.
#include "support/short_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace corvasta::testing {

inline const QString kSharePassword = QStringLiteral("Sh4re-pa55!word");

// Listening on port 0 lets the kernel choose an unused port. The probe closes when it goes out of
// scope, which frees the number for smbd to bind. Empty when listening fails.
inline QString FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return QString();
    return QString::number(probe.serverPort());
}

// Waits at most 200 ms for a TCP connection and drops it again; nothing of SMB is spoken.
inline bool PortAnswers(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(200);
}

inline bool IsMountPoint(const QString& path)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    // Fields in mountinfo are separated by spaces, so the spaces around the path make it match a
    // whole field: /tmp/a is not found in a line for /tmp/ab.
    const QByteArray needle = ' ' + QFile::encodeName(path) + ' ';
    return f.readAll().contains(needle);
}

// No destructor unmounts, so a test calls StopShare itself, also after a failed StartShare: when
// the bus does not come up, smbd is already running.
class SambaShare {
public:
    // Why a share cannot be served here; empty when it can.
    static QString MissingForShare()
    {
        for (const char* tool : {"smbd", "smbpasswd", "gio", "dbus-daemon"}) {
            // The second search covers a PATH without /usr/sbin, as ordinary users often have,
            // where daemons such as smbd are installed.
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
                QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin")}).isEmpty())
                return QString::fromLatin1(tool) + QStringLiteral(" is not installed (scripts/deps test)");
        }
        if (!QFile::exists(QStringLiteral("/usr/libexec/gvfsd-smb")) || !QFile::exists(QStringLiteral("/dev/fuse")))
            return QStringLiteral("GVfs with SMB and FUSE is not available");
        return QString();
    }

    // The share and Samba's settings below base, its sockets, databases and
    // logs in a folder of their own (see support/short_dir.h); env is the
    // environment of the session, with a runtime folder of the share's own
    // (SessionEnvironment), where GVfs shows its mounts. False with Failure,
    // the servers' own reason where they gave one.
    bool StartShare(const QString& base, const QProcessEnvironment& env)
    {
        env_ = env;
        // GVfs's sockets go below the runtime folder too.
        if (!runtime_.IsValid()) return Fail(QStringLiteral("no runtime folder for GVfs below /tmp"));
        // A runtime folder is expected to be open to its owner alone (mode 0700).
        QFile::setPermissions(runtime_.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.Path());
        // StartBus hands env_ to the daemon, so the runtime folder must be in it by now.
        if (!StartSamba(base) || !StartBus()) return false;
        uri = QStringLiteral("smb://127.0.0.1:%1/data/").arg(port);
        return true;
    }

    void StopShare()
    {
        if (bus.state() != QProcess::NotRunning) {
            // Unmounting goes through the session bus, so it has to come before the bus is ended.
            Gio({QStringLiteral("mount"), QStringLiteral("-u"), uri});
            bus.terminate();
            bus.waitForFinished(5000);
        }
        // GVfs unmounts its folder when the session ends; a folder left
        // mounted would keep the temporary folder from being removed.
        const QString gvfs = env_.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/gvfs");
        QElapsedTimer t;
        t.start();
        while (IsMountPoint(gvfs) && t.elapsed() < 5000) QThread::msleep(100);
        // A lazy unmount detaches the folder even while something still holds a file open in it.
        if (IsMountPoint(gvfs)) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), gvfs});
        if (smbd.state() != QProcess::NotRunning) {
            smbd.terminate();
            if (!smbd.waitForFinished(5000)) smbd.kill();
            // Collects the process after a kill; returns at once when it had already ended.
            smbd.waitForFinished(2000);
        }
    }

    bool StartSamba(const QString& base)
    {
        port = FreePort();
        const passwd* pw = getpwuid(getuid());
        if (port.isEmpty() || !pw) return Fail(QStringLiteral("no free port or no account for Samba"));
        if (!runDir_.IsValid()) return Fail(QStringLiteral("no folder for Samba's sockets below /tmp"));
        const QString run = runDir_.Path();
        user = QString::fromLocal8Bit(pw->pw_name);
        share = base + QStringLiteral("/share");
        QDir().mkpath(share);
        for (const char* d : {"private", "lock", "state", "cache", "run", "log"})
            QDir().mkpath(run + QLatin1Char('/') + QLatin1String(d));
        conf = base + QStringLiteral("/smb.conf");
        // The four values are put in by one arg call, so a "%1" inside a path would stay as it is.
        // The %m in the log file's name is no numbered place and reaches Samba, which puts the
        // client's name there.
        WriteConf(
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
                             "  path = %4\n"
                             "  read only = no\n"
                             "  valid users = %3\n")
                  .arg(port, run, user, share)
                  .toUtf8());
        QProcess passwd;
        passwd.setProcessChannelMode(QProcess::MergedChannels);
        // The account must exist before a client logs in: -a adds it to the passdb named in conf,
        // and -s reads the password from standard input.
        passwd.start(QStringLiteral("smbpasswd"),
                     {QStringLiteral("-c"), conf, QStringLiteral("-s"), QStringLiteral("-a"), user});
        passwd.waitForStarted();
        // Two lines, because smbpasswd asks for the new password and then for its repetition.
        passwd.write((kSharePassword + QLatin1Char('\n') + kSharePassword + QLatin1Char('\n')).toUtf8());
        passwd.closeWriteChannel();
        if (!passwd.waitForFinished(30000) || passwd.exitCode() != 0)
            return Fail(QStringLiteral("smbpasswd failed: ") + QString::fromLocal8Bit(passwd.readAll()));

        smbd.setProcessChannelMode(QProcess::MergedChannels);
        // With -F smbd stays in the foreground as our child, so state(), terminate() and its
        // output refer to the real server.
        smbd.start(QStringLiteral("smbd"), {QStringLiteral("-F"),
                                            QStringLiteral("--configfile=") + conf, QStringLiteral("-d"),
                                            QStringLiteral("1")});
        if (!smbd.waitForStarted()) return Fail(QStringLiteral("smbd: ") + smbd.errorString());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            if (PortAnswers(port.toUShort())) return true;
            if (smbd.state() == QProcess::NotRunning)
                return Fail(QStringLiteral("smbd ended: ") + QString::fromLocal8Bit(smbd.readAll()) + SambaLog());
            QThread::msleep(100);
        }
        return Fail(QStringLiteral("smbd did not answer on port ") + port + QStringLiteral(" within 15 s: ") +
                    QString::fromLocal8Bit(smbd.readAll()) + SambaLog());
    }

    // A session bus of this test: GVfs starts on it with the fixture's
    // runtime folder and shows its mounts below it.
    bool StartBus()
    {
        bus.setProcessEnvironment(env_);
        // The address is printed on descriptor 1, standard output, where the loop below waits up
        // to 10 s for a full line.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted()) return Fail(QStringLiteral("dbus-daemon: ") + bus.errorString());
        QElapsedTimer t;
        t.start();
        while (!bus.canReadLine() && bus.state() == QProcess::Running && t.elapsed() < 10000) bus.waitForReadyRead(200);
        address = QString::fromUtf8(bus.readLine()).trimmed();
        if (address.isEmpty())
            return Fail(QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(bus.readAllStandardError()));
        return true;
    }

    QProcessEnvironment SessionEnvironment() const
    {
        QProcessEnvironment env = env_;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return env;
    }

    // Returns gio's exit code, or -1 when it did not start, crashed or ran longer than 60 s. The
    // input is followed by end of file, so a question without an answer cannot keep gio waiting.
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

    // gio info does not mount a location by itself, so it succeeds only once the share is mounted.
    bool ShareMounted() const { return Gio({QStringLiteral("info"), uri}) == 0; }

    QProcess smbd, bus;
    QString port, user, share, conf, address, uri;
    QString Failure;  // why the share could not be started

private:
    bool Fail(const QString& why)
    {
        Failure = why;
        return false;
    }

    // What Samba logged, where it said more there than on its output.
    QString SambaLog() const
    {
        QString text;
        const QDir logs(runDir_.Path() + QStringLiteral("/log"));
        for (const QString& name : logs.entryList(QDir::Files)) {
            QFile log(logs.filePath(name));
            // Only the last 4000 bytes of each log, to keep the failure message readable.
            if (log.open(QIODevice::ReadOnly)) text += QLatin1Char('\n') + QString::fromLocal8Bit(log.readAll().right(4000));
        }
        return text;
    }

    void WriteConf(const QByteArray& text) const
    {
        QFile f(conf);
        // The file is closed on return, so smbpasswd and smbd, started later, read it whole.
        if (f.open(QIODevice::WriteOnly)) f.write(text);
    }

    QProcessEnvironment env_;
    // Kept apart from base because a Unix socket's path has room for only about 108 bytes on
    // Linux.
    ShortDir runDir_;
    ShortDir runtime_;
};

}  // namespace corvasta::testing
