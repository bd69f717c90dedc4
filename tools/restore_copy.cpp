#include "tools/restore_copy.h"

#include "engine/aes_stream.h"
#include "engine/copy_error_msg.h"
#include "engine/restore_threads.h"
#include "engine/workers_in_flight.h"
#include "engine/zip_read.h"
#include "foundation/display_texts.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/long_path.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/folder_listing.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "tools/archive_links.h"
#include "tools/backup_walk_parts.h"
#include "tools/tool_log_groups.h"
#include "tools/tool_task_run.h"
#include "tools/tool_progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <climits>
#include <deque>
#include <memory>

namespace corvasta {

TRestoreCopier::TRestoreCopier(const TRestoreTask& task, TLogService& log, TRunControl* control,
                               TRunObserver* observer, TRunInteraction* ask, const QString& title)
    : task_(task),
      log_(log),
      control_(control),
      observer_(observer),
      passwords_(task.DefPwd, ask, title),
      cryptPwd_(task.DefPwd)
{
    if (!task.Origin) links_.SetRoot(task.Dest);
}

void TRestoreCopier::SetOriginRoots(const QStringList& roots)
{
    if (task_.Origin) links_.SetRoots(roots);
}

SysError TRestoreCopier::DeleteFile(const QString& path)
{
    if (!links_.Active()) return XlDeleteFile(path, true);
    QString message;
    SysError err = ERROR_SUCCESS;
    const TFolderHandlePtr folder = links_.Hold(QFileInfo(path).path(), false, message, err);
    LinkLeftAlone(message);
    if (err == ERROR_NOT_READY) DestinationGone();
    if (!folder) return err != ERROR_SUCCESS ? err : ERROR_PATH_NOT_FOUND;
    return XlDeleteFile(folder->Anchored(QFileInfo(path).fileName()), true);
}

void TRestoreCopier::DestinationGone()
{
    if (!gone_)
        Error(SafeFormat(Tr("The volume of \"%s\" is not available!"), links_.GoneRoot()), SystemErrorMessage(ERROR_NOT_READY));
    gone_ = true;
}

bool TRestoreCopier::FolderSafe(const QString& dir)
{
    QString message;
    if (links_.Passes(dir, message)) return true;
    LinkLeftAlone(message);
    return false;
}

void TRestoreCopier::LinkLeftAlone(const QString& message)
{
    if (message.isEmpty()) return;
    Error(message, SystemErrorMessage(ERROR_CANT_RESOLVE_FILENAME));
    TellConsole(console_, message);
}

void TRestoreCopier::SetArchivePassword(const QString& password, int keyMode)
{
    if (!password.isEmpty()) cryptPwd_ = password;
    passwords_.Preset(password);
    keyMode_ = keyMode;
}

QStringList TRestoreCopier::ActionLines(const TFileTransferInfo& e, bool compressed, bool encrypted,
                                        const QString& dest) const
{
    if (!log_.Takes(lmVerbose)) return {};
    QString existing = Tr("not present");
    TFileAttributeData data;
    if (GetFileAttributesData(AddLongPathPrefix(dest), data, false) == ERROR_SUCCESS)
        existing = FileAttrToStr(static_cast<int>(data.FileAttributes)) + QLatin1Char(' ') +
                   TimeStampText(FileTimeToLocalDateTimeDef(data.LastWriteTime));
    return {QStringLiteral("      ") + SafeFormat(CopyActionText(true, compressed, encrypted), place_.Path(e.FSource),
                                                  SizeStr(e.USize), dest),
            QStringLiteral("         ") + FileAttrToStr(e.FAttr) + QLatin1Char(' ') + TimeStampText(e.FTimeStamp) +
                QStringLiteral(" -> ") + existing};
}

void TRestoreCopier::NoteServerFolder(const TFileTransferInfo& e)
{
    if (serverFolder_.isEmpty() || !place_.Active()) return;
    const QString rel = QDir(place_.Staged).relativeFilePath(e.FSource);
    if (rel.startsWith(QStringLiteral(".."))) return;
    log_.WriteToLog(lmVerbose, QStringLiteral("   => ") + SafeFormat(Tr("Current FTP directory: \"%s\""),
                                                                  ServerFolderText(serverFolder_, rel)));
}

void TRestoreCopier::WriteLines(const QStringList& lines)
{
    for (const QString& line : lines) log_.WriteToLog(lmVerbose, line);
}

void TRestoreCopier::Error(const QString& text, const QString& detail)
{
    // A cause may name the file it could not read.
    log_.WriteErrorToLog(lmShort, kRestoreLogGroup, place_.Text(text), place_.Text(detail));
}

int TRestoreCopier::RestoreFile(const TFileTransferInfo& e, TZipRead* zip, QString& dest, QString writeAt,
                                QString& errMsg)
{
    bool encrypted = e.Encrypted;
    if (task_.NoDecrypt && !e.FromZip && e.FSource.endsWith(QStringLiteral(".enc"), Qt::CaseInsensitive)) {
        encrypted = false;
        dest += QStringLiteral(".enc");
        writeAt += QStringLiteral(".enc");
    }
    for (;;) {
        bool compressed = e.Compressed;
        QString pwd;
        if (encrypted) {
            switch (passwords_.Need(e.FSource, Tr("To restore encrypted file:\r\n%s\r\nrequires a password!"), pwd)) {
            case TPasswordAnswer::Missing:
                // Nobody is asked during a run without windows: an encrypted
                // copy without the task's fixed password is an error, not a wait.
                errMsg = Tr("A password is required to restore encrypted files");
                return EngineCode(errError, errDecrypt) | 11;
            case TPasswordAnswer::Cancel:
                cancelled_ = true;
                if (control_) control_->Cancel();
                return 1;
            case TPasswordAnswer::Stored:
                // An archive entry has no stored form of its own to restore.
                if (e.FromZip) return 1;
                // The copy as it lies in the backup, under its stored name.
                dest += QLatin1Char('.') + QFileInfo(e.FSource).suffix();
                writeAt += QLatin1Char('.') + QFileInfo(e.FSource).suffix();
                compressed = false;
                encrypted = false;
                break;
            case TPasswordAnswer::Use: break;
            }
        }
        const int code = CopyOne(e, zip, encrypted, compressed, pwd, dest, writeAt, errMsg);
        if ((code & 0xFF) == errDecrypt && encrypted && passwords_.Rejected()) {
            errMsg.clear();
            continue;
        }
        return code;
    }
}

int TRestoreCopier::CopyOne(const TFileTransferInfo& e, TZipRead* zip, bool encrypted, bool compressed,
                            const QString& pwd, const QString& dest, const QString& writeAt, QString& errMsg)
{
    if (observer_) observer_->Prompt(ssFile, QString(), e.FSource, e.USize);
    WriteLines(ActionLines(e, compressed, encrypted, dest));
    if (e.FromZip) {
        if (!zip) {
            errMsg = Tr("The archive could not be read");
            return EngineCode(errError, errRead);
        }
        try {
            // The reader keeps the keys it derived ahead for the following
            // entries: it is given a new password only when that changed.
            if (encrypted && (!zip->Encrypted() || pwd != cryptPwd_)) {
                zip->InitEncryption(PasswordBytes(pwd), keyMode_);
                cryptPwd_ = pwd;
            }
            zip->ExtractToFile(e.DirIndex, writeAt, false);
            return 0;
        } catch (const EZipError& z) {
            errMsg = z.SysErrorMsg.isEmpty() ? z.Message() : z.SysErrorMsg;
            return z.ZipError != 0 ? z.ZipError : EngineCode(errError, errRead);
        } catch (const Exception& x) {
            errMsg = x.Message();
            return EngineCode(errError, errRead);
        }
    }
    std::unique_ptr<TCopyThread> worker = MakeWorker(e, encrypted, compressed, pwd, writeAt, dest == e.FDest);
    if (control_) control_->AttachWorker(worker.get());
    worker->Start();
    worker->WaitUntilDone();
    if (control_) control_->DetachWorker(worker.get());
    const int code = worker->ErrorCode();
    if (code != 0) errMsg = worker->SysErrorMsg();
    return code;
}

std::unique_ptr<TCopyThread> TRestoreCopier::MakeWorker(const TFileTransferInfo& e, bool encrypted, bool compressed,
                                                        const QString& pwd, const QString& dest, bool destAsSeen)
{
    if (encrypted && (!key_ || keyPwd_ != pwd)) {
        key_ = std::make_shared<TEncryption>(PasswordBytes(pwd), 0, CopyBufferSize());
        keyPwd_ = pwd;
    }
    const std::shared_ptr<TEncryption> key = encrypted ? key_ : nullptr;
    std::unique_ptr<TCopyThread> worker;
    if (compressed && e.ZipCompressed)
        worker = std::make_unique<TUnZipThread>(e.FSource, dest, key, CopyBufferSize());
    else if (compressed) worker = std::make_unique<TGUnZipThread>(e.FSource, dest, key, CopyBufferSize());
    else worker = std::make_unique<TDecryptThread>(e.FSource, dest, key, CopyBufferSize());
    worker->SetCopyCreationTime(task_.CreationTime);
    worker->SetCopyPermissions(task_.CopyPermissions);
    worker->SetCopyStorage(false);
    worker->SetCopyAltStreams(task_.CopyAltStreams && !compressed);
    worker->SetResetArchiveBit(task_.ArchBit);
    worker->SetOverwrite(true);
    worker->SetDestNameFree(e.DestSeenFree && destAsSeen);
    if (progress_) {
        // The handler keeps to the progress state of its own: the copies in
        // flight report on their own threads.
        worker->SetSynchronizedProgress(false);
        worker->SetOnProgress(progress_->WorkerHandler());
    }
    if (e.SourceStatus) worker->SetSourceStatus(*e.SourceStatus, e.SourceAttr, false);
    return worker;
}

int TRestoreCopier::RestoreCopyRun(TFileTransferList& list, int first, std::vector<int>& links,
                                   QString& madeFolder, TRestoreCounts& counts)
{
    struct TRunning {
        int ListIndex;
        // What the worker writes into, held until the worker is gone (it
        // removes its temporary there when it failed).
        TFolderHandlePtr Folder;
        std::unique_ptr<TCopyThread> Worker;
        QStringList Lines;  // the log's lines of the file, written with its result
    };
    std::deque<TRunning> inFlight;
    QSet<QString> inFlightDests;  // two copies of one file never race for its name
    const auto finishOldest = [&] {
        TRunning r = std::move(inFlight.front());
        inFlight.pop_front();
        const TFileTransferInfo& e = list.GetFileTransferInfo(r.ListIndex);
        inFlightDests.remove(e.FDest);
        // A run that stops lets no copy go on.
        if (Stopped()) r.Worker->Cancel();
        r.Worker->WaitUntilDone();
        if (control_) control_->DetachWorker(r.Worker.get());
        WriteLines(r.Lines);
        const int code = r.Worker->ErrorCode();
        Account(e, code, e.FDest, code != 0 ? r.Worker->SysErrorMsg() : QString(), counts);
    };
    const size_t limit = WorkersInFlightLimit();
    int next = first;
    // The copies under way go on while the scan finds the next entries;
    // those that ended meanwhile are accounted first.
    const auto has = [&] {
        while (next >= list.Count() && more_) {
            while (!inFlight.empty() && inFlight.front().Worker->Done()) finishOldest();
            TakeMore(list, counts, inFlight.empty() ? next : inFlight.front().ListIndex);
        }
        return next < list.Count();
    };
    for (; !Ending() && has(); ++next) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(next);
        // The server's folder named in the log comes after the lines of the
        // files of the folder before it.
        if (!serverFolder_.isEmpty() && e.IsSelected && IsDirEntry(e.FType, task_.EmptyDirs))
            while (!inFlight.empty()) finishOldest();
        const TRunStep step = StepOver(e, next, links, counts);
        if (step == rsEndOfRun) break;
        if (step == rsHandled) continue;
        // Encrypted copies share the key and may need the password asked
        // for: they go one at a time, after the copies before them.
        if (e.FromZip || e.Encrypted) break;
        if (!Fed(list, next, counts, [&] {
                while (!inFlight.empty()) finishOldest();
            }))
            continue;
        if (inFlightDests.contains(e.FDest))
            while (!inFlight.empty()) finishOldest();
        MakeRoomInFlight(
            inFlight, limit, [](const TRunning& r) { return r.Worker->Done(); }, finishOldest,
            [this] { return Stopped(); });
        if (Stopped()) break;
        TFolderHandlePtr held;
        QString writeAt;
        if (!PrepareFolder(e.FDest, madeFolder, counts, held, writeAt, BackupFolderOf(e))) continue;
        if (observer_) observer_->Prompt(ssFile, QString(), e.FSource, e.USize);
        QStringList lines = ActionLines(e, e.Compressed, false, e.FDest);
        std::unique_ptr<TCopyThread> worker = MakeWorker(e, false, e.Compressed, QString(), writeAt, true);
        if (control_) control_->AttachWorker(worker.get());
        worker->Start();
        inFlightDests.insert(e.FDest);
        inFlight.push_back({next, std::move(held), std::move(worker), std::move(lines)});
    }
    while (!inFlight.empty()) finishOldest();
    return next;
}

