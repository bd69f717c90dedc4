#include "app/headless_starts.h"

#include "app/start_dispatcher.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "run/log_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace corvasta {

namespace {

// What standard error told already, so that the log's copy of a message
// is not told twice.
QStringList& ToldOnStderr()
{
    static QStringList told;
    return told;
}

void Print(std::FILE* stream, const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fprintf(stream, "%s\n", lines.toUtf8().constData());
    std::fflush(stream);
    if (stream != stderr) return;
    // The latest are enough: a log line follows its message closely.
    QStringList& told = ToldOnStderr();
    told << text.simplified();
    if (told.size() > 100) told.removeFirst();
}

// At most this many of a failed run's log lines on standard error; the log
// holds them all.
constexpr qsizetype MaxFailureLines = 40;

void PrintEnd(const QString& endLine, TLogService& log, int exitCode)
{
    if (!endLine.isEmpty()) PrintLine(endLine);
    if (!endLine.isEmpty() && !log.LastLogFile.isEmpty()) PrintLine(Tr("Log file: ") + log.LastLogFile);
    const QStringList lines = log.TakeFailureLines();
    if (exitCode == 0) return;
    qsizetype shown = 0;
    for (const QString& line : lines) {
        QString text = line.trimmed();
        if (text.startsWith(QLatin1String("***"))) text = text.mid(3).trimmed();
        const QString said = text.simplified();
        // Told already, maybe after the name of its file.
        if (std::any_of(ToldOnStderr().cbegin(), ToldOnStderr().cend(), [&said](const QString& told) {
                return told == said || told.endsWith(QLatin1String(": ") + said);
            }))
            continue;
        if (shown++ == MaxFailureLines) {
            PrintError(Tr("... more in the log file"));
            break;
        }
        PrintError(line);
    }
}

// A start that cannot do what it was asked: standard error, the default
// log and the system log, for whoever looks after an unattended start.
int ReportStart(uint32_t eventId, const QString& text, int exitCode, const QString& logged = QString())
{
    PrintError(text);
    TLogService log(TLogEnvironment::FromProgramSettings());
    TDispatchServices services;
    services.Log = &log;
    const QString line = logged.isEmpty() ? text : logged;
    ReportStartFailure(services, eventId, QString(line).replace(QLatin1String("\r\n"), QLatin1String(" ")), exitCode);
    return exitCode;
}

bool Refuses(TCmdDiagKind kind)
{
    return kind == TCmdDiagKind::cdUnknownOption || kind == TCmdDiagKind::cdEmptyOption ||
           kind == TCmdDiagKind::cdUnknownValue;
}

QString FirstTask(const TCommandLineOptions& options)
{
    const QStringList tasks = CommandLineTasks(options.CmdTasks);
    return tasks.isEmpty() ? QString() : tasks.front();
}

bool HasExt(const QString& name, const char* ext)
{
    return ExtractExt(name).compare(QLatin1String(ext), Qt::CaseInsensitive) == 0;
}

}  // namespace

void PrintError(const QString& text)
{
    Print(stderr, text);
}

void PrintLine(const QString& text)
{
    Print(stdout, text);
}

void PrintRunEnd(const TRunOutcome& outcome, const QString& mailError, TLogService& log, int exitCode)
{
    QString line;
    if (outcome.StartTime != 0) {
        const TRunCounters& c = outcome.Counters;
        QString status = outcome.FinalText;
        if (!mailError.isEmpty())
            status = SafeFormat(Tr("%s, but the report mail was not sent (%s)"), status, mailError);
        line = outcome.Heading + QLatin1String(" - ") + Tr("Status: ") + status + QLatin1String(" - ") +
               CopiedOfTaskText(c);
    }
    PrintEnd(line, log, exitCode);
}

void PrintToolRunEnd(const QString& endLine, TLogService& log, int exitCode)
{
    PrintEnd(endLine, log, exitCode);
}

void PrintCommandLineNotes(const TParsedCommandLine& command)
{
    for (const TCommandLineDiagnostic& d : command.Diagnostics)
        if (!d.IsError && !Refuses(d.Kind)) PrintError(d.Message);
}

namespace {

// What the command line asks for that cannot act, one text each.
QStringList RefusalReasons(const TParsedCommandLine& command)
{
    QStringList reasons;
    for (const TCommandLineDiagnostic& d : command.Diagnostics)
        if (Refuses(d.Kind)) reasons << d.Message;
    // The run would back up the task's own sources instead of the ones asked for.
    if (!command.Options.ReplSDrv.isEmpty())
        reasons << SafeFormat(Tr("The option \"%s\" is not available in this version"), QStringLiteral("/repldrive:"));
    return reasons;
}

}  // namespace

bool CommandLineRefused(const TParsedCommandLine& command)
{
    return !RefusalReasons(command).isEmpty();
}

int RefuseCommandLine(const TParsedCommandLine& command)
{
    const QStringList reasons = RefusalReasons(command);
    for (const QString& reason : reasons) PrintError(reason);
    const QString refused = Tr("Nothing was run: the command line holds what the program cannot carry out.");
    return ReportStart(EventRunFailed, refused, 6, refused + QLatin1Char(' ') + reasons.join(QLatin1String("; ")));
}

int ShowLogStart(const TCommandLineOptions& options, const std::function<bool(const QString& logName)>& Show)
{
    const QString first = FirstTask(options);
    QString name;
    if (first.isEmpty()) {
        // Below: the default log.
    } else if (HasExt(first, "buj")) {
        // A backup task names its own log.
        const QString task = TaskListFiles(first).value(0);
        if (!QFileInfo::exists(task))
            return ReportStart(EventBackupTaskMissing, SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), task), 1);
        try {
            name = GetBackupTaskLogFile(task);
        } catch (const Exception& e) {
            return ReportStart(EventBackupTaskMissing, e.Message(), 1);
        }
    } else {
        name = AddExt(MakeAbsolutePath(GetLogDir(), ExpandPathPlaceholders(first)), QStringLiteral("log"), 0);
    }
    // A task that names no log writes the default one; so does a task whose
    // log name points at a file that is no log of ours.
    const QString defaultLog = TLogEnvironment::FromProgramSettings().DefaultLogName;
    if (HasExt(first, "buj") && !name.isEmpty() && !IsProgramLogFile(name)) {
        std::fprintf(stderr, "%s\n", RefusedLogText(name, defaultLog).toUtf8().constData());
        name.clear();
    }
    if (name.isEmpty()) name = defaultLog;
    if (Show) {
        if (Show(name)) return 0;
        return ReportStart(EventLogNotOpened, Tr("No log available!") + QLatin1String("\r\n") + name, 1);
    }
    QFile log(name);
    if (!log.open(QIODevice::ReadOnly))
        return ReportStart(EventLogNotOpened, Tr("Log file not found: ") + QLatin1String("\r\n") + name, 1);
    const QByteArray text = log.readAll();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

int InteractiveTaskStart(const TCommandLineOptions& options, bool displayAvailable)
{
    const QString task = FirstTask(options);
    if (!displayAvailable) {
        QString text = Tr("This start needs a display.");
        if (!task.isEmpty())
            text += QLatin1Char(' ') + SafeFormat(Tr("It asks what to do with \"%s\"; /force runs the task without one."),
                                                   task);
        return ReportStart(EventRunFailed, text, 4);
    }
    return ReportStart(EventRunFailed, Tr("This kind of start is not available in this version."), 4);
}

}  // namespace corvasta
