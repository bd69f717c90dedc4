// The destination of a run: making it usable, the backup mode and cycle of
// the run, and the destination-side file operations with their retries.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "foundation/display_texts.h"
#include "foundation/drive_info.h"
#include "foundation/file_attributes.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/system_errors.h"
#include "platform/folder_links.h"
#include "platform/posix_file.h"
#include "platform/translation.h"
#include "platform/volume_info.h"
#include "run/backup_cycle.h"
#include "run/time_stamp_file.h"
#include "services/network_shares.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace corvasta {

SysError TBackupRun::TestDestWrite(const QString& dest, const QString& firstSource)
{
    const TPathDrive drive = GetPathDrive(firstSource, destEnv_.Volumes());
    QString folder = dest;
    switch (task_.DestMode) {
    case dmOrigin:
    case dmZipOrg:
        if (!drive.Rel.isEmpty()) folder = JoinPath(dest, drive.Rel);
        break;
    case dmRoot:
        folder = drive.Rel.isEmpty() ? JoinPath(dest, DriveFolderName(task_.DriveId, drive.Drive))
                                     : JoinPath(dest, GetLastDirName(drive.Rel));
        break;
    case dmDrives:
    case dmZipDir:
        if (drive.Kind == 4) folder = JoinPath(dest, DriveFolderName(task_.DriveId, drive.Drive));
        break;
    default: break;
    }
    // The probe is never written through a link planted in the destination;
    // the walk names that link.
    QString linkAt;
    if (CheckFolderBelow(dest, folder, linkAt) != ERROR_SUCCESS && !linkAt.isEmpty()) folder = dest;
    return TestWriteAccess(folder);
}

