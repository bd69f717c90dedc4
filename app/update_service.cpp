/*
 * Decides when the weekly update check is due, asks the server on a TUpdateThread, and carries a
 * found version through download and installer start. LoadUpdateSettings comes first, since it
 * fills updates_ and start_, on which the later steps rest. An automatic check ends in
 * UpdateCheckDone, which turns the outcome into log lines; a requested one is polled by
 * CheckForUpdate and handed to the caller. isUpdating_ marks a check under way, and thread_ holds
 * the automatic one. An Exception while storing the bookkeeping is logged and the work goes on.
 */
#include "app/update_service.h"

#include "app/command_line.h"
#include "corvasta_version.h"
#include "engine/password_protection.h"
#include "foundation/date_format.h"
#include "foundation/exceptions.h"
#include "foundation/own_folders.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "run/log_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>

namespace corvasta {

namespace {

const QByteArray& ProxyPasswordKey()
{
    // Decoded at the first call and kept for the life of the process; later calls return the same
    // array.
    static const QByteArray key = DecodeHexKey(QString::fromLatin1(StoredKeyString));
    return key;
}

// The log line of a check that reached no server, with the reason.
QString NoServerLine(const QString& reason)
{
    return Tr("Update check: ") + Tr("Update server is not available!") + QLatin1Char(' ') + reason;
}

// A line in the default log, as the batch starts write theirs.
void WriteDefaultLog(const QString& line)
{
    TLogService log(TLogEnvironment::FromProgramSettings());
    // A log that cannot be opened loses the line silently, so that logging cannot disturb the
    // check.
    if (log.OpenLogFile(lmShort, QString(), false) != 0) return;
    log.WriteToLog(lmShort, line);
    log.CloseLogFile(false);
}

// An empty address stays empty, so that "no source" does not turn into "/". Also used for plain
// folder paths.
QString UrlWithSlash(const QString& url)
{
    return url.isEmpty() || url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

}  // namespace

int UpdateWeekDay(int Day)
{
    return DayOfTheWeek(static_cast<TDateTime>(Day));
}

bool UpdateCheckDue(int UpdateDay, int LastCheck, int Today)
{
    // Example for update day 3 and a last check on a Wednesday: the next Wednesday gives 7 days
    // and is due; if the program did not run then, Thursday gives 8 and is due too. A LastCheck
    // later than Today gives a negative count, which is not due.
    const int days = Today - LastCheck;
    return (UpdateWeekDay(Today) == UpdateDay && days > 6) || days > 7;
}

int LastUpdateWeekday(int UpdateDay, int Today)
{
    // Adding 7 keeps the dividend from going negative, as % takes its sign in C++. On a Monday (1)
    // with update day 3, (1 - 3 + 7) % 7 = 5 days back is the last Wednesday; on the update day
    // itself the result is Today. UpdateDay must lie in 1 to 7.
    return Today - ((UpdateWeekDay(Today) - UpdateDay + 7) % 7);
}

namespace {

// Has to run before the configuration file's proxy settings are read or written, so each function
// here that does so calls it first.
void UseProxyPasswordCodec()
{
    SetStoredPasswordCodec({[](const QString& plain, int pad) { return EncryptPassword(ProxyPasswordKey(), plain, pad); },
                            [](const QString& stored) { return DecryptPassword(ProxyPasswordKey(), stored); }});
}

}  // namespace

QString ReadUpdateSettings(const QString& CfgFile, TQxStartSettings& Start)
{
    UseProxyPasswordCodec();
    TUpdateSettings updates;
    // An unreadable file and a file without an update source both come back as an empty string;
    // the caller cannot tell them apart.
    if (!ReadConfigSettings(CfgFile, updates, Start, static_cast<int>(std::floor(Now())))) return QString();
    return updates.ServerUrl;
}

void SaveUpdateSettings(const QString& CfgFile, const TQxStartSettings& Before, const TQxStartSettings& Start,
                        const QString& UrlBefore, const QString& ServerUrl)
{
    UseProxyPasswordCodec();
    WriteConfigUpdateChanges(CfgFile, Before, Start, UrlBefore, ServerUrl.trimmed());
}

TUpdateServiceEnv ProgramUpdateEnv(const TCommandLineOptions& options)
{
    // Today, Log, Random and the read timeout keep their defaults, which means the local clock,
    // the default log and the global generator.
    TUpdateServiceEnv env;
    env.CfgFile = ConfigFileName;
    env.UpdateCheck = options.UpdateCheck;
    env.IsPortable = options.IsPortable;
    env.ProgramVersion = QString::fromLatin1(VersionText);
    env.Ssl = ProgramSslParams();
    return env;
}

// start_ begins as a copy of the program's settings, so that keys the configuration file lacks
// keep the values in force.
TUpdateService::TUpdateService(TUpdateServiceEnv env) : env_(std::move(env)), start_(ProgramSettings.StartSettings)
{
}

TUpdateService::~TUpdateService()
{
    // The running check's handler captures this, so the thread has to end before the members go.
    StopUpdateCheck();
}

int TUpdateService::Today() const
{
    return env_.Today ? env_.Today() : static_cast<int>(std::floor(Now()));
}

void TUpdateService::Log(const QString& line) const
{
    if (env_.Log) env_.Log(line);
    else WriteDefaultLog(line);
}

void TUpdateService::LoadUpdateSettings()
{
    UseProxyPasswordCodec();
    const int today = Today();
    if (!ReadConfigSettings(env_.CfgFile, updates_, start_, today)) {
        // Yesterday makes the difference one day, so no check comes due on settings that could not
        // be read. This date stays in memory and is not written.
        updates_.LastCheck = today - 1;
        return;
    }
    // 0 stands for "not chosen yet" and makes AutoCheckForUpdate draw a day.
    if (updates_.WeekDay > 7) updates_.WeekDay = 0;
    // Just these two settings go back to the program-wide ones; whatever else start_ holds stays
    // in this service.
    ProgramSettings.StartSettings.CheckUpdates = start_.CheckUpdates;
    ProgramSettings.StartSettings.ProxySettings = start_.ProxySettings;
    // Without a stored day the week would start anew at every start and the
    // check would never come due.
    if (!updates_.LastCheckStored) SetLastUpdateCheck(updates_.LastCheck);
}

void TUpdateService::SetLastUpdateCheck(int Day)
{
    // Set before the write, so that even when storing fails the check does not come due again in
    // this run.
    updates_.LastCheck = Day;
    if (env_.CfgFile.isEmpty()) return;
    try {
        WriteConfigLastCheck(env_.CfgFile, Day);
    } catch (const Exception& e) {
        Log(SafeFormat(Tr("Update check: %s"), e.Message()));
    }
}

void TUpdateService::AutoCheckForUpdate()
{
    if (isUpdating_) return;
    const int today = Today();
    // The weekday is drawn and stored even when checks are switched off, so it is already fixed
    // when they are switched on.
    if (updates_.WeekDay <= 0 || updates_.WeekDay > 7) {
        // env_.Random takes inclusive bounds, while bounded() excludes its upper one; both yield 1
        // to 7.
        updates_.WeekDay = env_.Random ? env_.Random(1, 7) : QRandomGenerator::global()->bounded(1, 8);
        if (!env_.CfgFile.isEmpty()) {
            try {
                WriteConfigWeekDay(env_.CfgFile, updates_.WeekDay);
            } catch (const Exception& e) {
                Log(SafeFormat(Tr("Update check: %s"), e.Message()));
            }
        }
    }
    if (!start_.CheckUpdates || !env_.UpdateCheck) return;
    if (!UpdateCheckDue(updates_.WeekDay, updates_.LastCheck, today)) return;
    // Recorded before the server is asked, so a failed check waits for the next week instead of
    // repeating at each start. Counting back to the update weekday keeps the rhythm: a Wednesday
    // check made late on Friday is stored as Wednesday and is due again the next Wednesday.
    SetLastUpdateCheck(LastUpdateWeekday(updates_.WeekDay, today));

    if (updates_.ServerUrl.isEmpty()) {
        // Said as a check that found no server says it: nothing was asked.
        Log(NoServerLine(Tr("Invalid IP Address")));
        return;
    }
    // A version the user declined is offered again only when a still newer
    // one comes out.
    QString version = env_.ProgramVersion;
    // The stored version becomes the one to beat unless the program is already newer than it. With
    // program 5.2 and stored 5.4, a server offering 5.4 stays quiet and 5.5 is reported; once 5.6
    // is installed, the stored 5.4 no longer counts.
    if (!updates_.LastCheckedVersion.isEmpty() &&
        !IsNewerVersion(updates_.LastCheckedVersion, version, UpdateVersionLevels))
        version = updates_.LastCheckedVersion;

    const TProxyParams& p = start_.ProxySettings;
    isUpdating_ = true;
    thread_ = std::make_unique<TUpdateThread>(
        UrlWithSlash(updates_.ServerUrl), QString::fromLatin1(UpdateVersionFile), version,
        THttpProxyParams{p.UseProxy, p.Server, p.Username, p.Password, p.Port}, env_.Ssl, UpdateVersionLevels,
        std::function<bool()>{}, [this](TUpdateThread& check) { UpdateCheckDone(check); }, false,
        env_.ReadTimeoutMs);
    thread_->Start();
}

std::unique_ptr<TUpdateThread> TUpdateService::CheckForUpdate(const std::function<bool()>& Cancelled)
{
    // The loop below lets events through, among them possibly a queued AutoCheckForUpdate, which
    // returns at once while this is set.
    isUpdating_ = true;
    // Today itself is stored, not the update weekday before it. After a request on Friday with
    // update day Wednesday, the next Wednesday is only 5 days on, and the automatic check comes
    // due on Saturday, after 8.
    SetLastUpdateCheck(Today());
    const TProxyParams& p = start_.ProxySettings;
    // No completion handler is passed: the loop polls Finished instead. The check stays in a local
    // pointer, so StopUpdateCheck does not reach it; Cancelled is the way to end it early.
    auto check = std::make_unique<TUpdateThread>(
        UrlWithSlash(updates_.ServerUrl), QString::fromLatin1(UpdateVersionFile), env_.ProgramVersion,
        THttpProxyParams{p.UseProxy, p.Server, p.Username, p.Password, p.Port}, env_.Ssl, UpdateVersionLevels,
        std::function<bool()>{}, std::function<void(TUpdateThread&)>{}, true, env_.ReadTimeoutMs);
    check->Start();
    while (!check->Finished()) {
        // Cancelling does not leave the loop; it goes on until the thread reports its end, so the
        // returned check is a finished one.
        if (Cancelled && Cancelled()) check->Cancel();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending, so without this pause the loop
        // would keep a processor busy.
        QThread::msleep(10);
    }
    check->Wait();
    isUpdating_ = false;
    return check;
}

void TUpdateService::StopUpdateCheck()
{
    // Empty when no automatic check was started or UpdateCheckDone has already released it.
    if (!thread_) return;
    // Cancel goes before Wait, or the wait would last until the request ended by itself.
    thread_->Cancel();
    thread_->Wait();
    thread_.reset();
    isUpdating_ = false;
}

QString TUpdateService::DownloadFolder() const
{
    if (!updates_.DownloadDir.isEmpty()) return updates_.DownloadDir;
    return UrlWithSlash(GetDocumentsDir()) + OwnSubFolder() + QStringLiteral("Setup/");
}

void TUpdateService::SaveUpdateInfo(const QString& Version)
{
    updates_.LastCheckedVersion = Version;
    if (env_.CfgFile.isEmpty()) return;
    try {
        // Takes the whole of updates_, and so also the folder and choices that DownloadInstaller
        // and SetDownloadChoices change in memory alone.
        WriteConfigUpdateCheck(env_.CfgFile, updates_);
    } catch (const Exception& e) {
        Log(SafeFormat(Tr("Update check: %s"), e.Message()));
    }
}

QStringList EarlierDownloads(const QString& Folder, const QString& SavedName, const QString& Version)
{
    // This program's earlier downloads: named after the version file with the
    // kind of file saved now, or like the file saved now with another version
    // in the place of this one. A file of another kind or name is not ours.
    const QFileInfo saved(SavedName);
    // Makes wildcard characters of a file name match themselves. The "[" has to be replaced first,
    // because the other two replacements add brackets of their own: "a?[1" becomes "a?[[]1", then
    // "a[?][[]1".
    const auto literal = [](QString text) {
        text.replace(QLatin1Char('['), QStringLiteral("[[]"));
        text.replace(QLatin1Char('?'), QStringLiteral("[?]"));
        text.replace(QLatin1Char('*'), QStringLiteral("[*]"));
        return text;
    };
    QStringList patterns;
    if (!saved.suffix().isEmpty())
        patterns << QFileInfo(QString::fromLatin1(UpdateVersionFile)).completeBaseName() + QStringLiteral("*.") +
                        literal(saved.suffix());
    // The longest leading run of the version's parts that the name holds, two
    // at least, so that a lone digit of the name is never taken for it.
    for (QStringList parts = Version.split(QLatin1Char('.')); parts.size() >= 2; parts.removeLast()) {
        const QString version = parts.join(QLatin1Char('.'));
        const qsizetype at = saved.fileName().indexOf(version);
        if (at < 0) continue;
        patterns << literal(saved.fileName().left(at)) + QLatin1Char('*') +
                        literal(saved.fileName().mid(at + version.size()));
        break;
    }
    QStringList found;
    // Needed because QDir takes an empty pattern list as no filter, which would list every file in
    // the folder for deletion.
    if (patterns.isEmpty()) return found;
    // Only files, never a link or a folder; and never the file being saved,
    // which is replaced only once the new one is whole.
    for (const QFileInfo& file : QDir(Folder).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        if (!file.isSymLink() && file.fileName() != saved.fileName()) found << file.absoluteFilePath();
    return found;
}

QStringList DeleteEarlierDownloads(const QString& Folder, const QString& SavedName, const QString& Version)
{
    QStringList failures;
    const auto fail = [&failures](const QString& file, SysError code) {
        failures << SafeFormat(Tr("Cannot delete the earlier download \"%s\": %s"), file, SystemErrorMessage(code));
    };
    // Each name is checked and removed in the folder the listing read, so
    // that a folder or link swapped in meanwhile takes nothing of elsewhere.
    TPosixDir folder;
    if (const SysError opened = folder.Open(Folder, true); opened != ERROR_SUCCESS) {
        fail(Folder, opened);
        return failures;
    }
    for (const QString& older : EarlierDownloads(folder.Anchored(QString()), SavedName, Version)) {
        // The listing went through the opened folder's anchored path, so just the bare name is
        // kept; messages join it to Folder as the caller gave it.
        const QString name = QFileInfo(older).fileName();
        const QByteArray raw = EncodeFileName(name);
        TPosixStat st;
        SysError error = folder.StatAt(raw, false, st);
        // The entry may have changed since the listing; what is no longer a regular file is left
        // alone and not reported.
        if (error == ERROR_SUCCESS && !st.IsRegular()) continue;
        if (error == ERROR_SUCCESS) error = folder.RemoveAt(raw, false);
        // A file already gone is as good as deleted and counts as no failure.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            fail(QDir(Folder).filePath(name), error);
    }
    return failures;
}

bool TUpdateService::DownloadInstaller(const QString& Url, const QString& File, const QString& Version,
                                       QString& Error, const std::function<void(int percent)>& Progress,
                                       const std::function<void(TExtHttp& client)>& Started)
{
    const QFileInfo target(File);
    updates_.DownloadDir = target.absolutePath() + QLatin1Char('/');
    QDir().mkpath(target.absolutePath());
    // Emptied first, so that LeftDownloads speaks of this download alone, also when deleting is
    // switched off. Files that could not be deleted do not stop the download.
    leftDownloads_.clear();
    if (updates_.DeleteOlderVersion)
        leftDownloads_ = DeleteEarlierDownloads(target.absolutePath(), target.fileName(), Version);
    const TProxyParams& p = start_.ProxySettings;
    const bool ok = DownloadUpdate(Url, File, {p.UseProxy, p.Server, p.Username, p.Password, p.Port}, env_.Ssl,
                                   updates_.UseHashCheck, Error, Progress, env_.ReadTimeoutMs, Started);
    // With Version stored, automatic checks stay quiet about it until a newer one appears, while
    // CheckForUpdate still offers it. After a successful download it is stored by
    // StartUpdateInstaller.
    if (!ok) SaveUpdateInfo(Version);
    return ok;
}

void TUpdateService::SetDownloadChoices(bool DeleteOlder, int HashCheck)
{
    updates_.DeleteOlderVersion = DeleteOlder;
    // A value outside hcNone to hcSHA256 falls back to SHA-256, so a bad choice does not switch
    // verification off.
    updates_.UseHashCheck = HashCheck < hcNone || HashCheck > hcSHA256 ? hcSHA256 : HashCheck;
}

QString TUpdateService::DownloadPage() const
{
    return updates_.ServerUrl.isEmpty() ? QString() : UrlWithSlash(updates_.ServerUrl);
}

QString ConfiguredDownloadPage()
{
    // A service of its own that starts no check. Loading can still write to the configuration
    // file, as a missing last check date is stored.
    TUpdateService service(ProgramUpdateEnv(TCommandLineOptions{}));
    service.LoadUpdateSettings();
    return service.DownloadPage();
}

bool TUpdateService::StartUpdateInstaller(const QString& File, const QString& Version)
{
    // When the start fails, neither isUpdating_ nor the stored version changes.
    if (!StartInstaller(File)) return false;
    isUpdating_ = false;
    SaveUpdateInfo(Version);
    return true;
}

void TUpdateService::UpdateCheckDone(TUpdateThread& check)
{
    // An automatic check bothers nobody: whatever it found is a log line.
    if (!check.Note().isEmpty()) Log(Tr("Update check: ") + check.Note());
    switch (check.UpdateStatus()) {
    case usAvail:
        Log(SafeFormat(Tr("There is an update available to Corvasta Version %s"), check.Version()));
        if (env_.IsPortable)
            Log(SafeFormat(Tr("Download the updated portable version from %s"), UrlWithSlash(updates_.ServerUrl)));
        break;
    case usNoServer:
        Log(NoServerLine(check.ErrorMsg()));
        break;
    // These two add no line; a note from the check has already been logged above.
    case usNotAvail:
    case usCancel:
        break;
    }
    isUpdating_ = false;
    check.Wait();
    // The check is released once its handler has returned.
    TUpdateThread* done = thread_.release();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done] { delete done; }, Qt::QueuedConnection);
}

namespace {

class TProgramUpdateCheck : public TAutoUpdateCheck {
public:
    explicit TProgramUpdateCheck(const TCommandLineOptions& options) : service_(ProgramUpdateEnv(options))
    {
        service_.LoadUpdateSettings();
        // Queued, so the constructor returns without starting the check; it begins once the event
        // loop runs.
        QMetaObject::invokeMethod(&context_, [this] { service_.AutoCheckForUpdate(); }, Qt::QueuedConnection);
    }

private:
    // Declared before context_ and therefore destroyed after it: the queued call is dropped while
    // the service it would use still exists.
    TUpdateService service_;
    QObject context_;  // a check not begun yet is dropped with it
};

}  // namespace

std::unique_ptr<TAutoUpdateCheck> StartAutoUpdateCheck(const TCommandLineOptions& options)
{
    return std::make_unique<TProgramUpdateCheck>(options);
}

}  // namespace corvasta
