// The directory engine's side of a zip destination: each folder's files
// added to its archive (one per folder where the task makes one per
// folder), the writer's results settled and each add accounted for.
#include "run/zip_destination.h"

#include "engine/aes_stream.h"
#include "engine/copy_error_msg.h"
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "foundation/display_texts.h"
#include "foundation/file_attributes.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/file_locks.h"
#include "platform/posix_file.h"
#include "platform/trash.h"
#include "platform/translation.h"
#include "run/backup_run_impl.h"
#include "run/log_indent.h"
#include "run/zip_destination_parts.h"

namespace corvasta {

using namespace zip_destination_parts;

namespace {

// The file is the archive or one of its segments.
bool IsPartOf(const QString& file, const QString& archive)
{
    if (DeleteExt(file) != DeleteExt(archive)) return false;
    const QString ext = ExtractExt(file);
    if (ext == ExtractExt(archive)) return true;
    bool number = false;
    ext.mid(1).toInt(&number);
    return ext.startsWith(QLatin1Char('z')) && number;
}

}  // namespace

QString TZipDestination::EntryName(const QString& subDir, const QString& name) const
{
    switch (r_.task_.DestMode) {
    case dmOneZip: return JoinEntry(entryPrefix_, JoinEntry(subDir, name));
    case dmZipRoot: return JoinEntry(subDir, name);
    default: return name;
    }
}

void TZipDestination::EnterFolder(const QString& CurSrcDir, const QString& SubDir)
{
    Drain();
    if (!SourceArchives() || !run_.Writer) return;
    if (SubDir.isEmpty() && r_.task_.EmptyDirs) return;
    const QString entry = EntryName(SubDir, QString());
    if (entry.isEmpty()) return;
    try {
        run_.Writer->AddDir(ExcludeTrailingPathDelimiter(CurSrcDir), entry);
    } catch (const EZipError& e) {
        if (ArchiveWriteFailure(e.ZipError)) run_.Failed = true;
        r_.ErrorText(kB, e.Message(), e.SysErrorMsg);
        ++r_.c_.ErrorCount;
    }
}

void TZipDestination::BeginFolderFiles()
{
    Drain();
    addedInFolder_ = 0;
}

bool TZipDestination::OpenFolderArchive(const QString& CurSrcDir, const QString& CurDestDir, const QString& SubDir)
{
    Drain();
    if (SourceArchives()) return true;
    // Said once; the folders after it are left alone without a word.
    if (lockRefused_) return false;
    // A server lost for good takes no more archives.
    if (r_.buStatus_ == bsBroken) return false;
    if (!r_.ForceDestDir(CurDestDir, kB, true, CurSrcDir)) {
        ++r_.c_.ErrorCount;
        return false;
    }
    folder_.Path = JoinPath(CurDestDir, zipName_);
    folder_.Temp = RunTemporaryZipName(folder_.Path);
    folder_.Shown = SubDir.isEmpty() ? zipName_ : SubDir + QLatin1Char('/') + zipName_;
    r_.Log(lmLong, QLatin1String("   => ") + Tr("Write to zip archive: ") + folder_.Shown);
    QString failure;
    int code = 0;
    if (!Create(folder_, CurSrcDir, failure, code)) {
        r_.ErrorText(kB, code != 0 ? GetCopyErrorMsg(code) : Tr("Error writing to zip archive"), failure);
        ++r_.c_.ErrorCount;
        return false;
    }
    return true;
}

bool TZipDestination::AddFile(const TDirLevel& Level, const QString& CurSrcDir, const TFileInfo& Info,
                              const TSearchRec& Sr, const QString& DestName, bool Compressed)
{
    TRunCounters& c = r_.c_;
    const QString sName = CurSrcDir + Info.Name;
    const QString rel = Level.SubDir.isEmpty() ? Info.Name : Level.SubDir + QLatin1Char('/') + Info.Name;
    if (Info.Size == 0 && !(Info.Attr & faReparsePoint)) {
        // FIFOs, sockets and devices hold no data of their own: never opened,
        // but named, so that nobody takes their absence for a loss.
        TPosixStat st;
        if (PosixStat(sName, false, st) == ERROR_SUCCESS && !st.IsRegular()) {
            r_.Log(lmWarning, kLogIndent + SafeFormat(Tr("Not selected: \"%s\""), rel) + QLatin1String(" (") +
                                  FileAttrToStr(static_cast<int>(Info.Attr)) + QLatin1Char(')'));
            return true;
        }
    }
    if ((current_ && IsPartOf(sName, current_->Temp)) || (lockFd_ >= 0 && sName == lockPath_)) {
        // A destination inside the source: the archive never takes itself in.
        r_.Log(lmVerbose, kLogIndent + SafeFormat(Tr("Not selected: \"%s\""), rel));
        return true;
    }
    // A link to a file comes with its target's status (the walk's
    // LinkTargetRec): the entry takes the target's size and time, or the
    // read of the target would be taken for a file that grew while it was
    // added.
    TFindData findData = Sr.FindData;
    int64_t size = Info.Size;
    FILETIME fileTime = Info.FileTime;
    // Read through a snapshot, the entry describes the file as the snapshot
    // holds it, not as the walk saw it a moment later.
    const QString readName = r_.ReadName(sName);
    if (readName != sName) {
        TFileAttributeData held;
        if (GetFileAttributesData(readName, held, true) == ERROR_SUCCESS) {
            static_cast<TFileAttributeData&>(findData) = held;
            size = held.FileSize;
            fileTime = held.LastWriteTime;
        }
    }
    c.ProcessedBytes += size;
    ++c.ProcessedFiles;
    if (!current_ || !current_->Writer) return true;
    r_.observer_->Prompt(ssFile, QString(), sName, size);
    TArchive& a = *current_;
    TZipWrite& w = *a.Writer;
    if (r_.task_.DestMode == dmOneZip && w.HasEntry(EntryName(Level.SubDir, Info.Name)) && InEarlierSource(sName)) {
        // Overlapping sources: an earlier one has put this very file into
        // the archive already.
        r_.Log(lmVerbose, kLogIndent + SafeFormat(Tr("File at destination is up to date: \"%s\""), rel));
        return true;
    }
    r_.Log(lmVerbose, kLogIndent + Tr("Add to zip archive: ") + DestName);
    if (w.AheadApplies(size)) {
        // Deflated on the workers; accounted once written, in file order.
        r_.lastProgressMs_ = r_.ClockMs();
        const int id = w.AddFileAhead(readName, EntryName(Level.SubDir, Info.Name), findData, Compressed);
        pending_.push_back({id, &a, sName, rel, size, fileTime});
        Settle(false);
        // A full volume stops the walk.
        return r_.buStatus_ != bsFull;
    }
    if (!Settle(true)) return false;
    if (!current_ || !current_->Writer) return true;
    int32_t code = 0;
    int32_t ratio = -1;
    QString message;
    QString sysMessage;
    try {
        r_.lastProgressMs_ = r_.ClockMs();
        current_->Writer->AddFile(readName, EntryName(Level.SubDir, Info.Name), findData, ratio, Compressed);
    } catch (const EZipError& e) {
        code = e.ZipError;
        message = e.Message();
        sysMessage = e.SysErrorMsg;
    }
    const int answer = AccountResult(*current_, code, message, sysMessage, sName, rel, size, ratio, fileTime);
    if (answer == 1) return false;
    r_.ShowTotalProgress();
    return true;
}

int TZipDestination::AccountResult(TArchive& a, int32_t code, const QString& message, const QString& sysMessage,
                                   const QString& sName, const QString& rel, int64_t size, int ratio, FILETIME time)
{
    int result = frCopied;
    QString errMsg;
    if (code == 0 && message.isEmpty()) {
        ++addedInFolder_;
    } else {
        result = code != 0 ? code : EngineCode(errError, errWrite);
        if (ArchiveWriteFailure(result)) a.Failed = true;
        errMsg = sysMessage.isEmpty() ? message : sysMessage;
        r_.ErrorText(kB, GetCopyErrorMsg(result) + QLatin1String(": ") + r_.Rel(sName), errMsg, lmVerbose);
        if ((result & errNumberMask) == errDiskFull) result = frVolumeFull;
    }
    return AccountAdd(a, result, sName, rel, size, ratio, errMsg, time);
}

bool TZipDestination::Settle(bool waitAll)
{
    if (pending_.empty() || settling_) return true;
    settling_ = true;
    TZipWrite* w = pending_.front().Archive->Writer.get();
    bool walk = true;
    if (w) {
        // A stopped run writes nothing more: what waits is cut off.
        if (waitAll && r_.Stopped()) w->Cancel();
        std::vector<TZipWrite::TAheadResult> done = w->TakeFinished(waitAll);
        for (const TZipWrite::TAheadResult& res : done) {
            if (pending_.empty()) break;
            const TPendingAdd p = pending_.front();
            pending_.pop_front();
            if (res.Code != 0 && r_.Stopped()) {
                // One add cut short by the stop is accounted as it would
                // have been in hand; the ones after it were never begun.
                if (cutOffAccounted_) {
                    r_.c_.ProcessedBytes -= p.Size;
                    --r_.c_.ProcessedFiles;
                    continue;
                }
                cutOffAccounted_ = true;
            }
            const bool stoppedBefore = r_.Stopped();
            if (AccountResult(*p.Archive, res.Code, res.Message, res.SysErrorMsg, p.SName, p.Rel, p.Size, res.Ratio,
                              p.Time) == 1)
                walk = false;
            if (!stoppedBefore && r_.Stopped() && res.Code != 0) cutOffAccounted_ = true;
            r_.ShowTotalProgress();
        }
    }
    // The writer is gone (or cut off): what it still held never happened.
    if (waitAll || (!pending_.empty() && pending_.front().Archive->Writer.get() != w)) {
        for (const TPendingAdd& p : pending_) {
            r_.c_.ProcessedBytes -= p.Size;
            --r_.c_.ProcessedFiles;
        }
        pending_.clear();
    }
    settling_ = false;
    return walk;
}

int TZipDestination::AccountAdd(TArchive& a, int result, const QString& sName, const QString& rel, int64_t size,
                                int ratio, const QString& errMsg, FILETIME time)
{
    TRunCounters& c = r_.c_;
    const TTaskSettings& t = r_.task_;
    // A file not in the archive keeps its archive mark, and its folder with
    // it; one that is there loses its own once the archive is in place.
    if (result != frCopied) r_.KeepFolderArchive();
    if (result == frVolumeFull) {
        if (r_.errorPrompts_)
            r_.interaction_->ShowError(!r_.ftpStagePath_.isEmpty() ? r_.FullVolumeText() + QLatin1Char('!')
                                                    : Tr("The destination volume is full!\r\nZip backup will be terminated!"));
        r_.Log(lmShort, QLatin1String("  *** ") + r_.FullVolumeText());
        c.FailedBytes += size;
        ++r_.fullFailed_;
        // The archive will never be finished: what it took in is not backed
        // up, and the counts say so from now on, not only at the end.
        if (SourceArchives()) {
            run_.Failed = true;
            Uncount(run_);
        } else if (folder_.Writer) {
            Discard(folder_);
        }
        r_.control_->SetStopped();
        r_.buStatus_ = bsFull;
        return 1;
    }
    r_.observer_->Elapsed(r_.ClockMs());
    if (result == frCopied) {
        c.CopiedBytes += size;
        ++c.CopiedFiles;
        a.CopiedBytes += size;
        ++a.CopiedFiles;
        // The source's archive bit and its deletion wait for the archive.
        if (t.ArchBit || t.DeleteFile) {
            TZipSourceAction act;
            act.Path = sName;
            act.Size = size;
            act.Time = time;
            a.Actions.push_back(act);
        }
        StatusLine();
        const QString prefix = r_.log_.CurrentLogMode() >= lmVerbose ? QStringLiteral("     -> ") : kLogIndent;
        r_.Log(lmLong, prefix + SafeFormat(Tr("Copied: \"%s\" %s"), rel, CopiedMark(false, false, ratio, false)));
        return 0;
    }
    if (result < frAttrDiffer) return 0;
    const int number = result & errNumberMask;
    if (result & errError) {
        c.FailedBytes += size;
        ++c.ErrorCount;
        // A file that could not be read keeps the backup it had.
        if (number != errUserBreak && number != errExists && !ArchiveWriteFailure(result) && !r_.Stopped())
            a.Missing << EntryOfFile(rel);
    } else if ((result & errSeverityMask) == errWarning) {
        c.CopiedBytes += size;
        ++c.WarningCount;
        ++c.CopiedFiles;
        a.CopiedBytes += size;
        ++a.CopiedFiles;
    }
    StatusLine();
    if (number == errTimeout) r_.CountTimeOut(number);
    // An archive of a folder that will not be finished goes at once.
    if ((number == errUserBreak || r_.Stopped()) && !SourceArchives() && folder_.Writer) Discard(folder_);
    if (r_.log_.CurrentLogMode() < lmVerbose) {
        const QString text = GetCopyErrorMsg(result) + QLatin1String(": ") + rel;
        if (result & errError) r_.ErrorText(kB, text, errMsg);
        else if (number != 0) r_.ErrorText(kB, text, errMsg, lmWarning);
    }
    return 0;
}

void TZipDestination::EndFolder(const QString& SubDir)
{
    Drain();
    if (SourceArchives()) {
        if (r_.task_.EmptyDirs && addedInFolder_ == 0 && run_.Writer) {
            const QString name = run_.Writer->RemLastDir();
            if (!name.isEmpty()) r_.Log(lmVerbose, kLogIndent + SafeFormat(Tr("Empty directory was deleted: \"%s\""), name));
        }
        return;
    }
    if (!folder_.Writer) return;
    if (addedInFolder_ == 0 && !SubDir.isEmpty()) {
        Discard(folder_);
        r_.Log(lmLong, QLatin1String("   => ") + Tr("Delete empty zip archive: ") + folder_.Shown);
        return;
    }
    int code = 0;
    if (folder_.Failed || folder_.Writer->ErrorFlag()) {
        code = EngineCode(errError, errWrite);
    } else {
        bool empty = false;
        code = Complete(folder_, folder_.Shown, false, empty);
    }
    if (code != 0) {
        Discard(folder_);
        r_.ErrorText(kB, SafeFormat(Tr("Zip archive \"%s\" was not created!"), folder_.Shown), GetCopyErrorMsg(code));
        ++r_.c_.ErrorCount;
        return;
    }
    PutInPlace(folder_);
}

}  // namespace corvasta
