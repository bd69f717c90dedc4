#include "tools/local_cleanup.h"

#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/log_names.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"
#include "run/ftp_security_lines.h"
#include "tools/cleanup_delete.h"
#include "tools/cleanup_scan.h"
#include "tools/tool_log_groups.h"
#include "tools/tool_progress.h"
#include "tools/ftp_fetch.h"
#include "tools/ftp_stage.h"
#include "tools/shown_place.h"
#include "tools/tool_task_run.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace corvasta {

namespace {

// The lines a scan may hold before the files in them are deleted while it
// goes on; a folder's files are never split.
constexpr int StreamedLines = 4096;

class TCleanupNoMail : public IRunMailReport {};

QString FilesDeletedText(uint32_t n)
{
    return FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"), n, true);
}

QString DirsDeletedText(uint32_t n)
{
    return FormatCountText(Tr("No directory deleted"), Tr("1 directory deleted"), Tr("%u directories deleted"), n,
                           true);
}

QString NotFound(const QString& folder)
{
    return SafeFormat(Tr("Could not find directory: \"%s\""), folder);
}

// A folder that is there, is a folder (links followed) and lies on a volume
// that is really mounted: an unmounted mount point is an empty folder, and
// against it every backed-up file would look orphaned.
bool Reachable(const QString& folder)
{
    return QFileInfo(folder).isDir() && IsPathVolumeMounted(folder);
}

// The root of a file system (of any mounted volume) or the user's home:
// pruning either by a rule would take far more than a backup.
bool IsProtectedFolder(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || real == QStringLiteral("/")) return true;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (!home.isEmpty() && real == home) return true;
    struct stat self{}, parent{};
    if (::stat(QFile::encodeName(real).constData(), &self) != 0 ||
        ::stat(QFile::encodeName(real + QStringLiteral("/..")).constData(), &parent) != 0)
        return true;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// Folders below dir that hold nothing but such folders, deepest first;
// true when dir itself is one.
bool CollectEmptyDirs(const QString& root, const QString& dir, QStringList& found)
{
    bool empty = true;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot)) {
        if (fi.isDir() && !fi.isSymLink() && CollectEmptyDirs(root, fi.filePath(), found))
            found << QDir(root).relativeFilePath(fi.filePath());
        else empty = false;
    }
    return empty;
}

// The selection made on the copy of a server folder carried out on the
// server; the copy follows, so that the folders left empty are found in it.
// False when the connection was lost (lost tells it and its cause): what
// was not tried is no error.
bool DeleteOnServer(const TCleanupServices& services, const QString& folder, const TFileTransferList& list,
                    bool emptyDirs, TLogService& log, TRunControl* control, TCleanupCounts& counts, QString& lost)
{
    QStringList files;
    for (int i = 0; i < list.Count(); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        if (e.FType == ftFile && e.IsSelected) files << QDir(folder).relativeFilePath(e.FSource);
    }
    const auto run = [&](const QStringList& entries, bool folders) {
        QStringList deleted, failed;
        const bool connected = services.RemoteDelete(entries, folders, deleted, failed, lost);
        qsizetype next = 0;
        // The verbose log follows the deletions through the server's folders.
        QString at;
        if (!folders && !services.ServerFolder.isEmpty())
            log.WriteToLog(lmVerbose, QStringLiteral("   => ") + SafeFormat(Tr("FTP root directory: \"%s\""),
                                                                          ServerBaseText(services.ServerFolder)));
        for (const QString& rel : entries) {
            if (!folders && !services.ServerFolder.isEmpty() && QFileInfo(rel).path() != at) {
                at = QFileInfo(rel).path();
                log.WriteToLog(lmVerbose, QStringLiteral("   => ") +
                                              SafeFormat(Tr("Current FTP directory: \"%s\""),
                                                         ServerFolderText(services.ServerFolder, at)));
            }
            if (deleted.contains(rel)) {
                if (!folders) {
                    ++counts.Files;
                    QFile::remove(folder + QLatin1Char('/') + rel);
                } else {
                    // Counted as the local clean-up counts its empty folders.
                    ++counts.Dirs;
                }
                log.WriteToLog(lmLong, QStringLiteral("      ") +
                                           SafeFormat(folders ? Tr("Directory was deleted: \"%s\"")
                                                              : Tr("File was deleted: \"%s\""),
                                                      rel));
                continue;
            }
            if (next >= failed.size() && !connected) continue;
            const QString entry = next < failed.size() ? failed[next++] : QString();
            ++counts.Errors;
            log.WriteErrorToLog(lmShort, kCleanupLogGroup,
                                SafeFormat(folders ? Tr("Error deleting directory: \"%s\"")
                                                   : Tr("Error deleting file: \"%s\""),
                                           rel),
                                entry.mid(rel.size() + 2));
        }
        return connected;
    };
    if (!files.isEmpty() && !run(files, false)) return false;
    if (!emptyDirs || (control && control->Stopped())) return true;
    QStringList dirs;
    CollectEmptyDirs(folder, folder, dirs);
    return dirs.isEmpty() || run(dirs, true);
}

