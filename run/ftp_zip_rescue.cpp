// An archive that could not be put on the server. The archive of the whole
// task is the only copy of this run's backup: a person at the window may
// keep it on a disk of their choice before the staging folder goes.
#include "run/backup_run_impl.h"

#include "engine/zip_archive_files.h"
#include "foundation/display_texts.h"
#include "foundation/long_path.h"
#include "foundation/program_folders.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QDir>
#include <QFileInfo>

namespace corvasta {

namespace {

// " (size)", or " (size - n segments)" for an archive of several files.
QString ZipSizeText(int parts, int64_t bytes)
{
    if (parts <= 1) return QLatin1String(" (") + SizeStr(bytes) + QLatin1Char(')');
    return QLatin1String(" (") + SizeStr(bytes) + QLatin1String(" - ") + QString::number(parts) + QLatin1Char(' ') +
           Tr("segments") + QLatin1Char(')');
}

// Through links too: a link to the staging folder leads into it all the same.
QString RealPath(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(path) : real;
}

bool SameOrBelow(const QString& path, const QString& folder)
{
    const QString p = RealPath(path);
    const QString f = RealPath(folder);
    return p == f || p.startsWith(AddPathDelimiter(f));
}

// A name in folder for the archive that neither it nor one of its segments
// finds taken: an earlier archive of the same name there stays as it is.
QString FreeArchivePath(const QString& folder, const QString& name, int parts)
{
    for (int n = 1;; ++n) {
        const QString path =
            AddPathDelimiter(folder) + (n == 1 ? name : AddNameSuffix(name, QStringLiteral(" (%1)").arg(n)));
        bool taken = QFileInfo::exists(path);
        for (int i = 0; !taken && i + 1 < parts; ++i) taken = QFileInfo::exists(ZipSegmentName(path, i));
        if (!taken) return path;
    }
}

}  // namespace

void TBackupRun::FtpArchiveNotUploaded(const QString& archive, const QString& name, int parts, int64_t bytes)
{
    const QString text = Tr("Error writing to FTP server: ") + name;
    LogMail(lmShort, QLatin1String("  *** ") + text + ZipSizeText(parts, bytes));
    if (task_.DestMode != dmOneZip) return;
    if (finalText_.isEmpty()) finalText_ = text;
    if (!errorPrompts_) return;
    const std::shared_ptr<IDestinationPrompts> prompts = destEnv_.Prompts;
    if (!prompts || !prompts->CanAsk()) return;

    const QString tempDir = req_.Ctx.TempDir.isEmpty() ? GetProgramTempDir() : req_.Ctx.TempDir;
    observer_->LockStatus(1);
    QString folder;
    const bool chosen =
        prompts->YesOrNo(Tr("Error copying zip archive to FTP server!\r\nSave temporary zip archive?")) &&
        prompts->ChooseFolder(Tr("Copy temporary zip archive file to"), tempDir, folder) && !folder.isEmpty();
    observer_->LockStatus(0);
    if (!chosen) return;
    // The staging folder goes at the end of the run, and what is in it:
    // the archive is kept in the folder that holds it instead.
    const QString stage = ftpStage_->path();
    if (SameOrBelow(folder, stage)) folder = QFileInfo(stage).path();

    const QString target = FreeArchivePath(folder, name, parts);
    const SysError err = CopyZipArchive(archive, target);
    if (err != ERROR_SUCCESS) {
        // A set copied in part is no archive; the archive file comes last,
        // so its segments are counted here, not read from it.
        for (int i = 0; i + 1 < parts; ++i) XlDeleteFileIfExists(ZipSegmentName(target, i), false);
        XlDeleteFileIfExists(target, false);
        Error(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), target), err);
        ++c_.ErrorCount;
        return;
    }
    Log(lmVerbose, QLatin1String("      => ") + SafeFormat(Tr("Temporary zip archive saved as \"%s\""), target) +
                       (parts >= 2 ? QLatin1String(" (") + QString::number(parts) + QLatin1String(" S)") : QString()));
}

}  // namespace corvasta