bool TRestoreCopier::CreateLink(const QString& linkFile, const QString& linkPath, const QString& writeAt)
{
    QFile f(linkFile);
    if (!f.open(QIODevice::ReadOnly)) {
        Error(SafeFormat(Tr("File not found: \"%s\""), linkPath), QString());
        return false;
    }
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    const QString target = lines.value(1).trimmed();
    bool ok = false;
    int type = lines.value(2).trimmed().toInt(&ok);
    if (!ok) type = 2;
    if (target.isEmpty()) {
        Error(SafeFormat(Tr("Error creating symbolic link: \"%s\" (%s)"), linkPath, Tr("no target")), QString());
        return false;
    }
    if (writeAt == linkPath) QDir().mkpath(QFileInfo(linkPath).path());
    const SysError code = type == 1 ? XlCreateJunction(writeAt, target) : PosixSymlink(target, writeAt);
    if (code != 0) {
        const QString fmt = type == 1 ? Tr("Error creating symbolic link to a folder: \"%s\" (%s)")
                                      : Tr("Error creating symbolic link: \"%s\" (%s)");
        Error(SafeFormat(fmt, linkPath, SystemErrorMessage(code)), QString());
        return false;
    }
    return true;
}

bool TRestoreCopier::IsArchiveLink(const TFileTransferInfo& e, const TZipRead& zip)
{
    return e.FromZip && e.DirIndex >= 0 && e.DirIndex < zip.Count() && IsLinkMode(zip.Entry(e.DirIndex).UnixMode);
}

