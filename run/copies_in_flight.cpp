// The copies in flight of a separate-files backup: starting a copy on its
// worker, keeping as many working as the machine takes, finishing them in
// file order and accounting each result.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "engine/copy_formats.h"
#include "engine/workers_in_flight.h"
#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/file_search.h"
#include "foundation/links_and_folders.h"
#include "foundation/lock_file.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/archive_bit.h"
#include "platform/posix_file.h"
#include "platform/trash.h"
#include "platform/translation.h"
#include "run/link_files.h"
#include "run/log_indent.h"
#include "run/zip_destination.h"

#include <QFile>

#include <algorithm>
#include <cmath>
namespace corvasta {

namespace {

bool SupportsPermissions(TFileSystem fs)
{
    return fs != fsFat && fs != fsExtFat && fs != fsNotAvail;
}

}  // namespace

// --- a copy -----------------------------------------------------------------------

bool TBackupRun::StartCopy()
{
    TCopyOptions options;
    if (pending_.Compressed) options += coCompress;
    if (task_.CompressAsZip) options += coZipCompress;
    // Files deleted at the source after their copy are read back first.
    if (task_.Verify || task_.DeleteFile) options += coVerify;
    if (task_.NoWriteCache) options += coNoCache;
    // A plain copy gets its times from its worker, through the file the
    // worker wrote, beside the other copies: the run's own thread, which
    // walks and accounts for all of them, is spared two calls per file. A
    // copy read back after is stamped after that read, by the run.
    const bool checkFuture = !task_.UseArch && task_.CompareMode == cmNewer;
    pending_.WorkerStamps = !pending_.Compressed && !task_.CompressAsZip && !encryption_ && !options.Contains(coVerify);
    if (pending_.WorkerStamps) {
        options += coTimeStamp;
        if (checkFuture) options += coCheckTime;
        if (task_.CreationTime) options += coCreationTime;
    }
    // A small file needs no buffer of the task's full size.
    const int64_t fileBlock = ((pending_.SInfo.Size + 0xFFFF) / 0x10000) * 0x10000;
    const int bufSize = static_cast<int>(std::clamp<int64_t>(fileBlock, 0x10000, std::max(task_.BufferSize, 0x10000)));
    // The copy is made, written and put in place through its folder held
    // open: a folder on the way swapped for a link since the folder was
    // checked cannot send it elsewhere. A folder that cannot be held gets
    // no copy (the worker is refused its empty name).
    if (destLinks_.Active() && !pending_.Folder) {
        pending_.FolderPath = ExcludeTrailingPathDelimiter(ExtractFileDir(pending_.TName));
        QString message;
        SysError err = ERROR_SUCCESS;
        pending_.Folder = destLinks_.Hold(pending_.FolderPath, false, message, err);
        if (!message.isEmpty()) Error(QStringLiteral("B"), message, ERROR_CANT_RESOLVE_FILENAME);
        if (err == ERROR_NOT_READY) DestinationGone();
    }
    copyThread_ = std::make_unique<TFileCopyWorker>(pending_.RName, HeldName(pending_.TName), encryption_, options,
                                                   bufSize, req_.CopyPriority);
    // What the scan read is not read again: the worker opens the source
    // straight away and writes the copy without looking at its name.
    if (pending_.SStatus) copyThread_->SetSourceStatus(*pending_.SStatus, pending_.SInfo.Attr, !pending_.MarkUnread);
    copyThread_->SetDestNameFree(pending_.TNameFree);
    // The old copy is replaced by the worker, in parallel with the other
    // copies, unless it is to be kept.
    if (pending_.DExist && pending_.TName != pending_.EName && !task_.BakFiles)
        copyThread_->SetReplaceName(HeldName(pending_.EName));
    copyThread_->SetTempDir(req_.Ctx.TempDir);
    // The run flushes its destination before it says done.
    copyThread_->SetFlushInSteps(true);
    copyThread_->SetVerifyDelay(static_cast<uint32_t>(req_.Ctx.Settings.OtherSettings.MaxWaitTime));
    observer_->CopyStarting(pending_.SName, pending_.EName);
    WatchWorker(*copyThread_);
    copyThread_->Start();
    return true;
}

size_t TBackupRun::CopiesInFlightLimit() const
{
    // One at a time where copies share more than their own files: a speed
    // limit (one budget), the encryption (one key state), security copies
    // (old copies moved aside by name), questions to the user (a full
    // volume is met once), and the verbose log, whose lines of one file
    // begin when its copy starts and must stay together.
    if (task_.Speed > 0 || encryption_ || task_.BakFiles || errorPrompts_ || log_.CurrentLogMode() >= lmVerbose)
        return 1;
    // Otherwise a copy per core (compressing small files keeps them all
    // busy), and at least a few, so that the run's own work (change test,
    // times and attributes of finished copies) goes on beside the copying.
    return WorkersInFlightLimit();
}

void TBackupRun::MakeRoomForCopy(const QStringList& names)
{
    for (const QString& name : names) {
        if (inFlightNames_.contains(name)) {
            FinishPending();
            return;
        }
    }
    MakeRoomInFlight(
        inFlight_, CopiesInFlightLimit(), [](const TCopyInFlight& c) { return c.Thread->Done(); },
        [this] { FinishOldestCopy(); }, [this] { return Stopped(); });
}

void TBackupRun::LaunchCopy()
{
    StartCopy();
    ++launchedCopies_;
    inFlightNames_.insert(pending_.EName);
    inFlightNames_.insert(pending_.TName);
    inFlight_.push_back(TCopyInFlight{std::move(pending_), std::move(copyThread_), std::move(progressLink_)});
    pending_ = TCopyProps{};
}

void TBackupRun::FinishPending()
{
    while (!inFlight_.empty()) FinishOldestCopy();
    RunDueFolderEnds();
}

bool TBackupRun::CopiesInFlightInto(const QString& destDir) const
{
    if (inFlight_.empty()) return false;
    const QString dir = ExcludeTrailingPathDelimiter(destDir);
    return std::any_of(inFlight_.begin(), inFlight_.end(), [&](const TCopyInFlight& c) {
        return ExcludeTrailingPathDelimiter(c.Props.DDir) == dir || c.Props.EName == dir || c.Props.TName == dir;
    });
}

void TBackupRun::DeferFolderEnd(std::function<void()> end)
{
    // Ends wait only for copies still running: those done are accounted
    // now. A long walk past unchanged folders behind one slow copy keeps a
    // bounded number of ends; beyond that it waits for the copy.
    constexpr size_t MaxWaitingEnds = 1024;
    folderEnds_.push_back(TFolderEnd{launchedCopies_, std::move(end)});
    while (!inFlight_.empty() && !Stopped() &&
           (inFlight_.front().Thread->Done() || folderEnds_.size() > MaxWaitingEnds))
        FinishOldestCopy();
    RunDueFolderEnds();
}

void TBackupRun::RunDueFolderEnds()
{
    while (!folderEnds_.empty()) {
        if (Stopped()) {
            folderEnds_.clear();
            ShowTotalProgress();
            return;
        }
        // Copies are accounted in the order they were launched.
        if (folderEnds_.front().AfterCopies > launchedCopies_ - inFlight_.size()) return;
        const std::function<void()> end = std::move(folderEnds_.front().Run);
        folderEnds_.pop_front();
        end();
    }
}

void TBackupRun::FinishOldestCopy()
{
    TCopyInFlight copy = std::move(inFlight_.front());
    inFlight_.pop_front();
    pending_ = std::move(copy.Props);
    copyThread_ = std::move(copy.Thread);
    progressLink_ = std::move(copy.Link);
    inFlightNames_.remove(pending_.EName);
    inFlightNames_.remove(pending_.TName);
    // A run that stops lets no copy go on; one that completed before is
    // finished as it would have been.
    if (Stopped()) copyThread_->Cancel();
    while (copyThread_ && pending_.Valid) {
        const int answer = AccountCopyResult(FinishLocalCopy());
        if (answer == 2) {
            StartCopy();
            continue;
        }
        pending_.Valid = false;
        if (answer == 1) {
            // The copies behind this one go no further.
            control_->SetStopped();
            for (TCopyInFlight& later : inFlight_) later.Thread->Cancel();
            return;
        }
        ShowTotalProgress();
    }
    RunDueFolderEnds();
}

void TBackupRun::AbandonCopies()
{
    folderEnds_.clear();
    // Copies still in flight when the run left early: their workers are let
    // go.
    for (;;) {
        if (copyThread_) {
            CutProgressLink();
            control_->DetachWorker(copyThread_.get());
            TCopyThread::Abandon(std::unique_ptr<TCopyThread>(copyThread_.release()));
        }
        if (inFlight_.empty()) break;
        copyThread_ = std::move(inFlight_.front().Thread);
        progressLink_ = std::move(inFlight_.front().Link);
        inFlight_.pop_front();
    }
    inFlightNames_.clear();
}

int TBackupRun::FinishLocalCopy()
{
    QString errText;
    int ratio = -1;
    const EngineError code = WaitForCopyThread(errText, ratio);
    pending_.ErrMsg = errText;
    pending_.CRatio = ratio;
    return CompleteLocalCopy(code);
}

int TBackupRun::CompleteLocalCopy(EngineError code)
{
    int result = 0;
    if (code == 0) {
        result = frCopied;
    } else if ((code & errNumberMask) == errDiskFull) {
        const int64_t free = GetDiskFreeBytes(pending_.DDir, destEnv_.Volumes());
        if (free < task_.BufferSize) {
            // The volume that is full: its mount point, not the root of the
            // folders per volume that may lie on it.
            QString volume = destEnv_.Volumes().VolumeOf(pending_.DDir).root;
            if (volume.isEmpty()) volume = GetPathRoot(pending_.DDir, destEnv_.Volumes());
            Log(lmVerbose, QLatin1String("   => ") + SafeFormat(Tr("%s remaining on drive %s"), SizeStr(free), volume));
            result = frVolumeFull;
        } else {
            result = (code & errSeverityMask) | errWrite;
        }
    } else {
        result = code;
    }
    if (result == frCopied || result == frVolumeFull) {
        const QString written = HeldName(pending_.TName);
        if (result == frVolumeFull && !written.isEmpty() && XlFileExists(written, false) && req_.Ctx.DelTemp)
            XlDeleteFile(written, true);
        if (result == frVolumeFull) return result;
    }
    if (result != frCopied && (result & 0x180) != 0) {
        ErrorText(QStringLiteral("B"), GetCopyErrorMsg(result) + QLatin1String(": ") + pending_.RelName,
                  pending_.ErrMsg, lmVerbose);
        // A copy that could not create its file wrote nothing there: a file
        // under the copy's own name is somebody else's (a copy made since
        // the run looked), never the run's to remove.
        const bool notOurs = (result & errNumberMask) == errCreate && pending_.TName == pending_.EName;
        const QString written = HeldName(pending_.TName);
        if (!notOurs && !written.isEmpty() && XlFileExists(written, false) && req_.Ctx.DelTemp) {
            const SysError err = XlDeleteFile(written, true);
            if (err == ERROR_SUCCESS)
                Log(lmVerbose, kLogIndent + SafeFormat(Tr("File was deleted: \"%s\""), pending_.TName));
            else
                Error(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), pending_.TName), err);
        }
        return result;
    }
    // Copied (possibly with a warning of the worker).
    if (pending_.DExist && pending_.TName != pending_.EName) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Temporary file was processed successfully: \"%s\""), pending_.TName));
        // The new copy replaces the old one in one step: there is never a
        // moment without a complete copy under the real name. An old copy
        // to keep is moved aside first; when it cannot be, the new copy is
        // stored beside it. The worker did it already where it could.
        if (!pending_.Replaced) {
            const QString target = task_.BakFiles ? KeepReplacedCopy() : pending_.EName;
            QString renameErr;
            const QString from = HeldName(pending_.TName);
            const QString to = HeldName(target);
            if (from.isEmpty() || to.isEmpty() ||
                RenameWithRetry(from, to, renameErr, lmVerbose, -1, true, pending_.TName, target) != 0)
                return EngineCode(errError, errRenameTemp);
            pending_.EName = target;
        }
    }
    // The copy's streams, rights, attributes and times are set through its
    // folder held, as it was written.
    const QString held = HeldName(pending_.EName);
    const QString copy = held.isEmpty() ? pending_.EName : held;
    QStringList options;
    if (task_.CopyAltStreams) {
        const SysError err = XlCopyAlternateStreams(pending_.RName, copy);
        if (err == ERROR_SUCCESS) {
            options << Tr("Copy extended attributes");
        } else if (err != ERROR_NOT_SUPPORTED) {
            result = frSecondary;
            Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errWarning, errAltStreams)) + QLatin1String(": ") +
                                           pending_.EName,
                  err, lmWarning);
        }
    }
    if (task_.CopyPermissions && SupportsPermissions(sourceType_)) {
        const SysError err = XlCopyFilePermissions(pending_.RName, copy);
        if (err == ERROR_SUCCESS) {
            options << Tr("Copy file permissions");
        } else {
            result = frSecondary;
            Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errWarning, errPermissions)) + QLatin1String(": ") +
                                           pending_.EName,
                  err, lmWarning);
        }
    }
    if (!options.isEmpty()) Log(lmVerbose, kLogIndent + Tr("Options:  ") + options.join(QLatin1String(", ")));
    // A copy the worker made writable for its owner, of a source that is
    // not read-only, already has what SetDestAttributes would give it.
    const bool modeKnown = code == 0 && pending_.CopyMode && (*pending_.CopyMode & 0200) &&
                           !(pending_.SInfo.Attr & faReadOnly);
    if (!task_.CopyNoAttributes && !modeKnown) {
        if (SetDestAttributes(copy, static_cast<int>(pending_.SInfo.Attr), true, QStringLiteral("B"), pending_.EName) !=
            ERROR_SUCCESS)
            result = frSecondary;
    }
    if (code == 0 && pending_.WorkerStamps) return result;
    const bool checkFuture = !task_.UseArch && task_.CompareMode == cmNewer;
    TFileTimestamps ts = pending_.Timestamps;
    if (!ts.Valid) {
        ts.Valid = true;
        ts.LastWriteTime = pending_.SInfo.FileTime;
        ts.LastAccessTime = pending_.SInfo.FileTime;
    }
    const SysError err = XlSetFileTimestamps(copy, ts, checkFuture, task_.CreationTime, false);
    if (err != ERROR_SUCCESS) {
        result = frSecondary;
        Error(QStringLiteral("B"),
              GetCopyErrorMsg(EngineCode(errWarning, errTimestamp)) + QLatin1String(": ") + pending_.EName, err,
              lmWarning);
    }
    return result;
}

