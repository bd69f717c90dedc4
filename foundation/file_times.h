#pragma once
// File times: the conversions between the four time forms the program
// meets, and the routines that read and set the times of files and folders.
//
//   FILETIME   int64, 100 ns since 1601-01-01, UTC unless a routine says local
//   TDateTime  days since 1899-12-30 with the time as fraction, local unless
//              a routine says otherwise
//   DOS date   32 bits, date in the high word, time in the low word, steps
//              of 2 seconds, years 1980 to 2107, local
//   Unix time  seconds since 1970-01-01 (TDateTime 25569.0)
//
// A zero file time means "no time". Conversions between UTC and local time
// use the time zone rules for the instant converted (daylight saving time
// of that date, not of today). "Now" is always read from the UTC clock.
// The creation time is the file system's birth time where it keeps one
// (statx); it can be read, never set.
#include "foundation/time_types.h"
#include "platform/sys_errors.h"

#include <QString>

#include <cstdint>

namespace corvasta {

struct TFileAttributeData;
struct TFindData;
struct TSearchRec;

// The times of one file or folder (UTC file times).
struct TFileTimestamps {
    bool Valid = false;
    FILETIME CreationTime = 0;
    FILETIME LastAccessTime = 0;
    FILETIME LastWriteTime = 0;

    void Reset();
    // Creation from cTime, last access and last write from mTime (both local).
    void SetTimeStamps(TDateTime cTime, TDateTime mTime);
};

// One directory entry as the directory scan reads it.
struct TFileInfo {
    QString Name;
    TDateTime CreationTime = 0;  // local; 1980-01-01 when it cannot be converted
    TDateTime DateTime = 0;      // last write, local
    FILETIME FileTime = 0;       // last write, UTC
    int64_t Size = 0;
    uint32_t Attr = 0;
    uint32_t Res = 0;  // reparse tag of a link (IO_REPARSE_TAG_...)
};

inline constexpr FILETIME FileTimePerSecond = 10000000;
inline constexpr FILETIME FileTimePerDay = 864000000000;
// TDateTime of 1980-01-01, the default of the conversions that can fail.
inline constexpr TDateTime DosEpochDateTime = 29221.0;

// The system clock and the time forms of this system.
FILETIME UnixNsToFileTime(int64_t ns);
// Saturates at the limits of the nanosecond count (years 1677 and 2262).
int64_t FileTimeToUnixNs(FILETIME ft);
FILETIME CurrentFileTime();  // UTC

// Zone conversions of file times; false when the time is out of range.
bool FileTimeToLocalFileTime(FILETIME utc, FILETIME& local);
bool LocalFileTimeToFileTime(FILETIME local, FILETIME& utc);
// DOS date and file time without zone conversion; false for years outside
// 1980 to 2107 and for invalid DOS dates.
bool FileTimeToDosDateTime(FILETIME ft, int32_t& fileDate);
bool DosDateTimeToFileTime(int32_t fileDate, FILETIME& ft);

// Conversions (no file access; none raises)
bool TryFileTimeToDateTime(FILETIME ft, TDateTime& dt);  // dt = local now on failure
TDateTime FileTimeToDateTime(FILETIME ft);
bool FileTimeToLocalDateTime(FILETIME ft, TDateTime& dt);
TDateTime FileTimeToLocalDateTimeDef(FILETIME ft);
TDateTime FileDateToDateTimeDef(int32_t fileDate);
FILETIME DateTimeToFileTime(TDateTime dt);  // 0 for dates before 1601
FILETIME LocalDateTimeToFileTime(TDateTime dt);
int32_t FileTimeToLocalFileDate(FILETIME ft);  // -1 on failure
int32_t FileTimeToFileDate(FILETIME ft);       // 0 on failure
int64_t DateTimeToUnixTime(TDateTime dt);      // to the nearest second, a half to even
TDateTime UnixTimeToDateTime(uint32_t secs);
int64_t FileDateToUnixTime(int32_t fileDate);  // 0 on failure
int64_t FileTimeToUnixTime(FILETIME ft);
FILETIME UnixTimeToFileTime(uint32_t secs);
inline FILETIME ZeroFileTime() { return 0; }
QString FileTimeToStr(FILETIME ft);  // "???" when not convertible

// Reading
// The entry of path itself (links not followed); false for a folder.
bool FindFileData(const QString& path, TFindData& data);
FILETIME GetFileLastWriteTime(const QString& path);
TDateTime GetFileLastWriteDateTime(const QString& path);
TDateTime GetFileAge(const QString& path, bool followLink = true);
int64_t GetFileSize64(const QString& path);
void GetTimestamps(TFileTimestamps& ts, const QString& path, bool directory, bool followLink);
TFileTimestamps GetDirTimestamps(const QString& path, bool followLink);
void TimestampsFromFindData(TFileTimestamps& ts, const TFileAttributeData& data);
bool GetFileInfo(const QString& path, TFileInfo& info, bool allowDir);
bool GetFileInfoEx(const QString& path, int64_t& size, FILETIME& fileTime, uint32_t& attr, uint32_t& res, bool allowDir);
void SearchRecToFileInfo(TFileInfo& info, const TSearchRec& searchRec);
bool GetDirLocalTime(const QString& path, TDateTime& dt);
TDateTime DirectoryAge(const QString& path);
int32_t GetDirAge(const QString& path);

// Setting (each returns 0 or the error of the first failing step). With
// checkFuture, a time that cannot be converted or lies more than one day
// after now is replaced by now.
SysError SetFileLastWriteTime(const QString& path, FILETIME ft, bool checkFuture);
// Sets last write (setAll: last access too; creation times cannot be set
// here and are left alone). Invalid ts stamps "now".
SysError SetFileTimestamps(const QString& path, const TFileTimestamps& ts, bool checkFuture, bool setAll, bool followLink);
SysError SetLocalFileTime(const QString& path, FILETIME localFt, bool followLink);
SysError SetFileDate(const QString& path, int32_t fileDate, bool followLink);
// The same on a file still open for writing, so that closing it is the last step.
SysError SetFileDateFd(int fd, int32_t fileDate);
SysError SetDirectoryTime(const QString& dir, FILETIME localFt, bool followLink);  // 0 for "/"

}  // namespace corvasta