void TRestoreCopier::TakeArchiveLink(const TFileTransferInfo& e, TZipRead& zip, TRestoreCounts& counts)
{
    if (observer_) observer_->Prompt(ssFile, QString(), e.FSource, e.USize);
    QByteArray target;
    try {
        target = zip.ExtractToBytes(e.DirIndex, PATH_MAX - 1);
    } catch (const EZipError& z) {
        Account(e, z.ZipError != 0 ? z.ZipError : EngineCode(errError, errRead), e.FDest,
                z.SysErrorMsg.isEmpty() ? z.Message() : z.SysErrorMsg, counts);
        return;
    } catch (const Exception& x) {
        Account(e, EngineCode(errError, errRead), e.FDest, x.Message(), counts);
        return;
    }
    const QString refusal = ArchiveLinkRefusal(e.FSource, target);
    if (refusal.isEmpty()) {
        QString text;
        DecodeFileName(target, text);
        archiveLinks_.push_back({e, text});
        return;
    }
    // Made as a file holding the target's path it would pass for restored
    // while it is not what the archive held.
    ++counts.Done;
    ++counts.Errors;
    const QString text = SafeFormat(Tr("Symbolic link not restored: \"%s\" (%s)"), e.FDest, refusal);
    Error(text, QString());
    TellConsole(console_, text);
    ShowCounts(counts);
}

