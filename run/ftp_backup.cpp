// A backup whose destination is an FTP server: the sources are walked as
// for a local destination, and each new or changed file is put on the
// server as a plain, gzip, encrypted or single-file zip copy. What the
// server has is judged by its listing (size and time), and the copies get
// their source's time there, so the next run uploads only what changed.
#include "run/backup_run_impl.h"
#include "run/selection_walk.h"

#include "engine/copy_error_msg.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/lock_file.h"
#include "foundation/long_path.h"
#include "foundation/program_folders.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"
#include "run/copy_rules.h"
#include "run/folder_reader.h"
#include "run/time_stamp_file.h"
#include "run/zip_destination.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace corvasta {

namespace {

const QString kFtpIndent = QStringLiteral("    ");

// A folder below the base folder (empty: the base) by its full path.
QString ServerFolder(const IFtpBackupTarget& ftp, const QString& rel)
{
    return rel.isEmpty() ? ftp.BaseDir() : ftp.BaseDir() + QLatin1Char('/') + rel;
}

// A folder below the base folder as the server lists it.
QString ListedPath(const IFtpBackupTarget& ftp, const QString& rel)
{
    QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& part : parts) part = ftp.ListedName(part);
    return parts.join(QLatin1Char('/'));
}

}  // namespace

void TBackupRun::FtpConnectionLost(const QString& error)
{
    if (buStatus_ == bsBroken) return;
    buStatus_ = bsBroken;
    // The step that found the line gone may have had no failure of its own
    // (a clean-up whose error is not kept, a stalled transfer): the
    // target knows why it could not be made again.
    lostCause_ = error.isEmpty() ? ftp_->LostCause() : error;
    Log(lmShort, QLatin1String("  *** ") + Tr("FTP connection lost!") + QLatin1String(" (") + lostCause_ + QLatin1Char(')'));
    finalText_ = Tr("FTP connection lost!");
    SetExitCode(5);
}

void TBackupRun::LogFtpReconnects()
{
    for (const TFtpReconnectNote& note : ftp_->TakeReconnects()) {
        if (note.Reconnected)
            Log(lmVerbose, QLatin1String("   => ") + SafeFormat(Tr("Current FTP directory: \"%s\""), note.Dir));
        else
            Log(lmVerbose, QLatin1String("   => ") + Tr("FTP connection broken - try to reconnect") + QLatin1String(" (") +
                               DateTimeToStr(note.At) + QLatin1Char(')'));
    }
}

void TBackupRun::ProcessFtpSources()
{
    int ordinal = 0;
    for (size_t i = 0; i < task_.Sources.size() && !Stopped() && buStatus_ != bsBroken; ++i) {
        TExtensionList& src = task_.Sources[i];
        QString sourceDir, drive, relPath;
        const TSourceCheck check = CheckSource(static_cast<int>(i), sourceDir, drive, relPath);
        if (check == scSkip) continue;
        if (check == scStop) break;
        ++ordinal;
        if (check == scMissing) continue;
        // Folders below the server's base folder, in the layout's order.
        QString destRel = corvasta::SourceDestFolder(task_.DestMode, QStringLiteral("/"), task_.DriveId, drive, relPath,
                                           task_.ChangeNames);
        while (destRel.startsWith(QLatin1Char('/'))) destRel.remove(0, 1);
        LogSourceLines(ordinal, src, sourceDir, relPath);
        const QString ftpFolder = ServerFolder(*ftp_, destRel);
        QString error;
        if (!ftp_->EnterDir(destRel, error)) {
            if (ftp_->Lost()) {
                FtpConnectionLost(error);
                break;
            }
            ErrorText(QStringLiteral("B"), Tr("Error changing to subdirectory on FTP server: ") + ftpFolder, error);
            ++c_.ErrorCount;
            continue;
        }
        Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("Current FTP directory: \"%s\""), ftpFolder));
        LogDestLine(ftpFolder);
        curSrcRoot_ = AddPathDelimiter(sourceDir);
        FtpSourceBefore(static_cast<int>(i), sourceDir, destRel);
        if (Stopped() || buStatus_ == bsBroken) break;
        const TSourceMark mark = MarkSource();
        BackupFtpDirectory(AddPathDelimiter(sourceDir), destRel, QString(), false, src);
        EndSource(static_cast<int>(i), mark);
        FtpSourceAfter(static_cast<int>(i), sourceDir, destRel);
        if (task_.DeleteFile && (task_.DeleteDirs & 2) && !relPath.isEmpty() && !Stopped() && buStatus_ != bsBroken &&
            XlDirectoryExists(sourceDir)) {
            const int attr = XlFileGetAttr(sourceDir, true);
            RemoveEmptiedSourceDir(sourceDir, attr >= 0 ? static_cast<uint32_t>(attr) : faDirectory, QStringLiteral("      "));
        }
        lastSourceDest_ = destRel;
        lastSourceIndex_ = static_cast<int>(i);
    }
}