bool TBackupRun::PrepareDestination()
{
    QString dest = baseDest_;
    if (!req_.Cmd.BuDir.isEmpty()) dest = IsFullPath(req_.Cmd.BuDir) ? req_.Cmd.BuDir : JoinPath(dest, req_.Cmd.BuDir);
    observer_->Destination(dest);
    observer_->LockStatus(1);
    const QString firstSource = task_.Sources.front().SPath;
    QString failure;
    QString checked = dest;
    int shareError = 0;
    QString absentVolume;
    bool available = CheckDestinationAccess(title_, task_.UserAccount.Username, task_.UserAccount.Password, checked,
                                            !mediumPrompts_, destEnv_, &shareError);
    if (available) {
        dest = checked;
        if (!IsFullPath(dest) && !IsNetworkPathText(dest)) dest = ExpandFileName(dest);
        // An unmounted mount point is an empty folder of the file system
        // above it: never a destination, nor made there in place of a disk
        // that is not plugged in.
        absentVolume = AbsentVolumeReason(dest, destEnv_.Volumes());
        if (!absentVolume.isEmpty()) available = false;
    }
    if (!available && shareError != 0) {
        failure = Tr("Error connecting to network resource: ") + SystemErrorMessage(static_cast<SysError>(shareError));
    } else if (!available) {
        failure = SafeFormat(Tr("Drive \"%s\" not ready!"), dest);
        if (!absentVolume.isEmpty()) failure += QLatin1String(" - ") + absentVolume;
    } else if (const SysError err = TestDestWrite(dest, firstSource); err != ERROR_SUCCESS) {
        available = false;
        // The system's reason: a file in place of the folder reads otherwise
        // than a folder without write permission.
        failure = SafeFormat(Tr("Could not write to path \"%s\"!"), dest) + QLatin1String(" - ") + SystemErrorMessage(err);
    } else if (!ForceDestDir(dest, QStringLiteral("B"), false)) {
        // Its own error line gave the folder and the reason.
        available = false;
        failure = SafeFormat(Tr("Could not write to path \"%s\"!"), dest);
    }
    observer_->LockStatus(0);
    if (!available) {
        Log(lmShort, QLatin1String("  *** ") + failure);
        // What a window would have shown: the error output of a run without one.
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
        SetExitCode(2);
        SetFinal(MessageReason("Directory \"%s\" not available for backup!", {dest}));
        LogMail(lmShort, QLatin1String("  *** ") + finalText_);
        return false;
    }

    const VolumeResolver volumes = destEnv_.Volumes();
    targetType_ = GetFileSystem(dest, volumes);
    destFineTimes_ = !task_.FtpBackup && KeepsFineFileTimes(QueryFsMagic(dest).value_or(0));
    // An FTP run's archives are staged here; the lines of the destination
    // are the server's, written when it was connected.
    if (!task_.FtpBackup) {
        const QString connectedShare = destEnv_.Shares ? destEnv_.Shares->GetConnectedShare() : QString();
        QString volumeText =
            connectedShare.isEmpty() ? GetVolumeName(GetPathRoot(dest, volumes), volumes) : connectedShare;
        if (!volumeText.isEmpty()) volumeText += QLatin1String(" - ");
        volumeText +=
            SizeStr(GetDiskFreeBytes(dest, volumes)) + Tr(" free of ") + SizeStr(GetDiskTotalBytes(dest, volumes));
        LogMail(lmShort, QLatin1String("  ") + Tr("Destination volume: ") + volumeText);
        Log(lmLong, QLatin1String("  ") + Tr("File system: ") + FileSystemName(targetType_));
        QString connectedUser;
        if (destEnv_.Shares && destEnv_.Shares->GetConnectedUser(connectedUser))
            Log(lmShort, QLatin1String("  ==> ") + SafeFormat(Tr("Connected as \"%s\""), connectedUser));
        else
            Log(lmLong, QLatin1String("  ") + UserNameText());
    }

    destPath_ = dest;
    baseDir_ = dest;
    // The folders of a cycle or of the command line lie below it.
    destLinks_.SetRoot(dest);
    ApplyRunMode();
    if (!finalText_.isEmpty()) return false;

    QString line = Tr("Backup mode") + QLatin1String(": ") +
                   (IsZipDestMode(task_.DestMode) ? Tr("Create new zip archives") : modeText_ + Tr(" to ") + baseDir_);
    if (task_.ClearDest) lastTsTime_ = ReadTimeStamp(baseDir_);
    LogMail(lmShort, QLatin1String("  ") + line);
    if (log_.CurrentLogMode() >= lmVerbose && !task_.ClearDest && (modeIndex_ == bmUpdate || IsZipDestMode(task_.DestMode))) {
        QString how;
        if (task_.UseArch) {
            how = Tr("Archive mark") + QLatin1Char(' ') + Tr("Use");
            if (task_.ArchBit) how += QLatin1String(" + ") + Tr("Reset");
            if (task_.OnlyArch) how += QLatin1String(" (") + Tr("Only files with archive mark") + QLatin1Char(')');
        } else if (!IsZipDestMode(task_.DestMode)) {
            how = Tr("Compare timestamps");
            if (task_.ArchBit) how += QLatin1String(" (") + Tr("Archive mark") + QLatin1Char(' ') + Tr("Reset") +
                                      QLatin1Char(')');
        }
        if (!how.isEmpty()) Log(lmVerbose, MakeBlanks(Tr("Backup mode").size() + 4) + how);
    }
    observer_->Destination(baseDir_ + cycleText_);
    return true;
}

void TBackupRun::ApplyRunMode()
{
    if (req_.Nr < 1 && req_.Cmd.SpecMode >= 1) {
        const int m = req_.Cmd.SpecMode;
        task_.UseArch = m == bmDiff || m == bmIncr;
        task_.ArchBit = m == bmFull || m == bmIncr;
        if ((m == bmDiff || m == bmIncr) && !IsZipDestMode(task_.DestMode)) task_.ClearDest = true;
    }
    if (req_.Nr >= 1 && req_.Ctx.Slot && req_.Ctx.Slot->Schedule.StepMode >= 1) {
        const TSchedule& s = req_.Ctx.Slot->Schedule;
        if (s.SchedMode != smNormal) {
            switch (CycleBackupMode(s)) {
            case bmFull:
                if (task_.UseArch) task_.ClearDest = false;
                task_.UseArch = false;
                task_.ArchBit = true;
                break;
            case bmDiff:
                task_.ClearDest = !IsZipDestMode(task_.DestMode);
                task_.UseArch = true;
                task_.ArchBit = false;
                break;
            default:
                task_.ClearDest = !IsZipDestMode(task_.DestMode);
                task_.UseArch = true;
                task_.ArchBit = true;
                break;
            }
        }
        const QString cycleFolder = CycleSubFolder(s);
        baseDir_ = task_.FtpBackup ? baseDir_ + QLatin1Char('/') + cycleFolder : JoinPath(baseDir_, cycleFolder);
        cycleText_ = CycleText(s);
        if (!(task_.FtpBackup ? MakeFtpBaseFolder(cycleFolder) : ForceDestDir(baseDir_, QStringLiteral("B"), false))) {
            LogMail(lmShort, QLatin1String("  *** ") + SafeFormat(Tr("Could not create directory: \"%s\""), baseDir_));
            finalText_ = SafeFormat(Tr("Could not create directory:\r\n\"%s\""), baseDir_);
        }
    }
}