// Root folders selected on the copy of a server folder deleted on the
// server, each with its tree. False when the connection was lost.
bool DeleteTreesOnServer(const TCleanupServices& services, const QString& folder, const TFileTransferList& list,
                         bool deleteSelf, TLogService& log, TCleanupCounts& counts, QString& lost)
{
    QStringList dirs;
    for (int i = 0; i < list.Count(); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        if (e.FType == ftDir && e.IsSelected) dirs << QDir(folder).relativeFilePath(e.FSource);
    }
    if (dirs.isEmpty()) return true;
    QStringList deleted, failed;
    const bool connected = services.RemoteDeleteTrees(dirs, deleteSelf, deleted, failed, counts.Files, lost);
    for (const QString& rel : dirs) {
        if (deleted.contains(rel)) {
            log.WriteToLog(lmVerbose, QStringLiteral("   => ") + Tr("Subdirectory: ") + rel);
            ++counts.Dirs;
            log.WriteToLog(lmLong, QStringLiteral("      ") + SafeFormat(Tr("Directory was deleted: \"%s\""), rel));
            continue;
        }
        const QString prefix = rel + QStringLiteral(": ");
        const auto reason = std::find_if(failed.cbegin(), failed.cend(),
                                         [&](const QString& f) { return f.startsWith(prefix); });
        // Neither deleted nor failed: not reached before a cancel.
        if (reason == failed.cend()) continue;
        log.WriteToLog(lmVerbose, QStringLiteral("   => ") + Tr("Subdirectory: ") + rel);
        ++counts.Errors;
        log.WriteErrorToLog(lmShort, kCleanupLogGroup, SafeFormat(Tr("Error deleting directory: \"%s\""), rel),
                            reason->mid(prefix.size()));
    }
    return connected;
}

struct TScanRoot {
    QString Backup;
    QString Source;
};

// What the task cleans and how.
struct TCleanupKind {
    bool RootDirs = false;
    bool Sync = false;
    bool FreeSpace = false;
};

TCleanupKind KindOf(const TCleanupTask& task)
{
    TCleanupKind kind;
    kind.RootDirs = task.Subject == csRootDirs;
    kind.Sync = task.Sync != cySyncOff && !kind.RootDirs;
    // The oldest files are trimmed by size only when nothing is pruned by
    // its source: the two never combine.
    kind.FreeSpace = task.FreeSpace && task.Sync == cySyncOff && !kind.RootDirs;
    return kind;
}

// Why a run may not start, with its exit code; Code 0 when it may.
struct TRefusal {
    int Code = 0;
    QString Text;
};

