#include "tools/local_restore.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/destinations.h"
#include "foundation/drive_info.h"
#include "foundation/links_and_folders.h"
#include "foundation/log_names.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"
#include "platform/volume_info.h"
#include "run/ftp_security_lines.h"
#include "tools/ftp_selection.h"
#include "tools/ftp_stage.h"
#include "tools/restore_copy.h"
#include "tools/restore_rules.h"
#include "tools/restore_scan.h"
#include "tools/restore_scan_ahead.h"
#include "tools/shown_place.h"
#include "tools/tool_log_groups.h"
#include "tools/tool_progress.h"
#include "tools/tool_task_run.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace corvasta {

namespace {

class TRestoreNoMail : public IRunMailReport {};

void SetExit(int code)
{
    ExitStatus = code;
}

QString RestoredText(int n)
{
    return FormatCountText(Tr("No files restored"), Tr("1 file restored"), Tr("%u files restored"), n, true);
}

QString DeletedText(int n)
{
    return FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"), n, true);
}

// The folder of the backup and the archive mask of the zip layouts.
void SplitSource(const TRestoreTask& task, QString& folder, QString& mask)
{
    if (task.RestMode == rmSeparated) {
        folder = task.Source;
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        mask.clear();
    } else {
        folder = ExtractFileDir(task.Source);
        mask = ExtractFileName(task.Source);
    }
}

bool SourcePresent(const TRestoreTask& task, const QString& folder, const QString& mask)
{
    if (!QFileInfo(folder).isDir()) return false;
    if (task.RestMode != rmOneZip) return true;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (MatchesFileMask(mask, fi.fileName())) return true;
    return false;
}

bool IsInside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f == QStringLiteral("/") ? f : f + QLatin1Char('/'));
}

// Emptying a destination is allowed only where it cannot take the backup or
// more than the user's restore folder with it.
QString ClearDestRefusal(const TRestoreTask& task, const QString& backupFolder)
{
    const QString dest = QDir::cleanPath(task.Dest);
    if (task.Origin) return Tr("the destination is the place of origin");
    if (dest == QStringLiteral("/") || dest == QDir::cleanPath(QDir::homePath()))
        return Tr("the destination is a root or home folder");
    if (IsInside(backupFolder, dest) || IsInside(dest, backupFolder))
        return Tr("the destination holds the backup or lies inside it");
    return QString();
}

// A run that failed leaves an entry in the system log, as backup runs do:
// nobody may be watching the log file of a run started by a timer. The
// error output tells whoever started it.
void ReportFailure(const TRestoreServices& services, const QString& text)
{
    TellConsole(services.Console, text.simplified());
    const QStringList strings{text.trimmed()};
    if (services.ReportEvent) services.ReportEvent(EventRunFailed, strings);
    else WriteEventLog(QLatin1String(EventSource), EVENTLOG_ERROR_TYPE, EventCategory, EventRunFailed, strings);
}

// Why the restore may not write into folder: made where the volume it
// belongs on is missing, it would be filled on the disk below the empty
// mount point. Empty when it may.
QString AbsentTarget(const QString& folder, const VolumeResolver& volumes = VolumeResolver::Live())
{
    const QString why = AbsentVolumeReason(folder, volumes);
    if (why.isEmpty()) return QString();
    return SafeFormat(Tr("The volume of \"%s\" is not available!"), folder) + QStringLiteral(" - ") + why;
}

// The same for the places of origin the backup's files go back to. A root
// is often "/" for a whole backup, while the volumes its files lived on are
// mounted below it: every folder a file goes into is checked, the
// shallowest first, so the refusal names where the missing volume begins.
QString AbsentOrigin(const std::vector<TRestoreRoot>& roots, const TFileTransferList& list, bool emptyDirs)
{
    const VolumeResolver volumes = VolumeResolver::Live();
    QSet<QString> folders;
    for (const TRestoreRoot& r : roots) folders.insert(QDir::cleanPath(r.Dest));
    for (int i = 0; i < list.Count(); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        if (e.FDest.isEmpty()) continue;
        if (IsDirEntry(e.FType, emptyDirs)) folders.insert(QDir::cleanPath(e.FDest));
        else if ((e.FType == ftFile || e.FType == ftLink) && e.IsSelected) folders.insert(QFileInfo(e.FDest).path());
    }
    QStringList sorted(folders.begin(), folders.end());
    sorted.sort();
    for (const QString& folder : sorted)
        if (const QString absent = AbsentTarget(folder, volumes); !absent.isEmpty()) return absent;
    return QString();
}

QString OverwriteText(int overwrite)
{
    if (overwrite == roOlder) return Tr("overwrite older files");
    if (overwrite == roNone) return Tr("overwrite no files");
    return Tr("overwrite all files");
}

