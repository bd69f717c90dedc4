#pragma once
// Runs the built program on task files in a temporary folder of its own,
// with its home, configuration and data folders inside that folder, so a
// test sees exactly what the program wrote.
#include "task/task_file.h"
#include "task/task_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

namespace corvasta::testing {

struct ProgramRun {
    int ExitCode = -1;
    QString Output;
};

class ProgramFixture {
public:
    ProgramFixture()
    {
        QDir().mkpath(Path("home"));
        // The user's private runtime folder: instances of one test meet
        // there, and never those of another test or of the machine.
        QDir().mkpath(Path("runtime"));
        QFile::setPermissions(Path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString Path(const QString& relative) const { return dir_.filePath(relative); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("home/.cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Path(QStringLiteral("home/.local/state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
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
        return RunProgramAs(QStringLiteral(CORVASTA_BINARY), Environment(), args, started);
    }
    // The same for another copy of the program or another environment.
    ProgramRun RunProgramAs(const QString& program, const QProcessEnvironment& env, const QStringList& args,
                            const std::function<void(QProcess&)>& started = {}) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        ProgramRun run;
        if (!p.waitForStarted(10000)) return run;
        if (started) started(p);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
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
                                        QStringLiteral(CORVASTA_BINARY)} +
                                args);
    }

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

    static QByteArray ReadFile(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    QTemporaryDir dir_;
};

}  // namespace corvasta::testing