void TBackupRun::BackupFtpDirectory(const QString& srcDir, const QString& destRel, const QString& subDir,
                                    bool parentSelected, const TExtensionList& list)
{
    const TWalkFolder folder = DecideFolder(list, srcDir, subDir.isEmpty(), parentSelected);
    const bool entered = folder.Entered;
    const bool selected = folder.ParentSelected;
    if (!subDir.isEmpty() && MissingFromSnapshot(srcDir)) {
        Log(lmVerbose, kFtpIndent + SafeFormat(Tr("Not selected: \"%s\""), srcDir));
        return;
    }
    if (log_.CurrentLogMode() >= lmVerbose) {
        const int attr = XlFileGetAttr(ExcludeTrailingPathDelimiter(srcDir), true);
        const QString attrText = QLatin1String(" (") + FileAttrToStr(attr >= 0 ? attr : faDirectory) + QLatin1Char(')');
        if (entered)
            Log(lmVerbose, kFtpIndent + SafeFormat(Tr("Current directory: \"%s\""), srcDir) + attrText);
        else
            Log(lmVerbose, kFtpIndent +
                               SafeFormat(list.IncludeDirs ? Tr("Not selected: \"%s\"") : Tr("Excluded directory: \"%s\""),
                                          srcDir) +
                               attrText);
    }
    std::vector<TScanEntry> dirs, files;
    const SysError readErr = ReadFolder(srcDir, TScanOptions{true, true}, dirs, files);
    if (readErr != ERROR_SUCCESS) {
        Error(QStringLiteral("B"), SafeFormat(DirErrorText(static_cast<int>(readErr)), srcDir), readErr);
        ++c_.ErrorCount;
        return;
    }
    if (ReadsSubFolders(list, folder, false)) {
        // Source folders the server keeps as one folder (their names
        // differ in case only) share the names of their files, and so do
        // all the folders below them.
        const bool shared = ftpSharedDirs_.contains(ListedPath(*ftp_, destRel));
        QHash<QString, int> listedDirs;
        for (const TScanEntry& entry : dirs) ++listedDirs[ftp_->ListedName(ChangeTextCase(entry.Rec.Name, task_.ChangeNames))];
        for (auto it = listedDirs.cbegin(); it != listedDirs.cend(); ++it)
            if (shared || it.value() > 1) ftpSharedDirs_.insert(ListedPath(*ftp_, destRel + QLatin1Char('/') + it.key()));
        for (const TScanEntry& entry : dirs) {
            if (Stopped() || buStatus_ == bsBroken) return;
            const TSearchRec& sr = entry.Rec;
            const QString name = ChangeTextCase(sr.Name, task_.ChangeNames);
            if (sr.NameError != ERROR_SUCCESS) {
                Log(lmWarning, kFtpIndent + SafeFormat(Tr("Symbolic link: \"%s\" => \"%s\""), srcDir + sr.Name,
                                                       QString()) + QLatin1String(" - ") + Tr("ignored"));
                continue;
            }
            if (sr.Attr & faReparsePoint) {
                if (FtpLinkFolder(AddPathDelimiter(srcDir + sr.Name), destRel, name, selected, list)) continue;
            }
            BackupFtpDirectory(AddPathDelimiter(srcDir + sr.Name), destRel.isEmpty() ? name : destRel + QLatin1Char('/') + name,
                               subDir.isEmpty() ? sr.Name : subDir + QLatin1Char('/') + sr.Name, selected, list);
        }
    }
    const bool ownFiles = entered && !files.empty() && TakesFolderFiles(list, subDir.isEmpty());
    if (ownFiles) BackupFtpFiles(srcDir, destRel, subDir, files, list);
    if (Stopped() || buStatus_ == bsBroken) return;
    // A link is never removed in place of the emptied folder it stands for.
    if (task_.DeleteFile && (task_.DeleteDirs & 1) && !subDir.isEmpty() && entered) {
        const int attr = XlFileGetAttr(ExcludeTrailingPathDelimiter(srcDir), false);
        if (attr >= 0 && !(attr & faReparsePoint)) RemoveEmptiedSourceDir(srcDir, static_cast<uint32_t>(attr), kFtpIndent);
    }
    // The client goes back to the folder it came from, as the log tells.
    if (ownFiles && !subDir.isEmpty()) {
        const QString parentRel = destRel.left(std::max<qsizetype>(destRel.lastIndexOf(QLatin1Char('/')), 0));
        QString error;
        if (ftp_->EnterDir(parentRel, error)) {
            Log(lmVerbose, QLatin1String("      <- ") +
                               SafeFormat(Tr("Current FTP directory: \"%s\""), ServerFolder(*ftp_, parentRel)));
        } else if (ftp_->Lost()) {
            FtpConnectionLost(error);
        } else {
            ErrorText(QStringLiteral("B"),
                      Tr("Error changing to subdirectory on FTP server: ") + ServerFolder(*ftp_, parentRel), error);
            ++c_.ErrorCount;
        }
    }
}

