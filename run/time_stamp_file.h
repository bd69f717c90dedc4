#pragma once
// The time-stamp file "$TimeStamp.qxu" of a backup destination: 8 bytes,
// the start time of the backup as a little-endian IEEE-754 double counting
// days since 1899-12-30 (local time), also set as the file's last-write
// time. None of these routines raises.
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>

namespace corvasta {

inline constexpr const char* TimeStampFileName = "$TimeStamp.qxu";

QByteArray TimeStampBytes(TDateTime time);

// 0 when the folder holds no such file or it cannot be read.
TDateTime ReadTimeStamp(const QString& folder);
// The time the file's bytes hold; 0 for anything but 8 bytes.
TDateTime TimeStampFromBytes(const QByteArray& data);

// Replaces the file; the error when the old one cannot be deleted (it is
// left as it is) or the new one cannot be written (none is left).
SysError WriteTimeStamp(const QString& folder, TDateTime time);

// The folder holds nothing but the time-stamp file (or nothing at all).
bool IsEmptyDestination(const QString& folder);

}  // namespace corvasta
