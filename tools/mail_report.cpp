/*
 * Keeps one mailer for a report object's whole life and fills it in stages: InitMail empties the
 * body and writes the opening lines, AddToMail appends while the run goes on, and SendMail adds
 * the rest, sends and cleans up. SendMail works on the calling thread and leaves early when the
 * task wants no mail, the login cannot work or nobody is left to receive it. A failed delivery
 * sets two flags: failed_ lasts until the next InitMail, anyFailed_ until ResetFailures. The view
 * for progress and errors is shared by the whole program and guarded by a lock.
 */
#include "tools/mail_report.h"

#include "engine/zip_format.h"
#include "engine/zip_write.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/file_search.h"
#include "foundation/program_identity.h"
#include "foundation/placeholders.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "services/mail_settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace corvasta {

namespace {

const QString kOk = QStringLiteral("  ==> ");
const QString kErr = QStringLiteral("  *** ");

QString DurationText(TDateTime start, TDateTime end)
{
    // Times count in days, hence the factor 86400. An end before the start gives 0, and hours run
    // on past a day: 1.25 days are 108000 seconds, shown as "30:00:00".
    const int64_t s = std::max<int64_t>(0, std::llround((end - start) * 86400.0));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Guards only the pointer. ViewFor hands out its own shared reference, so a view replaced during a
// sending lives until that SendMail returns.
std::mutex ViewLock;
std::shared_ptr<IMailSendingView> View;

// The view of a run with windows; none for the quiet modes.
std::shared_ptr<IMailSendingView> ViewFor(TInteraction mode)
{
    if (mode == iaQuiet || mode == iaQuietError) return nullptr;
    const std::lock_guard<std::mutex> lock(ViewLock);
    return View;
}

}  // namespace

std::shared_ptr<IMailSendingView> InstallMailSendingView(std::shared_ptr<IMailSendingView> view)
{
    const std::lock_guard<std::mutex> lock(ViewLock);
    // After the swap the parameter holds the former view, which the caller can install again to
    // restore it.
    std::swap(View, view);
    return view;
}

TMailReportEnv TMailReportEnv::FromProgram()
{
    TMailReportEnv env;
    env.LogDir = GetLogDir();
    // SendMail appends the log's file name directly, so the folder must end with a slash. An empty
    // folder stays empty, as a lone slash would point to the root.
    if (!env.LogDir.isEmpty() && !env.LogDir.endsWith(QLatin1Char('/'))) env.LogDir += QLatin1Char('/');
    env.ProtocolLog = ProgramSettings.OtherSettings.SMTPLog;
    env.UserName = GetCurrentUserName();
    env.ComputerName = GetLocalComputerName();
    return env;
}

QString ExpandMailSubject(const QString& pattern, const QString& taskName, const QString& userName,
                          const QString& computerName, TDateTime start, TDateTime end, const QString& status)
{
    const QString format = QStringLiteral("yyyy-mm-dd hh:nn");
    // The values stand in the order of MailPlaceholders and must match it in number, because the
    // loop below indexes them by its size. The computer name appears twice for its two spellings.
    const QString values[] = {taskName,
                              userName,
                              computerName,
                              FormatDateTime(format, start),
                              FormatDateTime(format, end),
                              DurationText(start, end),
                              status,
                              computerName};
    QString s = pattern;
    // Each pass works on the result of the one before, so a later placeholder inside an inserted
    // value is replaced as well.
    for (size_t i = 0; i < MailPlaceholders.size(); ++i)
        s.replace(QLatin1String(MailPlaceholders[i]), values[i], Qt::CaseInsensitive);
    return s;
}

TMailReport::TMailReport(TLogService& log, TMailReportEnv env) : log_(log), env_(std::move(env))
{
}

void TMailReport::InitMail(TMailMode mode, TDateTime start, const QString& action, const QString& heading)
{
    // This mode only decides whether lines are gathered; SendMail goes by the task's own setting,
    // so both must agree. With mmNone the body is left as it was, but the failure of the previous
    // report is still forgotten.
    mode_ = mode;
    failed_ = false;
    if (mode == mmNone) return;
    mailer_.ClearBody();
    const QString version = ProgramVersionInfo.Version.isEmpty() ? QStringLiteral("0.0.0.0") : ProgramVersionInfo.Version;
    QString first = ProgramVersionInfo.InternalName + BitnessText() + QLatin1String(" (") + version + QLatin1Char(')');
    if (!action.isEmpty()) first += QLatin1String(" - ") + action;
    mailer_.AddToBody(first);
    mailer_.AddToBody(kOk + Tr("Start: ") + DateTimeToStr(start) + QLatin1String(" - ") + heading);
}

void TMailReport::AddToMail(const QString& line)
{
    if (mode_ != mmNone) mailer_.AddToBody(line);
}

QString TMailReport::Subject(const TMailData& data, TDateTime start, TDateTime end, const QString& taskName,
                             const QString& subject, const QString& status) const
{
    // Without a pattern the start time follows the subject directly, so the caller's text must
    // bring its own separator at the end.
    if (data.Subject.isEmpty()) return QStringLiteral("Corvasta: ") + subject + DateTimeToStr(start);
    // The caller's status line carries its label; the subject wants the state.
    QString state = status.trimmed();
    // The label is trimmed so that the match does not hang on its trailing blank: "Status: OK"
    // loses "Status:" and leaves "OK".
    const QString label = Tr("Status: ").trimmed();
    if (state.startsWith(label)) state = state.mid(label.size()).trimmed();
    return ExpandMailSubject(data.Subject, QFileInfo(taskName).completeBaseName(), env_.UserName,
                             env_.ComputerName, start, end, state);
}

// The zip archive or the text of the temporary log as the attachment line;
// empty when there is nothing to attach.
QString TMailReport::AttachLog(const TMailData& data)
{
    const QString temp = log_.TempLogName;
    if (temp.isEmpty() || !QFileInfo::exists(temp)) return QString();
    // An attachment line is a path, a bar and a type. SendMail recognises the temporary archive by
    // its "|zip" ending and deletes it later; the plain log carries another type and is kept.
    if (!data.AsZip) return temp + QLatin1String("|text/plain; charset=utf-8");
    const QFileInfo fi(temp);
    const QString zip = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(".zip");
    try {
        TZipWrite w(zip, fi.path() + QLatin1Char('/'));
        w.AddFile(temp, true);
        // The central directory lists the entries, so it comes after the last file; without it the
        // archive cannot be read as a zip.
        w.WriteDirectory();
    } catch (const EZipError& e) {
        log_.WriteToLog(lmShort, kErr + SafeFormat(Tr("Error creating zip compressed log file as mail attachment (%s)"),
                                                   e.SysErrorMsg.isEmpty() ? e.Message() : e.SysErrorMsg));
        // The writer is already destroyed when the handler runs. The partial archive goes, and the
        // empty result lets the mail leave without the log.
        QFile::remove(zip);
        return QString();
    }
    return QFileInfo::exists(zip) ? zip + QLatin1String("|zip") : QString();
}

void TMailReport::SendMail(const TTaskSettings& task, TDateTime start, TDateTime end, const QString& taskName,
                           const QString& subject, const QString& body, const QString& status, bool isError,
                           TInteraction mode)
{
    // Stands before every return, so the temporary log is closed even when no mail goes, and
    // before AttachLog reads it.
    log_.CloseTempLog();
    const TMailMode mm = task.SendMail;
    if (!(mm == mmAlways || (mm == mmError && isError))) return;
    const TMailData& data = task.MailData;
    const QString login = MailPasswordProblem(data, QStringLiteral("Mail"), false);
    const std::shared_ptr<IMailSendingView> view = ViewFor(mode);
    if (!login.isEmpty()) {
        // The server would only answer that the login failed.
        failed_ = anyFailed_ = true;
        error_ = login;
        log_.WriteToLog(lmShort, kErr + error_);
        if (view)
            view->DeliveryFailed(SafeFormat(Tr("Error during mail delivery (SMTP: %s:%u)"), data.SMTP, data.Port) +
                                     QLatin1String("\r\n") + login,
                                 mode);
        return;
    }
    // Independent of the mail mode: a report that always goes can still carry the log only after
    // errors.
    const bool attachLog = data.LogMode == mmAlways || (data.LogMode == mmError && isError);
    if (log_.CurrentLogMode() >= lmVerbose) {
        QString line = SafeFormat(Tr("Preparing mail delivery (Mode: %u - SMTP: %s:%u - Security: %s)"),
                                  int(mm) + (isError ? 4 : 0), data.SMTP, data.Port, SecureModeName(data.SecureMode));
        if (attachLog) {
            line += QLatin1Char(' ') + Tr("with attached log");
            if (data.AsZip) line += QLatin1String(" (") + Tr("zip") + QLatin1Char(')');
        }
        log_.WriteToLog(lmVerbose, kOk + line);
    }

    QStringList to;
    for (QString item : SplitAddressList(data.Recipients)) {
        // A leading "*" leaves an entry out, and "#" marks one for runs with errors only. From
        // "ann", "#bob" and "*cy", a run without errors writes to ann, one with errors to ann and
        // bob.
        if (item.isEmpty() || item.startsWith(QLatin1Char('*'))) continue;
        if (item.startsWith(QLatin1Char('#'))) {
            if (!isError) continue;
            item.remove(0, 1);
        }
        item.replace(QLatin1String("%username%"), env_.UserName, Qt::CaseInsensitive);
        to << item;
    }
    // Reached, for example, when all entries are marked "#" and the run had no errors. It is
    // logged but does not count as a failed delivery.
    if (to.isEmpty()) {
        log_.WriteToLog(lmShort, kErr + Tr("No recipients specified to receive a mail after backup without errors"));
        return;
    }
    const QString recipients = to.join(QLatin1Char(','));

    mailer_.Subject = Subject(data, start, end, taskName, subject, status);
    // Splitting an empty text still yields one empty line, which the check inside keeps out; blank
    // lines within a real body stay.
    for (const QString& line : body.split(QLatin1String("\r\n")))
        if (!body.isEmpty()) mailer_.AddToBody(line);
    mailer_.Recipients = recipients;
    mailer_.Host = data.SMTP;
    mailer_.Port = data.Port;
    mailer_.UserId = data.Username;
    mailer_.Password = data.Password;
    mailer_.SecureTransfer = data.SecureMode;
    mailer_.HighPriority = isError;
    mailer_.ContinueOnFailedRecipient = true;
    mailer_.Tls = env_.Tls;
    mailer_.ConnectTimeout = env_.TimeoutMs;
    mailer_.ReadTimeout = env_.TimeoutMs;
    mailer_.SetLogname(env_.LogDir + QLatin1String("QxSmtp.log"));
    mailer_.SetWriteLogFile(env_.ProtocolLog);
    SetMailSender(mailer_, data);

    // The mailer still holds the attachments of an earlier report.
    mailer_.Attachments.clear();
    QString zip;
    if (attachLog) {
        const QString line = AttachLog(data);
        // Cuts the four characters of "|zip" to get the path for the removal at the end. For a
        // text attachment zip stays empty, so the log itself is not deleted.
        if (line.endsWith(QLatin1String("|zip"))) zip = line.left(line.size() - 4);
        if (!line.isEmpty()) mailer_.Attachments << line;
    }
    for (QString item : CommaTextToList(data.Attachments)) {
        item = item.trimmed();
        // Names that are no existing file, folders included, are passed over and the mail goes
        // without them.
        if (!item.isEmpty() && QFileInfo(item).isFile()) mailer_.Attachments << item;
    }

    // A run with windows shows the sending with its progress; only the
    // message's own bytes count.
    const auto tell = [&view](int percent) {
        if (view) view->Sending(percent);
    };
    // Stays 0 until the mailer reports the total, which keeps the callback from dividing by zero.
    // With a total of 2048, a count of 512 shows as 25 percent.
    size_ = 0;
    mailer_.OnBeginSend = [this](int64_t total) { size_ = total; };
    mailer_.OnSending = [this, tell](int64_t count) {
        if (size_ > 0) tell(static_cast<int>(std::llround(count * 100.0 / static_cast<double>(size_))));
    };
    mailer_.OnEndSend = [tell] { tell(100); };
    tell(MailSendingBegins);
    const bool ok = mailer_.Send();
    tell(MailSendingEnds);
    // The callbacks reach the local view by reference, while the mailer outlives this call; they
    // must not remain set after it.
    mailer_.OnBeginSend = nullptr;
    mailer_.OnSending = nullptr;
    mailer_.OnEndSend = nullptr;
    QString boxText;
    if (ok) {
        log_.WriteToLog(lmShort, kOk + SafeFormat(Tr("Mail notifications were sent to: %s"), recipients));
    } else {
        failed_ = anyFailed_ = true;
        // The details say which of server, login or recipients failed; they
        // carry no secret.
        const QStringList lines = MailErrorText(mailer_, QStringLiteral("      ")).split(QLatin1String("\r\n"));
        // Lines that start with a blank are details of the line above and keep their indent; the
        // others get the error mark.
        for (const QString& line : lines)
            log_.WriteToLog(lmShort, line.startsWith(QLatin1Char(' ')) ? line : kErr + line);
        QStringList reason;
        for (const QString& line : lines) reason << line.trimmed();
        // "530": the server wants a login that no stored password made.
        const bool loginRefused = std::any_of(mailer_.ErrorList().cbegin(), mailer_.ErrorList().cend(),
                                              [](const TSendError& e) { return e.ErrMsg.contains(QLatin1String("530")); });
        const QString missing = MailPasswordProblem(data, QStringLiteral("Mail"), loginRefused);
        if (!missing.isEmpty()) {
            log_.WriteToLog(lmShort, kErr + missing);
            reason << missing;
        }
        // The same reasons are joined into one line for DeliveryError and kept on separate lines
        // for the box.
        error_ = reason.join(QLatin1Char(' '));
        boxText = reason.join(QLatin1String("\r\n"));
    }
    mailer_.SetWriteLogFile(false);
    // The archive must exist until Send has returned, and it goes after a failure too. Removing it
    // before the box opens keeps it from lying there until someone closes the box.
    if (!zip.isEmpty()) QFile::remove(zip);
    // The box names the server and what it answered, as the log does.
    if (view && !ok) view->DeliveryFailed(boxText, mode);
}

}  // namespace corvasta