// --- destination file operations --------------------------------------------------

int TBackupRun::WaitMs() const
{
    return req_.Ctx.Settings.OtherSettings.MaxWaitTime * 200;
}

void TBackupRun::Sleep(int ms) const
{
    if (ms > 0) sleep_(ms);
}

int TBackupRun::RenameWithRetry(const QString& oldName, const QString& newName, QString& errText, int level,
                                int attr, bool replace, const QString& shownOld, const QString& shownNew)
{
    const QString oldShown = shownOld.isEmpty() ? oldName : shownOld;
    const QString newShown = shownNew.isEmpty() ? newName : shownNew;
    int result = 0;
    int attempts = 0;
    for (;;) {
        ++attempts;
        if (replace) {
            result = static_cast<int>(PosixRenameReplace(oldName, newName));
            if (result == 0 && attr >= 0) {
                const SysError a = XlFileSetAttr(newName, attr, false);
                if (a != ERROR_SUCCESS) result = -static_cast<int>(a);
            }
        } else {
            result = attr >= 0 ? XlMoveFileSetAttr(oldName, newName, attr)
                               : static_cast<int>(XlMoveFile(oldName, newName));
        }
        if (result > 0) {
            Sleep(200);
            if (!XlFileExists(oldName, false) && XlFileExists(newName, false)) {
                result = 0;
            }
        } else if (result < 0) {
            Sleep(200);
            result = -static_cast<int>(XlFileSetAttr(newName, attr, false));
        }
        if (result <= 0 || attempts >= 6) break;
        Sleep(WaitMs());
    }
    if (result == 0) {
        errText.clear();
        Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("%s was renamed: \"%s\" to \"%s\""), Tr("File"),
                                                             ExtractFileName(oldShown), ExtractFileName(newShown)));
        return 0;
    }
    const int code = result > 0 ? result : -result;
    errText = SafeFormat(Tr("System error: %s"), SystemErrorMessage(static_cast<SysError>(code))) +
              QLatin1String(" (") + QString::number(attempts) + QLatin1Char(')');
    if (result > 0) {
        ErrorText(QStringLiteral("B"),
                  SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), oldShown, newShown), errText, level);
    } else {
        ErrorText(QStringLiteral("B"),
                  GetCopyErrorMsg(EngineCode(errWarning, errAttr)) + QLatin1String(": \"") + newShown +
                      QLatin1String("\" (") + FileAttrToStr(attr) + QLatin1Char(')'),
                  errText, level == lmShort ? lmWarning : level);
    }
    return result;
}

