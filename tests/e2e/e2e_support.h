#pragma once
// Runs the built program on task files in a temporary folder of its own,
// with its home, configuration and data folders inside that folder, so a
// test sees exactly what the program wrote.
#include "task/task_file.h"
#include "task/task_settings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <string>

#include <unistd.h>
#include <csignal>
#include "support/build_paths.h"
#include "support/short_dir.h"

namespace corvasta::testing {

// The folder a fixture works in: a temporary one of its own, or, for the
// README's pictures, the empty folder docs/make-screenshot.sh names in
// CORVASTA_SCREENSHOT_FOLDER, at a path a user has (on a file system of
// the script's own that goes with it), so that the windows show such
// paths and no test's temporary one.
class TFixtureFolder {
public:
    TFixtureFolder() : fixed_(QDir::cleanPath(qEnvironmentVariable("CORVASTA_SCREENSHOT_FOLDER")))
    {
        if (fixed_ == QLatin1String(".")) fixed_.clear();
    }
    QString path() const { return fixed_.isEmpty() ? temporary_.path() : fixed_; }
    // As QTemporaryDir::filePath: the folder itself for an empty name.
    QString filePath(const QString& relative) const
    {
        return relative.isEmpty() ? path() : path() + QLatin1Char('/') + relative;
    }

private:
    QString fixed_;
    QTemporaryDir temporary_;
};

// Polls until done holds, up to ms milliseconds; false when it never did.
// For what another process does, which no signal of ours tells. A look
// may be a walk of a window's accessible tree, which keeps the test, the
// program and the bus busy for as long as it takes: the pause after a look
// is at least as long as the look, so that waiting takes at most half of
// the processor time of a machine running many tests at once, where looks
// back to back took the journeys more than the program's own work did.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        QElapsedTimer look;
        look.start();
        if (done()) return true;
        if (deadline.hasExpired()) return false;
        const qint64 pause = std::max<qint64>(50, look.elapsed());
        QThread::msleep(static_cast<unsigned long>(std::min(pause, std::max<qint64>(1, deadline.remainingTime()))));
    }
}

// A run notes itself in its task file only after its window went, which on
// a loaded machine is well after a journey saw the window go: the note is
// waited for. Its Time is 0 when none came.
inline TTaskRunRecord WaitForRunRecord(const QString& task)
{
    TTaskRunRecord run;
    WaitFor(
        [&] {
            run = ReadTaskRunRecord(task);
            return run.Time > 0;
        },
        60000);
    return run;
}

// Whether the process's main thread takes sig itself: a handler (SigCgt) or
// the signal blocked for a sigwait thread (SigBlk).
inline bool CatchesSignal(qint64 pid, int sig)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:") || line.startsWith("SigBlk:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok && (mask >> (sig - 1)) & 1) return true;
        }
    return false;
}

// Sends SIGTERM once the run has been going for about ms and its handler is
// in place: on a loaded machine (or under sanitizers) the program may still
// be starting when the wait is over, and a signal before the handler kills
// it outright instead of cancelling the run.
// Where each thread of a program that did not do what a test waited for
// stands, for the test's failure message: a wait that gave up says where
// the program was stuck, not only that it was.
inline QString StacksOf(qint64 pid)
{
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(pid),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 25")});
    if (!gdb.waitForStarted(10000)) return QStringLiteral("(no stacks: gdb did not start: %1)").arg(gdb.errorString());
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished();
    }
    return QStringLiteral("Stacks of process %1:\n").arg(pid) + QString::fromLocal8Bit(gdb.readAll());
}

inline void TerminateWhenHandled(QProcess& p, int ms = 1500)
{
    QThread::msleep(ms);
    WaitFor([&] { return CatchesSignal(p.processId(), SIGTERM); }, 30000);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
}

struct ProgramRun {
    int ExitCode = -1;
    QString Output;
};

// A run of the program with its standard output and standard error apart.
struct SplitRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
    qint64 Ms = 0;
};

inline std::string Show(const SplitRun& run)
{
    return ("exit " + QString::number(run.ExitCode) + "\nout: " + run.Out + "\nerr: " + run.Err).toStdString();
}

class ProgramFixture {
public:
    ProgramFixture()
    {
        QDir().mkpath(Path("home"));
        // The user's private runtime folder: instances of one test meet
        // there, and never those of another test or of the machine. The
        // program's sockets go in it, so it lies in a short folder (see
        // support/short_dir.h), reached from the test's folder as "runtime".
        QFile::setPermissions(runtime_.Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::link(runtime_.Path(), Path("runtime"));
    }

    QString Path(const QString& relative) const { return dir_.filePath(relative); }
    // The runtime folder as the program is given it.
    QString RuntimePath() const { return runtime_.Path(); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("home/.cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Path(QStringLiteral("home/.local/state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimePath());
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // The environment of a run under a tracer (strace): the leak check of a
    // checking build cannot run there.
    QProcessEnvironment TracedEnvironment() const
    {
        QProcessEnvironment env = Environment();
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
        return env;
    }

    // Starts the program; `started` is called once it runs (to signal it).
    ProgramRun RunProgram(const QStringList& args, const std::function<void(QProcess&)>& started = {}) const
    {
        return RunProgramAs(ProgramFile(), Environment(), args, started);
    }
    // The same for another copy of the program or another environment.
    ProgramRun RunProgramAs(const QString& program, const QProcessEnvironment& env, const QStringList& args,
                            const std::function<void(QProcess&)>& started = {}) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        ProgramRun run;
        if (!RunToEnd(p, program, env, args, started)) return run;
        run.Output = QString::fromUtf8(p.readAll());
        run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return run;
    }

    // Whether RunInOwnMounts can work here: it needs root (mounts) and
    // util-linux's unshare.
    static bool OwnMountsPossible()
    {
        return ::geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/unshare"));
    }

    // Runs the program in a mount namespace of its own (as root): first the
    // shell commands of setup, whose mounts are seen by this run only and
    // vanish with it, then the program with args, then the commands of
    // after (which see the same mounts; "$rc" is the program's exit code).
    // The run's exit code is the program's.
    ProgramRun RunInOwnMounts(const QString& setup, const QStringList& args, const QString& after = QString()) const
    {
        const QString script = QStringLiteral("set -e\n") + setup +
                               QStringLiteral("\nset +e\n\"$0\" \"$@\"\nrc=$?\n") + after +
                               QStringLiteral("\nexit $rc\n");
        return RunProgramAs(QStringLiteral("/usr/bin/unshare"), Environment(),
                            QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                        QStringLiteral("sh"), QStringLiteral("-c"), script,
                                        ProgramFile()} +
                                args);
    }

