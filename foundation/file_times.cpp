/*
 * Converts between file times, TDateTime, DOS dates and Unix times, and reads and sets the times
 * of files with these conversions. Most of them meet in FILETIME: a DOS date, for instance,
 * becomes a local file time, then a UTC one, then Unix nanoseconds for the system call.
 * RawFileTimeToDateTime holds the range check that the TDateTime conversions share, and the two
 * zone routines do the shifts between UTC and local time. The callers differ mainly in what they
 * give on failure: 0, -1, the present time or 1980-01-01.
 */
#include "foundation/file_times.h"

#include "foundation/date_format.h"
#include "foundation/file_attributes.h"
#include "foundation/file_search.h"
#include "foundation/path_names.h"
#include "platform/posix_file.h"


#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

namespace corvasta {

namespace {

constexpr int64_t SecondsFrom1601To1970 = 11644473600;
constexpr int64_t DaysFrom1601To1970 = 134774;
// 109205 plus 25569, the TDateTime of 1970-01-01, gives the 134774 days above, and 134774 * 86400
// gives the seconds; the three belong together.
constexpr int64_t DaysFrom1601To1899 = 109205;  // to 1899-12-30, day 0 of TDateTime
constexpr int64_t MsPerDay = 86400000;
constexpr int64_t FileTimePerMs = 10000;
// 10000-01-01: the first file time a TDateTime cannot hold.
constexpr FILETIME FirstInconvertible = (2958466 + DaysFrom1601To1899) * FileTimePerDay;

int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division cuts toward zero, which would move times before the epoch forward: -1 / 100 is
    // 0, while the floor is -1.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivilDate(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, so that the leap day comes last and the month lengths follow one
    // formula. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilDateFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Undoes DaysFromCivilDate step by step. Day 0 gives era 4, doe 135080, yoe 369 and doy 306,
    // then month index 10, which is January, so the year goes up from 1969 to 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, where without it 146000 / 365 would give year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

unsigned DaysInMonth(int64_t y, unsigned m)
{
    // The month is used as an index and must be 1 to 12; DecodeDos tests that before it calls.
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

struct DosFields {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

bool DecodeDos(int32_t fileDate, DosFields& f)
{
    // Unsigned, because dates from 2044 on set the top bit and make fileDate negative; a signed
    // shift would carry the sign into the year.
    const auto u = static_cast<uint32_t>(fileDate);
    const uint32_t date = u >> 16;
    const uint32_t time = u & 0xFFFF;
    f.year = (date >> 9) + 1980;
    f.month = (date >> 5) & 15;
    f.day = date & 31;
    f.hour = time >> 11;
    f.minute = (time >> 5) & 63;
    f.second = (time & 31) * 2;
    // The fields can hold more than a clock shows: a stored 30 or 31 means second 60 or 62 and is
    // refused. A fileDate of 0 has month 0 and fails too. The month test must stay ahead of
    // DaysInMonth.
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= DaysInMonth(f.year, f.month) && f.hour < 24
           && f.minute < 60 && f.second < 60;
}

// TDateTime without zone conversion; false outside 1601 to 9999.
bool RawFileTimeToDateTime(FILETIME ft, TDateTime& dt)
{
    if (ft < 0 || ft >= FirstInconvertible) return false;
    // What lies below a millisecond is cut off, not rounded, so a time just before midnight stays
    // on its day.
    const int64_t ms = ft / FileTimePerMs;
    const int64_t days = ms / MsPerDay - DaysFrom1601To1899;
    const double fraction = static_cast<double>(ms % MsPerDay) / static_cast<double>(MsPerDay);
    // Before 1899-12-30 the day count is negative and the time still counts
    // forward from midnight: -1.25 is 1899-12-29 06:00.
    dt = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

TDateTime LocalNowDateTime()
{
    FILETIME local = 0;
    TDateTime dt = 0;
    // Should either conversion fail, the result stays 0.
    if (FileTimeToLocalFileTime(CurrentFileTime(), local)) RawFileTimeToDateTime(local, dt);
    return dt;
}

// With checkFuture, a time that cannot be converted or lies more than a
// day ahead of the UTC clock is replaced by the clock's time.
FILETIME CheckedTime(FILETIME ft, FILETIME now, bool checkFuture)
{
    // Without checkFuture even a time that cannot be converted passes through unchanged.
    if (!checkFuture) return ft;
    TDateTime dummy;
    if (!RawFileTimeToDateTime(ft, dummy) || ft > now + FileTimePerDay) return now;
    return ft;
}

// The link itself is set when followLink is false or its target is gone.
bool FollowForSetting(const QString& path, bool followLink)
{
    if (!followLink) return false;
    TPosixStat st;
    return PosixStat(path, true, st) == ERROR_SUCCESS;
}

}  // namespace

void TFileTimestamps::Reset()
{
    *this = TFileTimestamps{};
}

void TFileTimestamps::SetTimeStamps(TDateTime cTime, TDateTime mTime)
{
    Valid = true;
    CreationTime = LocalDateTimeToFileTime(cTime);
    LastAccessTime = LocalDateTimeToFileTime(mTime);
    LastWriteTime = LastAccessTime;
}

FILETIME UnixNsToFileTime(int64_t ns)
{
    // Rounds down to a whole 100 ns unit: -1 ns becomes the last unit before 1970, not 1970
    // itself.
    return FloorDiv(ns, 100) + SecondsFrom1601To1970 * FileTimePerSecond;
}

int64_t FileTimeToUnixNs(FILETIME ft)
{
    const int64_t units = ft - SecondsFrom1601To1970 * FileTimePerSecond;
    // The limit is applied before multiplying, since the product could overflow. A file time of 0
    // lies in 1601, beyond the range, and so gives the lower limit and not 0.
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 100;
    if (units > limit) return limit * 100;
    if (units < -limit) return -limit * 100;
    return units * 100;
}

FILETIME CurrentFileTime()
{
    return UnixNsToFileTime(PosixNowNs());
}

bool FileTimeToLocalFileTime(FILETIME utc, FILETIME& local)
{
    // localtime_r takes whole seconds and supplies only the zone offset valid at that instant. The
    // offset is added to the full file time, which keeps its fraction: one hour east adds 3600 *
    // 10000000.
    const int64_t secs = FloorDiv(utc, FileTimePerSecond) - SecondsFrom1601To1970;
    const time_t t = static_cast<time_t>(secs);
    tm fields{};
    if (!localtime_r(&t, &fields)) return false;
    local = utc + static_cast<int64_t>(fields.tm_gmtoff) * FileTimePerSecond;
    return true;
}

bool LocalFileTimeToFileTime(FILETIME local, FILETIME& utc)
{
    const int64_t secs = FloorDiv(local, FileTimePerSecond) - SecondsFrom1601To1970;
    // The calendar fields hold no fraction of a second, so it is set aside here, 0 to 9999999
    // units, and added back at the end.
    const FILETIME rest = local - FloorDiv(local, FileTimePerSecond) * FileTimePerSecond;
    const time_t t = static_cast<time_t>(secs);
    tm fields{};
    // gmtime_r merely splits the local time into calendar fields without shifting it; mktime then
    // reads the same fields as local time, which does the conversion.
    if (!gmtime_r(&t, &fields)) return false;
    // Leaves it to the zone rules whether daylight saving time applied on that date; the 0 from
    // gmtime_r would claim standard time.
    fields.tm_isdst = -1;
    // mktime returns -1 on failure but also for the second before 1970-01-01 UTC, so errno is
    // cleared first to tell the two apart.
    errno = 0;
    const time_t u = mktime(&fields);
    if (u == static_cast<time_t>(-1) && errno != 0) return false;
    utc = (static_cast<int64_t>(u) + SecondsFrom1601To1970) * FileTimePerSecond + rest;
    return true;
}

bool FileTimeToDosDateTime(FILETIME ft, int32_t& fileDate)
{
    if (ft < 0) return false;
    const int64_t secs = ft / FileTimePerSecond;
    const int64_t days = secs / 86400 - DaysFrom1601To1970;
    const int64_t sod = secs % 86400;
    int64_t y;
    unsigned m, d;
    CivilDateFromDays(days, y, m, d);
    // The year has seven bits, so 1980 + 127 = 2107 is the last that fits.
    if (y < 1980 || y > 2107) return false;
    const uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
    // Seconds are halved and an odd one is lost: 13:45:59 is stored as 13, 45 and 29 and reads
    // back as 13:45:58.
    const uint32_t time = static_cast<uint32_t>(((sod / 3600) << 11) | (((sod / 60) % 60) << 5) | ((sod % 60) / 2));
    fileDate = static_cast<int32_t>((date << 16) | time);
    return true;
}

bool DosDateTimeToFileTime(int32_t fileDate, FILETIME& ft)
{
    DosFields f;
    if (!DecodeDos(fileDate, f)) return false;
    // The day count starts at 1970 and is moved to 1601 here. The result is in the same zone as
    // fileDate, so callers that need UTC must still convert it.
    const int64_t days = DaysFromCivilDate(f.year, f.month, f.day) + DaysFrom1601To1970;
    ft = (days * 86400 + f.hour * 3600 + f.minute * 60 + f.second) * FileTimePerSecond;
    return true;
}

bool TryFileTimeToDateTime(FILETIME ft, TDateTime& dt)
{
    if (RawFileTimeToDateTime(ft, dt)) return true;
    dt = LocalNowDateTime();
    return false;
}

TDateTime FileTimeToDateTime(FILETIME ft)
{
    TDateTime dt;
    TryFileTimeToDateTime(ft, dt);
    return dt;
}

bool FileTimeToLocalDateTime(FILETIME ft, TDateTime& dt)
{
    FILETIME local;
    if (FileTimeToLocalFileTime(ft, local) && RawFileTimeToDateTime(local, dt)) return true;
    // A failure here still sets dt, to the present time; callers that want another default must
    // test the result.
    dt = LocalNowDateTime();
    return false;
}

TDateTime FileTimeToLocalDateTimeDef(FILETIME ft)
{
    TDateTime dt;
    // Drops the present time that a failed conversion leaves in dt, so an inconvertible time gives
    // the same date at each call.
    return FileTimeToLocalDateTime(ft, dt) ? dt : DosEpochDateTime;
}

TDateTime FileDateToDateTimeDef(int32_t fileDate)
{
    DosFields f;
    if (!DecodeDos(fileDate, f)) return DosEpochDateTime;
    // Stays in the zone of the DOS date. 1980-01-01 is day 3652 after 1970, and 3652 + 25569 gives
    // 29221, the same as DosEpochDateTime.
    const int64_t days = DaysFromCivilDate(f.year, f.month, f.day) + static_cast<int64_t>(UnixDateDelta);
    return static_cast<double>(days) + (f.hour * 3600 + f.minute * 60 + f.second) / 86400.0;
}

FILETIME DateTimeToFileTime(TDateTime dt)
{
    if (!std::isfinite(dt)) return 0;
    // Whole milliseconds, a half to even, as the calendar fields hold them.
    const double msValue = std::nearbyint(dt * static_cast<double>(MsPerDay));
    if (std::fabs(msValue) > 1e15) return 0;
    const auto ms = static_cast<int64_t>(msValue);
    // Day and time are split apart because the time counts forward even for negative days. -1.25
    // is -108000000 ms: the division gives day -1, and the remainder without its sign is 21600000
    // ms, 06:00.
    const int64_t dayPart = ms / MsPerDay;
    const int64_t msOfDay = (ms < 0 ? -ms : ms) % MsPerDay;
    const int64_t days = dayPart + DaysFrom1601To1899;
    if (days < 0) return 0;
    return days * FileTimePerDay + msOfDay * FileTimePerMs;
}

FILETIME LocalDateTimeToFileTime(TDateTime dt)
{
    FILETIME utc = 0;
    return LocalFileTimeToFileTime(DateTimeToFileTime(dt), utc) ? utc : 0;
}

int32_t FileTimeToLocalFileDate(FILETIME ft)
{
    FILETIME local;
    int32_t fileDate;
    if (!FileTimeToLocalFileTime(ft, local) || !FileTimeToDosDateTime(local, fileDate)) return -1;
    return fileDate;
}

int32_t FileTimeToFileDate(FILETIME ft)
{
    int32_t fileDate;
    return FileTimeToDosDateTime(ft, fileDate) ? fileDate : 0;
}

int64_t DateTimeToUnixTime(TDateTime dt)
{
    return static_cast<int64_t>(std::nearbyint((dt - UnixDateDelta) * 86400.0));
}

TDateTime UnixTimeToDateTime(uint32_t secs)
{
    return secs / 86400.0 + UnixDateDelta;
}

int64_t FileDateToUnixTime(int32_t fileDate)
{
    FILETIME local, utc;
    // A DOS date starts in 1980, so a result of 0 can only mean failure.
    if (!DosDateTimeToFileTime(fileDate, local) || !LocalFileTimeToFileTime(local, utc)) return 0;
    return FileTimeToUnixTime(utc);
}

int64_t FileTimeToUnixTime(FILETIME ft)
{
    // The way through TDateTime rounds to the nearest second: 1.6 s after 1970 gives 2, where a
    // plain division would give 1.
    return DateTimeToUnixTime(FileTimeToDateTime(ft));
}

FILETIME UnixTimeToFileTime(uint32_t secs)
{
    return DateTimeToFileTime(UnixTimeToDateTime(secs));
}

QString FileTimeToStr(FILETIME ft)
{
    TDateTime dt;
    // The time is printed without a zone shift, so a UTC file time shows as UTC.
    if (!RawFileTimeToDateTime(ft, dt)) return QStringLiteral("???");
    return DateTimeToStr(dt);
}

bool FindFileData(const QString& path, TFindData& data)
{
    return GetFindData(path, data) == ERROR_SUCCESS && !(data.FileAttributes & faDirectory);
}

FILETIME GetFileLastWriteTime(const QString& path)
{
    TFileAttributeData data;
    return GetFileAttributesData(path, data, true) == ERROR_SUCCESS ? data.LastWriteTime : 0;
}

TDateTime GetFileLastWriteDateTime(const QString& path)
{
    TFileAttributeData data;
    TDateTime dt;
    // Not shifted to local time, unlike the result of GetFileAge; the two must not be compared
    // with each other.
    if (GetFileAttributesData(path, data, true) != ERROR_SUCCESS || !RawFileTimeToDateTime(data.LastWriteTime, dt)) return 0;
    return dt;
}

TDateTime GetFileAge(const QString& path, bool followLink)
{
    TFileAttributeData data;
    TDateTime dt;
    if (GetFileAttributesData(path, data, followLink) != ERROR_SUCCESS || !FileTimeToLocalDateTime(data.LastWriteTime, dt))
        return 0;
    return dt;
}

int64_t GetFileSize64(const QString& path)
{
    TFileAttributeData data;
    // A result of 0 stands for an empty file as well as for one whose attributes cannot be read.
    return GetFileAttributesData(path, data, true) == ERROR_SUCCESS ? data.FileSize : 0;
}

void GetTimestamps(TFileTimestamps& ts, const QString& path, bool directory, bool followLink)
{
    TFileAttributeData data;
    // The kind must match too: a file found where a folder was asked for resets ts just as a
    // missing path does, so callers need to test Valid.
    if (GetFileAttributesData(path, data, followLink) == ERROR_SUCCESS
        && ((data.FileAttributes & faDirectory) != 0) == directory) {
        TimestampsFromFindData(ts, data);
        return;
    }
    ts.Reset();
}

TFileTimestamps GetDirTimestamps(const QString& path, bool followLink)
{
    TFileTimestamps ts;
    GetTimestamps(ts, path, true, followLink);
    return ts;
}

void TimestampsFromFindData(TFileTimestamps& ts, const TFileAttributeData& data)
{
    ts.CreationTime = data.CreationTime;
    ts.LastAccessTime = data.LastAccessTime;
    ts.LastWriteTime = data.LastWriteTime;
    ts.Valid = true;
}

bool GetFileInfo(const QString& path, TFileInfo& info, bool allowDir)
{
    info = TFileInfo{};
    // These defaults are what the caller gets with false: the present time, size 0 and invalid
    // attributes.
    info.CreationTime = LocalNowDateTime();
    info.DateTime = info.CreationTime;
    info.FileTime = DateTimeToFileTime(info.DateTime);
    info.Attr = static_cast<uint32_t>(InvalidFileAttributes);
    // Serves as a plain carrier, so that SearchRecToFileInfo fills info the same way as for a
    // directory scan. No search is opened, so there is nothing to close.
    TSearchRec sr;
    if (GetFindData(path, sr.FindData) != ERROR_SUCCESS) return false;
    if (!allowDir && (sr.FindData.FileAttributes & faDirectory)) return false;
    sr.Name = sr.FindData.FileName;
    sr.Attr = static_cast<int>(sr.FindData.FileAttributes);
    sr.Size = sr.FindData.FileSize;
    sr.TimeStamp = FileTimeToLocalDateTimeDef(sr.FindData.LastWriteTime);
    SearchRecToFileInfo(info, sr);
    return true;
}

bool GetFileInfoEx(const QString& path, int64_t& size, FILETIME& fileTime, uint32_t& attr, uint32_t& res, bool allowDir)
{
    TFileInfo info;
    const bool found = GetFileInfo(path, info, allowDir);
    // Copied even when nothing was found; the outputs then hold the defaults set by GetFileInfo.
    size = info.Size;
    fileTime = info.FileTime;
    attr = info.Attr;
    res = info.Res;
    return found;
}

void SearchRecToFileInfo(TFileInfo& info, const TSearchRec& searchRec)
{
    info.Name = searchRec.Name;
    info.Attr = static_cast<uint32_t>(searchRec.Attr);
    info.Size = searchRec.Size;
    info.CreationTime = FileTimeToLocalDateTimeDef(searchRec.FindData.CreationTime);
    info.DateTime = searchRec.TimeStamp;
    info.FileTime = searchRec.FindData.LastWriteTime;
    info.Res = searchRec.FindData.Reserved0;
}

bool GetDirLocalTime(const QString& path, TDateTime& dt)
{
    TFileAttributeData data;
    // On this return dt is left untouched, whereas a folder whose time cannot be converted gives
    // false with dt set to the present time.
    if (GetFileAttributesData(path, data, true) != ERROR_SUCCESS || !(data.FileAttributes & faDirectory)) return false;
    return FileTimeToLocalDateTime(data.LastWriteTime, dt);
}

TDateTime DirectoryAge(const QString& path)
{
    TDateTime dt;
    return GetDirLocalTime(path, dt) ? dt : 0;
}

int32_t GetDirAge(const QString& path)
{
    TFileAttributeData data;
    if (GetFileAttributesData(path, data, true) != ERROR_SUCCESS || !(data.FileAttributes & faDirectory)) return -1;
    return FileTimeToLocalFileDate(data.LastWriteTime);
}

SysError SetFileLastWriteTime(const QString& path, FILETIME ft, bool checkFuture)
{
    // The time is checked while still a file time, because the conversion to nanoseconds would
    // hide an extreme value behind its limits.
    const FILETIME t = CheckedTime(ft, CurrentFileTime(), checkFuture);
    return PosixSetTimes(path, std::nullopt, FileTimeToUnixNs(t), true);
}

SysError SetFileTimestamps(const QString& path, const TFileTimestamps& ts, bool checkFuture, bool setAll, bool followLink)
{
    // The clock is read once, so access and write times that both fall back to now come out equal.
    const FILETIME now = CurrentFileTime();
    FILETIME access = now;
    FILETIME write = now;
    if (ts.Valid) {
        access = CheckedTime(ts.LastAccessTime, now, checkFuture);
        write = CheckedTime(ts.LastWriteTime, now, checkFuture);
    }
    std::optional<int64_t> accessNs;
    // Left empty without setAll, so that just the write time is passed on.
    if (setAll) accessNs = FileTimeToUnixNs(access);
    return PosixSetTimes(path, accessNs, FileTimeToUnixNs(write), FollowForSetting(path, followLink));
}

SysError SetLocalFileTime(const QString& path, FILETIME localFt, bool followLink)
{
    FILETIME utc;
    // Refused before the file is touched, so a bad time leaves the old one in place.
    if (!LocalFileTimeToFileTime(localFt, utc)) return ERROR_INVALID_PARAMETER;
    return PosixSetTimes(path, std::nullopt, FileTimeToUnixNs(utc), FollowForSetting(path, followLink));
}

SysError SetFileDate(const QString& path, int32_t fileDate, bool followLink)
{
    FILETIME local;
    if (!DosDateTimeToFileTime(fileDate, local)) return ERROR_INVALID_PARAMETER;
    // The DOS date is local, so it goes on as a local file time and is shifted to UTC there, once.
    return SetLocalFileTime(path, local, followLink);
}

SysError SetFileDateFd(int fd, int32_t fileDate)
{
    FILETIME local;
    FILETIME utc;
    // Does both conversions itself, since SetLocalFileTime needs a path and here there is only the
    // descriptor.
    if (!DosDateTimeToFileTime(fileDate, local) || !LocalFileTimeToFileTime(local, utc)) return ERROR_INVALID_PARAMETER;
    return PosixSetTimesFd(fd, std::nullopt, FileTimeToUnixNs(utc));
}

SysError SetDirectoryTime(const QString& dir, FILETIME localFt, bool followLink)
{
    if (IsRootDir(dir)) return ERROR_SUCCESS;
    return SetLocalFileTime(dir, localFt, followLink);
}

}  // namespace corvasta