void TRestoreCopier::MakeArchiveLinks(TRestoreCounts& counts)
{
    for (const TArchiveLink& l : archiveLinks_) {
        if (Stopped()) break;
        const TFileTransferInfo& e = l.Entry;
        QString writeAt = e.FDest;
        TFolderHandlePtr folder;
        if (links_.Active()) {
            folder = HoldFolder(QFileInfo(e.FDest).path(), true);
            if (!folder) {
                ++counts.Done;
                ++counts.Errors;
                continue;
            }
            writeAt = folder->Anchored(QFileInfo(e.FDest).fileName());
        } else if (!XlForceDirectories(QFileInfo(e.FDest).path())) {
            Error(SafeFormat(Tr("Could not create directory: \"%s\""), QFileInfo(e.FDest).path()), QString());
            ++counts.Done;
            ++counts.Errors;
            continue;
        }
        if (const SysError err = PosixPlaceSymlink(l.Target, writeAt); err != ERROR_SUCCESS) {
            Error(SafeFormat(Tr("Error creating symbolic link: \"%s\" (%s)"), e.FDest, SystemErrorMessage(err)),
                  QString());
            ++counts.Done;
            ++counts.Errors;
            ShowCounts(counts);
            continue;
        }
        Account(e, 0, e.FDest, QString(), counts);
    }
    archiveLinks_.clear();
}

bool TRestoreCopier::RemoveEmptyDirs(const QString& root, const QString& subDir)
{
    const QString f = QDir::cleanPath(subDir.isEmpty() ? root : root + QLatin1Char('/') + subDir);
    TPosixStat st;
    if (PosixStat(f, false, st) != ERROR_SUCCESS || !st.IsDirectory()) return true;
    bool empty = true;
    std::vector<TFolderEntry> entries;
    // A folder that could not be read to its end is not known to be empty.
    if (ListFolder(f, entries) != ERROR_SUCCESS) return false;
    for (const TFolderEntry& e : entries) {
        if (Stopped()) return false;
        if (e.St.IsDirectory()) {
            if (!RemoveEmptyDirs(root, subDir.isEmpty() ? e.Name : subDir + QLatin1Char('/') + e.Name))
                empty = false;
        } else {
            empty = false;
        }
    }
    // The restored folder itself is the user's place (perhaps a mount point):
    // it stays even when nothing is left in it.
    if (!empty || subDir.isEmpty()) return empty;
    if (!links_.Active()) return XlRemoveDir(f) == 0;
    QString message;
    SysError err = ERROR_SUCCESS;
    const TFolderHandlePtr parent = links_.Hold(QFileInfo(f).path(), false, message, err);
    return parent && RemoveAt(*parent, QFileInfo(f).fileName(), true) == ERROR_SUCCESS;
}

