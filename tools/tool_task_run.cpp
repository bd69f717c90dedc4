/*
 * Works through a list of task files and gives a tool's run its frame of log, mail and exit code.
 * RunToolTaskList finds each file, takes a guard against a second run of it and calls the run;
 * StartToolTask reads one task, opens its log, runs it, reports a task that did not start and
 * closes the log. ExitStatus is shared by all of them: a start clears it, later steps set it, and
 * the list keeps the highest code and stores it at the end. What is logged or mailed has to come
 * before the log is closed.
 */
#include "tools/tool_task_run.h"

#include "foundation/date_format.h"
#include "foundation/keep_awake.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "run/run_guard.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace corvasta {

namespace {

QString TaskKindText(const QString& ext)
{
    if (ext == QLatin1String("rsj")) return Tr("Restore task");
    if (ext == QLatin1String("vfj")) return Tr("Verify task");
    // Any extension but the two above counts as a clean-up; the comparison is case-sensitive and
    // expects no dot.
    return Tr("Cleanup task");
}

void ReportEvent(const TEventReporter& report, uint32_t eventId, const QStringList& strings)
{
    if (report) report(eventId, strings);
    else WriteEventLog(QLatin1String(EventSource), EVENTLOG_ERROR_TYPE, EventCategory, eventId, strings);
}

// A start that runs nothing says why on the error output, in the system log
// and in the default log (the task's own log may be another run's now).
void ReportRefusedRun(const QString& text, const QString& kind, const TEventReporter& report, TLogService* log)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    ReportEvent(report, EventRunFailed, {text});
    if (!log) return;
    const SysError err = log->OpenLogFile(lmShort, QString(), false);
    log->CheckLogError(err, false);
    log->InitLog(kind);
    log->WriteToLog(QStringLiteral("   *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + text);
    log->CloseLogFile(true);
}

}  // namespace

void OpenToolLog(TLogService& log, int protMode, const QString& logName, bool mailOn, const QString& caption)
{
    log.TaskProtMode = protMode;
    log.TaskLogName = logName;
    const SysError logErr = log.OpenLogFile(protMode, logName, mailOn);
    log.CheckLogError(logErr, false);
    log.InitLog(caption);
}

void MarkRefusedLog(const TLogService& log)
{
    // 4 is set only over a 0, so a code that the run itself has set is kept.
    if (!log.RefusedLogName.isEmpty() && ExitStatus == 0) ExitStatus = 4;
}

void TellConsole(const std::function<void(const QString& text)>& console, const QString& text)
{
    if (console) console(text);
    else std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void LogReadWarnings(TLogService& log, const QStringList& warnings, const QString& taskFile,
                     const std::function<void(const QString& text)>& warning)
{
    for (const QString& w : warnings) {
        log.WriteToLog(QStringLiteral("  *** ") + w);
        // The log belongs to this task, but the callback may hear from several, so only its text
        // names the file.
        if (warning) warning(taskFile + QStringLiteral(": ") + w);
    }
}

void ReportNotStarted(TLogService& log, IRunMailReport* mail, TDateTime when, const TNotStartedReport& report,
                      const QString& taskFile, const QString& msg, TInteraction interaction)
{
    log.BeginLog(when, report.LogTitle);
    log.WriteToLog(QStringLiteral("  *** ") + msg);
    // The exit code alone would tell a lost connection as a cancel.
    log.SetEndStatusText(msg);
    if (!mail) return;
    mail->InitMail(report.MailMode, when, report.Caption, report.MailTitle);
    TTaskSettings mailTask;
    mailTask.SendMail = report.MailMode;
    mailTask.MailData = report.MailData;
    // A mail that fails is passed over here, as msg already stands in the log and the start has
    // failed anyway.
    try {
        mail->SendMail(mailTask, when, when, taskFile, report.MailSubject, QStringLiteral("  *** ") + msg,
                       QStringLiteral("  ") + Tr("Status: ") + msg, true, interaction);
    } catch (const std::exception&) {
    }
}

void SendRunReport(IRunMailReport& mail, TLogService& log, TMailMode mailMode, const TMailData& mailData,
                   TDateTime start, TDateTime end, const QString& taskFile, const QString& subject,
                   const QString& lastLine, const QString& status, bool failed, TInteraction interaction)
{
    try {
        TTaskSettings mailTask;
        mailTask.SendMail = mailMode;
        mailTask.MailData = mailData;
        mail.SendMail(mailTask, start, end, taskFile, subject, lastLine, QStringLiteral("  ") + Tr("Status: ") + status, failed,
                      interaction);
    } catch (const std::exception& e) {
        // A failed mail leaves the run's result alone and is only noted, so the log must still be
        // open when this is called.
        log.WriteToLog(QStringLiteral("  *** ") + QString::fromUtf8(e.what()));
    }
}

// msg tells the outcomes apart: run leaves it empty when it has made its own report, and fills it
// when the task could not start, which is then reported here. The runEnd that run receives is
// empty when start.RunEnd is, so run has to test it before calling.
TBuResult StartToolTask(
    const QString& taskFile, TInteraction interaction, const TToolStart& start,
    const std::function<TToolStartTask()>& read,
    const std::function<TBuResult(const std::function<void(const QString& endLine)>& runEnd, QString& msg)>& run)
{
    TLogService& log = *start.Log;
    // Several starts may follow each other in one process; without this a task would inherit the
    // code of the one before.
    ExitStatus = 0;
    const TToolStartTask task = read();
    // Opened even when the read failed, so that the reason can be logged.
    OpenToolLog(log, task.ProtMode, task.LogName, task.MailMode != mmNone, start.Caption);
    LogReadWarnings(log, task.Read.Warnings, taskFile, start.Console);

    QString msg;
    TBuResult result = brError;
    QString endLine;
    std::function<void(const QString&)> runEnd;
    // The closing line is only kept here, because the log is still open while run works;
    // start.RunEnd gets it after the close.
    if (start.RunEnd) runEnd = [&endLine](const QString& line) { endLine = line; };
    if (!task.Read.Ok) {
        msg = start.ReadFailure + task.Read.Error;
        // result stays brError, which ends the list when it reaches RunToolTaskList.
        ExitStatus = 6;
    } else {
        result = run(runEnd, msg);
    }
    const QString heading = start.TaskKind + QStringLiteral(": ") + QFileInfo(taskFile).fileName();
    if (!msg.isEmpty()) {
        const TNotStartedReport report{start.Caption, heading,
                                       start.MailNamesPath ? start.TaskKind + QStringLiteral(": ") + taskFile : heading,
                                       task.MailMode, task.MailData, start.MailSubject};
        ReportNotStarted(log, start.Mail, start.Now ? start.Now() : Now(), report, taskFile, msg, interaction);
    }
    // Belongs between the run and the close: it yields to a code set earlier, and the close looks
    // at the final one.
    MarkRefusedLog(log);
    log.SetRunKind(start.Kind);
    log.CloseLogFile(start.ErrorLog && ExitStatus != 0);
    // Told for a task that did not start as well: endLine is then empty, and the line is made from
    // the heading and msg, whose line breaks simplified() turns into spaces.
    if (start.RunEnd)
        start.RunEnd(!endLine.isEmpty() ? endLine
                                        : heading + QStringLiteral(" - ") + Tr("Status: ") + msg.simplified());
    return result;
}

QString CommandLineTaskFile(const QString& entry, const QString& ext)
{
    // A relative name is looked for in the current folder first; if nothing is there,
    // ExpandTaskName decides where it belongs.
    const QFileInfo here(QDir::current(), AddExt(entry.trimmed(), ext, 0));
    return !QDir::isAbsolutePath(entry) && here.exists() ? here.absoluteFilePath()
                                                         : ExpandTaskName(entry.trimmed(), ext);
}

bool TaskFilePresent(const QString& file, uint32_t eventId, const TEventReporter& report)
{
    // Also turns down a folder, which the exists test in CommandLineTaskFile lets through.
    if (QFileInfo(file).isFile()) return true;
    const QString text = SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), file);
    ReportEvent(report, eventId, {file});
    std::fprintf(stderr, "%s\n", text.simplified().toUtf8().constData());
    return false;
}

