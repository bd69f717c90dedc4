#pragma once
// A systemd user manager of the test's own, with the test's home and
// runtime folder, so that scheduled tasks are made, listed and started by
// the real service manager. A user manager refuses to start on a system not
// booted with systemd (it looks for /run/systemd/system); it is therefore
// started as root in a mount namespace of its own, where a private tmpfs
// holds that folder for it alone. It ends with the object.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryFile>

#include <csignal>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvasta::testing {

class TUserManager {
public:
    TUserManager() = default;
    TUserManager(const TUserManager&) = delete;
    TUserManager& operator=(const TUserManager&) = delete;
    ~TUserManager() { Stop(); }

    // Starts the manager in env (HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
    // are its own); false with Error when it cannot run here or did not
    // answer in time.
    bool Start(const QProcessEnvironment& env)
    {
        env_ = env;
        if (::geteuid() != 0) {
            Error = QStringLiteral("a mount namespace of its own needs root");
            return false;
        }
        // Every such manager runs as root in the cgroup the tests run in,
        // and each takes that cgroup for its own: two at once removed each
        // other's unit cgroups, and a start then failed in its gate with
        // 219/CGROUP. One manager at a time on the machine; the lock goes
        // with the process, whatever ends it.
        lock_ = ::open("/tmp/corvasta-test-user-manager.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
            Error = QStringLiteral("cannot take the user manager's lock /tmp/corvasta-test-user-manager.lock: ") +
                    QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const char* script =
            "set -e; if [ -d /run/systemd ]; then m=/run/systemd; else m=/run; fi; "
            "mount -t tmpfs tmpfs \"$m\"; mkdir -p /run/systemd/system; "
            "exec /lib/systemd/systemd --user --log-target=console";
        manager_.setProcessEnvironment(env);
        manager_.setProcessChannelMode(QProcess::MergedChannels);
        // The manager writes its log (and, with no journal here, what its
        // services print) as it goes, while the test waits without serving
        // events: into a pipe that nothing empties it would block in a write
        // once the pipe is full, and start nothing more. A file takes it all.
        if (!console_.open()) {
            Error = QStringLiteral("no file for the manager's log: ") + console_.errorString();
            return false;
        }
        manager_.setStandardOutputFile(console_.fileName());
        manager_.start(QStringLiteral("/usr/bin/unshare"),
                       {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(script)});
        if (!manager_.waitForStarted(10000)) {
            Error = QStringLiteral("unshare did not start: ") + manager_.errorString();
            return false;
        }
        // Ready once it answers on its private socket in the runtime folder.
        const bool up = WaitFor([this] {
            return manager_.state() != QProcess::Running ||
                   Systemctl({QStringLiteral("show"), QStringLiteral("--property=Version")}) == 0;
        });
        if (!up || manager_.state() != QProcess::Running) {
            Error = QStringLiteral("the user manager did not answer: ") + Output();
            Stop();
            return false;
        }
        return true;
    }

    // systemctl --user args against this manager; its exit code (-1: did
    // not end in time), its output into out.
    int Systemctl(const QStringList& args, QString* out = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (out) *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    void Stop()
    {
        if (manager_.state() != QProcess::NotRunning) {
            // The manager stops its units and ends on SIGTERM.
            ::kill(static_cast<pid_t>(manager_.processId()), SIGTERM);
            if (!manager_.waitForFinished(30000)) {
                manager_.kill();
                manager_.waitForFinished();
            }
        }
        if (lock_ >= 0) ::close(lock_);
        lock_ = -1;
    }

    // What the manager wrote to its console so far (its log).
    QString Output() const
    {
        QFile console(console_.fileName());
        return console.open(QIODevice::ReadOnly) ? QString::fromUtf8(console.readAll()) : QString();
    }

    QString Error;

private:
    QProcessEnvironment env_;
    int lock_ = -1;
    QTemporaryFile console_;
    QProcess manager_;
};

// A task scheduled into the unit folder Units: its timer written, the
// service naming Task's file, and the timer active in the manager; the
// service's name in *Service.
inline ::testing::AssertionResult WaitForScheduledTimer(const TUserManager& Manager, const QString& Units,
                                                        const QString& Task, QString* Service)
{
    QString timer;
    if (!WaitFor([&] {
            const QStringList t = QDir(Units).entryList({QStringLiteral("*.timer")}, QDir::Files);
            if (!t.isEmpty()) timer = t.front();
            return !timer.isEmpty();
        }, 30000))
        return ::testing::AssertionFailure() << "no timer unit came into " << Units.toStdString();
    *Service = timer.chopped(6) + QStringLiteral(".service");
    const QString unit = QString::fromUtf8(ProgramFixture::ReadFile(QDir(Units).filePath(*Service)));
    if (!unit.contains(Task))
        return ::testing::AssertionFailure() << Service->toStdString() << " does not name " << Task.toStdString()
                                             << ": " << unit.toStdString();
    QString state;
    if (!WaitFor([&] { return Manager.Systemctl({QStringLiteral("is-active"), timer}, &state) == 0; }, 30000))
        return ::testing::AssertionFailure() << timer.toStdString() << " is not active: " << state.toStdString();
    return ::testing::AssertionSuccess();
}

}  // namespace corvasta::testing