void TRestoreCopier::MakeFolder(const TFileTransferInfo& e, TRestoreCounts& counts)
{
    if (!e.IsSelected || !IsDirEntry(e.FType, task_.EmptyDirs) || e.FDest.isEmpty()) return;
    NoteServerFolder(e);
    if (links_.Active()) {
        if (!HoldFolder(e.FDest, true, BackupFolderOf(e, true))) {
            ++counts.Done;
            ++counts.Errors;
        }
    } else if (!XlForceDirectories(e.FDest)) {
        Error(SafeFormat(Tr("Could not create directory: \"%s\""), e.FDest), QString());
    }
}

bool TRestoreCopier::PrepareFolder(const QString& dest, QString& madeFolder, TRestoreCounts& counts,
                                   TFolderHandlePtr& held, QString& writeAt, const QString& backupDir)
{
    const QString folder = QFileInfo(dest).path();
    writeAt = dest;
    held.reset();
    const auto fail = [&] {
        ++counts.Done;
        ++counts.Errors;
        return false;
    };
    // The folder is held open from its check on: the file is made, written
    // and renamed in it through the descriptor, so no folder on the way
    // swapped for a link meanwhile can send it elsewhere.
    if (links_.Active()) {
        held = HoldFolder(folder, true, backupDir);
        if (!held) return fail();
        writeAt = held->Anchored(QFileInfo(dest).fileName());
        madeFolder = folder;
        return true;
    }
    // The files of a folder come one after another: the folder is made (or
    // found) once for them, not looked at for each.
    if (folder != madeFolder && !XlForceDirectories(folder)) {
        Error(SafeFormat(Tr("Could not create directory: \"%s\""), folder), QString());
        return fail();
    }
    madeFolder = folder;
    return true;
}

QString TRestoreCopier::BackupFolderOf(const TFileTransferInfo& e, bool isFolder) const
{
    if (task_.RsFtp || e.FromZip || e.FSource.isEmpty()) return QString();
    return isFolder ? e.FSource : QFileInfo(e.FSource).path();
}

namespace {

// The rights of the folders a restore makes below its root: each pairs with
// the backup's folder as far from the end of backupDir, when that has the
// same name, and gets its rights (the owner's always, so that the restore
// can write into it). A private folder is never made readable by others,
// not even until the restore ends; a folder that pairs with nothing gets
// the default rights.
TFolderModeOf RightsLike(TFolderLinkGuard& links, const QString& dir, const QString& backupDir)
{
    if (backupDir.isEmpty()) return {};
    // Asked only when a level is made, which most holds of a restore never
    // do: the paths are split then, not for every file.
    struct TPairing {
        QStringList Levels;
        QStringList Backup;
    };
    std::shared_ptr<TPairing> pairing;
    return [&links, dir, backupDir, pairing](int level) mutable -> std::optional<uint32_t> {
        if (!pairing)
            pairing = std::make_shared<TPairing>(TPairing{links.LevelsBelowRoot(dir), backupDir.split(QLatin1Char('/'))});
        const QStringList& levels = pairing->Levels;
        const QStringList& backup = pairing->Backup;
        const qsizetype up = levels.size() - 1 - level;
        if (level < 0 || up < 0 || up >= backup.size() - 1) return std::nullopt;
        if (backup[backup.size() - 1 - up] != levels[level]) return std::nullopt;
        TPosixStat st;
        const QString folder = backup.mid(0, backup.size() - up).join(QLatin1Char('/'));
        if (PosixStat(folder, false, st) != ERROR_SUCCESS || !st.IsDirectory()) return std::nullopt;
        return (st.Mode & 0777) | 0700;
    };
}

}  // namespace

TFolderHandlePtr TRestoreCopier::HoldFolder(const QString& dir, bool make, const QString& backupDir)
{
    QString message;
    SysError err = ERROR_SUCCESS;
    const TFolderModeOf rights = make ? RightsLike(links_, dir, backupDir) : TFolderModeOf();
    TFolderHandlePtr held = links_.Hold(dir, make, message, err, rights);
    if (held) return held;
    if (err == ERROR_CANT_RESOLVE_FILENAME) {
        LinkLeftAlone(message);
    } else if (err == ERROR_NOT_READY) {
        DestinationGone();
    } else if (make) {
        Error(SafeFormat(Tr("Could not create directory: \"%s\""), dir), SystemErrorMessage(err));
    }
    return nullptr;
}

bool TRestoreCopier::Fed(TFileTransferList& list, int index, TRestoreCounts& counts, const std::function<void()>& drain)
{
    if (!feed_.Fetch || list.GetFileTransferInfo(index).FromZip) return true;
    QStringList refused;
    QString error;
    const bool fetched = feed_.Fetch(list, index, refused, error, drain ? drain : [] {});
    // A file the server would not give is a file not restored.
    for (const QString& text : refused) {
        ++counts.Done;
        ++counts.Errors;
        log_.WriteErrorToLog(lmShort, kRestoreLogGroup, text, QString());
    }
    if (!refused.isEmpty()) ShowCounts(counts);
    if (!fetched) {
        feedError_ = error.isEmpty() ? Tr("Connection to FTP server failed") : error;
        return false;
    }
    return list.GetFileTransferInfo(index).IsSelected;
}

