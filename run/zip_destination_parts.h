#pragma once
// What the zip destination's parts share: the source loop with the finishing
// of archives, and the files of a folder added to its archive. Not for other
// users of the zip destination.
#include "engine/engine_codes.h"
#include "foundation/path_names.h"

#include <QString>

namespace corvasta::zip_destination_parts {

inline const QString kB = QStringLiteral("B");

inline QString JoinEntry(const QString& a, const QString& b)
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return ExcludeTrailingPathDelimiter(a) + QLatin1Char('/') + b;
}

// A failure that leaves the archive file itself in doubt (not one of a
// single source file, after which the writer has taken its entry back; a
// worker given up on after a time-out is among those: it can no longer
// reach the archive).
inline bool ArchiveWriteFailure(int code)
{
    const int number = code & errNumberMask;
    return number == errWrite || number == errDiskFull || number == errNewSegment;
}

}  // namespace corvasta::zip_destination_parts