TTextFilter TaskFilter(const TRestoreTask& task)
{
    TTextFilter f(true, true);
    f.SetRegular(task.FilterRegular);
    f.SetMode(task.FilterMode);
    try {
        f.SetFilter(task.Filter);
    } catch (const Exception&) {
        // The scan took the same text and fell back the same way.
    }
    return f;
}

// The files a synchronisation would delete, shown before they go; a
// declined list deletes none of them.
bool ConfirmSync(const TRestoreServices& services, TFileTransferList& list, const TRestoreRoot& root,
                 const TRestoreTask& task, const TShownPlace& place)
{
    int count = 0;
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetFileTransferInfo(i).FType == ftFile) ++count;
    if (count == 0) return true;
    TRestoreConfirmation call;
    call.Sync = true;
    call.Source = root.Dest;
    call.Dest = SafeFormat(Tr("will be synchronized with \"%s\""), ShortenPath(place.Path(root.Backup), 40));
    call.Filter = SafeFormat(Tr("Filter: %s"), FilterText(TaskFilter(task)));
    call.Count = count;
    return services.Confirm(list, call);
}

// The data of the files the confirmed list keeps, for a copy of a server's
// folder listed without it: brought as the pass reaches them, a few at a
// time, and let go once restored, so that the run needs room for a few
// files only. A file the server will not give is taken off the list, so
// the pass never restores its stand-in.
TRestoreCopier::TFeed KeptFeed(const TRestoreServices& services)
{
    TRestoreCopier::TFeed feed;
    feed.Fetch = [&services](TFileTransferList& list, int index, QStringList& refused, QString& error,
                             const std::function<void()>& drain) {
        // Small files come together: the round trips of one overlap with
        // the data of others.
        constexpr int kFiles = 16;
        constexpr int64_t kBytes = 8 << 20;
        QStringList paths;
        QHash<QString, int> at;
        int64_t bytes = 0;
        for (int i = index; i < list.Count() && paths.size() < kFiles; ++i) {
            const TFileTransferInfo& e = list.GetFileTransferInfo(i);
            if (e.FType != ftFile || !e.IsSelected || e.FromZip) continue;
            if (!paths.isEmpty() && bytes + e.FSize > kBytes) break;
            const QString path = QDir::cleanPath(e.FSource);
            paths << path;
            at.insert(path, i);
            bytes += e.FSize;
        }
        std::vector<TFtpRefusedFile> notGiven;
        const bool fetched = services.FetchData(paths, notGiven, error, drain);
        for (const TFtpRefusedFile& r : notGiven) {
            const auto it = at.constFind(QDir::cleanPath(r.Local));
            if (it != at.constEnd()) list.Entry(it.value())->IsSelected = false;
            refused << r.Text;
        }
        return fetched;
    };
    feed.Release = services.ReleaseData;
    return feed;
}

// The closing display of a restore that reached its copy pass. counts.Done
// has had the errors taken off already where they count against it. Its
// heading is always "Restore finished": the outcome is in its kind, its
// colour and its first line, which says a cancel, an error or a failure.
TToolEnd RestoreEnd(const TRestoreCounts& counts, int errors, int deleteErrors, int deleted, bool stopped,
                    bool failed, const QString& msg)
{
    TToolEnd end;
    end.Heading = Tr("Restore finished");
    const QString deletedText = deleted > 0 ? DeletedText(deleted) : QString();
    if (errors < 0) {
        end.Status = psError;
        end.Line1 = msg.trimmed();
        end.Color = EndColorError;
    } else if (errors == 0 && deleteErrors == 0 && counts.Warnings == 0 && !stopped && !failed) {
        end.Line1 = RestoredText(counts.Done);
        end.Line2 = deletedText;
    } else if (errors == 0 && deleteErrors == 0 && counts.Warnings == 0 && stopped) {
        end.Status = psCancel;
        end.Line1 = CanceledText() + QStringLiteral(" - ") + RestoredText(counts.Done);
        end.Line2 = deletedText;
        end.Color = EndColorError;
    } else if (errors == 0 && deleteErrors == 0) {
        // Warnings, or a run that ended for a reason of its own (a server
        // that stopped giving data, a volume that went away): the reason
        // comes first.
        end.Status = psError;
        end.Line1 = msg + QStringLiteral(" - ") + RestoredText(counts.Done);
        end.Color = EndColorError;
    } else {
        end.Status = psError;
        end.Line1 = RestoredText(counts.Done) + QStringLiteral(" - ") +
                    FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), errors + deleteErrors, true);
        end.Line2 = deletedText;
        end.Color = EndColorError;
    }
    return end;
}

