// The end of a run: the destination synchronised and finished, the end
// phase with its log lines, the final report and display, the shares let go
// and what the run held released.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "engine/deflate_pool.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/keep_awake.h"
#include "foundation/lock_file.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "foundation/string_utils.h"
#include "foundation/system_services.h"
#include "foundation/time_limit_stop.h"
#include "platform/folder_links.h"
#include "platform/translation.h"
#include "run/backup_cycle.h"
#include "run/backup_run_parts.h"
#include "run/time_stamp_file.h"
#include "run/zip_destination.h"
#include "services/connection_params.h"
#include "platform/file_locks.h"
#include "task/source_count.h"
#include "task/task_checks.h"

#include <cmath>
#include <limits>
#include <thread>

namespace corvasta {

using namespace backup_run_parts;

namespace {

QString ElapsedText(TDateTime start, TDateTime end)
{
    int64_t secs = std::llround((end - start) * 86400.0);
    if (secs < 0) secs = 0;
    const int64_t h = secs / 3600;
    const int64_t m = (secs / 60) % 60;
    const int64_t s = secs % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace

// --- end of the run --------------------------------------------------------------

void TBackupRun::SyncDestination()
{
    // One flush of the whole file system ahead of the time stamp and the
    // task's LastBackup, which mark the backup as done: neither may reach
    // the medium before the data it stands for.
    if (baseDir_.isEmpty() || !XlDirectoryExists(baseDir_)) return;
    if (const SysError err = PosixSyncFileSystem(baseDir_)) {
        Error(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), baseDir_), err);
        ++c_.ErrorCount;
    }
}

void TBackupRun::FinishDestination()
{
    const bool cycle = req_.Nr >= 1 && req_.Ctx.Slot && HasBackupCycle(req_.Ctx.Slot->Schedule);
    if (!cycle && IsEmptyDestination(baseDir_)) {
        XlDeleteFileIfExists(JoinPath(baseDir_, QLatin1String(TimeStampFileName)), false);
        if (!SameDir(destPath_, baseDir_) || HasNamePlaceholders(task_.Destination)) XlRemoveDir(baseDir_);
        return;
    }
    // An archive layout never clears its destination, so its time stamp
    // only tells when the last backup started: a run whose archive did not
    // take its place is none. A cleared folder always gets it, or the next
    // run of the day would clear it again.
    const bool archiveFailed =
        zip_ && (buStatus_ != bsOK || StoppedShort() || !finalText_.isEmpty() || c_.ErrorCount > 0);
    if ((cycle || task_.ClearDest || task_.TimestampFile) && !archiveFailed) {
        const QString stamp = JoinPath(baseDir_, QLatin1String(TimeStampFileName));
        if (const SysError err = WriteTimeStamp(baseDir_, startTime_)) {
            Error(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), stamp), err);
            ++c_.ErrorCount;
        }
    }
    if (!SameDir(lastSourceDest_, baseDir_) || task_.DestMode == dmOneDir) {
        if (!IsRootDir(baseDir_)) {
            TFileTimestamps ts;
            ts.SetTimeStamps(startTime_, startTime_);
            const SysError err = XlSetDirTimestamps(baseDir_, ts, false, false);
            if (err != ERROR_SUCCESS)
                Error(QStringLiteral("B"),
                      GetCopyErrorMsg(EngineCode(errWarning, errTimestamp)) + QLatin1String(": ") + baseDir_ +
                          QLatin1String(" (") + TimeStampText(startTime_) + QLatin1Char(')'),
                      err, lmWarning);
        }
    }
}

