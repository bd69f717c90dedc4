// One file of a backup to an FTP server: the same change test as for a
// local destination, the upload under a temporary name while an old copy
// is there, the check of what arrived, the old copy kept as a security copy
// or deleted, and only then the new copy under its name with its source's
// time. Copies are accounted for as local ones are (archive bit, moving).
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "foundation/display_texts.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/links_and_folders.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/copy_rules.h"
#include "run/link_files.h"
#include "run/log_indent.h"
#include "task/source_folder.h"

#include <cmath>

namespace corvasta {

namespace {

bool IsWholeMinute(TDateTime t)
{
    const double secs = (t - std::floor(t)) * 86400.0;
    return std::fabs(std::remainder(secs, 60.0)) < 0.5;
}

// A server time to the nearest whole second: the conversion from days
// must not make 12:00:00 one second earlier.
FILETIME ServerFileTime(TDateTime localTime)
{
    if (localTime <= 1.0) return 0;
    const FILETIME ft = LocalDateTimeToFileTime(localTime);
    constexpr FILETIME second = 10000000;
    return (ft + second / 2) / second * second;
}

}  // namespace

bool TBackupRun::FtpTimeIsCoarse(TDateTime listed, const TFileInfo& info) const
{
    return !task_.UseArch && task_.CompareMode != cmSizeOnly && listed > 1.0 &&
           std::fabs(listed - FileTimeToLocalDateTimeDef(info.FileTime)) < 2.0 && IsWholeMinute(listed);
}

bool TBackupRun::WriteFtpLinkFile(const QString& destName, const QString& target, int linkType)
{
    // A link that cannot be recorded is no reason to stop the walk, unless
    // the server is gone.
    const QString name = LinkFileName(destName);
    QString error;
    if (ftp_->PutFile(name, LinkFileContent(target, linkType), error)) return true;
    ErrorText(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errError, errCreate), name), error);
    ++c_.ErrorCount;
    if (ftp_->Lost()) FtpConnectionLost(error);
    return false;
}

bool TBackupRun::FtpLinkFolder(const QString& linkDir, const QString& parentRel, const QString& destName,
                               bool parentSelected, const TExtensionList& list)
{
    QString target;
    int linkType = 0;
    const QString path = ExcludeTrailingPathDelimiter(linkDir);
    if (!CheckLink(path, static_cast<int>(faReparsePoint | faDirectory), target, linkType)) return false;
    if (!SelectSubDir(list, linkDir, parentSelected).Selected) return true;
    const QString m = SafeFormat(linkType == 1 ? Tr("Symbolic link to a folder: \"%s\" => \"%s\"")
                                               : Tr("Symbolic link: \"%s\" => \"%s\""),
                                 linkDir, target);
    if (task_.AllowJunctions && !target.isEmpty()) {
        // A link back into the folders being walked would never end.
        if (SameDir(target, curSrcRoot_) || IsInDir(target, linkDir) || IsInDir(target, curSrcRoot_)) {
            Log(lmWarning, kLogIndent + m + QLatin1String(" - ") + Tr("recursive (skipped)"));
            return true;
        }
        Log(lmLong, kLogIndent + m);
        return false;
    }
    if (task_.IgnoreJunctions || target.isEmpty()) {
        Log(lmWarning, kLogIndent + m + QLatin1String(" - ") + Tr("ignored"));
        return true;
    }
    QString error;
    if (!ftp_->EnterDir(parentRel, error)) {
        if (ftp_->Lost()) FtpConnectionLost(error);
        return true;
    }
    if (WriteFtpLinkFile(destName, target, linkType)) Log(lmVerbose, kLogIndent + m + QLatin1String(" - ") + Tr("write info"));
    return true;
}