void TRestoreCopier::Account(const TFileTransferInfo& e, int r, const QString& dest, const QString& errMsg,
                             TRestoreCounts& counts)
{
    if (feed_.Release) feed_.Release(e.FSource);
    if (r == 0) {
        ++counts.Done;
        if (task_.SyncMode) restored_.insert(dest);
        log_.WriteToLog(lmLong, QStringLiteral("      ") + Tr("Restored: ") + dest);
    } else if (r == 1) {
        log_.WriteToLog(lmLong, QStringLiteral("      ") + Tr("Skipped: ") + dest);
    } else if (IsUserBreak(r)) {
        // Nothing counted; the worker left no file behind.
    } else {
        ++counts.Done;
        // Every code that is no warning is an error: none may pass
        // unnoticed.
        if ((r & 0xF00) == 0x200) ++counts.Warnings;
        else ++counts.Errors;
        Error(GetCopyErrorMsg(r) + QStringLiteral(": ") + Tr("Restoring") + QStringLiteral(" ") + place_.Path(e.FSource) +
                  Tr(" to ") + dest,
              errMsg);
    }
    ShowCounts(counts);
}

void TRestoreCopier::ShowCounts(const TRestoreCounts& counts)
{
    if (progress_) progress_->FilesDone(counts.Done);
    if (observer_) {
        const int done = counts.Done - counts.Errors;
        observer_->StatusLine(0, FormatCountText(Tr("No files restored"), Tr("1 file restored"),
                                                 Tr("%u files restored"), done, true));
    }
}

TRestoreCopier::TRunStep TRestoreCopier::StepOver(const TFileTransferInfo& e, int index, std::vector<int>& links,
                                                   TRestoreCounts& counts)
{
    if (e.FType == ftZipName) return rsEndOfRun;
    if (e.FType == ftLink) {
        // Links are made last, once every file is in place.
        if (e.IsSelected) links.push_back(index);
        return rsHandled;
    }
    if (e.FType == ftDir || e.FType == ftEmpty) {
        MakeFolder(e, counts);
        return rsHandled;
    }
    return e.FType == ftFile && e.IsSelected ? rsFile : rsHandled;
}

bool TRestoreCopier::SkipsForeignEncryption(const TFileTransferInfo& e, const TZipRead* zip, TRestoreCounts& counts)
{
    if (!e.FromZip || !zip || e.DirIndex < 0 || e.DirIndex >= zip->Count()) return false;
    if (!zip->Entry(e.DirIndex).HasForeignEncryption()) return false;
    // A file not restored, an error: its cause was told for the archive.
    ++counts.Done;
    ++counts.Errors;
    ShowCounts(counts);
    return true;
}

