#include "run/copy_rules.h"

#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/destinations.h"
#include "foundation/format_settings.h"
#include "foundation/path_names.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <cstdlib>

namespace corvasta {

namespace {

// Whole Unix seconds of two UTC file times, as the signed 32-bit difference
// the change test has always compared.
int32_t SecondsDifference(FILETIME source, FILETIME dest)
{
    const int64_t d = FileTimeToUnixTime(source) - FileTimeToUnixTime(dest);
    return static_cast<int32_t>(static_cast<uint32_t>(d));
}

// The difference in 100 ns units where the destination keeps fine times:
// a copy carries its source's time exactly, so any change after the copy
// shows, however soon. A copy's time without a fraction of a second is
// taken as kept in whole seconds (ext2, ext3 and ext4 with small inodes
// share one type) and compared so, lest such a copy be made on every run.
int64_t FineDifference(FILETIME source, FILETIME dest)
{
    if (dest % FileTimePerSecond == 0) return (source / FileTimePerSecond - dest / FileTimePerSecond) * FileTimePerSecond;
    return source - dest;
}

}  // namespace

QString SourceDestFolder(int destMode, const QString& baseDir, const QString& driveId, const QString& drive,
                         const QString& relPath, TTextChange changeNames)
{
    const QString base = ExcludeTrailingPathDelimiter(baseDir);
    const QString rel = ChangeTextCase(ExcludeTrailingPathDelimiter(relPath), changeNames);
    switch (destMode) {
    case dmDrives:
    case dmZipDir: return ExcludeTrailingPathDelimiter(JoinPath(JoinPath(base, DriveFolderName(driveId, drive)), rel));
    case dmOrigin:
    case dmZipOrg: return ExcludeTrailingPathDelimiter(JoinPath(base, rel));
    case dmOneDir: return base;
    default:
        if (rel.isEmpty()) return ExcludeTrailingPathDelimiter(JoinPath(base, DriveFolderName(driveId, drive)));
        return JoinPath(base, GetLastDirName(rel));
    }
}

TChangeDecision LocalChangeTest(const TChangeInput& in)
{
    TChangeDecision r;
    r.Copy = true;
    if (in.UseArch) {
        r.Reason = crArchive;
        r.Copy = in.SourceArchive;
        if (!in.OnlyArch && !in.ClearDest) r.Copy = in.SourceArchive || !in.DestExists;
    } else if (in.DestExists) {
        constexpr uint32_t mask = faReadOnly | faHidden | faSysFile;
        if (!in.CopyNoAttributes && (in.SourceAttr & mask) != (in.DestAttr & mask)) r.FileResult = frAttrDiffer;
        bool compareSizes = false;
        if (in.CompareMode == cmSizeOnly) {
            compareSizes = true;
        } else {
            // The tolerance is for destinations that keep coarser times than
            // the source (FAT's two seconds, an FTP listing's minute).
            const int64_t d = in.FineTimes ? FineDifference(in.SourceTime, in.DestTime)
                                           : SecondsDifference(in.SourceTime, in.DestTime);
            const int64_t span = in.FineTimes ? 0 : in.Timespan;
            const int64_t hour = in.FineTimes ? 3600 * FileTimePerSecond : 3600;
            if (in.CompareMode == cmNewer) {
                r.Copy = d > span;
                if (r.Copy && in.DstAllowance) r.Copy = std::llabs(d - hour) > span;
            } else {
                r.Copy = std::llabs(d) > span;
                if (r.Copy && in.DstAllowance) r.Copy = std::llabs(std::llabs(d) - hour) > span;
            }
            if (r.Copy) r.Reason = crTime;
            else if (in.CompareMode == cmTimeSize) compareSizes = true;
        }
        if (compareSizes) {
            r.Reason = crSize;
            // A copy whose stored size cannot be told is written anew; a
            // source that became empty replaces a copy that is not.
            const std::optional<int64_t> stored = in.StoredSize ? in.StoredSize() : std::nullopt;
            r.Copy = !stored || *stored != in.SourceSize;
        }
        if (in.CompressAsZip && !r.Copy && in.ZipEncryptionChanged) r.Copy = in.ZipEncryptionChanged();
    }
    if (r.Copy && !in.Compressed && in.TargetIsFat && in.SourceSize > FatFileSizeLimit) {
        r.Copy = false;
        r.FileResult = frTooLarge;
    }
    return r;
}

QString CopyTypeExtension(bool compressed, bool asZip, bool encrypting)
{
    if (asZip) return QStringLiteral(".zip");
    if (compressed) return encrypting ? QStringLiteral(".gze") : QStringLiteral(".gz");
    if (encrypting) return QStringLiteral(".enc");
    return QString();
}

QStringList OtherCopyForms(const QString& dName, bool compressed, bool asZip, bool encrypting)
{
    const QString current = CopyTypeExtension(compressed, asZip, encrypting);
    QStringList forms;
    for (const char* ext : {"", ".enc", ".zip", ".gz", ".gze"}) {
        const QString e = QLatin1String(ext);
        if (e != current) forms << dName + e;
    }
    return forms;
}

QString CopyOptionLetters(bool compressed, bool encrypting, const TTaskSettings& task)
{
    QString s = compressed ? QStringLiteral("C") : QStringLiteral("N");
    if (encrypting) s += QLatin1Char('E');
    if (task.Verify) s += QLatin1Char('V');
    if (task.CopySummary) s += QLatin1Char('S');
    if (task.CopyAltStreams) s += QLatin1Char('A');
    if (task.CopyPermissions) s += QLatin1Char('P');
    if (task.CreationTime) s += QLatin1Char('T');
    if (task.CopyNoAttributes) s += QLatin1Char('X');
    return s;
}

QString CopiedMark(bool archiveReset, bool updated, int ratio, bool sourceDeleted)
{
    QStringList letters;
    if (archiveReset) letters << QStringLiteral("A");
    if (updated) letters << QStringLiteral("U");
    QStringList parts;
    if (!letters.isEmpty()) parts << letters.join(QLatin1Char(','));
    if (ratio >= 0) {
        QString r = QString::number(ratio / 10.0, 'f', 1);
        r.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        parts << r + QLatin1Char('%');
    }
    if (sourceDeleted) parts << Tr("Source deleted");
    if (parts.isEmpty()) return QString();
    return QLatin1Char('(') + parts.join(QLatin1String(" - ")) + QLatin1Char(')');
}

}  // namespace corvasta
