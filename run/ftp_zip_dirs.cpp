// Zip archives on an FTP server. Every archive is made whole in the run's
// private staging folder (see StageFtpArchives); its staging path below
// that folder is its server path below the base folder. A set goes up
// whole under part names before any file takes its real name; then its
// segments are renamed into place before the file with the central
// directory, and the surplus segments of a longer set the server held
// before go only after that, so a broken upload leaves the old set whole
// and the server lacks a readable set only for the renames.
//
// Layouts 6 and 7 upload each folder's archive as soon as it is finished,
// so the staging folder never holds more than one archive at a time; like
// the local layouts, a folder's archive is made anew in every run.
#include "run/backup_run_impl.h"

#include "engine/copy_error_msg.h"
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

// Whether name is what an upload of a file of the set of archive left
// under a part name: one part suffix, or two where the transfer staged
// the part name itself.
bool IsLeftoverOf(const QString& name, const QString& archive)
{
    const QString base = PartNameBase(name);
    return !base.isEmpty() && (base == archive || SegmentNumber(base, archive) > 0);
}

QString Shown(const QString& dir, const QString& name)
{
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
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
    // Every file of the set goes up under a part name first: renaming over
    // the old set's files one by one as they arrive would leave a mix of
    // both sets, neither readable, when the line breaks in the middle.
    QStringList parts;
    for (qsizetype i = 0; ok && i < files.size(); ++i) {
        // A cancelled run leaves the set the server had.
        if (Stopped()) {
            ok = false;
            break;
        }
        const QString fileRel = files[i].mid(stage.size());
        observer_->Prompt(ssFile, Tr("is being copied:"), fileRel, 0);
        const QString part = PartNameFor(ExtractFileName(files[i]));
        int64_t sent = 0;
        bool stamped = false;  // archives get their time once the set stands
        const EngineError code =
            ftp_->Send(files[i], part, nullptr, TCopyOptions{}, task_.BufferSize, 0, stamped, sent, error);
        LogFtpReconnects();
        if (IsEngineError(code)) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error writing to \"%s\""), fileRel), error);
            ++c_.ErrorCount;
            if (ftp_->Lost()) FtpConnectionLost(error);
            ok = false;
            break;
        }
        parts << part;
        // Its size says only that as many bytes arrived: with Verify, and
        // before sources are moved, the set takes its names only once every
        // file reads back as sent.
        if (task_.Verify || task_.DeleteFile) {
            Log(lmVerbose, QLatin1String("      ") + Tr("Verifying") + QLatin1String(": \"") + Shown(dir, part) +
                               QLatin1Char('"'));
            const EngineError check =
                ftp_->Compare(part, files[i], sent, nullptr, false, false, task_.BufferSize, error);
            if (IsEngineError(check)) {
                ErrorText(QStringLiteral("B"), GetCopyErrorMsg(check) + QLatin1String(": ") + fileRel, error);
                ++c_.ErrorCount;
                if (ftp_->Lost()) FtpConnectionLost(error);
                ok = false;
                break;
            }
        }
        // A copy without its archive's time would be taken for changed.
        if (!ftp_->SetFileTime(files[i], part, true, error)) {
            ErrorText(QStringLiteral("B"),
                      QLatin1String("   => ") + GetCopyErrorMsg(EngineCode(errWarning, errTimestamp)) +
                          QLatin1String(": ") + fileRel,
                      error, lmWarning);
            ++c_.WarningCount;
        }
    }
    if (!ok) {
        // The old set is still whole; the new one's parts would only be in
        // its way (a lost line leaves them to the next run).
        for (const QString& part : parts) {
            if (ftp_->Lost()) break;
            QString deleteError;
            if (ftp_->DeleteFile(part, deleteError)) continue;
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), Shown(dir, part)),
                      deleteError, lmWarning);
            ++c_.WarningCount;
        }
        parts.clear();
    }
    // The renames follow each other closely, the file with the central
    // directory last, so the server lacks a readable set only that long.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString finalName = ExtractFileName(files[i]);
        bool renamed = ftp_->RenameFile(parts[i], finalName, error);
        // Servers that do not rename over a file: the old one goes first.
        if (!renamed && !ftp_->Lost() && ftp_->DeleteFile(finalName, error))
            renamed = ftp_->RenameFile(parts[i], finalName, error);
        if (renamed) continue;
        // What is not renamed yet stays under its part name: the old set's
        // files are in part replaced, so these may be all there is.
        ErrorText(QStringLiteral("B"),
                  SafeFormat(Tr("Error renaming %s: \"%s\" to \"%s\""), Tr("File"), Shown(dir, parts[i]),
                             Shown(dir, finalName)),
                  error);
        ++c_.ErrorCount;
        if (ftp_->Lost()) FtpConnectionLost(error);
        ok = false;
        break;
    }
    if (ok) {
        Log(lmLong, QLatin1String("    ") +
                        SafeFormat(Tr("Copied: \"%s\" %s"), rel, QLatin1Char('(') + SizeStr(bytes) + QLatin1Char(')')));
        // The new set is whole on the server: what is left of a longer one
        // would be taken for part of it, and parts of uploads that broke
        // off are of no use.
        QHash<QString, TFtpTargetEntry> server;
        if (!ftp_->ListFiles(server, error)) {
            ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), rel), error, lmWarning);
            ++c_.WarningCount;
            if (ftp_->Lost()) FtpConnectionLost(error);
        } else {
            QStringList surplus;
            for (auto it = server.constBegin(); it != server.constEnd(); ++it)
                if (SegmentNumber(it.key(), name) > segments || IsLeftoverOf(it.key(), name)) surplus << it.key();
            std::sort(surplus.begin(), surplus.end());
            for (const QString& s : surplus) {
                if (ftp_->DeleteFile(s, error)) continue;
                ErrorText(QStringLiteral("B"), SafeFormat(Tr("Error deleting file: \"%s\""), Shown(dir, s)), error,
                          lmWarning);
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