int TRestoreCopier::RestoreZipRun(TFileTransferList& list, int first, TZipRead& zip, std::vector<int>& links,
                                  QString& madeFolder, TRestoreCounts& counts)
{
    std::vector<int> files;  // the list's entries of the items given to the reader
    std::vector<QStringList> lines;  // the log's lines of each, taken before it is written
    std::vector<TZipRead::TExtractItem> items;
    std::vector<TFolderHandlePtr> held;  // the folders written into, until the pass is over
    QSet<QString> dests;
    bool encrypted = false;
    int next = first;
    for (; next < list.Count(); ++next) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(next);
        const TRunStep step = StepOver(e, next, links, counts);
        if (step == rsEndOfRun) break;
        if (step == rsHandled || SkipsForeignEncryption(e, &zip, counts)) continue;
        if (!e.FromZip || (e.Encrypted && !passwords_.Known()) || IsArchiveLink(e, zip)) break;
        // An archive may hold one name twice: the later entry goes after the
        // earlier one is done, and wins as it would one at a time.
        if (dests.contains(e.FDest)) break;
        // A folder that cannot be made is told (and counted) now, ahead of
        // the results of the entries under way.
        TFolderHandlePtr folder;
        QString writeAt;
        if (!PrepareFolder(e.FDest, madeFolder, counts, folder, writeAt, BackupFolderOf(e))) continue;
        encrypted = encrypted || e.Encrypted;
        files.push_back(next);
        lines.push_back(ActionLines(e, e.Compressed, e.Encrypted, e.FDest));
        dests.insert(e.FDest);
        items.push_back({e.DirIndex, writeAt, e.DestSeenFree});
        if (folder && (held.empty() || held.back() != folder)) held.push_back(std::move(folder));
    }
    if (items.empty()) return next;
    if (encrypted) {
        QString pwd;
        passwords_.Need(QString(), QString(), pwd);
        try {
            // The reader keeps the keys it derived ahead for the following
            // entries: it is given a new password only when that changed.
            if (!zip.Encrypted() || pwd != cryptPwd_) {
                zip.InitEncryption(PasswordBytes(pwd), keyMode_);
                cryptPwd_ = pwd;
            }
        } catch (const Exception& x) {
            // Every entry fails as it would alone.
            for (const int f : files) {
                const TFileTransferInfo& e = list.GetFileTransferInfo(f);
                Account(e, EngineCode(errError, errRead), e.FDest, x.Message(), counts);
            }
            return next;
        }
    }
    int resumeAt = -1;  // an entry to try again alone, with the password asked anew
    bool stopped = false;
    zip.ExtractFiles(items, false, [&](size_t item, const EZipError* z) -> bool {
        const int index = files[item];
        // Entries behind one that asks for its password again are done
        // again after it, whatever became of them now.
        if (resumeAt >= 0 && index > resumeAt) return false;
        const TFileTransferInfo& e = list.GetFileTransferInfo(index);
        if (observer_) observer_->Prompt(ssFile, QString(), e.FSource, e.USize);
        int code = 0;
        QString errMsg;
        if (z) {
            errMsg = z->SysErrorMsg.isEmpty() ? z->Message() : z->SysErrorMsg;
            code = z->ZipError != 0 ? z->ZipError : EngineCode(errError, errRead);
        }
        // A wrong password that may be asked for again: the extractions
        // under way are cancelled and this entry asks alone.
        if (!stopped && !Stopped() && e.Encrypted && (code & 0xFF) == errDecrypt && passwords_.Rejected()) {
            resumeAt = index;
            return false;
        }
        WriteLines(lines[item]);
        // After a stop the extractions that completed are still reported
        // and counted; the cancelled ones left nothing.
        Account(e, code, e.FDest, errMsg, counts);
        stopped = stopped || Stopped();
        return !stopped;
    }, static_cast<int>(WorkersInFlightLimit()));
    if (stopped) return list.Count();
    if (resumeAt >= 0) {
        // The entry asks for its password alone; the run goes on after it.
        const TFileTransferInfo& e = list.GetFileTransferInfo(resumeAt);
        QString dest = e.FDest;
        QString errMsg;
        TFolderHandlePtr folder;
        QString writeAt;
        if (PrepareFolder(dest, madeFolder, counts, folder, writeAt, BackupFolderOf(e)))
            Account(e, RestoreFile(e, &zip, dest, writeAt, errMsg), dest, errMsg, counts);
        return resumeAt + 1;
    }
    return next;
}

void TRestoreCopier::ShowTotal(const TFileTransferList& list, int done)
{
    if (!progress_) return;
    int total = releasedFiles_;
    for (int i = 0; i < list.Count(); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        if (e.IsSelected && (e.FType == ftFile || e.FType == ftLink)) ++total;
    }
    progress_->SetTotal(total);
    progress_->FilesDone(done);
}

void TRestoreCopier::TakeMore(TFileTransferList& list, const TRestoreCounts& counts, int done)
{
    // The lines done with go before more come, but for what the run's end
    // still acts on: links made last, folders given their times.
    if (done - list.Released() >= 256) {
        const auto keep = [this](const TFileTransferInfo& e) {
            return e.IsSelected && (e.FType == ftLink || (IsDirEntry(e.FType, task_.EmptyDirs) && !e.FDest.isEmpty()));
        };
        for (int i = list.Released(); i < done; ++i) {
            const TFileTransferInfo& e = list.GetFileTransferInfo(i);
            if (!keep(e) && e.IsSelected && IsFileEntry(e.FType)) ++releasedFiles_;
        }
        list.ReleaseBefore(done, keep);
    }
    if (more_(list)) return;
    more_ = nullptr;
    // The bar's share is of the whole from here on; it stayed while the
    // scan was still finding files, rather than running ahead and back.
    ShowTotal(list, counts.Done);
}

bool TRestoreCopier::Has(TFileTransferList& list, int index, const TRestoreCounts& counts)
{
    while (index >= list.Count() && more_) TakeMore(list, counts, index);
    return index < list.Count();
}