TBackupRun::TFtpFilePlan TBackupRun::FtpPlanFile(const TFileInfo& info, const QString& destName, bool compressed,
                                                 const QHash<QString, TFtpTargetEntry>& server)
{
    TFtpFilePlan plan;
    const bool encrypting = encryption_ != nullptr;
    plan.EName = destName + CopyTypeExtension(compressed, task_.CompressAsZip, encrypting);
    // The listing names the copy as the server keeps it.
    plan.Listed = ftp_->ListedName(plan.EName);
    const auto found = server.constFind(plan.Listed);
    plan.DExist = found != server.constEnd();
    const bool plain = !compressed && !task_.CompressAsZip && !encrypting;

    TDateTime remoteTime = plan.DExist ? found->Modified : 0;
    // Listings without seconds (or, for older files, without the time of
    // day) cannot tell; the server's MDTM can. Such a listing may be in UTC
    // (vsftpd), up to 14 hours off the day.
    if (plan.DExist && FtpTimeIsCoarse(remoteTime, info)) {
        const auto known = ftpExactTimes_.constFind(plan.Listed);
        const TDateTime exact = known != ftpExactTimes_.constEnd() ? *known : ftp_->ExactTime(plan.EName);
        if (exact > 1.0) remoteTime = exact;
    }
    TChangeInput in;
    in.UseArch = task_.UseArch;
    in.OnlyArch = task_.OnlyArch;
    in.ClearDest = task_.ClearDest;
    in.CopyNoAttributes = true;  // a server keeps none of them
    in.CompareMode = task_.CompareMode;
    in.Timespan = task_.Timespan;
    in.DstAllowance = false;  // server times are not shifted by the local zone's summer time
    in.CompressAsZip = task_.CompressAsZip;
    in.Compressed = compressed;
    in.SourceArchive = (info.Attr & faArchive) != 0;
    in.SourceAttr = info.Attr;
    in.SourceTime = info.FileTime;
    in.SourceSize = info.Size;
    in.DestExists = plan.DExist;
    in.DestTime = ServerFileTime(remoteTime);
    // Only a plain copy's size says anything about its source; packed ones
    // count as the same size, so that size alone never uploads them again.
    plan.RemoteSize = plan.DExist ? found->Size : 0;
    const int64_t remoteSize = plan.RemoteSize;
    in.StoredSize = [&]() -> std::optional<int64_t> { return plain ? remoteSize : info.Size; };
    plan.Dec = LocalChangeTest(in);
    plan.DestTime = in.DestTime;
    // Not the copy's name with ".tmp": that is the name of another source
    // file's copy, which the upload and the removal of leftovers would hit.
    plan.TName = plan.DExist ? PartNameFor(plan.EName) : plan.EName;
    return plan;
}

TFtpSendItem TBackupRun::FtpSendItem(const QString& sName, const TFtpFilePlan& plan, bool compressed)
{
    TFtpSendItem item;
    item.SourceFile = ReadName(sName);
    item.DestName = plan.TName;
    item.Encryption = encryption_;
    if (compressed && !task_.CompressAsZip) item.Options = item.Options + coCompress;
    if (task_.CompressAsZip) item.Options = item.Options + coZipCompress;
    if (compressed && task_.CompressAsZip) item.Options = item.Options + coCompress;
    item.BufSize = task_.BufferSize;
    // The copy's time goes with its upload; set again where the server did
    // not take it then.
    item.Stamp = ftp_->StampTime(sName, !task_.UseArch && task_.CompareMode == cmNewer);
    return item;
}

void TBackupRun::FtpFileUpToDate(const QString& sName, const QString& rel, const QString& destRel,
                                 const TFileInfo& info, const QString& destName, const QString& typeExt,
                                 QHash<QString, TFtpTargetEntry>& server, const TFtpFilePlan& plan)
{
    const TChangeDecision& dec = plan.Dec;
    const auto attrText = [&] { return FileAttrToStr(static_cast<int>(info.Attr)); };
    QString mark;
    if (dec.Reason != crArchive && task_.ArchBit && (info.Attr & faArchive)) {
        const SysError err = XlChangeFileAttr(sName, static_cast<int>(faArchive), true, true);
        if (err == ERROR_SUCCESS) {
            mark = QStringLiteral(" (A)");
        } else {
            Error(QStringLiteral("B"),
                  GetCopyErrorMsg(EngineCode(errWarning, errAttr)) + QLatin1String(": \"") + sName +
                      QLatin1String("\" (") + attrText() + QLatin1Char(')'),
                  err, lmWarning);
            ++c_.ErrorCount;
            KeepFolderArchive();
        }
    }
    if (task_.BakFiles && plan.DExist) RemoveAgedFtpCopies(destName, typeExt, destRel, server);
    if (dec.Reason == crArchive) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("Skipped - archive mark not set at source: \"%s\""), rel));
    } else if (log_.CurrentLogMode() >= lmVerbose) {
        Log(lmVerbose, kLogIndent + SafeFormat(Tr("File at destination is up to date: \"%s\""), rel) + QLatin1String(" (") +
                           SizeStr(info.Size) + QLatin1Char(')') + mark);
        Log(lmVerbose, QLatin1String("          ") + attrText() + QLatin1Char(' ') + FileTimeToStr(info.FileTime) +
                           QLatin1String(" <-> ") + FileTimeToStr(plan.DestTime));
    } else if (log_.CurrentLogMode() == lmLong && (task_.LogFile & lmWarnings)) {
        Log(lmLong, QLatin1String("      * ") + SafeFormat(Tr("File at destination is up to date: \"%s\""), rel) +
                        QLatin1String(" (") + SizeStr(info.Size) + QLatin1Char(')') + mark);
    }
    observer_->Elapsed(ClockMs());
    ShowTotalProgress();
}