// The folder to clean, made absolute once it is known to be there and to
// be no root or home folder.
TRefusal CheckFolder(const TCleanupTask& task, const TCleanupKind& kind, QString& folder)
{
    if (!task.Invalid.isEmpty()) return {6, Tr("Invalid task configuration") + QStringLiteral(": ") + task.Invalid};
    folder = task.Directory.trimmed();
    if (folder.isEmpty()) return {3, NotFound(folder)};
    if (kind.Sync && task.Sync == cySyncSelect && task.SyncDir.trimmed().isEmpty())
        return {6, Tr("Invalid task configuration") + QStringLiteral(": ") + Tr("no directory to synchronize with")};
    if (!CheckDestinationAccess(Tr("Delete files"), task.UserAccount.Username, task.UserAccount.Password, folder,
                                true) ||
        !Reachable(folder))
        return {3, NotFound(task.Directory)};
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (IsProtectedFolder(folder))
        return {6, SafeFormat(Tr("No clean-up of \"%s\": it is the root of a file system or the home folder"), folder)};
    return {};
}

// Every source a file is checked against must be there before anything is
// selected by its absence.
TRefusal FindSourceRoots(const TCleanupTask& task, bool sync, const QString& folder, std::vector<TScanRoot>& roots)
{
    if (!sync) {
        roots.push_back({folder, QString()});
    } else if (task.Sync == cySyncSelect) {
        const QString source = QDir::cleanPath(task.SyncDir.trimmed());
        if (!Reachable(source)) return {3, NotFound(task.SyncDir)};
        roots.push_back({folder, source});
    } else {
        const QStringList parts = folder.split(QLatin1Char('/'));
        bool inside = false;
        for (int i = 0; i < parts.size() && !inside; ++i) {
            const QString id = DriveIdFromFolderName(parts[i], task.DriveIdent);
            if (id.isEmpty()) continue;
            inside = true;
            const QString root = DriveRootOf(id);
            const QString source =
                root.isEmpty() ? QString() : QDir::cleanPath(root + parts.mid(i + 1).join(QLatin1Char('/')));
            if (source.isEmpty() || !Reachable(source)) return {3, NotFound(source.isEmpty() ? parts[i] : source)};
            roots.push_back({folder, source});
        }
        if (!inside) {
            for (const QFileInfo& sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (sub.isSymLink()) continue;
                const QString id = DriveIdFromFolderName(sub.fileName(), task.DriveIdent);
                if (id.isEmpty()) continue;
                const QString root = DriveRootOf(id);
                if (root.isEmpty() || !Reachable(root)) return {3, NotFound(root.isEmpty() ? sub.filePath() : root)};
                roots.push_back({sub.filePath(), QDir::cleanPath(root)});
            }
        }
        if (roots.empty()) return {3, Tr("No info found for synchronizing with origin!")};
    }
    return {};
}

// One clean-up of a checked folder, in the steps a reader follows: scan
// (deleting beside it where nothing has to see the whole list), check the
// selection, open the log, confirm, delete, close the log and report. The
// members carry what the steps share.
class TCleanupRun {
public:
    TCleanupRun(const TCleanupTask& task, const QString& taskFile, TInteraction interaction,
                const TCleanupServices& services, const TCleanupKind& kind, const QString& folder,
                QString& notStarted);
    TBuResult Run(const std::vector<TScanRoot>& roots);

private:
    TDateTime now() const { return services.Now ? services.Now() : Now(); }
    bool Refuse(int code, const QString& msg);
    int Count(bool selectedOnly) const;
    int Found() const { return Count(false); }
    int CountSelected() const { return Count(true); }
    void BeginLog();
    void LogFailures();
    void MakeDeleter(int total);
    bool DeleteListedFiles();
    void Scan(const std::vector<TScanRoot>& roots);
    bool CheckSelection();
    void Confirm();
    void Delete();
    void DeleteRemote();
    void SetStatus();
    void WriteEnd();
    void ShowEnd();
    void Report();

    const TCleanupTask& task;
    const QString& taskFile;
    TInteraction interaction;
    const TCleanupServices& services;
    TLogService& log;
    TCleanupNoMail noMail;
    IRunMailReport& mail;
    TRunControl* control;
    const bool rootDirs;
    const bool sync;
    const bool freeSpace;
    const QString folder;
    QString& notStarted;

    // A server's folder is read into a local copy; the person is shown the
    // server's address wherever the copy would be named.
    const TShownPlace place;
    const TShownObserver shownObserver;