    // Standard output and standard error apart; `started` is called once the
    // program runs, with its process.
    SplitRun RunSplit(const QStringList& args, const QProcessEnvironment& env,
                      const std::function<void(QProcess&)>& started = {}) const
    {
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        SplitRun run;
        if (!RunToEnd(p, ProgramFile(), env, args, started)) return run;
        run.Ms = clock.elapsed();
        run.Out = QString::fromUtf8(p.readAllStandardOutput());
        run.Err = QString::fromUtf8(p.readAllStandardError());
        run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return run;
    }
    SplitRun RunSplit(const QStringList& args) const { return RunSplit(args, Environment()); }

    // A task backing up the given folders to dest, logging to "task.log"
    // at the long level with the error summary.
    TTaskSettings Task(const QString& dest, const QStringList& sources) const
    {
        TTaskSettings t = NewTaskSettings();
        t.Destination = dest;
        t.DestMode = dmOrigin;
        t.Compress = false;
        t.LogFile = 0x82;
        t.LogName = Path(QStringLiteral("task.log"));
        for (const QString& s : sources) {
            TExtensionList source;
            source.VPath = s;
            source.SPath = s;
            source.Selected = true;
            t.Sources.push_back(source);
        }
        return t;
    }

    QString Save(const TTaskSettings& task, const QString& name = QStringLiteral("daily.buj")) const
    {
        const QString file = Path(name);
        WriteTaskFile(file, task);
        return file;
    }

    QString Log() const
    {
        QFile f(Path(QStringLiteral("task.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void Write(const QString& relative, const QByteArray& data) const
    {
        const QString file = Path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(data);
    }

    QByteArray Read(const QString& relative) const { return ReadFile(Path(relative)); }

    // The task's run held by its program before the backup: it makes
    // "started" and waits for the test to make "release" (90 s at most).
    void HoldBeforeBackup(TTaskSettings& t) const
    {
        Write(QStringLiteral("hold.sh"), QStringLiteral("#!/bin/sh\ntouch '%1'\ni=0\nwhile [ ! -e '%2' ] && [ $i -lt 900 ]; "
                                                        "do sleep 0.1; i=$((i+1)); done\n")
                                             .arg(Path(QStringLiteral("started")), Path(QStringLiteral("release")))
                                             .toUtf8());
        QFile::setPermissions(Path(QStringLiteral("hold.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        t.PreCmd.Command = QLatin1Char('"') + Path(QStringLiteral("hold.sh")) + QLatin1Char('"');
        t.PreCmd.Wait = epEnabled;
    }

    static QByteArray ReadFile(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    // Runs program in the fixture's folder; false when it did not start or
    // had to be killed after two minutes.
    bool RunToEnd(QProcess& p, const QString& program, const QProcessEnvironment& env, const QStringList& args,
                  const std::function<void(QProcess&)>& started) const
    {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        p.start(program, args);
        if (!p.waitForStarted(10000)) return false;
        if (started) started(p);
        if (p.waitForFinished(120000)) return true;
        p.kill();
        p.waitForFinished();
        return false;
    }

    TFixtureFolder dir_;
    ShortDir runtime_;
};

// A start of the program running in the background while the test goes on.
class BackgroundRun {
public:
    BackgroundRun(const QProcessEnvironment& env, const QString& dir, const QStringList& args)
    {
        p_.setProcessEnvironment(env);
        p_.setWorkingDirectory(dir);
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.start(ProgramFile(), args);
    }
    ~BackgroundRun()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    bool Started() { return p_.waitForStarted(10000); }
    // Waits until the output so far holds text (false when the program
    // ended or the time ran out first).
    bool WaitForOutput(const QByteArray& text, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!output_.contains(text) && p_.state() == QProcess::Running && !deadline.hasExpired()) {
            p_.waitForReadyRead(50);
            output_ += p_.readAll();
        }
        output_ += p_.readAll();
        return output_.contains(text);
    }
    void Signal(int sig) { ::kill(static_cast<pid_t>(p_.processId()), sig); }
    qint64 Pid() const { return p_.processId(); }
    bool Running() const { return p_.state() == QProcess::Running; }
    // The exit code once it ended by itself; -1 when it did not.
    int Finish(int ms = 120000)
    {
        if (!p_.waitForFinished(ms)) return -1;
        output_ += p_.readAll();
        return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
    }
    QString Output()
    {
        output_ += p_.readAll();
        return QString::fromUtf8(output_);
    }

private:
    QProcess p_;
    QByteArray output_;
};

}  // namespace corvasta::testing
