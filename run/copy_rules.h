// The per-file rules of a separate-files backup, free of file access: the
// change test that decides whether a file is copied, the names of its copy
// (type extension, the other forms a changed setting leaves behind), the
// option letters of a copy line and the mark of a copied file.
#include "foundation/time_types.h"
#include "task/task_settings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvasta {

#pragma once
// The destination folder of a source in the separate-files layouts (0 to
// 3), and in the layouts with an archive per folder (6 as 0, 7 as 1): drive is the source's drive text (see GetPathDrive), relPath its path
// below the drive root. A drive root in layout 3 gets the drive's folder
// (DriveFolderName), never the whole destination.
QString SourceDestFolder(int destMode, const QString& baseDir, const QString& driveId, const QString& drive,
                         const QString& relPath, TTextChange changeNames);

// File results of one file.
inline constexpr int frNotCopied = 1;      // up to date, or skipped by the archive rule
inline constexpr int frCopied = 2;
inline constexpr int frVolumeFull = 3;
inline constexpr int frTooLarge = 4;       // 4 GiB or more for a FAT destination
inline constexpr int frAttrDiffer = 5;     // up to date but read-only, hidden or system differ
inline constexpr int frSecondary = 0x200;  // copied, a later step failed

// Reasons of the change test, for the log.
inline constexpr int crNotPresent = 0;
inline constexpr int crTime = 1;
inline constexpr int crSize = 3;
inline constexpr int crArchive = 4;

// The largest file a FAT destination holds.
inline constexpr int64_t FatFileSizeLimit = 0xFFFFFFFFLL;

struct TChangeInput {
    // Task settings as the run applies them.
    bool UseArch = false;
    bool OnlyArch = false;
    bool ClearDest = false;
    bool CopyNoAttributes = false;
    TCompareMode CompareMode = cmNewer;
    int Timespan = 2;
    bool DstAllowance = false;      // a difference of one hour counts as equal
    bool CompressAsZip = false;
    bool Compressed = false;        // this file is stored compressed
    bool TargetIsFat = false;       // the destination cannot hold files of 4 GiB
    // The destination keeps a copy's time as fine as the source's: times
    // are compared at that precision, without the tolerance.
    bool FineTimes = false;
    // The source.
    bool SourceArchive = false;
    uint32_t SourceAttr = 0;
    FILETIME SourceTime = 0;        // last write, UTC
    int64_t SourceSize = 0;
    // The copy in the destination.
    bool DestExists = false;
    uint32_t DestAttr = 0;
    FILETIME DestTime = 0;
    // The size of the data stored in the copy; empty when it cannot be told
    // (an unreadable header). Asked only when sizes are compared.
    std::function<std::optional<int64_t>()> StoredSize;
    // A single-file zip whose encryption differs from the run's.
    std::function<bool()> ZipEncryptionChanged;
};

struct TChangeDecision {
    bool Copy = false;
    int Reason = crNotPresent;
    int FileResult = frNotCopied;   // frNotCopied, frAttrDiffer or frTooLarge (with Copy false)
};

TChangeDecision LocalChangeTest(const TChangeInput& in);

// ".zip", ".gze", ".gz", ".enc" or "" for a copy stored that way.
QString CopyTypeExtension(bool compressed, bool asZip, bool encrypting);

// The names of the other forms a copy of dName may have from earlier runs
// with other settings, to be removed when the copy is written anew. Every
// form but the one written now.
QStringList OtherCopyForms(const QString& dName, bool compressed, bool asZip, bool encrypting);

// "C" or "N", then E, V, S, A, P, T, X for the options in effect.
QString CopyOptionLetters(bool compressed, bool encrypting, const TTaskSettings& task);

// The mark of a copied file: "(A,U - 43.5%)", "(U)", "(12.0%)", with
// " - Source deleted" before the closing parenthesis; empty when there is
// nothing to mark. ratio in tenths of a percent, -1 for none.
QString CopiedMark(bool archiveReset, bool updated, int ratio, bool sourceDeleted);

}  // namespace corvasta