const QStringList& TBackupRun::CopiedTexts()
{
    // Looked up once per run: a catalogue lookup costs more than a small
    // file's copy.
    if (copiedTexts_.isEmpty())
        copiedTexts_ = {Tr("No files copied"), Tr("1 file copied"), Tr("%u files copied"),
                        Tr("Copied and verified: \"%s\" %s"), Tr("Copied: \"%s\" %s")};
    return copiedTexts_;
}

void TBackupRun::ShowCopiedStatus()
{
    // Made for a window only: a run without one shows nothing.
    if (!statusShown_) return;
    const QStringList& texts = CopiedTexts();
    QString line = FormatCountText(texts[0], texts[1], texts[2], c_.CopiedFiles, true);
    if (c_.ErrorCount > 0)
        line += QLatin1String(" - ") + FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), c_.ErrorCount, true);
    else if (c_.WarningCount > 0)
        line += QLatin1String(" - ") +
                FormatCountText(QString(), Tr("1 warning"), Tr("%u warnings"), c_.WarningCount, true);
    observer_->StatusLine(1, line);
}

int TBackupRun::AccountCopyResult(int result)
{
    const QString rel = pending_.RelName;
    const int64_t size = pending_.SInfo.Size;
    // The copies in flight when the volume filled up end with it: on the
    // full volume, or cut off by the stop it caused. The run says once why
    // it stopped, and no user broke anything off.
    if (buStatus_ == bsFull && (result == frVolumeFull || IsUserBreak(result))) {
        c_.FailedBytes += size;
        ++fullFailed_;
        return 1;
    }
    if (result != frVolumeFull) {
        observer_->Elapsed(ClockMs());
        // A file not copied (or copied with a warning) keeps its mark, and
        // its folder with it.
        const auto keepFolder = [this] {
            if (pending_.FolderKeptArchive) *pending_.FolderKeptArchive = true;
        };
        if (result != frCopied) keepFolder();
        if (result == frCopied) {
            c_.CopiedBytes += size;
            ++c_.CopiedFiles;
            bool archReset = false;
            bool keptArchive = (pending_.SInfo.Attr & faArchive) != 0;
            if (task_.ArchBit) {
                const int attr = XlFileGetAttr(pending_.SName, true);
                if (attr >= 0 && (attr & faArchive)) {
                    const SysError err = XlChangeFileAttr(pending_.SName, static_cast<int>(faArchive), true, true);
                    if (err == ERROR_SUCCESS) {
                        archReset = true;
                        keptArchive = false;
                    } else {
                        Error(QStringLiteral("B"),
                              SafeFormat(Tr("Error setting attributes of \"%s\""), pending_.SName) + QLatin1String(" (") +
                                  FileAttrToStr(attr) + QLatin1Char(')'),
                              err);
                        ++c_.ErrorCount;
                    }
                } else if (attr >= 0) {
                    keptArchive = false;
                }
            }
            bool sourceDeleted = false;
            if (task_.DeleteFile) {
                // Only a copy read back complete lets its source go; and only
                // into the trash, never for good, and only while no folder
                // took its name since it was read.
                const SysError err = MoveToTrash(pending_.SName, QString(), TTrashItem::NotFolder);
                if (err == ERROR_SUCCESS) {
                    sourceDeleted = true;
                    Log(lmVerbose, kLogIndent + SafeFormat(Tr("File was moved to the trash: \"%s\""), pending_.SName));
                } else {
                    Error(QStringLiteral("B"), Tr("Could not delete source file: ") + pending_.SName, err);
                    ++c_.ErrorCount;
                }
            }
            if (keptArchive) keepFolder();
            ShowCopiedStatus();
            // The line of a copy made without remark; short logs leave it out.
            log_.WriteRoutineLine(lmLong, [&] {
                const QString mark = CopiedMark(archReset, pending_.DExist, pending_.CRatio, sourceDeleted);
                const QString prefix = log_.CurrentLogMode() >= lmVerbose ? QStringLiteral("     -> ") : kLogIndent;
                return prefix + SafeFormat(task_.Verify ? CopiedTexts()[3] : CopiedTexts()[4], rel, mark);
            });
        } else if (result >= frAttrDiffer) {
            if (result & errError) {
                c_.FailedBytes += size;
                ++c_.ErrorCount;
            } else if ((result & errSeverityMask) == errWarning) {
                c_.CopiedBytes += size;
                ++c_.WarningCount;
                ++c_.CopiedFiles;
            }
            ShowCopiedStatus();
            const int number = result & errNumberMask;
            if (number == errTimeout || number == errFtpTimeout) CountTimeOut(number);
            // An upload's error is told here at every level; a local copy's
            // at Verbose by the copy itself.
            if (log_.CurrentLogMode() < lmVerbose || (ftp_ && !zip_)) {
                const QString text = GetCopyErrorMsg(result) + QLatin1String(": ") + rel;
                if (result & errError) {
                    if (!(log_.CurrentLogMode() == lmLong && number == errDelete))
                        ErrorText(QStringLiteral("B"), text, pending_.ErrMsg);
                } else if (number != 0) {
                    ErrorText(QStringLiteral("B"), text, pending_.ErrMsg, lmWarning);
                }
                if ((result & errSeverityMask) == errWarning)
                    Log(lmLong, kLogIndent + SafeFormat(Tr("Copied: \"%s\" %s"), rel, QString()));
            } else if (result == frSecondary) {
                Log(lmVerbose, QLatin1String("     -> ") + SafeFormat(Tr("Copied: \"%s\" %s"), rel, QString()));
            }
        }
        return 0;
    }
    // The destination volume is full.
    if (errorPrompts_) {
        observer_->LockStatus(1);
        for (;;) {
            const bool yes = interaction_->Confirm(
                TRunQuestion::InsertNewMedium,
                Tr("The destination volume is full!\r\nInsert new media and continue backup?\r\nNext File: ") + rel);
            if (!yes) break;
            if (ForceDestDir(curDir_, QStringLiteral("B"), true) && ForceDestDir(pending_.DDir, QStringLiteral("B"), true)) {
                // What was read of the old medium says nothing of the new.
                ForgetDestListings();
                Log(lmShort, kLogIndent + Tr("Storage medium changed at: ") + rel);
                observer_->LockStatus(0);
                return 2;
            }
        }
        observer_->LockStatus(0);
    }
    Log(lmShort, QLatin1String("  *** ") + FullVolumeText());
    c_.FailedBytes += size;
    ++fullFailed_;
    control_->SetStopped();
    buStatus_ = bsFull;
    return 1;
}

}  // namespace corvasta
