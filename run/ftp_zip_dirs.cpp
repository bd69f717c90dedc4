// Zip archives on an FTP server. Every archive is made whole in the run's
// private staging folder (see StageFtpArchives); its staging path below
// that folder is its server path below the base folder. A set goes up one
// file at a time, each under a temporary name until it is complete, its
// segments before the file with the central directory; the surplus
// segments of a longer set the server held before go only after that, so
// the server never lacks a readable archive for longer than one rename.
//
// Layouts 6 and 7 upload each folder's archive as soon as it is finished,
// so the staging folder never holds more than one archive at a time; like
// the local layouts, a folder's archive is made anew in every run.
#include "run/backup_run_impl.h"

#include "engine/zip_archive_files.h"
#include "foundation/display_texts.h"
#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/zip_destination.h"

#include <QFileInfo>

namespace corvasta {

namespace {

// The number of name as a segment of the set of archive ("Backup.z03" of
// "Backup.zip" is 3); 0 when it is no segment of it.
int SegmentNumber(const QString& name, const QString& archive)
{
    const QString stem = archive.left(archive.lastIndexOf(QLatin1Char('.'))) + QLatin1String(".z");
    if (name.size() < stem.size() + 2 || !name.startsWith(stem)) return 0;
    bool ok = false;
    const int n = name.mid(stem.size()).toInt(&ok);
    // Only the names the writer gives: two digits at least, no sign.
    return ok && n > 0 && name.at(stem.size()).isDigit() && ZipSegmentName(archive, n - 1) == name ? n : 0;
}

}  // namespace

QString TBackupRun::ShownDestPath(const QString& path) const
{
    if (!ftp_ || !ftpStage_) return path;
    const QString stage = ftpStage_->path();
    if (path != stage && !path.startsWith(AddPathDelimiter(stage))) return path;
    const QString rel = path.mid(stage.size() + 1);
    const QString base = ftp_->BaseDir();
    if (rel.isEmpty()) return base;
    return base.endsWith(QLatin1Char('/')) ? base + rel : base + QLatin1Char('/') + rel;
}

bool TBackupRun::UploadFtpZipSet(const QString& archive)
{
    const QString stage = AddPathDelimiter(ftpStage_->path());
    const QString rel = archive.mid(stage.size());
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash < 0 ? QString() : rel.left(slash);
    const QString name = rel.mid(slash + 1);
    QStringList files;
    for (int32_t n = 0; QFileInfo::exists(ZipSegmentName(archive, n)); ++n) files << ZipSegmentName(archive, n);
    const int segments = static_cast<int>(files.size());
    files << archive;
    int64_t bytes = 0;
    for (const QString& f : files) bytes += QFileInfo(f).size();

    QString error;
    bool ok = !Stopped() && buStatus_ != bsBroken;
    if (ok && !ftp_->EnterDir(dir, error)) {
        ErrorText(QStringLiteral("B"), SafeFormat(Tr("Could not create directory: \"%s\""), dir), error);
        ++c_.ErrorCount;
        if (ftp_->Lost()) FtpConnectionLost(error);
        ok = false;
    }
    for (qsizetype i = 0; ok && i < files.size(); ++i) {
        // A cancelled run leaves the set the server had.
        if (Stopped()) {
            ok = false;
            break;
        }
        const QString fileRel = files[i].mid(stage.size());
        observer_->Prompt(ssFile, Tr("is being copied:"), fileRel, 0);
        const EngineError code = ftp_->Upload(files[i], ExtractFileName(files[i]), nullptr, TCopyOptions{},
                                              task_.BufferSize, error);
        if (IsEngineError(code)) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), fileRel), error);
            ++c_.ErrorCount;
            if (ftp_->Lost()) FtpConnectionLost(error);
            ok = false;
        }
    }
    if (ok) {
        Log(lmLong, QLatin1String("    ") +
                        SafeFormat(Tr("Copied: \"%s\" %s"), rel, QLatin1Char('(') + SizeStr(bytes) + QLatin1Char(')')));
        // The new set is whole on the server: what is left of a longer one
        // would be taken for part of it.
        QHash<QString, TFtpTargetEntry> server;
        if (!ftp_->ListFiles(server, error)) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), rel), error, lmWarning);
            ++c_.WarningCount;
        } else {
            QStringList surplus;
            for (auto it = server.constBegin(); it != server.constEnd(); ++it)
                if (SegmentNumber(it.key(), name) > segments) surplus << it.key();
            std::sort(surplus.begin(), surplus.end());
            for (const QString& s : surplus) {
                if (ftp_->DeleteFile(s, error)) continue;
                const QString shown = dir.isEmpty() ? s : dir + QLatin1Char('/') + s;
                ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), shown), error, lmWarning);
                ++c_.WarningCount;
                if (ftp_->Lost()) {
                    FtpConnectionLost(error);
                    break;
                }
            }
        }
    }
    // A cancel is no failure of the server.
    if (!ok && !Stopped()) FtpArchiveNotUploaded(archive, name, static_cast<int>(files.size()), bytes);
    // Sent or not, the staged set has served: the next folder's archive
    // needs the room.
    DeleteZipFiles(archive);
    return ok;
}

}  // namespace corvasta