void TRestoreCopier::RestoreFiles(TFileTransferList& list, TRestoreCounts& counts, const TMoreEntries& more)
{
    std::unique_ptr<TZipRead> zip;
    std::vector<int> links;
    QString madeFolder;
    more_ = more;
    releasedFiles_ = 0;
    if (!serverFolder_.isEmpty() && place_.Active())
        log_.WriteToLog(lmVerbose, QStringLiteral("   => ") + SafeFormat(Tr("FTP root directory: \"%s\""),
                                                                      ServerBaseText(serverFolder_)));
    if (!more_) ShowTotal(list, 0);
    else if (progress_) progress_->FilesDone(0);
    for (int i = 0; !Ending() && Has(list, i, counts); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        switch (e.FType) {
        case ftZipName: {
            zip.reset();
            try {
                zip = std::make_unique<TZipRead>(e.FSource, PasswordBytes(cryptPwd_), keyMode_, CopyBufferSize());
                zip->ReadDirectory();
                // Told once for the archive, not once for each such entry.
                if (const int foreign = zip->ForeignEncryptedCount()) {
                    Error(SafeFormat(Tr("Error reading from \"%s\""), e.FSource),
                          SafeFormat(Tr("%d entries are encrypted with the traditional zip encryption (ZipCrypto) "
                                        "or another method than AES, which is not supported: they are not restored"),
                                     foreign));
                }
            } catch (const EZipError& z) {
                Error(GetCopyErrorMsg(z.ZipError) + QStringLiteral(": ") + e.FSource, z.SysErrorMsg);
                ++counts.Errors;
                zip.reset();
            } catch (const Exception& x) {
                Error(GetCopyErrorMsg(0x4104) + QStringLiteral(": ") + e.FSource, x.Message());
                ++counts.Errors;
                zip.reset();
            }
            break;
        }
        case ftDir:
        case ftEmpty: MakeFolder(e, counts); break;
        case ftLink:
            if (e.IsSelected) links.push_back(i);
            break;
        case ftFile: {
            if (!e.IsSelected || SkipsForeignEncryption(e, zip.get(), counts) || !Fed(list, i, counts)) break;
            if (zip && IsArchiveLink(e, *zip)) {
                TakeArchiveLink(e, *zip, counts);
                break;
            }
            // The entries of an archive go out several at once, in one pass
            // over it; one whose password must be asked for goes alone.
            if (e.FromZip && zip && (!e.Encrypted || passwords_.Known())) {
                i = RestoreZipRun(list, i, *zip, links, madeFolder, counts) - 1;
                break;
            }
            // Plain and compressed copies go out several at once.
            if (!e.FromZip && !e.Encrypted) {
                i = RestoreCopyRun(list, i, links, madeFolder, counts) - 1;
                break;
            }
            QString dest = e.FDest;
            QString errMsg;
            TFolderHandlePtr folder;
            QString writeAt;
            if (!PrepareFolder(dest, madeFolder, counts, folder, writeAt, BackupFolderOf(e))) break;
            const int r = RestoreFile(e, e.FromZip ? zip.get() : nullptr, dest, writeAt, errMsg);
            Account(e, r, dest, errMsg, counts);
            break;
        }
        default: break;
        }
    }
    zip.reset();
    more_ = nullptr;
    if (Stopped()) return;
    for (int i : links) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        ++counts.Done;
        if (progress_) progress_->FilesDone(counts.Done);
        if (!links_.Active()) {
            if (!CreateLink(e.FSource, e.FDest, e.FDest)) ++counts.Errors;
            continue;
        }
        const TFolderHandlePtr folder = HoldFolder(QFileInfo(e.FDest).path(), true, BackupFolderOf(e));
        if (!folder || !CreateLink(e.FSource, e.FDest, folder->Anchored(QFileInfo(e.FDest).fileName())))
            ++counts.Errors;
    }
    MakeArchiveLinks(counts);
    // Folders get their times (and with permissions their modes) after the
    // files went in, which would have changed them.
    if (task_.RestMode != rmSeparated) return;
    for (int i = 0; i < list.Count(); ++i) {
        const TFileTransferInfo& e = list.GetFileTransferInfo(i);
        if (!e.IsSelected || !IsDirEntry(e.FType, task_.EmptyDirs) || e.FDest.isEmpty()) continue;
        if (!XlDirectoryExists(e.FSource, false)) continue;
        // Through the folder held, never through its path again.
        QString at = e.FDest;
        TFolderHandlePtr folder;
        if (links_.Active()) {
            QString message;
            SysError err = ERROR_SUCCESS;
            folder = links_.Hold(e.FDest, false, message, err);
            LinkLeftAlone(message);
            if (!folder) continue;
            at = folder->Self();
        } else if (!XlDirectoryExists(e.FDest, false)) {
            continue;
        }
        if (task_.CopyPermissions && XlCopyFilePermissions(e.FSource, at) != 0)
            log_.WriteErrorToLog(lmWarning, kRestoreLogGroup, SafeFormat(Tr("Error setting permissions of \"%s\""), e.FDest),
                                 QString());
        const TFileTimestamps ts = XlGetDirTimestamps(e.FSource, false);
        if (XlSetFileTimestamps(at, ts, false, task_.CreationTime, false) != 0)
            log_.WriteErrorToLog(lmWarning, kRestoreLogGroup, SafeFormat(Tr("Error setting timestamps of \"%s\""), e.FDest),
                                 QString());
    }
}

}  // namespace corvasta