// One restore, in the steps a reader follows: scan the backup, open the log,
// check what was found (and let the user confirm it), then copy, synchronise
// and close the log. The members carry what the steps share.
class TRestoreRun {
public:
    TRestoreRun(const TRestoreTask& task, const QString& taskFile, TInteraction interaction,
                const TRestoreServices& services, const QString& folder, const QString& mask);
    TBuResult Run();

private:
    TDateTime now() const { return services.Now ? services.Now() : Now(); }
    bool Scan();
    void BeginLog();
    void CheckWhatWasFound();
    void ConfirmList();
    void FetchFirstData();
    void EndWithoutCopy();
    void EndWithoutDestination();
    void CopyAndClose();
    void ClearDestination();
    void RestoreFiles(TRestoreCopier& copier);
    void Synchronize(TRestoreCopier& copier);
    QString CompareWithBackups(const TRestoreCopier& copier,
                               std::vector<std::unique_ptr<TFileTransferList>>& syncLists);
    void SynchronizeRoot(TRestoreCopier& copier, const TRestoreRoot& root, TFileTransferList* syncList);
    void SetOutcome(const TRestoreCopier& copier, const QString& feedError, int feedExit);
    void WriteEnd();
    TBuResult Report();

    const TRestoreTask& task;
    const QString& taskFile;
    TInteraction interaction;
    const TRestoreServices& services;
    TLogService& log;
    TRestoreNoMail noMail;
    IRunMailReport& mail;
    TRunControl* control;
    const QString folder;
    const QString mask;

    // A server's folder is read from its local copy; the person is shown
    // the server's address wherever the copy would be named.
    const TShownPlace place;
    const TShownObserver shownObserver;
    TRunObserver* const observer;

    TFileTransferList list;
    TToolProgress progress;
    // A folder backup restored into a restore folder is copied while its
    // scan goes on. A list the user confirms must be whole first, and a
    // restore folder that is emptied must have been compared before.
    const bool scanAhead;
    TFileTransferList unhanded;  // what the scan going on has not handed over yet
    TRestoreScanner scanner;
    QString namesPwd;
    int namesKeyMode = 0;
    QStringList failures;  // the scan's failures, as far as they are known
    std::unique_ptr<TRestoreScanAhead> scan;  // the scan going on beside the copies
    int roots = 1;

    TDateTime start = 0;
    QString taskText;
    QString destText;
    QString shown;

    TRestoreCopier::TFeed feed;
    TRestoreCounts counts;
    int deleted = 0;
    int deleteErrors = 0;
    QString msg;
    bool failed = false;
    bool goOn = true;
    bool stopped = false;
    QString lastLine;
    QString syncDoubt;  // why the synchronisation deleted nothing
    int errorsBefore = 0;  // the copy errors as the outcome found them
    int scanErrors = 0;
};

TRestoreRun::TRestoreRun(const TRestoreTask& task, const QString& taskFile, TInteraction interaction,
                         const TRestoreServices& services, const QString& folder, const QString& mask)
    : task(task), taskFile(taskFile), interaction(interaction), services(services), log(*services.Log),
      mail(services.Mail ? *services.Mail : noMail), control(services.Control), folder(folder), mask(mask),
      place{folder, services.ShownSource}, shownObserver(services.Observer, place), observer(shownObserver.Get()),
      progress(observer, QFileInfo(taskFile).completeBaseName()),
      scanAhead(task.RestMode == rmSeparated && !task.Origin && !task.ClearDest && !services.Confirm &&
                !services.FetchData),
      scanner(task, scanAhead ? unhanded : list, std::floor(now()), control)
{
    scanner.SetPasswordAsk(services.Interaction, services.Title);
    scanner.SetProgress(&progress);
    // The scan of a folder backup reads no archive's names: the password
    // and key mode it starts with are the ones the copies get.
    namesPwd = scanner.CryptPwd();
    namesKeyMode = scanner.KeyMode();
}

TBuResult TRestoreRun::Run()
{
    if (!Scan()) return brError;
    BeginLog();
    CheckWhatWasFound();
    ConfirmList();
    FetchFirstData();
    if (!goOn) EndWithoutCopy();
    else if (!task.Origin && !XlForceDirectories(task.Dest)) EndWithoutDestination();
    else CopyAndClose();
    return Report();
}

// False when the run was stopped while the backup was read.
bool TRestoreRun::Scan()
{
    // The window says what it waits for while the backup is read: the
    // folders it reaches and their finds follow below this line.
    if (observer)
        observer->Prompt(ssNoSrc, task.RestMode == rmOneZip ? Tr("Scanning zip archive") : Tr("Scanning directories"),
                         QString(), 0);
    if (scanAhead) {
        scan = std::make_unique<TRestoreScanAhead>(scanner, folder, mask);
        // Nothing is done before there is a file to restore: a backup that
        // holds none ends as it would after a whole scan.
        if (!scan->WaitForFirst(list, failures) || (control && control->Stopped())) {
            roots = scan->Finish();
            scan.reset();
        }
    } else {
        roots = scanner.ScanRoots(folder, mask);
        namesPwd = scanner.CryptPwd();
        namesKeyMode = scanner.KeyMode();
    }
    if (!scan) failures = scanner.Failures();
    failures += services.Unread;
    if (control && control->Stopped()) {
        SetExit(5);
        ReportFailure(services, CanceledText());
        return false;
    }
    return true;
}