QString TBackupRun::FtpCopyName(const TSearchRec& sr, const QString& ext, QString& destName, bool& compressed) const
{
    destName = ChangeTextCase(sr.Name, task_.ChangeNames);
    if (task_.ReplMode == cpSimple) destName = ReplaceInvalidChars(destName, QChar(task_.ReplChar));
    compressed = task_.Compress && !noCompress_.contains(ext);
    return destName + CopyTypeExtension(compressed, task_.CompressAsZip, encryption_ != nullptr);
}

void TBackupRun::AskFtpExactTimes(const QString& srcDir, const std::vector<TScanEntry>& files,
                                  const TExtensionList& list, const QHash<QString, TFtpTargetEntry>& server)
{
    QStringList names, listedNames;
    for (const TScanEntry& entry : files) {
        TSearchRec linkTarget;
        const TSearchRec& sr = LinkTargetRec(entry.Rec, srcDir + entry.Rec.Name, linkTarget);
        QString ext, destName;
        bool compressed = false;
        if (sr.NameError != ERROR_SUCCESS || IsLockFileName(sr.Name) || !IsExtSelected(sr.Name, list, &ext)) continue;
        const QString eName = FtpCopyName(sr, ext, destName, compressed);
        const QString listed = ftp_->ListedName(eName);
        const auto found = server.constFind(listed);
        TFileInfo info;
        SearchRecToFileInfo(info, sr);
        if (found == server.constEnd() || !FtpTimeIsCoarse(found->Modified, info) || listedNames.contains(listed))
            continue;
        names.append(eName);
        listedNames.append(listed);
    }
    if (!names.isEmpty()) {
        const std::vector<TDateTime> times = ftp_->ExactTimes(names);
        for (qsizetype i = 0; i < listedNames.size() && i < static_cast<qsizetype>(times.size()); ++i)
            ftpExactTimes_.insert(listedNames[i], times[static_cast<size_t>(i)]);
    }
}

