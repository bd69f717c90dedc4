/*
 * Walks a backup and fills the candidate list with what a restore would take, and lists the
 * destination files a synchronisation may delete. ScanRoots works out the roots and sends each one
 * to the reader for its layout: loose files, one archive per folder, or a single archive. The
 * readers share the list, the failures, the counters and the archive password, and a stop, a
 * refused hand-over or a doubt about the backup ends all their loops through Stopped. Password
 * asking, progress and hand-over have to be set before ScanRoots runs, and ScanForSync is a
 * separate walk that goes by the destination's folders.
 */
#include "tools/restore_scan.h"

#include "tools/tool_progress.h"

#include "engine/aes_stream.h"
#include "engine/copy_error_msg.h"
#include "engine/copy_formats.h"
#include "engine/zip_archive_files.h"
#include "engine/zip_read.h"
#include "foundation/date_format.h"
#include "foundation/destinations.h"
#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/folder_listing.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "run/link_files.h"
#include "run/time_stamp_file.h"
#include "tools/backup_walk_parts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <vector>

namespace corvasta {

namespace {


// Whether path names something, a link's target if it is one.
bool Exists(const QString& path)
{
    // The link is followed, so a link whose target is gone counts as nothing here, whereas
    // DestSeen reports it as something in the way.
    TPosixStat st;
    return PosixStat(path, true, st) == ERROR_SUCCESS;
}

// The first file of dir whose name matches mask (a link to a file counts,
// as it is the user who names the archive); empty when there is none.
QString FirstMatchingFile(const QString& dir, const QString& mask)
{
    // The order is that of FolderEntries. With several matching archives, CheckZipPassword and
    // ScanSingleZip rely on getting the same one from this function.
    for (const TFolderEntry& e : FolderEntries(dir)) {
        if (!MatchesFileMask(mask, e.Name)) continue;
        TPosixStat target;
        if (e.St.IsRegular() ||
            (e.St.IsSymlink() && PosixStat(e.Path, true, target) == ERROR_SUCCESS && target.IsRegular()))
            return e.Path;
    }
    return QString();
}

// Whether something is at path, and the last-write time it gives (that of
// a link's target; 0 where there is none).
bool DestSeen(const QString& path, int64_t& time)
{
    TPosixStat st;
    time = 0;
    if (PosixStat(path, false, st) != ERROR_SUCCESS) return false;
    // A dangling link still occupies the name, so the answer is true with time 0. The overwrite
    // rule then treats it as an existing file with the oldest non-negative time.
    if (st.IsSymlink() && PosixStat(path, true, st) != ERROR_SUCCESS) return true;
    time = st.WriteTimeSeconds();
    return true;
}

// DestSeen for files that come folder by folder (a backup's folders, an
// archive's entries): the files of a folder that is not there are not there
// either, so a restore into a new folder looks at each folder once instead
// of at each file.
class TDestLook {
public:
    bool Seen(const QString& path, int64_t& time)
    {
        // With no slash in the path, lastIndexOf gives -1 and is raised to 0. Both "a.txt" and
        // "/a.txt" therefore yield an empty folder and are looked up directly, which also keeps
        // the empty start value of dir_ from passing for a folder already looked at.
        const QString dir = path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
        if (dir.isEmpty()) return DestSeen(path, time);
        // Only the last folder is remembered, so the saving depends on paths of one folder
        // arriving together. Alternating folders cost an extra look each time but give the same
        // answers.
        if (dir != dir_) {
            dir_ = dir;
            TPosixStat st;
            const SysError err = PosixStat(dir, false, st);
            // Only a clear "not there" allows the files to be skipped. After another error, such
            // as a denied access, each file is still looked at by itself.
            missing_ = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
        }
        if (!missing_) return DestSeen(path, time);
        time = 0;
        return false;
    }

private:
    QString dir_;
    bool missing_ = false;
};

// Our compressed copies begin with the gzip magic; a file that does not is
// some other file that merely ends in ".gz".
bool HasGzipMagic(const QString& path)
{
    int fd = -1;
    if (PosixOpenFile(path, 0, fd) != ERROR_SUCCESS) return false;
    char magic[2] = {};
    int64_t done = 0;
    // A file shorter than two bytes may be read without an error, hence the check of done as well.
    const SysError err = PosixReadFully(fd, magic, 2, done);
    PosixClose(fd);
    return err == ERROR_SUCCESS && done == 2 && magic[0] == '\x1f' && magic[1] == '\x8b';
}

}  // namespace

// The task and the list are kept by reference and must outlive the scanner. The password loop
// starts with nobody to ask, so until SetPasswordAsk is called only the task's fixed password is
// available.
TRestoreScanner::TRestoreScanner(const TRestoreTask& task, TFileTransferList& list, TDateTime today,
                                 TRunControl* control)
    : task_(task), list_(list), control_(control), passwords_(task.DefPwd, nullptr, QString())
{
    age_ = GetAgeSelection(task.AgeMode, task.TimeCount, task.Date, today);
    sec_ = BuildRestoreSecRules(task.SecurityCopies, task.BakSec, task.SyncSec);
    filter_.SetRegular(task.FilterRegular);
    filter_.SetMode(task.FilterMode);
    try {
        filter_.SetFilter(task.Filter);
    } catch (const Exception&) {
        // The filter keeps its match-all text.
    }
    junctions_ = task.AllowJunctions;
    // A fixed password counts as known from the start, which makes CheckZipPassword answer 1
    // without asking. Whether it fits shows only when ReadArchive reads a directory.
    cryptPwd_ = task.DefPwd;
}

// Decides first whether folders can be handed over one by one, because ScanSeparatedFiles reads
// perFolder_ during the walk. The last HandOver runs in both cases: it delivers whatever is left
// in the list and the failures not yet reported, also after a scan that was stopped early.
int TRestoreScanner::ScanRoots(const QString& backupFolder, const QString& zipMask)
{
    // Two backup folders that go to one place (a security-copy folder and
    // the folder it lies in, drive folders back to their origins) may both
    // hold a file: which copy wins is known only once both were read.
    perFolder_ = handOver_ && task_.RestMode == rmSeparated && !task_.Origin && !FoldedCopies();
    const int roots = ScanEachRoot(backupFolder, zipMask);
    if (handOver_) HandOver();
    if (progress_) progress_->Found(count_);
    return roots;
}

const TSecSettings* TRestoreScanner::FoldedCopies() const
{
    if (!sec_.Active) return nullptr;
    // Only one kind can fold: when both select folders, the backup kind is taken. An empty prefix
    // gives null, as a folder could not be told from an ordinary one by it.
    const TSecSettings* kind = task_.BakSec.Selection.Contains(ssDirs)
                                   ? &task_.BakSec
                                   : (task_.SyncSec.Selection.Contains(ssDirs) ? &task_.SyncSec : nullptr);
    return kind && !kind->DirPrefix.isEmpty() ? kind : nullptr;
}

void TRestoreScanner::HandOver()
{
    if (refused_) return;
    // failures_ keeps every message for Failures(), and handedFailures_ marks how far they were
    // passed on. With 5 messages and a mark of 3, the last two go out and the mark becomes 5.
    const QStringList failures = failures_.mid(handedFailures_);
    handedFailures_ = failures_.size();
    // TakeLines empties the list into the receiver, so an index into the list obtained before this
    // call must not be used after it. A false answer sets refused_, which ends the running loops
    // through Stopped.
    if (!handOver_(list_.TakeLines(), failures)) refused_ = true;
}

int TRestoreScanner::ScanEachRoot(const QString& backupFolder, const QString& zipMask)
{
    // Scans one backup and destination pair by the task's layout. It gives -1 when no archive
    // matches and 1 otherwise, so an archive whose names stay unreadable still counts as a scanned
    // root.
    const auto scanOne = [&](const QString& backup, const QString& dest, bool zipPerDir) -> int {
        roots_.push_back({backup, dest});
        if (task_.RestMode == rmSeparated) {
            ScanSeparatedFiles(backup, dest, QString());
            return 1;
        }
        // The origin case passes zipPerDir as true, so there even the single-archive mode is read
        // folder by folder.
        if (task_.RestMode == rmOneZip && !zipPerDir) {
            if (CheckZipPassword(backup, zipMask) == 3) return -1;
            ScanSingleZip(backup, zipMask, dest);
            return 1;
        }
        const int check = CheckZipPassword(backup, zipMask);
        if (check == 3) return -1;
        if (check == 1) {
            ScanZipPerDir(backup, zipMask, dest, QString());
            // The newest entries can be chosen only after the whole walk, since several archives
            // of one folder may hold the same name.
            SelectNewestZipEntries();
        }
        return 1;
    };

    if (!task_.Origin) return scanOne(backupFolder, task_.Dest, false);

    // Back to the place of origin: a drive folder in the backup path names
    // the drive the rest of the path lies on.
    const QStringList parts = QDir::cleanPath(backupFolder).split(QLatin1Char('/'));
    // The first part from the left that names a drive decides. For "/b/DRV/docs/x", where DRV is
    // such a folder with root R, the parts are "", "b", "DRV", "docs" and "x"; i is 2 and the
    // destination becomes R/docs/x/.
    for (int i = 0; i < parts.size(); ++i) {
        const QString id = DriveIdFromFolderName(parts[i], task_.DriveIdent);
        if (id.isEmpty()) continue;
        const QString root = DriveRootOf(id);
        // The folder names a drive that has no root at present: there is no place to restore to,
        // so no root is scanned.
        if (root.isEmpty()) return 0;
        const QString dest = AddPathDelimiter(JoinName(root, parts.mid(i + 1).join(QLatin1Char('/'))));
        list_.AddItem(QStringLiteral("=> ") + dest, ftTarget, QString(), QString(), 0, 0);
        return scanOne(backupFolder, dest, true);
    }
    // No part of the path names a drive, so the drive folders may lie directly below it. That is
    // looked for with loose files only; archive layouts end here with 0 roots.
    if (task_.RestMode != rmSeparated) return 0;
    int roots = 0;
    for (const TFolderEntry& sub : FolderEntries(backupFolder)) {
        if (Stopped()) break;
        if (!sub.St.IsDirectory()) continue;
        const QString id = DriveIdFromFolderName(sub.Name, task_.DriveIdent);
        const QString root = id.isEmpty() ? QString() : DriveRootOf(id);
        if (root.isEmpty()) continue;
        list_.AddItem(QStringLiteral("=> ") + root, ftTarget, QString(), QString(), 0, 0);
        roots_.push_back({sub.Path, root});
        ScanSeparatedFiles(sub.Path, root, QString());
        ++roots;
    }
    return roots;
}

// Keeps one list entry per destination file. Suppose copies with times 100, 80 and 90 arrive, and
// only the first is outside the age window: 100 becomes a placeholder, 80 replaces it although
// older, and 90 then replaces 80. The result does not depend on the order, except that of two
// copies with the same time the first one stays.
void TRestoreScanner::TakeCandidate(TFileTransferInfo c, bool ageOk)
{
    if (!ageOk) c.FType = ftNone;  // a placeholder an older copy may replace
    const int found = list_.IndexOfDestFile(c.FDest);
    if (found < 0) {
        c.IsSelected = true;
        list_.AddItem(c.FName, c);
        if (c.FType != ftNone) ++count_;
        return;
    }
    TFileTransferInfo* e = list_.Entry(found);
    // A copy outside the window replaces nothing, and an entry that is neither a placeholder nor a
    // plain file, such as a link, is left as it is.
    if (!ageOk || !(e->FType == ftNone || (e->FType == ftFile && e->UnixTime < c.UnixTime))) return;
    // A placeholder was not counted when it was added, so the file is counted here. Replacing one
    // real copy by a newer one leaves the count alone.
    if (e->FType == ftNone) ++count_;
    // Everything that describes the source copy has to move over together, or the copy pass would
    // read the new file with the size, packing or encryption of the old one. Name, destination and
    // selection belong to the entry and stay.
    e->FType = c.FType;
    e->FSource = c.FSource;
    e->FTimeStamp = c.FTimeStamp;
    e->UnixTime = c.UnixTime;
    e->FAttr = c.FAttr;
    e->USize = c.USize;
    e->FSize = c.FSize;
    e->Compressed = c.Compressed;
    e->ZipCompressed = c.ZipCompressed;
    e->Encrypted = c.Encrypted;
    e->DestSeenFree = c.DestSeenFree;
    e->SourceStatus = c.SourceStatus;
    e->SourceAttr = c.SourceAttr;
}

// Lists the files of one folder first and then descends, so a folder's new entries follow its own
// line directly. The check for an empty folder and the hand-over per folder both build on this
// order.
void TRestoreScanner::ScanSeparatedFiles(const QString& source, const QString& dest, const QString& subDir)
{
    const QString b = JoinName(source, subDir);
    // Included security-copy folders hold older versions of the files of
    // the folder they lie in: their parts drop out of the destination.
    QString s = subDir;
    // With prefix "_" and suffix "v", the sub-folder "docs/_v1/a" becomes "docs/a". Its files then
    // get the same destinations as those in "docs/a", and TakeCandidate picks between them.
    if (const TSecSettings* kind = FoldedCopies()) {
        QStringList kept;
        for (const QString& part : subDir.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (!part.startsWith(kind->DirPrefix + kind->DirSuffix, Qt::CaseInsensitive)) kept << part;
        s = kept.join(QLatin1Char('/'));
    }
    const QString d = JoinName(dest, s);
    TPosixStat bStat;
    // The link itself is examined here, not its target, so a linked folder is not entered.
    if (PosixStat(b, false, bStat) != ERROR_SUCCESS || !bStat.IsDirectory()) return;

    int dirEntry = -1;
    if (subDir.isEmpty()) {
        list_.AddItem(ShortenPath(b, 50), ftRoot, b, d, 0, 0);
        dirEntry = list_.AddAndSelectItem(QStringLiteral("./"), ftDir, b, d, LocalOf(bStat.WriteTimeSeconds()), 0);
    } else {
        // As long as no file was found, each folder gets a heading of its own.
        if (count_ == 0) list_.AddItem(ShortenPath(b, 50), ftSubRoot, b, d, 0, 0);
        dirEntry = list_.AddAndSelectItem(QStringLiteral("./") + subDir, ftDir, b, d, LocalOf(bStat.WriteTimeSeconds()), 0);
    }

    if (progress_) progress_->Found(count_, b);
    QStringList subDirs;
    TDestLook look;
    for (const TFolderEntry& fi : FolderEntries(b)) {
        if (Stopped()) return;
        const QString& name = fi.Name;
        if (fi.St.IsDirectory()) {
            subDirs << name;
            continue;
        }
        // Nothing in a backup is read through a link.
        if (!fi.St.IsRegular()) continue;
        const bool link = IsLinkFile(name);
        // Link files are candidates only when the task allows junctions. The time stamp file
        // belongs to the backup, not to the user's data, and is left out.
        if ((link && !junctions_) || name.compare(QLatin1String(TimeStampFileName), Qt::CaseInsensitive) == 0) continue;
        if (sec_.Active && !sec_.FFilter.MatchesFilter(name)) continue;
        // Counted before the name filter and the age window, so that Seen() can tell an empty
        // backup from a selection that matched nothing.
        ++seen_;

        const QFileInfo names(fi.Path);  // the name's parts only; no status is read
        TFileTransferInfo c(link ? ftLink : ftFile, fi.Path, QString(), 0, 0);
        // The copy's own time and size are only a first value. For compressed and encrypted copies
        // the header's values replace them below, so age, overwrite rule and choice of the newest
        // go by the original file.
        c.UnixTime = fi.St.WriteTimeSeconds();
        c.USize = c.FSize = fi.St.Size;
        QString destName = name;
        const QString ext = names.suffix().toLower();
        TGzFileInfo info;
        const bool gzName = task_.GzUnpack && (ext == QLatin1String("gz") || ext == QLatin1String("gze"));
        bool gzRead = false;
        try {
            gzRead = gzName && GetGzFileInfo(fi.Path, info);
        } catch (const Exception&) {
        }
        // Without the magic it is an ordinary file that happens to end in .gz, and it goes on
        // under its full name. With the magic it is reported and dropped, but only if the file
        // filter would have taken it.
        if (gzName && !gzRead && HasGzipMagic(fi.Path)) {
            // One of our compressed copies with a damaged header: restoring
            // it under its stored name would pass damage off as a restore.
            if (filter_.MatchesFilter(names.completeBaseName()))
                failures_ << SafeFormat(Tr("The header of the compressed copy cannot be read: \"%s\""), fi.Path);
            continue;
        }
        try {
            if (gzRead) {
                destName = CopyHeaderName(info.Filename, names.completeBaseName());
                c.UnixTime = info.UnixTime;
                c.Encrypted = info.Encrypted;
                c.USize = info.USize;
                c.Compressed = true;
            } else if (task_.ZipUnpack && ext == QLatin1String("zip") && GetZipFileInfo(fi.Path, info) == 0) {
                destName = CopyHeaderName(info.Filename, names.completeBaseName());
                c.UnixTime = info.UnixTime;
                c.Encrypted = info.Encrypted;
                c.USize = info.USize;
                c.Compressed = c.ZipCompressed = true;
            } else if (ext == QLatin1String("enc")) {
                // Only the last extension is removed: "a.txt.enc" goes back to "a.txt". The name
                // comes from the copy itself here, so it is right even if the header gives
                // nothing.
                c.Encrypted = true;
                destName = names.completeBaseName();
                info.UnixTime = static_cast<uint32_t>(c.UnixTime);
                if (GetEncFileInfo(fi.Path, info)) {
                    c.UnixTime = info.UnixTime;
                    if (info.USize > 0) c.USize = info.USize;
                }
            }
        } catch (const Exception&) {
            // A copy whose header cannot be read stays under its own name.
        }
        if (link) destName = names.completeBaseName();
        // The filter sees the name the file gets back, not that of the copy: "report.txt.gz"
        // restored as "report.txt" is tested as "report.txt".
        if (!filter_.MatchesFilter(destName)) continue;
        const bool ageOk = MatchesAgeWindow(age_.Compare, c.UnixTime, age_.Limit);
        // With active security-copy rules a copy outside the window goes on to TakeCandidate as a
        // placeholder; otherwise it has no further use.
        if (!ageOk && !sec_.Active) continue;
        c.FDest = JoinName(d, destName);
        c.FName = destName;
        c.FTimeStamp = LocalOf(c.UnixTime);
        int64_t destTime = 0;
        const bool destThere = look.Seen(c.FDest, destTime);
        // Links skip the overwrite rule and are taken whatever lies at their destination.
        if (!link && !OverwriteAllows(task_.Overwrite, task_.DeltaTime, task_.DstIgnore, c.UnixTime, destThere,
                                      destTime))
            continue;
        c.DestSeenFree = !destThere;
        c.SourceStatus = fi.St;
        // The archive mark is read by the copy's worker, beside the others,
        // not here on the one thread that walks the whole backup.
        c.SourceAttr = name.startsWith(QLatin1Char('.')) ? faHidden : 0;
        TakeCandidate(c, ageOk);
    }
    // If the folder's line is still the last one, nothing was added after it. This has to happen
    // before HandOver, which takes the lines away and makes dirEntry meaningless.
    if (!subDir.isEmpty() && dirEntry == list_.Count() - 1) list_.SetFileType(dirEntry, ftEmpty);
    if (perFolder_) HandOver();
    for (const QString& sub : subDirs) {
        if (Stopped()) return;
        if (sec_.Active && sec_.SkipsDir(sub)) continue;
        ScanSeparatedFiles(source, dest, JoinName(subDir, sub));
    }
}

int TRestoreScanner::CheckZipPassword(const QString& dir, const QString& zipMask)
{
    // The key mode belongs to the archive examined now; a value from an earlier root must not stay
    // behind when this one has plain names.
    keyMode_ = 0;
    // Only the first archive directly in dir is examined, and it stands for all the others. One
    // with a different password is noticed later, in ReadArchive.
    const QString first = FirstMatchingFile(dir, zipMask);
    if (first.isEmpty()) return 3;
    int32_t keyMode = 0;
    try {
        if (!ZipHasEncryptedNames(first, keyMode)) return 1;
    } catch (const Exception&) {
        return 1;  // the directory read reports what is wrong with it
    }
    keyMode_ = keyMode > 0 ? keyMode : 0;
    // A password that is already there is accepted untested, be it the task's or one entered for
    // an earlier archive.
    if (!cryptPwd_.isEmpty()) return 1;
    // A user who cancelled once is not asked again.
    if (Stopped()) return 0;
    // A run nobody watches never asks: only a fixed password reads the names.
    QString pwd;
    switch (passwords_.Need(zipMask, Tr("The zip archive \"%s\" \r\nhas encrypted filenames and\r\nrequires a password to read the directory!"),
                            pwd)) {
    case TPasswordAnswer::Use: cryptPwd_ = pwd; return 1;
    case TPasswordAnswer::Cancel:
        if (control_) control_->Cancel();
        return 0;
    default: return 0;
    }
}

// Puts a new password loop in place of the old one, so it has to be called before the scan to have
// an effect.
void TRestoreScanner::SetPasswordAsk(TRunInteraction* ask, const QString& title)
{
    passwords_ = TPasswordLoop(task_.DefPwd, ask, title);
}

// Tries the directory until it can be read, the password loop gives up, or the error is not one of
// decryption. A new password is set on the same reader, which then reads again. Each way out
// except success adds exactly one message to failures_, and ScanZipPerDir relies on that when it
// marks the archive with the last one.
bool TRestoreScanner::ReadArchive(TZipRead& zip, const QString& name)
{
    int code = 0;
    QString detail;
    for (;;) {
        try {
            zip.ReadDirectory();
            return true;
        } catch (const EZipError& e) {
            code = e.ZipError;
            detail = e.SysErrorMsg;
        } catch (const Exception& e) {
            code = 0x4104;
            detail = e.Message();
        }
        // A wrong password for the names is asked for again while someone
        // can be asked.
        if ((code & 0xFF) != errDecrypt || !passwords_.Rejected()) break;
        QString pwd;
        const TPasswordAnswer answer = passwords_.Need(name, QString(), pwd);
        if (answer == TPasswordAnswer::Cancel && control_) control_->Cancel();
        if (answer != TPasswordAnswer::Use) break;
        // Kept for the archives that follow and, through CryptPwd(), for the copy pass, so the
        // user is not asked again for each archive.
        cryptPwd_ = pwd;
        zip.InitEncryption(PasswordBytes(pwd), keyMode_);
    }
    QString text = GetCopyErrorMsg(code) + QStringLiteral(": ") + name;
    if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + QStringLiteral(")");
    failures_ << text;
    return false;
}

void TRestoreScanner::ScanZipPerDir(const QString& source, const QString& zipMask, const QString& dest,
                                    const QString& subDir)
{
    const QString f = JoinName(source, subDir);
    TPosixStat fStat;
    if (PosixStat(f, false, fStat) != ERROR_SUCCESS || !fStat.IsDirectory()) return;
    const QString d = JoinName(dest, subDir);
    int dirEntry = -1;
    if (subDir.isEmpty()) {
        list_.AddItem(ShortenPath(AddPathDelimiter(f), 50), ftRoot, f, d, 0, 0);
        dirEntry = list_.AddAndSelectItem(QStringLiteral("./"), ftDir, f, d, LocalOf(fStat.WriteTimeSeconds()), 0);
    } else {
        if (count_ == 0) list_.AddItem(ShortenPath(f, 50), ftSubRoot, f, d, 0, 0);
        dirEntry = list_.AddAndSelectItem(QStringLiteral("./") + subDir, ftDir, f, d, LocalOf(fStat.WriteTimeSeconds()), 0);
    }
    if (progress_) progress_->Found(count_, f);
    // Whatever extension the mask has, only .zip files are opened: "data.*" becomes "data.zip".
    // The recursion passes on the original zipMask.
    const QString mask = QFileInfo(zipMask).completeBaseName() + QStringLiteral(".zip");
    bool anyTaken = false;
    QStringList subDirs;
    bool failed = false;
    for (const TFolderEntry& e : FolderEntries(f)) {
        if (Stopped()) return;
        if (e.St.IsDirectory()) {
            subDirs << e.Name;
            continue;
        }
        // After one unreadable archive the remaining ones in this folder are skipped, since an
        // older version could otherwise pass for the newest. Sub-folders are still collected and
        // walked.
        if (failed || !e.St.IsRegular() || !MatchesFileMask(mask, e.Name)) continue;
        const int archive =
            list_.AddItem(e.Path, ftZipName, e.Path, d, LocalOf(e.St.WriteTimeSeconds()), 0);
        std::unique_ptr<TZipRead> zip;
        try {
            zip = std::make_unique<TZipRead>(e.Path, PasswordBytes(cryptPwd_), keyMode_);
        } catch (const Exception&) {
            failures_ << GetCopyErrorMsg(0x4102) + QStringLiteral(": ") + e.Path;
        }
        if (!zip || !ReadArchive(*zip, e.Path)) {
            list_.SetError(archive, failures_.isEmpty() ? e.Path : failures_.last());
            failed = true;
            continue;
        }
        bool taken = false;
        TDestLook look;
        for (int i = 0; i < zip->Count(); ++i) {
            const TPkHeader& h = zip->Entry(i);
            const QString name = zip->EntryName(i);
            if (!h.IsDir) ++seen_;
            if (h.NameRefused && !h.IsDir) RefuseEntryName(name, e.Path);
            // In this layout an archive holds the files of its own folder only, so an entry with a
            // path is not one of them.
            if (h.IsDir || h.NameRefused || h.CSize <= 0 || name.contains(QLatin1Char('/'))) continue;
            if (!filter_.MatchesFilter(name)) continue;
            const int64_t t = h.LastWriteUnixTime();
            if (!MatchesAgeWindow(age_.Compare, t, age_.Limit)) continue;
            const QString p = JoinName(d, name);
            int64_t destTime = 0;
            const bool destThere = look.Seen(p, destTime);
            if (!OverwriteAllows(task_.Overwrite, task_.DeltaTime, task_.DstIgnore, t, destThere, destTime)) continue;
            TFileTransferInfo c(ftZipFile, name, p, LocalOf(t), h.Attr, i, h.USize, h.CSize, h.CompMethod != 0, false,
                                h.IsEncrypted(), true);
            c.UnixTime = t;
            c.DestSeenFree = !destThere;
            // Added directly and not through TakeCandidate: the same name from several archives
            // gets several lines, and SelectNewestZipEntries later leaves one of them selected.
            list_.AddItem(name, c);
            ++count_;
            taken = anyTaken = true;
        }
        if (!taken) list_.SetFileType(archive, ftEmpty);
    }
    // A folder whose archives gave nothing has nothing to create.
    if (!anyTaken) list_.SetFileType(dirEntry, ftEmpty);
    for (const QString& sub : subDirs) {
        if (Stopped()) return;
        ScanZipPerDir(source, zipMask, dest, JoinName(subDir, sub));
    }
}

void TRestoreScanner::RefuseEntryName(const QString& name, const QString& archive)
{
    failures_ << SafeFormat(Tr("Name refused: \"%s\""), name) + QStringLiteral(" (") + archive + QStringLiteral(")");
}

// Treats the lines from one folder line up to the next as a group and leaves one line selected per
// name. If two archives of a folder hold "a.txt" with times 100 and 200, both are deselected and
// the second is selected again. With equal times the first stays, as only a greater time replaces
// it.
void TRestoreScanner::SelectNewestZipEntries()
{
    int start = 0;
    while (start < list_.Count()) {
        // Starting one line further keeps the folder line at start from ending its own group, and
        // guarantees progress. Folder lines turned to ftEmpty no longer separate groups, which
        // does no harm as no file entries belong to them.
        int end = start + 1;
        while (end < list_.Count() && list_.GetFileType(end) != ftDir) ++end;
        QHash<QString, int> newest;
        for (int i = start; i < end; ++i) {
            if (!IsFileEntry(list_.GetFileType(i))) continue;
            list_.SetSelected(i, false);
            const QString& text = list_.Text(i);
            const auto it = newest.find(text);
            if (it == newest.end() || list_.GetFileTransferInfo(i).UnixTime > list_.GetFileTransferInfo(*it).UnixTime)
                newest.insert(text, i);
        }
        for (int i : newest) list_.SetSelected(i, true);
        start = end;
    }
}

void TRestoreScanner::ScanSingleZip(const QString& source, const QString& zipName, const QString& dest)
{
    // Checked again although ScanEachRoot already did so, because this method can also be called
    // by itself. A password entered the first time is in cryptPwd_ by now and is not asked for
    // twice.
    if (CheckZipPassword(source, zipName) != 1) {
        failures_ << SafeFormat(Tr("The zip archive \"%s\" \r\nhas encrypted filenames and\r\nrequires a password to read the directory!"),
                                zipName);
        return;
    }
    const QString archive = FirstMatchingFile(source, zipName);
    TPosixStat archiveStat;
    PosixStat(archive, true, archiveStat);
    list_.AddItem(QFileInfo(archive).fileName(), ftRoot, source, dest, 0, 0);
    list_.AddItem(QStringLiteral("./"), ftZipName, archive, AddPathDelimiter(dest),
                  LocalOf(archiveStat.WriteTimeSeconds()), 0);
    std::unique_ptr<TZipRead> zip;
    try {
        zip = std::make_unique<TZipRead>(archive, PasswordBytes(cryptPwd_), keyMode_);
    } catch (const Exception&) {
        failures_ << GetCopyErrorMsg(0x4102) + QStringLiteral(": ") + archive;
        return;
    }
    if (!ReadArchive(*zip, archive)) return;
    if (progress_) progress_->Found(count_, archive);
    // A value no entry path is expected to have. An empty string would equal the path of top-level
    // entries, and these would get no folder line.
    QString lastPath = QStringLiteral("\x01");
    TDestLook look;
    // Entries whose stored names differ but read as one name would be
    // restored one over the other, the first lost while the count says
    // both came back. (The same stored name twice is an archive added to:
    // its later entry is the file.)
    QHash<QString, QByteArray> taken;
    for (int i = 0; i < zip->Count(); ++i) {
        if (Stopped()) return;
        const TPkHeader& h = zip->Entry(i);
        if (h.IsDir) continue;
        ++seen_;
        const QString name = zip->EntryName(i);
        if (h.NameRefused) {
            RefuseEntryName(name, archive);
            continue;
        }
        // For "docs/a.txt" the slash is at 4, the path is "docs" and the filter sees "a.txt".
        // Without a slash the position is -1, the path is empty and mid(0) gives the whole name.
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        const QString path = slash < 0 ? QString() : name.left(slash);
        if (!filter_.MatchesFilter(name.mid(slash + 1))) continue;
        const int64_t t = h.LastWriteUnixTime();
        if (!MatchesAgeWindow(age_.Compare, t, age_.Limit)) continue;
        const QString p = JoinName(dest, name);
        if (const auto other = taken.constFind(p); other != taken.constEnd() && *other != h.FName) {
            failures_ << SafeFormat(Tr("Another entry has the same name: \"%s\""), name) + QStringLiteral(" (") +
                             archive + QStringLiteral(")");
            continue;
        }
        // Recorded before the overwrite rule is asked, so a name counts as claimed even if its
        // entry is then held back.
        taken.insert(p, h.FName);
        int64_t destTime = 0;
        const bool destThere = look.Seen(p, destTime);
        if (!OverwriteAllows(task_.Overwrite, task_.DeltaTime, task_.DstIgnore, t, destThere, destTime)) continue;
        // The folder line is written only once an entry of it is really taken, so folders without
        // a match leave no trace. If the archive returns to a folder later on, that folder gets
        // another line.
        if (path != lastPath) {
            list_.AddAndSelectItem(QStringLiteral("./") + path, ftDir, path, JoinName(dest, path), 0, 0);
            lastPath = path;
        }
        TFileTransferInfo c(ftZipFile, name, p, LocalOf(t), h.Attr, i, h.USize, h.CSize, h.CompMethod != 0, false,
                            h.IsEncrypted(), true);
        c.UnixTime = t;
        c.DestSeenFree = !destThere;
        list_.AddItem(name, c);
        ++count_;
    }
}

// Walks the destination and asks for each file whether the backup has a copy in any of its forms.
// Entries found before a doubt arose stay in the list, so the caller has to check SyncDoubt()
// before deleting.
void TRestoreScanner::ScanForSync(const QString& backupRoot, const QString& destRoot, const QString& subDir,
                                  const QSet<QString>& restored)
{
    const QString d = JoinName(destRoot, subDir);
    const QString b = JoinName(backupRoot, subDir);
    TPosixStat dStat;
    if (PosixStat(d, false, dStat) != ERROR_SUCCESS || !dStat.IsDirectory()) return;
    // The backup itself is never a destination file to delete.
    const QString backupClean = QDir::cleanPath(backupRoot);
    const QString dClean = QDir::cleanPath(d);
    // With the backup in "/data/bak", the folder "/data" is left out as a whole, its own files and
    // other sub-folders included. The added slash keeps "/data" from matching "/database/bak"; for
    // "/" it is omitted, because "//" would match no path.
    if (backupClean == dClean || backupClean.startsWith(dClean == QStringLiteral("/") ? dClean : dClean + QLatin1Char('/')))
        return;
    if (subDir.isEmpty()) {
        list_.AddItem(ShortenPath(d, 50), ftRoot, d, QString(), 0, 0);
        list_.AddAndSelectItem(d, ftDir, d, QString(), 0, 0);
    } else {
        list_.AddAndSelectItem(QStringLiteral("./") + subDir, ftDir, d, QString(), 0, 0);
    }
    QStringList subDirs;
    bool backupTrusted = false;
    for (const TFolderEntry& fi : FolderEntries(d)) {
        if (Stopped()) return;
        if (fi.St.IsDirectory()) {
            subDirs << fi.Name;
            continue;
        }
        const QString& name = fi.Name;
        // The comparison with restored is by exact path, so the set has to hold paths in the form
        // this walk builds them.
        if (IsLinkFile(name) || !filter_.MatchesFilter(name) || restored.contains(fi.Path)) continue;
        // An empty mount point, or a folder that cannot be listed, would
        // make every file here look as if the backup had none of it.
        if (!backupTrusted) {
            // Asked at most once per folder, and only when a file is actually in question. A doubt
            // also makes Stopped() true, so the callers up the recursion end as well.
            doubt_ = FolderDoubt(b);
            if (!doubt_.isEmpty()) return;
            backupTrusted = true;
        }
        const QString inBackup = JoinName(b, name);
        TGzFileInfo info;
        bool single = false;
        try {
            single = GetZipFileInfo(inBackup + QStringLiteral(".zip"), info) == 0;
        } catch (const Exception&) {
            single = true;  // there but unreadable: not proof that the backup lacks it
        }
        // A copy may lie in the backup under the plain name or with an added extension: "a.txt"
        // stays if "a.txt.gz" is there. One form missing from this list would offer files for
        // deletion that do have a backup.
        if (Exists(inBackup) || Exists(inBackup + QStringLiteral(".enc")) || Exists(inBackup + QStringLiteral(".gz")) ||
            Exists(inBackup + QStringLiteral(".gze")) || single)
            continue;
        // Here the destination is the file to delete, and the source is only the place in the
        // backup where no copy was found.
        TFileTransferInfo c(ftFile, inBackup, fi.Path, LocalOf(fi.St.WriteTimeSeconds()), 0, 0, fi.St.Size, fi.St.Size,
                            false, false, false, true);
        list_.AddItem(name, c);
        ++count_;
    }
    for (const QString& sub : subDirs) {
        if (Stopped()) return;
        ScanForSync(backupRoot, destRoot, JoinName(subDir, sub), restored);
    }
}

}  // namespace corvasta