void TRestoreRun::BeginLog()
{
    start = now();
    taskText = taskFile.isEmpty() ? Tr("Restoring")
                                  : Tr("Restore task") + QStringLiteral(": ") + QFileInfo(taskFile).fileName();
    log.BeginLog(start, taskText);
    mail.InitMail(task.MailMode, start, Tr("Restore files from backup"), taskText);
    if (services.LogSourceConnection) services.LogSourceConnection(log, mail);
    if (task.Origin) {
        QStringList dests;
        for (const TRestoreRoot& r : scanner.Roots()) dests << r.Dest;
        destText = Tr("to source directory") + QStringLiteral(" (") + dests.join(QStringLiteral(", ")) +
                   QStringLiteral(")");
    } else {
        destText = Tr("to: ") + task.Dest;
    }
    shown = services.ShownSource.isEmpty() ? task.Source : services.ShownSource;
    const QString from = QStringLiteral("  ") + Tr("From: ") +
                         (services.ShownSource.isEmpty() ? folder : services.ShownSource) + QStringLiteral(" ") +
                         destText;
    log.WriteToLog(from);
    mail.AddToMail(from);
    QString ageText = scanner.Age().Text;
    if (task.FilterMode != fmOff) ageText += QStringLiteral(" [") + task.Filter + QStringLiteral("]");
    log.WriteToLog(QStringLiteral("  ") + Tr("Selection: ") + ageText);
    if (roots > 0) {
        const QString destRoot = task.Origin ? scanner.Roots().back().Dest : task.Dest;
        for (const QString& w : RestoreFileSystemWarnings(task, GetFileSystem(destRoot)))
            log.WriteToLog(lmLong, QStringLiteral("  *** ") + w);
    }
}

// Copies that cannot be read fail as files; the others are restored.
// While the scan goes on, the rest is logged as it is found.
void TRestoreRun::CheckWhatWasFound()
{
    scanErrors = static_cast<int>(failures.size());
    for (const QString& f : failures) log.WriteErrorToLog(lmShort, kRestoreLogGroup, place.Text(f), QString());
    if (roots == 0) {
        // Nothing could be matched to a place: a restore that restored
        // nothing is no success.
        msg = Tr("No information found to which source the files are to be restored!");
        goOn = false;
        failed = true;
        SetExit(3);
    } else if (roots < 0) {
        msg = Tr(" - Error on restore!") + QStringLiteral(" ") + SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"),
                                                                             shown).simplified();
        goOn = false;
        failed = true;
        SetExit(3);
    } else if (task.Origin && !(msg = AbsentOrigin(scanner.Roots(), list, task.EmptyDirs)).isEmpty()) {
        goOn = false;
        failed = true;
        SetExit(2);
    } else if (!scan && scanner.Seen() == 0 && scanErrors == 0) {
        // An empty or wrong backup folder (an unmounted disk looks like an
        // empty one) is no selection that matched nothing; synchronising
        // against it would empty the destination.
        msg = SafeFormat(Tr("No backed-up files found in \"%s\""), shown);
        goOn = false;
        failed = true;
        SetExit(3);
    } else if (!scan && scanner.Count() == 0 && !task.SyncMode) {
        msg = scanErrors > 0 ? Tr(" - Error on restore!") : Tr("No matching files for Restore found!");
        goOn = false;
        if (scanErrors > 0) {
            failed = true;
            SetExit(4);
        }
    }
}

void TRestoreRun::ConfirmList()
{
    if (!goOn || scan || scanner.Count() <= 0 || !services.Confirm) return;
    TRestoreConfirmation call;
    call.SingleZip = task.RestMode == rmOneZip;
    // The server's address for a server's folder, not the copy it is read into.
    call.Source = services.ShownSource.isEmpty() ? folder : services.ShownSource;
    call.Dest = ShortenPath(destText, 80);
    call.Mode = SafeFormat(Tr("Mode: %s"), OverwriteText(task.Overwrite));
    call.Age = SafeFormat(Tr("Age: %s"), scanner.Age().Text);
    call.Filter = SafeFormat(Tr("Filter: %s"), FilterText(TaskFilter(task)));
    call.ShowEmpty = task.EmptyDirs;
    call.Count = scanner.Count();
    call.CryptPwd = scanner.CryptPwd().isEmpty() ? task.DefPwd : scanner.CryptPwd();
    call.KeyMode = scanner.KeyMode();
    ShowListRootsAt(list, place);
    if (!services.Confirm(list, call)) {
        // The user declined: nothing was restored, and the run says so.
        msg = Tr("Canceled by user");
        goOn = false;
        failed = true;
        SetExit(5);
    }
}