    TFileTransferList list;
    TToolProgress progress;
    TCleanupScanner scanner;
    // The selected files of the lines let go while the scan went on.
    int handed = 0;
    TDateTime start = 0;
    QString title;
    bool begun = false;
    TCleanupCounts counts;
    qsizetype failuresLogged = 0;
    std::optional<TCleanupDeleter> deleter;
    std::exception_ptr deleteFailure;

    int candidates = 0;
    QString status;
    QString summary;
    bool failed = false;
    bool stopped = false;
    bool lost = false;
};

TCleanupRun::TCleanupRun(const TCleanupTask& task, const QString& taskFile, TInteraction interaction,
                         const TCleanupServices& services, const TCleanupKind& kind, const QString& folder,
                         QString& notStarted)
    : task(task), taskFile(taskFile), interaction(interaction), services(services), log(*services.Log),
      mail(services.Mail ? *services.Mail : noMail), control(services.Control), rootDirs(kind.RootDirs),
      sync(kind.Sync), freeSpace(kind.FreeSpace), folder(folder), notStarted(notStarted),
      place{folder, services.ShownSource}, shownObserver(services.Observer, place),
      progress(shownObserver.Get(), QFileInfo(taskFile).completeBaseName()),
      scanner(task, list, std::floor(now()), control)
{
}

TBuResult TCleanupRun::Run(const std::vector<TScanRoot>& roots)
{
    Scan(roots);
    if (!CheckSelection()) return brError;
    if (!begun) BeginLog();
    LogFailures();
    Confirm();
    if (candidates > 0 || counts.Errors > 0) {
        Delete();
        WriteEnd();
        ShowEnd();
    }
    Report();
    return stopped ? brError : brOK;
}

bool TCleanupRun::Refuse(int code, const QString& msg)
{
    notStarted = msg;
    ExitStatus = code;
    return false;
}

// Lines are let go only where no confirmation could untick one, so the
// handed ones count as found and as selected alike.
int TCleanupRun::Count(bool selectedOnly) const
{
    int n = handed;
    for (int i = list.Released(); i < list.Count(); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        if ((e.IsSelected || !selectedOnly) && e.FType == (rootDirs ? ftDir : ftFile)) ++n;
    }
    return n;
}

void TCleanupRun::BeginLog()
{
    begun = true;
    start = now();
    title = taskFile.isEmpty() ? Tr("Cleanup")
                               : Tr("Cleanup task") + QStringLiteral(": ") + QFileInfo(taskFile).fileName();
    log.BeginLog(start, title);
    mail.InitMail(task.MailMode, start, Tr("Clean up backup directory"), title);
    if (services.LogSourceConnection) services.LogSourceConnection(log, mail);
    const QString dirLine = QStringLiteral("  ") + Tr("Directory:") + QStringLiteral(" ") +
                            (services.ShownSource.isEmpty() ? folder : services.ShownSource);
    mail.AddToMail(dirLine);
    const QString modeText = rootDirs ? Tr("Delete root directories")
                                      : (task.Subject == csSecCopies ? Tr("Delete security backups") : Tr("Delete files"));
    log.WriteToLog(QStringLiteral("  ") + SafeFormat(Tr("Mode: %s"), modeText));
    QString selection = QStringLiteral("  ") + Tr("Selection: ") + scanner.Age().Text;
    if (task.FilterMode != fmOff) selection += QStringLiteral(" [") + task.Filter + QStringLiteral("]");
    if (task.Types == 1) selection += QStringLiteral(" ") + SafeFormat(Tr("of type \"%s\""), task.TypeList);
    if (task.Types == 2) selection += QStringLiteral(" ") + SafeFormat(Tr("except for types \"%s\""), task.TypeList);
    log.WriteToLog(selection);
    log.WriteToLog(dirLine);
    if (sync && task.Sync == cySyncOrigin)
        log.WriteToLog(QStringLiteral("    ") + Tr("will be synchronized with source directory"));
    else if (sync)
        log.WriteToLog(QStringLiteral("    ") + SafeFormat(Tr("will be synchronized with \"%s\""),
                                                            ShortenPath(task.SyncDir, 40)));
    if (freeSpace)
        log.WriteToLog(QStringLiteral("    ") + SafeFormat(Tr("Delete only the oldest files to free %s"),
                                                            SizeStr(task.SpaceSize)));
}