void TBackupRun::LogFtpCopyReason(const QString& rel, const TFileInfo& info, bool compressed, const TFtpFilePlan& plan)
{
    const bool encrypting = encryption_ != nullptr;
    Log(lmVerbose, kLogIndent + SafeFormat(CopyActionText(false, compressed, encrypting), rel, SizeStr(info.Size), plan.TName) +
                       QLatin1String(" [") + CopyOptionLetters(compressed, encrypting, task_) + QLatin1Char(']'));
    QString why;
    switch (plan.Dec.Reason) {
    case crNotPresent: why = Tr("not present"); break;
    case crArchive: why = Tr("Archive mark is set"); break;
    case crSize: why = QLatin1Char('(') + SizeStr(plan.RemoteSize) + QLatin1Char(')'); break;
    default: why = FileTimeToStr(plan.DestTime); break;
    }
    Log(lmVerbose, QLatin1String("          ") + FileAttrToStr(static_cast<int>(info.Attr)) + QLatin1Char(' ') +
                       FileTimeToStr(info.FileTime) + QLatin1String(" -> ") + why);
}

bool TBackupRun::FtpNameCopy(const QString& destName, const QString& typeExt, const QString& tName,
                             const QString& eName, QString& error, int& result)
{
    bool named = false;
    bool renamedOver = false;
    const QString copyName = task_.BakFiles ? KeepFtpSecurityCopy(destName, eName, typeExt) : QString();
    if (!task_.BakFiles) {
        // Renamed over the old copy where the server allows it, so that no
        // moment is without a copy under the name.
        if (ftp_->RenameFile(tName, eName, error)) {
            Log(lmVerbose, kLogIndent + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), tName, eName));
            renamedOver = true;
            named = true;
        } else if (ftp_->DeleteFile(eName, error)) {
            named = true;
        } else {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), eName), error);
            ++c_.ErrorCount;
        }
    } else {
        named = !copyName.isEmpty();
    }
    if (named && !renamedOver) {
        if (ftp_->RenameFile(tName, eName, error)) {
            Log(lmVerbose, kLogIndent + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"), tName, eName));
        } else {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), tName, eName),
                      error, lmVerbose);
            named = false;
            result = EngineCode(errError, errRenameTemp);
        }
    }
    return named;
}

void TBackupRun::FtpRemoveOtherForms(const QString& destName, const TFileInfo& info, bool compressed,
                                     const QString& eName, QHash<QString, TFtpTargetEntry>& server)
{
    // Only now: a part an earlier run could not rename may have been the one
    // complete copy. The copies of this folder's other source files are no
    // forms of this one; the plain form is this file's own unless another
    // source file has that name.
    QString ignored;
    const auto othersCopy = [&](const QString& name) {
        if (name == destName) return name != info.Name && FolderNames().contains(name);
        return IsFolderFileCopy(name, info.Name);
    };
    for (const QString& form : OtherCopyForms(destName, compressed, task_.CompressAsZip, encryption_ != nullptr)) {
        if (!server.contains(form) || othersCopy(form)) continue;
        if (ftp_->DeleteFile(form, ignored)) server.remove(form);
    }
    for (const QString& name : server.keys()) {
        if (PartNameBase(name) == eName && !othersCopy(name) && ftp_->DeleteFile(name, ignored)) server.remove(name);
    }
}