// The data of a server's files comes as the pass reaches them; the first
// ones come now, before anything at the destination is made or emptied: a
// run that cannot read the server leaves it as it was.
void TRestoreRun::FetchFirstData()
{
    feed = services.FetchData ? KeptFeed(services) : TRestoreCopier::TFeed{};
    if (!goOn || !feed.Fetch || scanner.Count() <= 0) return;
    int first = 0;
    while (first < list.Count() && (list.GetFileTransferInfo(first).FType != ftFile ||
                                    !list.GetFileTransferInfo(first).IsSelected ||
                                    list.GetFileTransferInfo(first).FromZip))
        ++first;
    QStringList refused;
    QString error;
    const bool fetched = first >= list.Count() || feed.Fetch(list, first, refused, error, [] {});
    for (const QString& r : refused) log.WriteErrorToLog(lmShort, kRestoreLogGroup, r, QString());
    scanErrors += static_cast<int>(refused.size());
    if (!fetched) {
        msg = error;
        goOn = false;
        failed = true;
        log.SetEndStatusText(error);
    }
}

void TRestoreRun::EndWithoutCopy()
{
    lastLine = QStringLiteral("  ==> ") + msg;
    log.WriteToLog(lastLine);
    mail.AddToMail(lastLine);
    if (services.ShowEnd) {
        TToolEnd end;
        end.Line1 = msg.trimmed();
        if (failed) {
            end.Status = ExitStatus == 5 ? psCancel : psError;
            end.Color = EndColorError;
        }
        end.Heading = Tr("Restore finished");
        services.ShowEnd(end);
    }
    if (!failed) msg = Tr("OK");
}

void TRestoreRun::EndWithoutDestination()
{
    if (scan) scan->Finish();
    msg = SafeFormat(Tr("Could not create directory: \"%s\""), task.Dest);
    lastLine = QStringLiteral("   *** ") + msg;
    log.WriteToLog(lastLine);
    failed = true;
    SetExit(2);
    if (services.ShowEnd) services.ShowEnd({psError, Tr("Restore finished"), msg, QString(), EndColorError});
}

void TRestoreRun::CopyAndClose()
{
    try {
        if (task.ClearDest) ClearDestination();
        TRestoreCopier copier(task, log, control, observer, services.Interaction, services.Title);
        copier.SetShownPlace(place);
        copier.SetServerFolder(services.ServerFolder);
        copier.SetArchivePassword(namesPwd, namesKeyMode);
        copier.SetConsole(services.Console);
        if (task.Origin) {
            QStringList places;
            for (const TRestoreRoot& r : scanner.Roots()) places << r.Dest;
            copier.SetOriginRoots(places);
        }
        copier.SetProgress(&progress);
        copier.SetFeed(feed);
        RestoreFiles(copier);
        stopped = control && control->Stopped();
        // A pass that could read no more data from the server ends the
        // run: its code is the one the reading set.
        const QString feedError = copier.FeedError();
        const int feedExit = ExitStatus;
        if (!feedError.isEmpty()) log.WriteErrorToLog(lmShort, kRestoreLogGroup, feedError, QString());
        if (task.RestMode == rmSeparated && task.SyncMode && counts.Errors == 0 && !stopped && feedError.isEmpty())
            Synchronize(copier);
        SetOutcome(copier, feedError, feedExit);
    } catch (const std::exception& e) {
        msg = Tr("Unexpected error");
        log.WriteToLog(QStringLiteral("  *** ") + msg + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                       QStringLiteral(")"));
        SetExit(4);
        failed = true;
        errorsBefore = -1;
    }
    WriteEnd();
}

void TRestoreRun::ClearDestination()
{
    const QString refusal = ClearDestRefusal(task, folder);
    if (!refusal.isEmpty()) {
        log.WriteErrorToLog(lmShort, kRestoreLogGroup,
                            SafeFormat(Tr("The destination is not emptied: \"%s\""), task.Dest), refusal);
        counts.Errors = -1;
    } else if (const TTreeDeletion cleared = DeleteDirectory(task.Dest, false); cleared.Done()) {
        log.WriteToLog(lmLong, QStringLiteral("      ") +
                                   SafeFormat(Tr("Contents of directory was deleted: \"%s\""), task.Dest));
    } else {
        log.WriteErrorToLog(lmShort, kRestoreLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), task.Dest),
                            cleared.FirstFailure);
        counts.Errors = -1;
    }
}