// The folders the scan could not read, each told once, before what was
// deleted after it met them.
void TCleanupRun::LogFailures()
{
    for (; failuresLogged < scanner.Failures().size(); ++failuresLogged) {
        log.WriteErrorToLog(lmShort, kCleanupLogGroup, scanner.Failures()[failuresLogged], QString());
        ++counts.Errors;
    }
}

void TCleanupRun::MakeDeleter(int total)
{
    deleter.emplace(folder, task.UseRecycler, task.EmptyDirs, task.EmptyRoot, log, control);
    progress.SetTotal(total);
    progress.FilesDone(0);
    // The bar counts what was selected: files, or whole folders.
    deleter->Progress = [this](const TCleanupCounts& c, const QString& rel) {
        progress.Handled(rel, Tr("is being deleted"), 0, rootDirs ? DirsDeletedText(c.Dirs) : FilesDeletedText(c.Files));
        progress.FilesDone(static_cast<int>((rootDirs ? c.Dirs : c.Files) + c.Errors));
    };
}

// The files of the folders listed so far, deleted while the scan goes on
// once the list holds enough lines; false stops the scan.
bool TCleanupRun::DeleteListedFiles()
{
    if (list.Count() - list.Released() < StreamedLines) return true;
    const int files = CountSelected() - handed;
    if (files == 0) return true;
    try {
        if (!begun) BeginLog();
        if (!deleter) MakeDeleter(handed + files);
        else progress.SetTotal(handed + files);
        LogFailures();
        deleter->DeleteFiles(list, counts);
    } catch (...) {
        // Told as a failure of the deletion after the scan.
        deleteFailure = std::current_exception();
        return false;
    }
    handed += files;
    list.ReleaseBefore(list.Count(), [](const TFileTransferInfo&) { return false; });
    return !(control && control->Stopped());
}

void TCleanupRun::Scan(const std::vector<TScanRoot>& roots)
{
    // Unattended, the files of the folders listed are deleted while the scan
    // goes on, and the list lets their lines go: a clean-up of a million
    // files does not hold them all. A confirmation shows the whole list, the
    // space goal sorts it, a server's folder is deleted on the server in one
    // go, and a synchronisation deletes nothing at all once a source turns
    // out doubtful late in the scan: those keep the whole list. A run whose
    // scan finds fewer lines than the bound deletes, logs and counts as if
    // nothing went on beside it.
    const bool streamed = !services.Confirm && !freeSpace && !services.RemoteDelete &&
                          services.ShownSource.isEmpty() && !sync && !rootDirs;
    if (streamed) scanner.FolderListed = [this] { return DeleteListedFiles(); };
    for (const TScanRoot& r : roots) {
        if ((control && control->Stopped()) || !scanner.SourceDoubt().isEmpty()) break;
        progress.Found(Found(), r.Backup);
        if (!r.Source.isEmpty()) list.AddItem(r.Source + QStringLiteral(" <=>"), ftTarget, QString(), QString(), 0, 0);
        if (rootDirs) scanner.ScanRootDirs(r.Backup);
        else scanner.ScanDirectory(r.Backup, r.Source);
    }
    progress.Found(Found());
}

// False when what the scan found may not be deleted: notStarted says why.
bool TCleanupRun::CheckSelection()
{
    // A source that cannot be trusted deletes nothing at all: not even what
    // other, readable folders would have allowed.
    if (!scanner.SourceDoubt().isEmpty())
        return Refuse(3, Tr("Source directory not available") + QStringLiteral(": ") + scanner.SourceDoubt() +
                             QStringLiteral(" - ") + Tr("nothing was deleted"));
    if (control && control->Stopped() && !begun) return Refuse(5, CanceledText());
    if (freeSpace) {
        // Copies the task keeps are never deleted for space.
        const int kept = RemoveKeptHistoryCopies(list, task.BakSec.FileSuffix);
        // A goal that even deleting every candidate cannot reach deletes
        // nothing: emptying the backup would not do what was asked either.
        int files = 0;
        const int64_t bytes = SelectedFileBytes(list, files);
        if (files + kept > 0 && bytes < task.SpaceSize)
            return Refuse(4, SafeFormat(Tr("Deleting all %u matching files would free only %s, not %s: nothing was deleted"),
                                        static_cast<uint32_t>(files), SizeStr(bytes), SizeStr(task.SpaceSize)));
        TrimToFreeSpace(list, task.SpaceSize);
    }
    return true;
}

