#include "run/zip_replace.h"

#include "foundation/long_path.h"
#include "foundation/path_names.h"
#include "platform/file_locks.h"
#include "platform/posix_file.h"

#include <QDir>
#include <QRegularExpression>

#include <functional>

namespace corvasta {

namespace {

bool Exists(const QString& file)
{
    return XlFileExists(file, false);
}

// Moves the segments of one set to those of another, in order, as long as
// they follow one another; the first failure stops it.
SysError MoveSegments(const QString& from, const QString& to, QString& failed,
                      const std::function<SysError(const QString&, const QString&)>& move)
{
    for (int32_t i = 0; Exists(ZipSegmentName(from, i)); ++i) {
        if (const SysError err = move(ZipSegmentName(from, i), ZipSegmentName(to, i))) {
            failed = ZipSegmentName(from, i);
            return err;
        }
    }
    return ERROR_SUCCESS;
}

SysError DeleteSegments(const QString& archive, QString& failed)
{
    for (int32_t i = 0; Exists(ZipSegmentName(archive, i)); ++i) {
        if (const SysError err = XlDeleteFileIfExists(ZipSegmentName(archive, i), false)) {
            failed = ZipSegmentName(archive, i);
            return err;
        }
    }
    return ERROR_SUCCESS;
}

SysError PlainMove(const QString& from, const QString& to)
{
    return PosixRenameReplace(from, to);
}

// The set aside is gone: segments first, its archive file last, which marks
// the replacement as done. Its segments are looked for by name, not one
// after another: a deletion broken off may have left gaps.
SysError DeleteReplaced(const QString& archive, QString& failed)
{
    const QString replaced = ReplacedZipName(archive);
    const QString name = ExtractFileName(replaced);
    const QRegularExpression segment(QStringLiteral("^") + QRegularExpression::escape(DeleteExt(name)) +
                                     QStringLiteral("\\.z[0-9]{2,}$"));
    const QDir dir(ExtractFileDir(replaced));
    for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!segment.match(file).hasMatch()) continue;
        if (const SysError err = XlDeleteFileIfExists(dir.filePath(file), false)) {
            failed = dir.filePath(file);
            return err;
        }
    }
    failed = replaced;
    return XlDeleteFileIfExists(replaced, false);
}

// Undoes a replacement whose new archive file never got its name: what was
// moved in goes, the set aside comes back (segments first, the archive
// file last).
SysError PutBack(const QString& archive, QString& failed)
{
    const QString replaced = ReplacedZipName(archive);
    if (Exists(replaced)) {
        if (const SysError err = DeleteSegments(archive, failed)) return err;
    }
    if (const SysError err = MoveSegments(replaced, archive, failed, PlainMove)) return err;
    if (!Exists(replaced)) return ERROR_SUCCESS;
    failed = replaced;
    return PosixRenameReplace(replaced, archive);
}

}  // namespace

QString ReplacedZipName(const QString& Archive)
{
    const QString ext = ExtractExt(ExtractFileName(Archive));
    if (ext.isEmpty()) return Archive + QLatin1String(".replaced");
    return ChangeExt(Archive, QStringLiteral("replaced.") + ext);
}

SysError SyncZipFiles(const QString& Archive, QString& Failed)
{
    for (int32_t i = 0;; ++i) {
        const QString segment = ZipSegmentName(Archive, i);
        if (!Exists(segment)) break;
        if (const SysError err = PosixSyncFile(segment)) {
            Failed = segment;
            return err;
        }
    }
    Failed = Archive;
    return PosixSyncFile(Archive);
}

SysError SetZipFilesMode(const QString& Archive, uint32_t mode, QString& Failed)
{
    for (int32_t i = 0;; ++i) {
        const QString segment = ZipSegmentName(Archive, i);
        if (!Exists(segment)) break;
        Failed = segment;
        if (const SysError err = PosixChmod(segment, mode)) return err;
    }
    Failed = Archive;
    return PosixChmod(Archive, mode);
}

TZipReplaceResult ReplaceZipArchive(const QString& Temp, const QString& Archive, int Timeout,
                                    const TZipSleepFunc& Sleep)
{
    TZipReplaceResult result;
    const int pause = Timeout > 0 ? Timeout * 1000 / 25 : 0;
    int attempts = 0;  // one allowance for the whole archive
    const auto move = [&](const QString& from, const QString& to) {
        for (;;) {
            const SysError code = PosixRenameReplace(from, to);
            ++attempts;
            if (code == ERROR_SUCCESS || pause == 0 || attempts >= 25) return code;
            if (Sleep) Sleep(std::chrono::milliseconds(pause));
        }
    };
    const auto fail = [&](SysError code, const QString& failed) {
        result.Code = code;
        result.Failed = failed;
        return result;
    };
    if (!Exists(Temp)) return fail(ERROR_FILE_NOT_FOUND, Temp);
    // Whatever an earlier run left half done is settled first.
    QString failed;
    if (const SysError err = RepairZipReplace(Archive)) return fail(err, ExtractFileName(failed));

    const bool split = Exists(ZipSegmentName(Temp, 0)) || Exists(ZipSegmentName(Archive, 0));
    if (!split) {
        // One file takes the place of the other in one step.
        if (const SysError code = move(Temp, Archive)) return fail(code, Temp);
        result.InPlace = true;
        return result;
    }

    const QString replaced = ReplacedZipName(Archive);
    if (Exists(Archive) || Exists(ZipSegmentName(Archive, 0))) {
        SysError code = MoveSegments(Archive, replaced, failed, move);
        if (code == ERROR_SUCCESS && Exists(Archive)) {
            failed = Archive;
            code = move(Archive, replaced);
        }
        if (code != ERROR_SUCCESS) {
            QString ignored;
            PutBack(Archive, ignored);
            return fail(code, failed);
        }
    }
    SysError code = MoveSegments(Temp, Archive, failed, move);
    if (code == ERROR_SUCCESS) {
        failed = Temp;
        code = move(Temp, Archive);
    }
    if (code != ERROR_SUCCESS) {
        // The segments moved in go back under the temporary name, so the new
        // archive is not lost with the failure; the previous one returns.
        for (int32_t i = 0; Exists(ZipSegmentName(Archive, i)) && !Exists(ZipSegmentName(Temp, i)); ++i)
            PosixRenameReplace(ZipSegmentName(Archive, i), ZipSegmentName(Temp, i));
        QString ignored;
        PutBack(Archive, ignored);
        return fail(code, failed);
    }
    result.InPlace = true;
    if (const SysError err = DeleteReplaced(Archive, failed)) {
        result.Code = err;
        result.Failed = failed;
    }
    return result;
}

SysError RepairZipReplace(const QString& Archive)
{
    const QString replaced = ReplacedZipName(Archive);
    QString failed;
    if (Exists(replaced)) {
        // The new archive file is moved in last: with it in place, the new
        // set is whole.
        if (Exists(Archive)) return DeleteReplaced(Archive, failed);
        return PutBack(Archive, failed);
    }
    // Broken off while the previous segments were being set aside: its
    // archive file had not moved, so no new segment had either.
    if (Exists(ZipSegmentName(replaced, 0))) {
        if (Exists(Archive)) return MoveSegments(replaced, Archive, failed, PlainMove);
        // No archive file on either side: segments alone are no archive.
        return DeleteSegments(replaced, failed);
    }
    return ERROR_SUCCESS;
}

}  // namespace corvasta