void TRestoreRun::RestoreFiles(TRestoreCopier& copier)
{
    if (scan) {
        copier.RestoreFiles(list, counts, [&](TFileTransferList& more) {
            QStringList found;
            const bool going = scan->Take(more, found, std::chrono::milliseconds(20));
            for (const QString& f : found) log.WriteErrorToLog(lmShort, kRestoreLogGroup, place.Text(f), QString());
            scanErrors += static_cast<int>(found.size());
            return going;
        });
        // A pass that stopped early stops the scan; what it had found
        // failing is told all the same.
        scan->Finish();
        for (const QString& f : scanner.Failures().mid(scanErrors))
            log.WriteErrorToLog(lmShort, kRestoreLogGroup, place.Text(f), QString());
        scanErrors = static_cast<int>(scanner.Failures().size());
    } else if (counts.Errors == 0 && scanner.Count() > 0) {
        copier.RestoreFiles(list, counts);
    }
    if (counts.Errors >= 0) {
        counts.Done += scanErrors;
        counts.Errors += scanErrors;
    }
}

void TRestoreRun::Synchronize(TRestoreCopier& copier)
{
    if (counts.Done == 0) log.WriteToLog(QStringLiteral("  ->  ") + Tr("No matching files for Restore found!"));
    if (observer) {
        observer->Prompt(ssNoSrc, Tr("Scanning directories for synchronizing"), QString(), 0);
        observer->StepStyleContinuous(true);
    }
    std::vector<std::unique_ptr<TFileTransferList>> syncLists(scanner.Roots().size());
    const QString doubt = CompareWithBackups(copier, syncLists);
    if (!doubt.isEmpty()) {
        ++deleteErrors;
        syncDoubt = Tr("Backup directory not available") + QStringLiteral(": ") + place.Text(doubt) +
                    QStringLiteral(" - ") + Tr("nothing was deleted");
        log.WriteErrorToLog(lmShort, kRestoreLogGroup, Tr("Synchronize") + QStringLiteral(" - ") + syncDoubt,
                            QString());
    } else {
        for (size_t r = 0; r < scanner.Roots().size(); ++r)
            SynchronizeRoot(copier, scanner.Roots()[r], syncLists[r].get());
    }
    if (observer) observer->StepStyleContinuous(false);
    stopped = control && control->Stopped();
}

// Every root is compared with its backup before anything is deleted: a
// backup folder that cannot be trusted deletes nothing in any of them. The
// doubt is empty when all of them can be trusted; a root left without a
// list is never synchronised.
QString TRestoreRun::CompareWithBackups(const TRestoreCopier& copier,
                                        std::vector<std::unique_ptr<TFileTransferList>>& syncLists)
{
    QString doubt;
    for (size_t r = 0; r < scanner.Roots().size() && doubt.isEmpty(); ++r) {
        const TRestoreRoot& root = scanner.Roots()[r];
        if (QDir::cleanPath(root.Dest) == QStringLiteral("/") || IsInside(root.Backup, root.Dest)) continue;
        syncLists[r] = std::make_unique<TFileTransferList>();
        TRestoreScanner sync(task, *syncLists[r], std::floor(now()), control);
        sync.ScanForSync(root.Backup, root.Dest, QString(), copier.Restored());
        doubt = sync.SyncDoubt();
    }
    return doubt;
}

void TRestoreRun::SynchronizeRoot(TRestoreCopier& copier, const TRestoreRoot& root, TFileTransferList* syncList)
{
    log.WriteToLog(QStringLiteral("  ->  ") + Tr("Synchronize") + QStringLiteral(": ") + root.Dest);
    // A drive root is never synchronised with a backup. The
    // synchronisation asked for is not done: that is an error.
    if (!syncList) {
        ++deleteErrors;
        log.WriteErrorToLog(lmShort, kRestoreLogGroup,
                            SafeFormat(Tr("Not synchronized: \"%s\" holds the backup or is a root folder"), root.Dest),
                            QString());
        return;
    }
    if (!copier.FolderSafe(root.Dest)) {
        ++deleteErrors;
        return;
    }
    if (services.Confirm && !ConfirmSync(services, *syncList, root, task, place)) return;
    if (observer) observer->Prompt(ssDir, Tr("Deleting files"), root.Dest, 0);
    for (int i = 0; i < syncList->Count(); ++i) {
        if (control && control->Stopped()) break;
        const TFileTransferInfo& e = syncList->GetFileTransferInfo(i);
        if (e.FType != ftFile || !e.IsSelected) continue;
        const QString rel = QDir(root.Dest).relativeFilePath(e.FDest);
        if (observer) observer->Prompt(ssFile, Tr("is being deleted"), rel, 0);
        const SysError err = copier.DeleteFile(e.FDest);
        if (err != 0) {
            ++deleteErrors;
            log.WriteErrorToLog(lmShort, kRestoreLogGroup, SafeFormat(Tr("Error deleting file: \"%s\""), rel), err);
        } else {
            ++deleted;
            log.WriteToLog(lmLong, QStringLiteral("      ") + SafeFormat(Tr("File was deleted: \"%s\""), rel));
        }
    }
    if (!task.EmptyDirs && !(control && control->Stopped())) copier.RemoveEmptyDirs(root.Dest);
}