void TCleanupRun::Confirm()
{
    candidates = CountSelected();
    TRestoreConfirmation call;
    call.Sync = true;
    // The server's address for a server's folder, not the copy it is read into.
    call.Source = services.ShownSource.isEmpty() ? folder : services.ShownSource;
    call.Count = candidates;
    ShowListRootsAt(list, place);
    if (services.Confirm && !services.Confirm(list, call) && candidates > 0) {
        // Nothing the user did not agree to is deleted.
        const QString line = QStringLiteral("  ==> ") + Tr("Canceled by user");
        log.WriteToLog(line);
        mail.AddToMail(line);
        status = Tr("OK");
        candidates = 0;
    } else if (candidates == 0) {
        const QString nothing = rootDirs ? Tr("No matching directories found!") : Tr("No matching files for Cleanup found!");
        log.WriteToLog(QStringLiteral("  ==> ") + nothing);
        mail.AddToMail(QStringLiteral("  ==> ") + nothing);
        status = Tr("OK");
    } else {
        // What was unticked in the confirmation stays.
        candidates = CountSelected();
    }
}

void TCleanupRun::Delete()
{
    try {
        if (deleteFailure) std::rethrow_exception(deleteFailure);
        if (!deleter) MakeDeleter(candidates);
        else progress.SetTotal(candidates);
        if (services.RemoteDelete) {
            DeleteRemote();
        } else if (candidates > 0) {
            if (rootDirs) deleter->DeleteSelectedDirs(list, counts);
            else deleter->DeleteSelectedFiles(list, counts);
        }
        stopped = control && control->Stopped();
        SetStatus();
    } catch (const std::exception& e) {
        status = Tr("Unexpected error");
        log.WriteToLog(QStringLiteral("  *** ") + status + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                       QStringLiteral(")"));
        ExitStatus = 4;
        failed = true;
    }
}

void TCleanupRun::DeleteRemote()
{
    QString lostText;
    if (candidates > 0 && rootDirs)
        lost = !DeleteTreesOnServer(services, folder, list, task.EmptyRoot, log, counts, lostText);
    else if (candidates > 0)
        lost = !DeleteOnServer(services, folder, list, task.EmptyDirs, log, control, counts, lostText);
    if (lost) {
        // With its cause: whoever reads the log must tell a server that
        // went away from a refused login.
        const QString lostLine = lostText.isEmpty() ? Tr("FTP connection lost!") : lostText;
        const QString line = QStringLiteral("  *** ") + lostLine;
        // Its exit code is a cancel's: the error log says what happened.
        log.SetEndStatusText(lostLine);
        log.WriteToLog(lmShort, line);
        mail.AddToMail(line);
    }
}

void TCleanupRun::SetStatus()
{
    if (lost) {
        // What was not deleted is still there; the run did not finish.
        status = Tr("FTP connection lost!");
        ExitStatus = 5;
        failed = true;
    } else if (counts.Errors > 0) {
        status = SafeFormat(Tr("%u error(s) on deleting"), counts.Errors);
        ExitStatus = 4;
        failed = true;
    } else if (stopped) {
        status = CanceledText();
        ExitStatus = 5;
        failed = true;
    } else {
        status = Tr("OK");
    }
}

