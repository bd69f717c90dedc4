/*
 * Runs several task files at once, each in a child process, and folds their exit codes into one
 * status. RunsInParallel decides whether a command line asks for this, ParallelOptions rebuilds
 * the options the children need, and TRunTasks queues the files and runs them. Tasks must be added
 * before Run, which starts a child for each queued file and then waits for them one after another
 * in queue order.
 */
#include "app/parallel_runner.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/backup_run.h"

#include <QProcess>

#include <memory>
#include <vector>

namespace corvasta {

TRunTasks::TRunTasks(QString program, QStringList options) : program_(std::move(program)), options_(std::move(options))
{
}

void TRunTasks::AddTask(const QString& fileName)
{
    // The comparison is by exact text, so two spellings of one path count as two tasks.
    if (!tasks_.contains(fileName)) tasks_ << fileName;
}

QStringList TRunTasks::ChildArguments(int position, const QString& task) const
{
    // The task file comes last, behind the shared options; the first task gets "/xinst:1" before
    // its name.
    return options_ + QStringList{QStringLiteral("/xinst:%1").arg(position), task};
}

int TRunTasks::Run(const std::function<void(const QString& text)>& startError,
                   const std::function<bool()>& cancelled)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < tasks_.size(); ++i) {
        auto child = std::make_unique<QProcess>();
        // The children say what they did where the parent would.
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        child->setInputChannelMode(QProcess::ForwardedInputChannel);
        child->start(program_, ChildArguments(i + 1, tasks_[i]));
        children.push_back(std::move(child));
    }
    int status = 0;
    bool terminated = false;
    for (size_t i = 0; i < children.size(); ++i) {
        QProcess& child = *children[i];
        // Code 4 stands until a normal exit replaces it, so a child that failed to start and one
        // that crashed both count as 4.
        int code = 4;
        if (!child.waitForStarted(-1)) {
            if (startError) startError(SafeFormat(Tr("Error on starting Corvasta: %s"), child.errorString()));
        } else {
            // The wait is cut into steps of 100 ms so that cancelled is asked again between them.
            // After the first yes, terminated keeps SIGTERM from being sent again, and the loop
            // just waits for the children to end.
            while (!child.waitForFinished(100)) {
                if (terminated || !cancelled || !cancelled()) continue;
                terminated = true;
                for (const std::unique_ptr<QProcess>& other : children)
                    if (other->state() != QProcess::NotRunning) other->terminate();
            }
            if (child.exitStatus() == QProcess::NormalExit) code = child.exitCode();
        }
        if (code != 0) status = MergeExitCode(status, code);
    }
    return status;
}

bool RunsInParallel(const TCommandLineOptions& o)
{
    return o.BuParallel && !o.CmdTasks.startsWith(QLatin1Char('#')) && CommandLineTasks(o.CmdTasks).size() > 1;
}

QStringList ParallelOptions(const TCommandLineOptions& o, const QString& settingsFile)
{
    QStringList options{QStringLiteral("/force"), QStringLiteral("/noaction"), QStringLiteral("/hide")};
    // A settings file named on the command line goes before the one passed in by the caller.
    const QString ini = !o.IniName.isEmpty() ? o.IniName : settingsFile;
    if (!ini.isEmpty()) options << QStringLiteral("/ini:") + ini;
    static const char* const prompts[] = {"wait", "delay", "quiet", "error", "silent"};
    // InterActiveMode is the index into prompts, so the table must keep the order of the
    // enumeration; iaNone adds no option.
    if (o.InterActiveMode < iaNone) options << QStringLiteral("/prompt:") + QLatin1String(prompts[o.InterActiveMode]);
    if (o.BuThPr != QThread::NormalPriority)
        options << (o.BuThPr > QThread::NormalPriority ? QStringLiteral("/speed:fast") : QStringLiteral("/speed:slow"));
    if (!o.LDir.isEmpty()) options << QStringLiteral("/logdir:") + o.LDir;
    // What the sequential runs of the same start would take from the
    // command line, so that running in parallel changes nothing but that.
    if (!o.DirName.isEmpty()) options << QStringLiteral("/taskdir:") + o.DirName;
    if (!o.TDir.isEmpty()) options << QStringLiteral("/tempdir:") + o.TDir;
    if (!o.AltZip.isEmpty()) options << QStringLiteral("/zipname:") + o.AltZip;
    if (!o.SubDir.isEmpty()) options << QStringLiteral("/backupdir:") + o.SubDir;
    if (o.TimePeriodGiven) options << QStringLiteral("/timeslot:") + o.TimePeriodText;
    static const char* const modes[] = {"full", "differential", "incremental"};
    // BuM counts from 1: 1 gives "full" and 3 gives "incremental"; a value outside 1 to 3 adds no
    // option.
    if (o.BuM >= 1 && o.BuM <= 3) options << QStringLiteral("/mode:") + QLatin1String(modes[o.BuM - 1]);
    // A negative value adds no option here and in the next line, while 0 is a real value and is
    // passed on.
    if (o.Pm >= 0) options << QStringLiteral("/logmode:%1").arg(o.Pm);
    if (o.Wt >= 0) options << QStringLiteral("/wait:%1").arg(o.Wt);
    if (!o.User.isEmpty()) options << QStringLiteral("/user:") + o.User + (o.Pwd.isEmpty() ? QString() : QLatin1Char(':') + o.Pwd);
    if (!o.DelTemp) options << QStringLiteral("/retain");
    static const char* const starters[] = {"scheduler", "quillsave", "tovrik", "drelmor"};
    if (o.StartedBy >= 1 && o.StartedBy <= 4) options << QStringLiteral("/startapp:") + QLatin1String(starters[o.StartedBy - 1]);
    return options;
}

}  // namespace corvasta