void TRestoreRun::SetOutcome(const TRestoreCopier& copier, const QString& feedError, int feedExit)
{
    const int errors = counts.Errors;
    errorsBefore = errors;
    if (copier.Gone()) {
        // The restore folder's volume went away: the drive's code, as for
        // one that was not there at the start.
        msg = SafeFormat(Tr("The volume of \"%s\" is not available!"), task.Origin ? copier.GoneRoot() : task.Dest);
        SetExit(2);
        failed = true;
    } else if (errors < 0) {
        msg = Tr(" - Error on restore!");
        SetExit(4);
        failed = true;
    } else if (errors == 0 && deleteErrors == 0 && counts.Warnings == 0 && !stopped) {
        msg = Tr("OK");
    } else if (errors == 0 && deleteErrors == 0 && counts.Warnings == 0) {
        msg = CanceledText();
        SetExit(5);
        failed = true;
    } else if (errors == 0 && deleteErrors == 0) {
        msg = SafeFormat(Tr("%u warning(s) during restore"), counts.Warnings);
        SetExit(4);
        failed = true;
    } else {
        // Only copy errors take files off the restored count.
        counts.Done -= errors;
        msg = SafeFormat(Tr("%u error(s) during restore"), errors + deleteErrors);
        SetExit(stopped ? 5 : 4);
        failed = true;
    }
    // The backup's own code: what it holds could not be told. The log's
    // line says why, and the console shows it from there.
    if (!syncDoubt.isEmpty()) SetExit(3);
    if (!feedError.isEmpty()) {
        msg = feedError;
        SetExit(feedExit);
        failed = true;
        log.SetEndStatusText(feedError);
    }
}

void TRestoreRun::WriteEnd()
{
    log.WriteErrorSummary();
    const QString end = QStringLiteral("  ==> ") + Tr("End") + QStringLiteral(": ") + DateTimeToStr(now());
    log.WriteToLog(end);
    mail.AddToMail(end);
    lastLine = QStringLiteral("  ") + Tr("Status: ") + msg + QStringLiteral(" (") + RestoredText(counts.Done) +
               (deleted > 0 ? QStringLiteral(" - ") + DeletedText(deleted) : QString()) + QStringLiteral(")");
    log.WriteToLog(lastLine);
    mail.AddToMail(lastLine);
    // Shown once the log holds the whole run: "Log" shows all of it.
    if (services.ShowEnd)
        services.ShowEnd(RestoreEnd(counts, errorsBefore, deleteErrors, deleted, stopped, failed, msg));
}

TBuResult TRestoreRun::Report()
{
    SendRunReport(mail, log, task.MailMode, task.MailData, start, now(), taskFile, Tr("Restore on "), lastLine, msg,
                  failed, interaction);
    if (services.RunEnd) services.RunEnd(taskText + QStringLiteral(" - ") + lastLine.trimmed());
    if (failed) ReportFailure(services, lastLine.isEmpty() ? msg : lastLine);
    return failed ? brError : brOK;
}

}  // namespace

TBuResult RunLocalRestore(const TRestoreTask& task, const QString& taskFile, TInteraction interaction,
                          const TRestoreServices& services, int& AStatus)
{
    AStatus = 0;
    if (task.Source.isEmpty()) AStatus = 1;
    else if (!task.Origin && task.Dest.isEmpty()) AStatus = 2;
    QString folder, mask;
    if (AStatus == 0) {
        SplitSource(task, folder, mask);
        if (!CheckDestinationAccess(Tr("Restore files"), task.UserAccount.Username, task.UserAccount.Password,
                                    folder, true) ||
            !SourcePresent(task, folder, mask))
            AStatus = 1;
    }
    if (AStatus != 0) return brError;
    TRestoreRun run(task, taskFile, interaction, services, folder, mask);
    return run.Run();
}

TBuResult StartRestore(const QString& taskFile, int endAction, TInteraction interaction,
                       const TRestoreServices& services)
{
    (void)endAction;
    TRestoreTask task = NewRestoreTask();
    task.ProtMode = GetLogModeFor(16);
    const TRestoreFileResult read = ReadRestoreTaskFile(taskFile, task);
    return RunRestoreTask(task, taskFile, interaction, services, read);
}