void TBackupRun::SendFtpFilesTogether(const QString& srcDir, const QString& destRel,
                                      const std::vector<TScanEntry>& files, const TExtensionList& list,
                                      const QHash<QString, TFtpTargetEntry>& server, const QSet<QString>& claimed,
                                      QString& error, TFtpFolderUploads& up)
{
    up.Plans.assign(files.size(), std::nullopt);
    up.SendIndex.assign(files.size(), -1);
    std::vector<TFtpSendItem> sends;
    QSet<QString> planned = claimed;
    for (size_t i = 0; i < files.size(); ++i) {
        const TScanEntry& entry = files[i];
        TSearchRec linkTarget;
        const TSearchRec& sr = LinkTargetRec(entry.Rec, srcDir + entry.Rec.Name, linkTarget);
        if (IsLockFileName(sr.Name) || sr.NameError != ERROR_SUCCESS) continue;
        TFileInfo info;
        SearchRecToFileInfo(info, sr);
        QString ext;
        if (!IsExtSelected(sr.Name, list, &ext) || !IsFileSelected(info, list, selCtx_) ||
            MissingFromSnapshot(srcDir + sr.Name))
            continue;
        QString destName;
        bool compressed = false;
        const QString listed = ftp_->ListedName(FtpCopyName(sr, ext, destName, compressed));
        if (planned.contains(listed)) continue;
        planned.insert(listed);
        up.Plans[i] = FtpPlanFile(info, destName, compressed, server);
        if (!up.Plans[i]->Dec.Copy) continue;
        up.SendIndex[i] = static_cast<int>(sends.size());
        sends.push_back(FtpSendItem(srcDir + info.Name, *up.Plans[i], compressed));
    }
    // One upload goes the way it always went, watched and shown; so do
    // all where uploads share more than their files: the encryption's
    // one key state, or a speed limit's one budget.
    const bool together = !encryption_ && task_.Speed <= 0;
    if (together && sends.size() > 1 && !Stopped() && ftp_->EnterDir(destRel, error)) {
        control_->WaitWhilePaused();
        up.Sent = ftp_->SendAll(sends);
        LogFtpReconnects();
    }
    if (up.Sent.empty()) std::fill(up.SendIndex.begin(), up.SendIndex.end(), -1);
}

void TBackupRun::BackupFtpFiles(const QString& srcDir, const QString& destRel, const QString& subDir,
                                const std::vector<TScanEntry>& files, const TExtensionList& list)
{
    // The copies of this folder's files are never taken for security copies.
    folderNames_.clear();
    folderCopyNames_.reset();
    folderFiles_ = nullptr;
    for (const TScanEntry& entry : files) folderNames_.insert(entry.Rec.Name);
    folderNamesDir_ = ServerFolder(*ftp_, destRel);
    const auto forget = qScopeGuard([this] { folderNamesDir_.clear(); });
    ftpAgedRel_.clear();
    QString error;
    QHash<QString, TFtpTargetEntry> server;
    if (!ftp_->EnterDir(destRel, error) || !ftp_->ListFiles(server, error)) {
        if (ftp_->Lost()) {
            FtpConnectionLost(error);
            return;
        }
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), destRel), error);
        ++c_.ErrorCount;
        return;
    }
    Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("Current FTP directory: \"%s\""), folderNamesDir_));
    Log(lmVerbose, kFtpIndent + SafeFormat(Tr("Scan for files in \"%s\""), srcDir));
    // The server names of this folder's copies as the server lists them:
    // two source files must never end as one copy there, not even from two
    // source folders the server keeps as one.
    QSet<QString> ownClaims;
    const QString listedDir = ListedPath(*ftp_, destRel);
    QSet<QString>& claimed = ftpSharedDirs_.contains(listedDir) ? ftpSharedClaims_[listedDir] : ownClaims;
    // Where the listing is too coarse to judge copies by, the exact times
    // of the folder's copies are asked for together, not one round trip
    // per file; a copy missed here is asked for on its own.
    ftpExactTimes_.clear();
    const auto forgetTimes = qScopeGuard([this] { ftpExactTimes_.clear(); });
    AskFtpExactTimes(srcDir, files, list, server);
    // The files to upload are known before any goes up: their uploads run
    // together, and each file is then finished (renamed, logged, counted)
    // in the folder's order as if it had gone up alone. A plan made here is
    // the one the file is finished by.
    TFtpFolderUploads up;
    SendFtpFilesTogether(srcDir, destRel, files, list, server, claimed, error, up);
    for (size_t i = 0; i < files.size(); ++i) {
        const TScanEntry& entry = files[i];
        control_->WaitWhilePaused();
        if (Stopped() || buStatus_ == bsBroken) return;
        TSearchRec linkTarget;
        const TSearchRec& sr = LinkTargetRec(entry.Rec, srcDir + entry.Rec.Name, linkTarget);
        if (IsLockFileName(sr.Name)) continue;
        TFileInfo info;
        SearchRecToFileInfo(info, sr);
        const QString rel = subDir.isEmpty() ? sr.Name : subDir + QLatin1Char('/') + sr.Name;
        QString ext;
        if (sr.NameError != ERROR_SUCCESS) {
            Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errError, errOpen)) + QLatin1String(": ") + rel,
                  sr.NameError);
            ++c_.ErrorCount;
            continue;
        }
        // A snapshot's backup is of the moment it was taken.
        if (!IsExtSelected(sr.Name, list, &ext) || !IsFileSelected(info, list, selCtx_) ||
            MissingFromSnapshot(srcDir + sr.Name)) {
            Log(lmVerbose, kFtpIndent + SafeFormat(Tr("Not selected: \"%s\""), rel));
            continue;
        }
        QString destName;
        bool compressed = false;
        const QString listed = ftp_->ListedName(FtpCopyName(sr, ext, destName, compressed));
        if (claimed.contains(listed)) {
            const QString shownDir = listedDir.isEmpty() ? ftp_->BaseDir() : ftp_->BaseDir() + QLatin1Char('/') + listedDir;
            NameTaken(shownDir + QLatin1Char('/') + listed, rel, info.Size);
            continue;
        }
        claimed.insert(listed);
        // The per-file code works with bare names: a reconnect or a
        // security copy's subfolder must not have moved the client.
        if (!ftp_->EnterDir(destRel, error)) {
            if (ftp_->Lost()) {
                FtpConnectionLost(error);
                return;
            }
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), destRel), error);
            ++c_.ErrorCount;
            continue;
        }
        if (!up.Plans[i]) up.Plans[i] = FtpPlanFile(info, destName, compressed, server);
        const TFtpSendResult* sent = up.SendIndex[i] >= 0 ? &up.Sent[static_cast<size_t>(up.SendIndex[i])] : nullptr;
        FtpFile(srcDir, destRel, rel, entry, info, destName, compressed, server, *up.Plans[i], sent);
    }
}