void TCleanupRun::WriteEnd()
{
    log.WriteErrorSummary();
    const QString end = QStringLiteral("  ==> ") + Tr("End") + QStringLiteral(": ") + DateTimeToStr(now());
    log.WriteToLog(end);
    mail.AddToMail(end);
    // A file clean-up counts its files: the folders it left empty and
    // removed are named one by one in the long log.
    summary = QStringLiteral("  ") + Tr("Status: ") + status + QStringLiteral(" (") +
              (rootDirs ? DirsDeletedText(counts.Dirs) + QStringLiteral(" - ") : QString()) +
              FilesDeletedText(counts.Files) + QStringLiteral(")");
    log.WriteToLog(summary);
}

// Shown once the log holds the whole run: "Log" shows all of it.
void TCleanupRun::ShowEnd()
{
    if (!services.ShowEnd) return;
    const QString filesText = FilesDeletedText(counts.Files);
    const QString doneText = rootDirs ? DirsDeletedText(counts.Dirs) : filesText;
    const QString extra = rootDirs ? QStringLiteral(" (") + filesText + QStringLiteral(")") : QString();
    TToolEnd display;
    if (!failed) {
        display.Line1 = doneText + extra;
    } else if (counts.Errors > 0) {
        display.Status = psError;
        display.Line1 = doneText + QStringLiteral(" - ") +
                        FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), counts.Errors, true) + extra;
        display.Color = EndColorError;
    } else {
        display.Status = ExitStatus == 5 && !lost ? psCancel : psError;
        display.Line1 = status + QStringLiteral(" - ") + doneText + extra;
        display.Color = EndColorError;
    }
    display.Heading = Tr("Cleanup completed");
    services.ShowEnd(display);
}

void TCleanupRun::Report()
{
    SendRunReport(mail, log, task.MailMode, task.MailData, start, now(), taskFile, Tr("Cleanup on "), summary,
                  status, failed, interaction);
    if (services.RunEnd) {
        // Empty folders are removed for good even when files go to the trash.
        const bool trash = task.UseRecycler && !services.RemoteDelete;
        services.RunEnd(title + QStringLiteral(" - ") + Tr("Status: ") + status + QStringLiteral(" - ") +
                        SafeFormat(Tr("files deleted: %u, directories deleted: %u"), counts.Files, counts.Dirs) +
                        QStringLiteral(" - ") +
                        (trash ? (rootDirs ? Tr("moved to the trash") : Tr("files moved to the trash"))
                               : Tr("deleted for good")));
    } else if (failed) {
        // Without an end printer (a window's run) the failure still reaches
        // a terminal that started it.
        TellConsole(services.Console, (summary.isEmpty() ? status : summary).trimmed());
    }
}

}  // namespace

TBuResult RunLocalCleanup(const TCleanupTask& task, const QString& taskFile, TInteraction interaction,
                          const TCleanupServices& services, QString& notStarted)
{
    notStarted.clear();
    const TCleanupKind kind = KindOf(task);
    QString folder;
    std::vector<TScanRoot> roots;
    TRefusal refusal = CheckFolder(task, kind, folder);
    if (refusal.Code == 0) refusal = FindSourceRoots(task, kind.Sync, folder, roots);
    if (refusal.Code != 0) {
        notStarted = refusal.Text;
        ExitStatus = refusal.Code;
        return brError;
    }
    TCleanupRun run(task, taskFile, interaction, services, kind, folder, notStarted);
    return run.Run(roots);
}

TBuResult StartClean(const QString& taskFile, int endAction, TInteraction interaction,
                     const TCleanupServices& services)
{
    (void)endAction;
    TCleanupTask task = NewCleanupTask();
    const TToolStart start{Tr("Clean up backup directory"), Tr("Cleanup task"),
                           Tr("Invalid task configuration") + QStringLiteral(": "), false, true, services.Log,
                           services.Mail, services.Now, services.Console, services.RunEnd, Tr("Cleanup on "),
                           TRunKind::rkCleanup};
    return StartToolTask(
        taskFile, interaction, start,
        [&] {
            task.ProtMode = GetLogModeFor(32);
            const TCleanupFileResult read = ReadCleanupTaskFile(taskFile, task);
            return TToolStartTask{read, task.ProtMode, task.TaskLogName, task.MailMode, task.MailData};
        },
        [&](const std::function<void(const QString&)>& runEnd, QString& msg) {
            TCleanupServices runServices = services;
            runServices.RunEnd = runEnd;
            runServices.ShowEnd = EndShownAsEnded(services.ShowEnd, taskFile);
            return RunCleanupTask(task, taskFile, interaction, runServices, msg);
        });
}