void TBackupRun::FtpFile(const QString& srcDir, const QString& destRel, const QString& rel, const TScanEntry& entry,
                         const TFileInfo& info, const QString& destName, bool compressed,
                         QHash<QString, TFtpTargetEntry>& server, const TFtpFilePlan& plan, const TFtpSendResult* sent)
{
    const bool encrypting = encryption_ != nullptr;
    const QString typeExt = CopyTypeExtension(compressed, task_.CompressAsZip, encrypting);
    const QString& eName = plan.EName;
    const QString sName = srcDir + info.Name;
    const QString& listed = plan.Listed;
    const bool dExist = plan.DExist;
    ++c_.ProcessedFiles;
    c_.ProcessedBytes += info.Size;
    const TDateTime srcLocal = FileTimeToLocalDateTimeDef(info.FileTime);
    const TChangeDecision& dec = plan.Dec;

    Log(lmVerbose, kLogIndent + SafeFormat(Tr("File at FTP destination is being examined: \"%s\""),
                                   (destRel.isEmpty() ? ftp_->BaseDir() : ftp_->BaseDir() + QLatin1Char('/') + destRel) +
                                       QLatin1Char('/') + eName));
    const QString& tName = plan.TName;

    if (!dec.Copy) {
        FtpFileUpToDate(sName, rel, destRel, info, destName, typeExt, server, plan);
        return;
    }
    if (Stopped()) return;

    if (log_.CurrentLogMode() >= lmVerbose) LogFtpCopyReason(rel, info, compressed, plan);
    observer_->Prompt(ssFile, Tr("is being copied:"), sName, info.Size);

    QString error;
    pending_ = TCopyProps{};
    pending_.Valid = true;
    pending_.SName = sName;
    pending_.DName = destName;
    pending_.EName = eName;
    pending_.TName = tName;
    pending_.RelName = rel;
    pending_.SInfo = info;
    pending_.DExist = dExist;
    if (entry.Status.IsRegular()) pending_.SStatus = entry.Status;
    pending_.FolderKeptArchive = folderKeptArchive_;

    const TFtpSendItem item = FtpSendItem(sName, plan, compressed);
    const bool checkFuture = !task_.UseArch && task_.CompareMode == cmNewer;
    pending_.RName = item.SourceFile;
    int64_t sentBytes = 0;
    bool stamped = false;
    EngineError code = 0;
    if (sent) {
        code = sent->Code;
        stamped = sent->Stamped;
        sentBytes = sent->Sent;
        error = sent->Error;
    } else {
        code = ftp_->Send(item.SourceFile, item.DestName, item.Encryption, item.Options, item.BufSize, item.Stamp,
                          stamped, sentBytes, error);
        LogFtpReconnects();
    }
    const bool uploaded = code == 0;
    // A source let go only after its copy was read back whole.
    if (code == 0 && (task_.Verify || task_.DeleteFile)) {
        Log(lmVerbose, kLogIndent + Tr("Verifying") + QLatin1String(": \"") + tName + QLatin1Char('"'));
        // A zip copy is sized by its source, not by what the server holds.
        code = ftp_->Compare(tName, pending_.RName, task_.CompressAsZip ? -1 : sentBytes, encryption_, compressed,
                             task_.CompressAsZip, task_.BufferSize, error);
    }
    int result = code == 0 ? frCopied : code;
    pending_.ErrMsg = error;

    if (code == 0 || (code & errSeverityMask) == errWarning) {
        const bool named = !dExist || FtpNameCopy(destName, typeExt, tName, eName, error, result);
        server.remove(ftp_->ListedName(tName));
        if (named) {
            server.insert(listed, TFtpTargetEntry{sentBytes, srcLocal});
            if (!stamped && !ftp_->SetFileTime(sName, eName, checkFuture, error)) {
                ErrorText(QStringLiteral("B"),
                          QLatin1String("   => ") + GetCopyErrorMsg(EngineCode(errWarning, errTimestamp)) +
                              QLatin1String(": ") + eName,
                          error, lmWarning);
                if (result == frCopied) result = frSecondary;
            }
            FtpRemoveOtherForms(destName, info, compressed, eName, server);
        } else if (result == frCopied) {
            // The new copy stays under its temporary name beside the old one.
            result = EngineCode(errError, errRenameTemp);
        }
    } else {
        // A copy that failed its check is not left under the name; an
        // upload that failed never reached it (the client removes its own
        // partial file).
        QString deleteError;
        if (uploaded && !ftp_->Lost() && !ftp_->DeleteFile(tName, deleteError)) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), tName), deleteError);
            ++c_.ErrorCount;
        }
        server.remove(ftp_->ListedName(tName));
    }
    // A file copied but for its time stamp counts as copied.
    if (result == frSecondary) {
        AccountCopyResult(frCopied);
        ++c_.WarningCount;
    } else {
        AccountCopyResult(result);
    }
    ShowTotalProgress();
    if (ftp_->Lost()) FtpConnectionLost(error);
}

}  // namespace corvasta