namespace {

// The rights a copy of a folder gets: those of its source, never more, and
// always all of them for the owner, who writes the backup into it.
std::optional<uint32_t> DirModeOf(const QString& srcDir)
{
    TPosixStat st;
    if (srcDir.isEmpty() || IsRootDir(srcDir) || PosixStat(srcDir, true, st) != ERROR_SUCCESS || !st.IsDirectory())
        return std::nullopt;
    return (st.Mode & 0777) | 0700;
}

// Makes the missing folders of dir, each with the rights of the source
// folder at the same depth above srcDir. A private folder is created private
// (the umask can only narrow the rights), so its copies are never readable
// by others, not even for a moment; the bits the umask took are given back
// once it is made. A folder that pairs with the root, or with nothing,
// gets the default rights.
SysError MakeDirsLike(const QString& dir, const QString& srcDir)
{
    struct Missing {
        QString dest, src;
    };
    std::vector<Missing> missing;
    QString d = ExcludeTrailingPathDelimiter(dir);
    QString s = ExcludeTrailingPathDelimiter(srcDir);
    while (!d.isEmpty() && !IsRootDir(d) && !XlDirectoryExists(d)) {
        missing.push_back({d, s});
        d = GetParentDir(d);
        s = s.isEmpty() || IsRootDir(s) ? QString() : GetParentDir(s);
    }
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        const std::optional<uint32_t> mode = DirModeOf(it->src);
        SysError err = PosixMakeDir(it->dest, mode.value_or(0777));
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) {
            if (XlDirectoryExists(it->dest)) continue;  // made meanwhile by someone else
            return err;
        }
        if (err != ERROR_SUCCESS) return err;
        if (mode) PosixChmod(it->dest, *mode);
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool TBackupRun::DestFolderSafe(const QString& dir)
{
    QString message;
    if (destLinks_.Passes(dir, message)) return true;
    if (!message.isEmpty()) Error(QStringLiteral("B"), message, ERROR_CANT_RESOLVE_FILENAME);
    return false;
}

QString TBackupRun::HeldName(const QString& path) const
{
    if (!destLinks_.Active()) return path;
    if (!pending_.Folder || ExcludeTrailingPathDelimiter(ExtractFileDir(path)) != pending_.FolderPath) return QString();
    return pending_.Folder->Anchored(ExtractFileName(path));
}

SysError TBackupRun::RemoveEmptyDestDir(const QString& dir)
{
    const QString path = ExcludeTrailingPathDelimiter(dir);
    QString at = path;
    TFolderHandlePtr held;
    if (destLinks_.Active()) {
        QString message;
        SysError err = ERROR_SUCCESS;
        held = destLinks_.Hold(ExtractFileDir(path), false, message, err);
        if (!message.isEmpty()) Error(QStringLiteral("B"), message, ERROR_CANT_RESOLVE_FILENAME);
        if (err == ERROR_NOT_READY) DestinationGone();
        if (err != ERROR_SUCCESS) return err;
        if (held) at = held->Anchored(ExtractFileName(path));
    }
    if (!XlIsEmptyDir(at)) return ERROR_DIR_NOT_EMPTY;
    return held ? PosixRemoveDir(at) : XlRemoveDir(at);
}

void TBackupRun::DestinationGone()
{
    if (destGone_) return;
    destGone_ = true;
    const QString failure = SafeFormat(Tr("Drive \"%s\" not ready!"), destPath_);
    Log(lmShort, QLatin1String("  *** ") + failure);
    std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
    SetFinal(MessageReason("Directory \"%s\" not available for backup!", {destPath_}));
    LogMail(lmShort, QLatin1String("  *** ") + finalText_);
    SetExitCode(2);
    control_->SetStopped();
}

bool TBackupRun::ForceDestDir(const QString& dir, const QString& group, bool asSubDir, const QString& srcDir)
{
    if (destLinks_.Active()) {
        // Made level by level below the destination held open since the run
        // began: never through a link swapped in, never on the disk below a
        // volume that went away. A folder another run made meanwhile is
        // taken as it is.
        const QStringList srcLevels = ExcludeTrailingPathDelimiter(srcDir).split(QLatin1Char('/'));
        const qsizetype depth =
            ExcludeTrailingPathDelimiter(dir).mid(destPath_.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
        const TFolderModeOf modeOf = [&](int level) -> std::optional<uint32_t> {
            if (srcDir.isEmpty()) return std::nullopt;
            // A level pairs with the source folder as far from the end.
            const qsizetype up = depth - 1 - level;
            if (up < 0 || up >= srcLevels.size() - 1) return std::nullopt;
            return DirModeOf(srcLevels.mid(0, srcLevels.size() - up).join(QLatin1Char('/')));
        };
        QString message;
        SysError err = ERROR_SUCCESS;
        bool made = false;
        const TFolderHandlePtr held = destLinks_.Hold(dir, true, message, err, modeOf, &made);
        if (held) {
            if (made) {
                if (asSubDir) Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("Creating subdirectory: \"%s\""), dir));
                else Log(lmLong, QLatin1String("  ") + SafeFormat(Tr("Creating directory: \"%s\""), dir));
            }
            return true;
        }
        if (err == ERROR_NOT_READY) {
            DestinationGone();
            return false;
        }
        if (err == ERROR_CANT_RESOLVE_FILENAME) {
            if (!message.isEmpty()) Error(QStringLiteral("B"), message, ERROR_CANT_RESOLVE_FILENAME);
            return false;
        }
        if (err != ERROR_SUCCESS) {
            Error(group, SafeFormat(Tr("Could not create directory: \"%s\""), dir), err);
            return false;
        }
        // Below no root: made by its path as before.
    }
    if (!DestFolderSafe(dir)) return false;
    if (XlDirectoryExists(dir)) return true;
    if (targetType_ == fsRemote) {
        Sleep(100);
        if (XlDirectoryExists(dir)) return true;
    }
    SysError err = ERROR_SUCCESS;
    for (int attempt = 1; attempt <= 6; ++attempt) {
        err = srcDir.isEmpty() ? PosixMakeDirs(dir) : MakeDirsLike(dir, srcDir);
        if (err == ERROR_SUCCESS || XlDirectoryExists(dir)) {
            err = ERROR_SUCCESS;
            break;
        }
        if (attempt < 6) Sleep(WaitMs());
    }
    if (err == ERROR_SUCCESS) {
        if (asSubDir) Log(lmVerbose, QLatin1String("      ") + SafeFormat(Tr("Creating subdirectory: \"%s\""), dir));
        else Log(lmLong, QLatin1String("  ") + SafeFormat(Tr("Creating directory: \"%s\""), dir));
        return true;
    }
    Error(group, SafeFormat(Tr("Could not create directory: \"%s\""), dir), err);
    return false;
}