TBuResult RunRestoreTask(const TRestoreTask& task, const QString& taskFile, TInteraction interaction,
                         const TRestoreServices& services, const TRestoreFileResult& read)
{
    TLogService& log = *services.Log;
    SetExit(0);
    OpenToolLog(log, task.ProtMode, task.TaskLogName, task.MailMode != mmNone, Tr("Restore files from backup"));
    LogReadWarnings(log, read.Warnings, taskFile, services.Console);

    QString msg;
    int status = 0;
    TBuResult result = brError;
    bool notStarted = false;  // refused before the run could start
    QString endLine;
    TRestoreServices endServices = services;
    if (services.RunEnd) endServices.RunEnd = [&endLine](const QString& line) { endLine = line; };
    endServices.ShowEnd = EndShownAsEnded(services.ShowEnd, taskFile);
    if (!read.Ok) {
        msg = read.Error;
        SetExit(6);
    } else if (task.RsFtp && task.RestMode != rmSeparated) {
        // Only separate copies are read from a server; an archive layout is
        // refused rather than run as something else.
        msg = Tr("Only separately backed-up files can be restored from an FTP server.");
        SetExit(6);
        notStarted = true;
    } else if (const QString login = ToolFtpLoginProblem(task.RsFtp, task.FtpPar); !login.isEmpty()) {
        msg = login;
        SetExit(6);
        notStarted = true;
    } else if (const QString absent = task.Origin || task.Dest.isEmpty() ? QString() : AbsentTarget(task.Dest);
               !absent.isEmpty()) {
        // Before anything is fetched from a server, too.
        msg = absent;
        SetExit(2);
        notStarted = true;
    } else {
        std::unique_ptr<TFtpStage> stage;
        TRestoreServices runServices = endServices;
        TRestoreTask runTask = task;
        if (task.RsFtp) {
            // The headers of copies come first (the names and times of the
            // list): the window shows them coming.
            TToolProgress fetching(services.Observer, QFileInfo(taskFile).completeBaseName());
            stage = TFtpStage::Fetch(task.FtpPar, true, services.Control, msg, RestoreFetchSelection(task),
                                     fetching.FetchHandler());
            if (stage) {
                runTask.Source = stage->Folder();
                runServices.ShownSource = GetFtpUrl(task.FtpPar);
                runServices.ServerFolder = task.FtpPar.Directory;
                runServices.LogSourceConnection = [&task, &stage](TLogService& l, IRunMailReport& m) {
                    WriteFtpSecurityLines(l, m, task.FtpPar.SecureMode, stage->Tls(), task.FtpPar.Host);
                };
                // The list comes from the server's listing; the data of
                // what it keeps comes after it.
                for (const TFtpRefusedFile& r : stage->Refused()) runServices.Unread << r.Text;
                runServices.FetchData = [&stage, &services](const QStringList& paths,
                                                            std::vector<TFtpRefusedFile>& refused, QString& error,
                                                            const std::function<void()>& drain) {
                    // Those that came with an earlier call are there.
                    if (paths.isEmpty() || !stage->Waits(paths.front())) return true;
                    return stage->FetchLater(paths, services.Control, refused, error, drain);
                };
                runServices.ReleaseData = [&stage](const QString& path) { stage->Release(path); };
            }
            notStarted = !stage;
        }
        if (!task.RsFtp || stage) result = RunLocalRestore(runTask, taskFile, interaction, runServices, status);
        if (result == brError && status != 0) {
            QString path = status == 1 ? task.Source + QStringLiteral(" (S)") : task.Dest + QStringLiteral(" (D)");
            if (status == 2) path = Tr("Selected directory") + QStringLiteral(" (D)");
            msg = SafeFormat(Tr("Could not find directory: \"%s\""), path);
            SetExit(3);
        } else if (result == brError && ExitStatus == 5 && msg.isEmpty() && !log.HasEndStatusText()) {
            // Unless the run ended for a reason it gave itself (a lost
            // connection ends with the same code).
            msg = CanceledText();
        }
    }
    // A run that ended on its own reported its failure itself.
    if (!read.Ok || status != 0 || notStarted) ReportFailure(services, msg);
    if (!msg.isEmpty()) {
        const TNotStartedReport report{Tr("Restore files from backup"),
                                       Tr("Restore task") + QStringLiteral(": ") + QFileInfo(taskFile).fileName(),
                                       Tr("Restore task") + QStringLiteral(": ") + taskFile, task.MailMode,
                                       task.MailData, Tr("Restore on ")};
        ReportNotStarted(log, services.Mail, services.Now ? services.Now() : Now(), report, taskFile, msg,
                         interaction);
    }
    MarkRefusedLog(log);
    log.SetRunKind(TRunKind::rkRestore);
    log.CloseLogFile(ExitStatus != 0);
    if (services.RunEnd)
        services.RunEnd(!endLine.isEmpty() ? endLine
                                           : Tr("Restore task") + QStringLiteral(": ") + QFileInfo(taskFile).fileName() +
                                                 QStringLiteral(" - ") + Tr("Status: ") + msg.simplified());
    return result;
}

TBuResult RunRestoreTasks(const QStringList& taskList, int endAction, TInteraction interaction,
                          const TRestoreServices& services)
{
    return RunToolTaskList(taskList, QStringLiteral("rsj"), EventRestoreTaskMissing, services.ReportEvent,
                           [&](const QString& file) { return StartRestore(file, endAction, interaction, services); },
                           services.Log);
}

}  // namespace corvasta
