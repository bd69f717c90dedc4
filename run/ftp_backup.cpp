// A backup whose destination is an FTP server: the sources are walked as
// for a local destination, and each new or changed file is put on the
// server as a plain, gzip, encrypted or single-file zip copy. What the
// server has is judged by its listing (size and time), and the copies get
// their source's time there, so the next run uploads only what changed.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
#include "foundation/display_texts.h"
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
#include <QTemporaryDir>

#include <cmath>

namespace corvasta {

namespace {

const QString kFtpIndent = QStringLiteral("    ");

// Server times come in whole seconds, and some servers round them.
constexpr double kFtpTimeSlackDays = 2.0 / 86400.0;

bool IsWholeMinute(TDateTime t)
{
    const double secs = (t - std::floor(t)) * 86400.0;
    return std::fabs(std::remainder(secs, 60.0)) < 0.5;
}

}  // namespace

QString UnsupportedFtpFeature(const TTaskSettings& task)
{
    if (task.DestMode == dmZipDir || task.DestMode == dmZipOrg)
        return Tr("Zip archives in every folder are not available on FTP servers in this version");
    if (task.SyncMode >= 1) return Tr("Synchronization on FTP servers is not available in this version");
    if (task.BakFiles) return Tr("Security copies on FTP servers are not available in this version");
    if (task.ClearDest) return Tr("Clearing a destination on an FTP server is not available in this version");
    if (task.UseArch || task.ArchBit)
        return Tr("The archive bit cannot be used with FTP destinations in this version");
    if (task.DeleteFile) return Tr("Moving files to an FTP server is not available in this version");
    return QString();
}

void TBackupRun::FtpConnectionLost(const QString& error)
{
    if (buStatus_ == bsBroken) return;
    buStatus_ = bsBroken;
    Log(lmShort, QLatin1String("  *** ") + Tr("FTP connection lost!") + QLatin1String(" (") + error + QLatin1Char(')'));
    finalText_ = Tr("FTP connection lost!");
    SetExitCode(5);
}

void TBackupRun::ProcessFtpSources()
{
    int ordinal = 0;
    for (size_t i = 0; i < task_.Sources.size() && !Stopped() && buStatus_ != bsBroken; ++i) {
        TExtensionList& src = task_.Sources[i];
        if (!src.Selected) continue;
        ++ordinal;
        QString sourceDir, drive, relPath;
        int code = CheckSourceDir(src, false, sourceDir, drive, relPath);
        if (code == 0) {
            SysError err = ERROR_SUCCESS;
            if (!XlCanAccessDir(sourceDir, err))
                code = static_cast<int>(err != ERROR_SUCCESS ? err : static_cast<SysError>(ERROR_PATH_NOT_FOUND));
        }
        src.IsAvailable = code == 0;
        out_.Sources[i].IsAvailable = src.IsAvailable;
        observer_->SourceAvailability(static_cast<int>(i), src.IsAvailable);
        if (code != 0) {
            const QString text = SafeFormat(DirErrorText(code), src.SPath);
            SetExitCode(3);
            mail_->AddToMail(QLatin1String("  *** ") + text);
            Error(QStringLiteral("B"), text, static_cast<SysError>(code));
            ++c_.ErrorCount;
            continue;
        }
        // Folders below the server's base folder, in the layout's order.
        QString destRel = corvasta::SourceDestFolder(task_.DestMode, QStringLiteral("/"), task_.DriveId, drive, relPath,
                                           task_.ChangeNames);
        while (destRel.startsWith(QLatin1Char('/'))) destRel.remove(0, 1);
        Log(lmShort, QLatin1String("  ") + OrdinalText(ordinal) + Tr("Directory") + QLatin1String(": "));
        Log(lmShort, kFtpIndent + Tr("Source: ") + src.SPath);
        Log(lmShort, kFtpIndent + Tr("Dest.: ") + (destRel.isEmpty() ? ftp_->BaseDir() : ftp_->BaseDir() + QLatin1Char('/') + destRel));
        mail_->AddToMail(QLatin1String("  ") + Tr("Source: ") + src.SPath);
        curSrcRoot_ = AddPathDelimiter(sourceDir);
        BackupFtpDirectory(AddPathDelimiter(sourceDir), destRel, QString(), false, src);
        lastSourceDest_ = destRel;
    }
}

void TBackupRun::BackupFtpDirectory(const QString& srcDir, const QString& destRel, const QString& subDir,
                                    bool parentSelected, const TExtensionList& list)
{
    bool entered = true;
    bool walk = list.SubDirMode != sdmFiles;
    bool selected = parentSelected;
    if (!subDir.isEmpty()) {
        const TDirSelection sel = SelectSubDir(list, srcDir, parentSelected);
        entered = sel.Selected;
        walk = sel.Walk;
        if (list.IncludeDirs) selected = entered;
    }
    if (!subDir.isEmpty() && MissingFromSnapshot(srcDir)) return;
    std::vector<TScanEntry> dirs, files;
    const SysError readErr = ReadFolder(srcDir, TScanOptions{true, true}, dirs, files);
    if (readErr != ERROR_SUCCESS) {
        Error(QStringLiteral("B"), SafeFormat(DirErrorText(static_cast<int>(readErr)), srcDir), readErr);
        ++c_.ErrorCount;
        return;
    }
    if (walk && ((list.IncludeDirs) || entered)) {
        for (const TScanEntry& entry : dirs) {
            if (Stopped() || buStatus_ == bsBroken) return;
            const TSearchRec& sr = entry.Rec;
            // A link on the server would need a file of its own there; it is
            // named in the log rather than followed.
            if (sr.NameError != ERROR_SUCCESS || (sr.Attr & faReparsePoint)) {
                Log(lmWarning, kFtpIndent + SafeFormat(Tr("Symbolic link: \"%s\" => \"%s\""), srcDir + sr.Name,
                                                       QString()) + QLatin1String(" - ") + Tr("ignored"));
                continue;
            }
            const QString name = ChangeTextCase(sr.Name, task_.ChangeNames);
            BackupFtpDirectory(AddPathDelimiter(srcDir + sr.Name), destRel.isEmpty() ? name : destRel + QLatin1Char('/') + name,
                               subDir.isEmpty() ? sr.Name : subDir + QLatin1Char('/') + sr.Name, selected, list);
        }
    }
    if (!entered || files.empty() || (list.IncludeDirs && subDir.isEmpty())) return;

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
    Log(lmVerbose, kFtpIndent + SafeFormat(Tr("Scan for files in \"%s\""), srcDir));
    for (const TScanEntry& entry : files) {
        control_->WaitWhilePaused();
        if (Stopped() || buStatus_ == bsBroken) return;
        const TSearchRec& sr = entry.Rec;
        if (sr.Name.compare(QLatin1String(LockFileName), Qt::CaseInsensitive) == 0) continue;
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
        ++c_.ProcessedFiles;
        c_.ProcessedBytes += info.Size;
        QString destName = ChangeTextCase(sr.Name, task_.ChangeNames);
        if (task_.ReplMode == cpSimple) destName = ReplaceInvalidChars(destName, QChar(task_.ReplChar));
        const bool compressed = task_.Compress && !noCompress_.contains(ext);
        const QString eName = destName + CopyTypeExtension(compressed, task_.CompressAsZip, encryption_ != nullptr);
        const TDateTime srcTime = FileTimeToLocalDateTimeDef(sr.FindData.LastWriteTime);
        const bool plain = !compressed && !task_.CompressAsZip && !encryption_;
        if (const auto it = server.constFind(eName); it != server.constEnd()) {
            // The copy's size tells only for plain copies; the others are
            // judged by their time alone.
            bool sameTime = std::fabs(it->Modified - srcTime) <= kFtpTimeSlackDays;
            // Listings without seconds (or, for older files, without the
            // time of day) cannot tell; the server's MDTM can.
            if (!sameTime && std::fabs(it->Modified - srcTime) < 1.0 && IsWholeMinute(it->Modified))
                sameTime = std::fabs(ftp_->ExactTime(eName) - srcTime) <= kFtpTimeSlackDays;
            if (sameTime && (!plain || it->Size == info.Size)) {
                Log(lmVerbose, kFtpIndent + SafeFormat(Tr("Unchanged: \"%s\""), rel));
                continue;
            }
        }
        TCopyOptions options;
        if (compressed && !task_.CompressAsZip) options = options + coCompress;
        if (task_.CompressAsZip) options = options + coZipCompress;
        if (compressed && task_.CompressAsZip) options = options + coCompress;
        if (task_.Verify) options = options + coVerify;
        observer_->Prompt(ssFile, Tr("is being copied:"), curSrcRoot_.isEmpty() ? rel : srcDir + sr.Name, 0);
        const EngineError code = ftp_->Upload(ReadName(srcDir + sr.Name), eName, encryption_, options, task_.BufferSize, error);
        if (IsEngineError(code)) {
            ErrorText(QStringLiteral("B"), GetCopyErrorMsg(code) + QLatin1String(": ") + rel, error);
            ++c_.ErrorCount;
            c_.FailedBytes += info.Size;
            if (ftp_->Lost()) {
                FtpConnectionLost(error);
                return;
            }
            continue;
        }
        if (code != 0) {
            ErrorText(QStringLiteral("B"), GetCopyErrorMsg(code) + QLatin1String(": ") + rel, error, lmWarning);
            ++c_.WarningCount;
        }
        ++c_.CopiedFiles;
        c_.CopiedBytes += info.Size;
        Log(lmLong, kFtpIndent + SafeFormat(Tr("Copied: \"%s\" %s"), rel, QLatin1Char('(') + SizeStr(info.Size) + QLatin1Char(')')));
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
    baseDest_ = ftpStage_->path();
    if (!PrepareDestination()) return false;
    observer_->Destination(shown);
    return true;
}

void TBackupRun::UploadFtpArchives()
{
    if (Stopped()) return;
    const QString stage = AddPathDelimiter(ftpStage_->path());
    QStringList files;
    QDirIterator it(stage, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(stage.size());
    // The segments before the file with the central directory: a set on the
    // server is never complete before all of its parts are.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const bool az = a.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
        const bool bz = b.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
        return az != bz ? bz : a < b;
    });
    for (const QString& rel : files) {
        if (Stopped() || buStatus_ == bsBroken) return;
        const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
        const QString dir = slash < 0 ? QString() : rel.left(slash);
        const QString name = rel.mid(slash + 1);
        QString error;
        observer_->Prompt(ssFile, Tr("is being copied:"), rel, 0);
        EngineError code = 0;
        if (!ftp_->EnterDir(dir, error)) code = EngineCode(errError, errFtpConnect);
        else code = ftp_->Upload(stage + rel, name, nullptr, TCopyOptions{}, task_.BufferSize, error);
        if (IsEngineError(code)) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), rel), error);
            ++c_.ErrorCount;
            if (ftp_->Lost()) FtpConnectionLost(error);
            continue;
        }
        Log(lmLong, kFtpIndent + SafeFormat(Tr("Copied: \"%s\" %s"), rel,
                                            QLatin1Char('(') + SizeStr(QFileInfo(stage + rel).size()) + QLatin1Char(')')));
    }
}

void TBackupRun::FinishFtpDestination()
{
    // Written last: a run that did not reach this point leaves the stamp of
    // the last complete one.
    // As on a local disk, a run whose archive did not reach its place is none.
    if (zip_ && c_.ErrorCount > 0) return;
    if (!task_.TimestampFile || buStatus_ == bsBroken || Stopped()) return;
    QString error;
    if (!ftp_->PutBaseFile(QLatin1String(TimeStampFileName), TimeStampBytes(startTime_), startTime_, error)) {
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), QLatin1String(TimeStampFileName)),
                  error);
        ++c_.ErrorCount;
        if (ftp_->Lost()) FtpConnectionLost(error);
    }
}

}  // namespace corvasta