void TBackupRun::KeepDestDirMode(const QString& destDir, const QString& srcDir)
{
    // Also a folder made by an earlier run, or changed at the source since.
    const std::optional<uint32_t> mode = DirModeOf(ExcludeTrailingPathDelimiter(srcDir));
    TPosixStat st;
    if (!mode || PosixStat(destDir, true, st) != ERROR_SUCCESS || !st.IsDirectory() || (st.Mode & 0777) == *mode) return;
    if (const SysError err = PosixChmod(destDir, *mode))
        Error(QStringLiteral("B"), GetCopyErrorMsg(EngineCode(errWarning, errPermissions)) + QLatin1String(": ") + destDir,
              err, lmWarning);
}

SysError TBackupRun::SetDestAttributes(const QString& path, int attr, bool quiet, const QString& group,
                                       const QString& shown)
{
    const QString named = shown.isEmpty() ? path : shown;
    // Only read-only is kept on this system (hidden follows the name, system
    // is never set); the archive mark of the copy stays as it is, and
    // folders never become read-only: a write-protected folder would block
    // the next backup.
    TPosixStat st;
    if (PosixStat(path, false, st) != ERROR_SUCCESS) return quiet ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    if (!st.IsRegular()) return ERROR_SUCCESS;
    const bool isReadOnly = !(st.Mode & 0200);
    const bool wanted = (attr & static_cast<int>(faReadOnly)) != 0;
    if (isReadOnly == wanted) return ERROR_SUCCESS;
    SysError err = ERROR_SUCCESS;
    int attempts = 0;
    for (;;) {
        ++attempts;
        err = XlChangeFileAttr(path, static_cast<int>(faReadOnly), !wanted, false);
        if (err == ERROR_SUCCESS || err == ERROR_ACCESS_DENIED || attempts >= 6) break;
        Sleep(WaitMs());
    }
    if (err != ERROR_SUCCESS) {
        ErrorText(group,
                  GetCopyErrorMsg(EngineCode(errWarning, errAttr)) + QLatin1String(": \"") + named +
                      QLatin1String("\" (") + FileAttrToStr(attr) + QLatin1Char(')'),
                  SafeFormat(Tr("System error: %s"), SystemErrorMessage(err)) + QLatin1String(" (") +
                      QString::number(attempts) + QLatin1Char(')'),
                  lmWarning);
        return err;
    }
    const QString text = SafeFormat(Tr("Attributes of \"%s\" were changed to %s"), named, FileAttrToStr(attr));
    if (log_.CurrentLogMode() >= lmVerbose) Log(lmVerbose, QLatin1String("     -> ") + text);
    else if (!quiet) Log(lmLong, QLatin1String("      ") + text);
    return ERROR_SUCCESS;
}

}  // namespace corvasta