TBuResult RunCleanupTask(const TCleanupTask& task, const QString& taskFile, TInteraction interaction,
                         const TCleanupServices& services, QString& msg)
{
    msg.clear();
    TBuResult result = brError;
    const TCleanupServices& endServices = services;
    if (task.CuFtp && (task.UseRecycler || task.FreeSpace)) {
        // A server has no trash and no free space of the local volume:
        // refused rather than run as something else.
        msg = Tr("Invalid task configuration") + QStringLiteral(": ") +
              Tr("on an FTP server nothing goes to a trash and no space is freed by size");
        ExitStatus = 6;
    } else if (const QString login = ToolFtpLoginProblem(task.CuFtp, task.FtpPar); !login.isEmpty()) {
        msg = login;
        ExitStatus = 6;
    } else if (task.CuFtp) {
        QString error;
        const std::unique_ptr<TFtpStage> stage = TFtpStage::Fetch(task.FtpPar, false, services.Control, error);
        if (!stage) {
            msg = error;
        } else {
            TCleanupTask runTask = task;
            runTask.Directory = stage->Folder();
            TCleanupServices runServices = endServices;
            runServices.ShownSource = GetFtpUrl(task.FtpPar);
            runServices.ServerFolder = task.FtpPar.Directory;
            runServices.LogSourceConnection = [&task, &stage](TLogService& l, IRunMailReport& m) {
                WriteFtpSecurityLines(l, m, task.FtpPar.SecureMode, stage->Tls(), task.FtpPar.Host);
            };
            // A server that cannot be reached again, or lost on the way,
            // ends the run with the cause; one that turned the whole
            // folder away (it is gone now) fails each entry not tried yet
            // with its answer.
            const auto untried = [](const QStringList& relPaths, const QStringList& deleted, QStringList& failed,
                                    const TFtpOutcome& outcome, QString& lost) {
                if (outcome.Lost) {
                    lost = outcome.Error;
                    return false;
                }
                for (const QString& rel : relPaths)
                    if (!deleted.contains(rel)) failed << rel + QStringLiteral(": ") + outcome.Error;
                return true;
            };
            runServices.RemoteDelete = [&task, untried](const QStringList& relPaths, bool folders,
                                                        QStringList& deleted, QStringList& failed, QString& lost) {
                TFtpOutcome outcome;
                if (DeleteFtpFiles(task.FtpPar, relPaths, folders, deleted, failed, outcome)) return true;
                return untried(relPaths, deleted, failed, outcome, lost);
            };
            runServices.RemoteDeleteTrees = [&task, &services, untried](const QStringList& relPaths,
                                                                        bool deleteSelf, QStringList& deleted,
                                                                        QStringList& failed, uint32_t& files,
                                                                        QString& lost) {
                TFtpOutcome outcome;
                int n = 0;
                const bool done =
                    DeleteFtpTrees(task.FtpPar, relPaths, deleteSelf, services.Control, deleted, failed, n, outcome);
                files += static_cast<uint32_t>(n);
                return done || untried(relPaths, deleted, failed, outcome, lost);
            };
            result = RunLocalCleanup(runTask, taskFile, interaction, runServices, msg);
        }
    } else {
        result = RunLocalCleanup(task, taskFile, interaction, endServices, msg);
    }
    return result;
}

TBuResult RunCleanupTasks(const QStringList& taskList, int endAction, TInteraction interaction,
                          const TCleanupServices& services)
{
    return RunToolTaskList(taskList, QStringLiteral("cuj"), EventCleanupTaskMissing, services.ReportEvent,
                           [&](const QString& file) { return StartClean(file, endAction, interaction, services); },
                           services.Log);
}

}  // namespace corvasta