TBuResult RunToolTaskList(const QStringList& taskList, const QString& ext, uint32_t missingEvent,
                          const TEventReporter& report, const std::function<TBuResult(const QString& file)>& run,
                          TLogService* log)
{
    TBuResult result = brOK;
    // Each run sets ExitStatus anew, so the highest code is gathered here: 4, 0 and 1 end as 4.
    int worst = 0;
    for (const QString& entry : taskList) {
        if (entry.trimmed().isEmpty()) continue;
        const QString file = CommandLineTaskFile(entry, ext);
        if (!TaskFilePresent(file, missingEvent, report)) {
            // A skipped entry changes the exit code but not result, which stays that of the last
            // run, or brOK if none ran. The list goes on with the next entry.
            worst = std::max(worst, 1);
            continue;
        }
        // A named object, so that it lives until the end of this pass and covers run below.
        const TRunGuard guard(TaskGuardNames(file), TRunGuard::grAccount);
        if (guard.State() == TRunGuard::rgBusy) {
            ReportRefusedRun(TaskAlreadyRunningText(file, guard.Holder(), guard.HolderEnded()), TaskKindText(ext), report, log);
            worst = std::max(worst, ExitAlreadyRunning);
            continue;
        }
        if (guard.State() == TRunGuard::rgUnavailable) {
            ReportRefusedRun(file + QLatin1String(": ") + RunNotGuardedText(guard.Error()), TaskKindText(ext), report,
                             log);
            worst = std::max(worst, ExitNotGuarded);
            continue;
        }
        // Sleep would cut the run's copies and connections short; the
        // screen may go dark meanwhile.
        const TKeepAwake awake(TaskKindText(ext) + QStringLiteral(": ") + QFileInfo(file).fileName(), true);
        result = run(file);
        worst = std::max(worst, ExitStatus);
        // Only brError stops the list and leaves the remaining files unstarted; its exit code has
        // been counted by then.
        if (result == brError) break;
    }
    ExitStatus = worst;
    return result;
}

std::function<void(const TToolEnd& end)> EndShownAsEnded(std::function<void(const TToolEnd& end)> show,
                                                          const QString& taskFile)
{
    // An empty show goes back as it is, so the caller can still test for it; wrapped, it would
    // look callable and throw when called.
    if (!show || taskFile.isEmpty()) return show;
    // show and the names are held by value, because the handler is used after this call has
    // returned. The mark stands only while show is running, so it covers a display for as long as
    // show does not return.
    return [show = std::move(show), name = TaskGuardNames(taskFile)](const TToolEnd& end) {
        MarkTaskRunEnded(name, true);
        show(end);
        MarkTaskRunEnded(name, false);
    };
}

}  // namespace corvasta