bool TBackupRun::StageFtpArchives()
{
    // The archives are made whole on the local disk first: the server gets
    // only complete ones, each under a temporary name until it is there.
    ftpStage_ = std::make_unique<QTemporaryDir>(AddPathDelimiter(GetProgramTempDir()) + QStringLiteral("ftp-zip-XXXXXX"));
    if (!ftpStage_->isValid()) {
        const QString text = SafeFormat(Tr("Could not create directory: \"%s\""), ftpStage_->path());
        LogMail(lmShort, QLatin1String("  *** ") + text);
        finalText_ = text;
        SetExitCode(2);
        return false;
    }
    const QString shown = baseDir_;
    ftpStagePath_ = ftpStage_->path();
    baseDest_ = ftpStage_->path();
    if (!PrepareDestination()) return false;
    observer_->Destination(shown);
    return true;
}

QString TBackupRun::FullVolumeText() const
{
    if (!ftpStagePath_.isEmpty())
        return SafeFormat(Tr("Canceled because the local staging folder \"%s\" of the FTP upload is full"),
                          ftpStagePath_);
    return Tr("Canceled because of full destination volume");
}

void TBackupRun::UploadFtpArchives()
{
    // Each archive with its segments (run/ftp_zip_dirs.cpp).
    QStringList archives;
    QDirIterator it(ftpStage_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) archives << file;
    }
    std::sort(archives.begin(), archives.end());
    for (const QString& archive : archives) {
        // An archive that did not go up leaves its sources as they were.
        const bool uploaded = !Stopped() && buStatus_ != bsBroken && UploadFtpZipSet(archive);
        if (zip_) zip_->ArchiveUploaded(archive, uploaded);
    }
}

void TBackupRun::FinishFtpDestination()
{
    // Written last: a run that did not reach this point leaves the stamp of
    // the last complete one.
    // As on a local disk, a run whose archive did not reach its place is none.
    if (zip_ && c_.ErrorCount > 0) return;
    // A cleared destination needs it too: it tells the next run of the day
    // that this one cleared already.
    if (!(task_.TimestampFile || task_.ClearDest) || buStatus_ == bsBroken || Stopped()) return;
    QString error;
    if (!ftp_->PutBaseFile(QLatin1String(TimeStampFileName), TimeStampBytes(startTime_), startTime_, error)) {
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), QLatin1String(TimeStampFileName)),
                  error);
        ++c_.ErrorCount;
        if (ftp_->Lost()) FtpConnectionLost(error);
    }
}

}  // namespace corvasta