void TBackupRun::EndPhase()
{
    if (buStatus_ == bsOK && control_->CancelStatus() != bsOK && !whole_) buStatus_ = control_->CancelStatus();
    ReleaseSnapshot();
    endTime_ = Now();
    LogMail(lmShort, QLatin1String("  ==> ") + Tr("End") + QLatin1String(": ") + DateTimeToStr(endTime_) +
                         QLatin1String(" - ") + heading_);
    RunProgramAfter();
    closingCode_ = ActionToModalResult(req_.Cmd.BuAction);
    FinalReport();
    reachedReport_ = true;
    DisconnectShares();

    // Statistics.
    const QString status = kIndent + Tr("Status: ");
    QStringList lines;
    lines << status + finalText_ + QLatin1String(" - ") + Tr("Elapsed time: ") + ElapsedText(startTime_, endTime_);
    lines << MakeBlanks(status.size()) + Tr("Backup: ") + CopiedOfTaskText(c_);
    if (syncApplies_)
        lines << MakeBlanks(status.size()) + Tr("Synchronization: ") +
                     FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"),
                                     c_.SyncDeleted, true);
    for (const QString& l : lines) Log(lmShort, l);

    out_.UserWantsLog = (closingCode_ & mrShowLogFlag) != 0;
    closingCode_ &= ~mrShowLogFlag;
    switch (closingCode_) {
    case mrShutdown: LogMail(lmShort, QLatin1String("  ==> ") + Tr("The system will be shut down!")); break;
    case mrLogOff: LogMail(lmShort, QLatin1String("  ==> ") + Tr("The user will be logged off!")); break;
    case mrStandby: LogMail(lmShort, QLatin1String("  ==> ") + Tr("The system will enter the standby state!")); break;
    case mrHibernate:
        LogMail(lmShort, QLatin1String("  ==> ") + Tr("The system will enter the hibernate state!"));
        break;
    default: break;
    }

    // Every selected source reached and backed up, nothing failed.
    bool allSources = true;
    for (size_t i = 0; i < task_.Sources.size(); ++i)
        if (task_.Sources[i].Selected && !out_.Sources[i].Processed) allSources = false;
    out_.CompletedWithoutErrors =
        buStatus_ == bsOK && finalText_ == Tr("OK") && c_.ErrorCount == 0 && allSources && !StoppedShort();

    if (out_.CompletedWithoutErrors && req_.Nr >= 1 && req_.Ctx.Slot) {
        TSchedule s = req_.Ctx.Slot->Schedule;
        if (s.StepMode >= 1) s.LastZyk = s.AktZyk;
        out_.SlotSchedule = s;
        out_.SlotLastTime = startTime_;
    }

    // A program that failed does not undo the backup, but the run says so.
    if (programFailed_) {
        finalText_ += QLatin1String(" (") + Tr("External program failed") + QLatin1Char(')');
        SetExitCode(4);
    }

    SendReport(endTime_, lines.join(QLatin1String("\r\n")), kIndent + Tr("Status: ") + finalText_,
               c_.ErrorCount >= 1 || !out_.CompletedWithoutErrors);

    out_.ClosingCode = closingCode_;
    const TBuResult shown = ModalResultToBuResult(closingCode_);
    out_.EndAction = shown;
    // A run that failed or was cancelled is never reported as a success,
    // whatever end action was chosen.
    out_.Result = (out_.CompletedWithoutErrors || shown == brRepeat) ? shown : brError;
}

namespace {

// The heading of the end display: "completed" only for a run that did what
// it was asked; one that stopped short says so, beside its counts.
QString EndHeading(TResultStatus status, TBuStatus buStatus)
{
    if (buStatus == bsCanceled || buStatus == bsCancelAll) return Tr("Backup canceled");
    switch (status) {
    case psOK: return Tr("Backup completed");
    case psWarning: return Tr("Backup completed with warnings");
    default: return buStatus == bsOK ? Tr("Backup completed with errors") : Tr("Backup failed");
    }
}

}  // namespace

void TBackupRun::CountTaskSelection()
{
    // The run left the files after the one that filled the volume unread:
    // its counts alone would give the files it reached as the task's total.
    TCountEnv count;
    count.Context = selCtx_;
    count.AllowJunctions = task_.AllowJunctions;
    int64_t files = 0;
    int64_t bytes = 0;
    for (const TExtensionList& s : task_.Sources) {
        if (!s.Selected) continue;
        TExtensionList counted = s;
        if (!ScanSourceDir(counted, count)) continue;
        files += counted.ICount;
        bytes += counted.IBytes;
    }
    c_.TaskFiles = static_cast<int>(std::min<int64_t>(files, std::numeric_limits<int>::max()));
    c_.TaskBytes = bytes;
}

QString TBackupRun::NotCopiedText() const
{
    // The files never reached and those whose copies the full volume ended.
    const int left = std::max(c_.TaskFiles - c_.ProcessedFiles, 0) + fullFailed_;
    return FormatCountText(Tr("All files copied"), Tr("1 file not copied: the destination volume is full"),
                           Tr("%u files not copied: the destination volume is full"), left, true);
}

void TBackupRun::FinalReport()
{
    if (buStatus_ == bsFull) CountTaskSelection();
    const QString copied = CopiedOfTaskText(c_);
    const bool unattended = waitValue_ == -1 || !errorPrompts_;
    if (buStatus_ == bsTimeout) {
        // Nobody cancelled: the run failed on copies that stalled.
        finalText_ = GetCopyErrorMsg(EngineCode(0, timeOutNumber_));
        mail_->AddToMail(QLatin1String("  *** ") + finalText_);
        SetExitCode(4);
        if (waitValue_ != -1)
            closingCode_ = presenter_->ShowFinalStatus(psError, EndHeading(psError, buStatus_),
                                                       finalText_ + QLatin1String(" - ") + copied, QStringLiteral(" "),
                                                       c_.ProcessedFiles, c_.ProcessedBytes, 255, waitValue_);
        if (unattended) ReportEvent(EventRunFailed, finalText_);
        return;
    }
    if (buStatus_ != bsOK) {
        if (buStatus_ == bsFull) finalText_ = FullVolumeText();
        else if (buStatus_ == bsBroken) SetFinal(MessageReason("FTP connection lost!", {}));
        else SetFinal(CanceledReason());
        const QString text = finalText_;
        mail_->AddToMail(QLatin1String("  *** ") + text);
        SetExitCode(5);
        // The exit code is a cancel's; the error log tells what happened.
        if (buStatus_ == bsBroken)
            log_.SetEndStatusText(lostCause_.isEmpty() ? text : text + QLatin1String(" (") + lostCause_ + QLatin1Char(')'));
        else if (buStatus_ == bsFull)
            log_.SetEndStatusText(text + QLatin1Char('!'));
        if (waitValue_ != -1)
            closingCode_ = presenter_->ShowFinalStatus(
                psCancel, EndHeading(psCancel, buStatus_), text + QLatin1String(" - ") + copied,
                buStatus_ == bsFull ? NotCopiedText() : QStringLiteral(" "), std::max(c_.TaskFiles, c_.ProcessedFiles),
                std::max(c_.TaskBytes, c_.ProcessedBytes), 255, waitValue_);
        if (unattended) ReportEvent(EventRunFailed, text);
        return;
    }
    const QString warning =
        syncError_ ? Tr("Warning: There were errors during synchronization!") : QStringLiteral(" ");
    if (!finalText_.isEmpty()) {
        SetExitCode(4);
        if (waitValue_ != -1)
            closingCode_ = presenter_->ShowFinalStatus(psError, Tr("Backup failed"), finalText_, QString(), 0, 0,
                                                       255, waitValue_);
        if (unattended) ReportEvent(EventRunFailed, finalText_);
        return;
    }
    if (c_.ErrorCount == 0 && c_.WarningCount == 0) {
        QString text = copied;
        if (syncApplies_ && c_.SyncDeleted >= 1)
            text += QLatin1String(" (") +
                    FormatCountText(Tr("No files deleted"), Tr("1 file deleted"), Tr("%u files deleted"),
                                    c_.SyncDeleted, true) +
                    QLatin1Char(')');
        closingCode_ = presenter_->ShowFinalStatus(psOK, EndHeading(psOK, buStatus_), text, warning, c_.ProcessedFiles,
                                                   c_.ProcessedBytes, 0x503000, waitValue_);
        finalText_ = Tr("OK");
        return;
    }
    SetFinal(CountsReason(c_.ErrorCount, c_.WarningCount, c_.FailedBytes));
    SetExitCode(4);
    if (unattended) ReportEvent(EventRunFailed, finalText_);
    // Errors and not a file found (a source folder gone, say): the run backed
    // nothing up, which "completed" over "0 of 0 files copied" did not say.
    const bool nothingFound = c_.ErrorCount >= 1 && c_.ProcessedFiles == 0;
    if (waitValue_ == -1) {
        closingCode_ = presenter_->Terminate();
    } else {
        closingCode_ = presenter_->ShowFinalStatus(c_.ErrorCount == 0 ? psWarning : psError,
                                                   nothingFound ? Tr("Backup failed")
                                                                : EndHeading(c_.ErrorCount == 0 ? psWarning : psError,
                                                                             buStatus_),
                                                   finalText_ + QLatin1String(" - ") +
                                                       (nothingFound ? Tr("nothing was backed up") : copied),
                                                   warning,
                                                   c_.ProcessedFiles, c_.ProcessedBytes, 255, waitValue_);
    }
}

void TBackupRun::DisconnectShares()
{
    if (!destEnv_.Shares) return;
    QString share, user;
    for (int r; (r = destEnv_.Shares->DisconnectShareEx(share, user)) != -1;) {
        if (r == 0)
            Log(lmShort, QLatin1String("  ==> ") +
                             SafeFormat(Tr("Connection as \"%1:s\" to \"%0:s\" was terminated"), share, user));
        else
            Log(lmShort, QLatin1String("  *** ") +
                             SafeFormat(Tr("Error on terminating the connection as \"%1:s\" to \"%0:s\": %2:s"), share,
                                        user, SystemErrorMessage(static_cast<SysError>(r))));
    }
}

void TBackupRun::Release()
{
    // A run that ended early still leaves no mount of its own behind.
    if (destEnv_.Shares) {
        QString share, user;
        while (destEnv_.Shares->DisconnectShareEx(share, user) != -1) {
        }
    }
    // An archive still open is deleted; the previous one stays.
    if (zip_) zip_->Abort();
    AbandonCopies();
    // A run left by an error still gives its snapshot back.
    snapshot_.reset();
    if (lockCreated_) {
        ReleaseLockFile();
        lockCreated_ = false;
    }
    encryption_.reset();
}

}  // namespace corvasta
