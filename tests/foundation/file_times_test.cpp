/*
 * Checks conversions between file times, Unix seconds, DOS dates and date-times counted in days,
 * and the functions that read and set times on files. A FILETIME counts units of 100 ns from 1601,
 * and a TDateTime counts days from 1899-12-30. Pure conversions come first with fixed numbers.
 * Rules that depend on the local zone then run once under UTC and once under a zone with daylight
 * saving time, and the remaining tests work on real files, folders and links.
 */
#include "foundation/file_times.h"

#include "foundation/file_attributes.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// 1970-01-01 as a file time: 134774 days after 1601-01-01, at 864000000000 units a day.
constexpr FILETIME UnixEpoch = 116444736000000000;

FILETIME FromUnix(int64_t secs)
{
    return UnixNsToFileTime(secs * 1000000000);
}

// Packs the date into the upper 16 bits and the time into the lower ones. 2024-07-01 14:00 has the
// date 44 << 9 | 7 << 5 | 1 = 22753 and the time 14 << 11 = 28672. Seconds are halved, so an odd
// one is lost. Nothing is validated, which lets the tests build dates such as 30 February or month
// 13.
int32_t Dos(int year, int month, int day, int hour, int minute, int second)
{
    const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return static_cast<int32_t>((date << 16) | time);
}

constexpr int64_t July1Noon = 1719835200;   // 2024-07-01 12:00:00 UTC
constexpr int64_t Jan15Noon = 1705320000;   // 2024-01-15 12:00:00 UTC
// 1970-01-01 is day 25569, and 2024-07-01 comes 19905 days later, which makes 45474.
constexpr TDateTime July1 = 45474.0;        // 2024-07-01
constexpr TDateTime Jan15 = 45306.0;        // 2024-01-15

}  // namespace

TEST(FileTimeConversions, UnixSecondsAndDateTimes)
{
    EXPECT_EQ(DateTimeToUnixTime(25569.0), 0);
    EXPECT_EQ(DateTimeToUnixTime(25569.5), 43200);
    // Exactly half a second between two seconds goes to the even one.
    EXPECT_EQ(DateTimeToUnixTime(25569.0 + 1.0 / 256), 338);   // 337.5 s
    // Rounding halves up would give 1013 here. 1/256 of a day is exact in binary, so this is a
    // true tie and not a product of inexact numbers.
    EXPECT_EQ(DateTimeToUnixTime(25569.0 + 3.0 / 256), 1012);  // 1012.5 s
    EXPECT_EQ(UnixTimeToDateTime(0), 25569.0);
    EXPECT_EQ(UnixTimeToDateTime(86400), 25570.0);
    EXPECT_EQ(DateTimeToUnixTime(UnixTimeToDateTime(4000000000u)), 4000000000);  // beyond 2038

    EXPECT_EQ(UnixTimeToFileTime(0), UnixEpoch);
    EXPECT_EQ(UnixTimeToFileTime(86400), UnixEpoch + FileTimePerDay);
    EXPECT_EQ(FileTimeToUnixTime(FromUnix(1700000000)), 1700000000);
    // -1 ns is a hundredth of a unit. Integer division in C++ cuts toward zero and would give the
    // epoch itself, so the conversion has to round down.
    EXPECT_EQ(UnixNsToFileTime(-1), UnixEpoch - 1);  // before 1970 rounds down
}

TEST(FileTimeConversions, FileTimesAndDateTimes)
{
    TDateTime dt = 1;
    EXPECT_TRUE(TryFileTimeToDateTime(0, dt));
    // File time 0 lies 109205 days before 1899-12-30.
    EXPECT_EQ(dt, -109205.0);  // 1601-01-01
    EXPECT_FALSE(TryFileTimeToDateTime(-1, dt));
    EXPECT_TRUE(TryFileTimeToDateTime(DateTimeToFileTime(2958465.5), dt));  // 9999-12-31 12:00
    EXPECT_EQ(dt, 2958465.5);
    // One day after the last date of year 9999 is refused, not wrapped or clamped.
    EXPECT_FALSE(TryFileTimeToDateTime(DateTimeToFileTime(2958465.5) + FileTimePerDay, dt));  // year 10000
    EXPECT_EQ(FileTimeToStr(-1), QStringLiteral("???"));
    EXPECT_NE(FileTimeToStr(FromUnix(July1Noon)), QStringLiteral("???"));

    EXPECT_EQ(DateTimeToFileTime(UnixDateDelta), UnixEpoch);
    // Before 1899-12-30 the day count is negative and the time counts forward:
    // -1.25 is 1899-12-29 06:00.
    const FILETIME early = DateTimeToFileTime(-1.25);
    // The whole part gives day -1, which is 109204 days after 1601, and the fraction adds 6 hours.
    // Reading -1.25 as a plain number would give 18:00 on 1899-12-28.
    EXPECT_EQ(early, (109205 - 1) * FileTimePerDay + 6 * 3600 * FileTimePerSecond);
    EXPECT_EQ(FileTimeToDateTime(early), -1.25);
    // A date before 1601 becomes 0, not a negative file time, which TryFileTimeToDateTime would
    // refuse.
    EXPECT_EQ(DateTimeToFileTime(-109206.0), 0);  // before 1601
}

TEST(FileTimeConversions, DosDates)
{
    // A DOS date keeps even seconds only.
    const FILETIME odd = FromUnix(1709287201);  // 2024-03-01 10:00:01 UTC
    const int32_t dos = FileTimeToFileDate(odd);
    // 10:00:01 is stored as 10:00:00, so the way back below is one second short.
    EXPECT_EQ(dos, Dos(2024, 3, 1, 10, 0, 0));
    FILETIME back = 0;
    ASSERT_TRUE(DosDateTimeToFileTime(dos, back));
    EXPECT_EQ(back, odd - FileTimePerSecond);
    EXPECT_EQ(FileDateToDateTimeDef(dos), FileTimeToDateTime(odd - FileTimePerSecond));

    const FILETIME before1980 = FromUnix(157766400);  // 1975-01-01
    // The two functions signal a date outside the DOS range differently: -1 from the local one, 0
    // from the other. Seven bits for the year reach from 1980 to 2107.
    EXPECT_EQ(FileTimeToLocalFileDate(before1980), -1);
    EXPECT_EQ(FileTimeToFileDate(before1980), 0);
    EXPECT_EQ(FileTimeToFileDate(FromUnix(4354819200)), 0);  // 2108-01-01
    EXPECT_EQ(FileDateToDateTimeDef(0), DosEpochDateTime);    // month 0
    EXPECT_EQ(FileDateToDateTimeDef(Dos(2023, 2, 29, 0, 0, 0)), DosEpochDateTime);
    // Month 13 fits into its four bits, so the range has to be checked explicitly.
    EXPECT_FALSE(DosDateTimeToFileTime(Dos(2024, 13, 1, 0, 0, 0), back));
}

// The zone-dependent rules, under UTC and under a zone with daylight saving
// time (POSIX rule strings, no zone database needed).
class FileTimeZones : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { zone = std::make_unique<ScopedTimeZone>(GetParam()); }
    // The parameter is a char pointer; wrapping it in std::string compares the text and not the
    // addresses.
    bool IsUtc() const { return std::string(GetParam()) == "UTC0"; }
    std::unique_ptr<ScopedTimeZone> zone;
    QTemporaryDir dir;
};

// In POSIX rules the sign is reversed, so CET-1 is one hour ahead of UTC. Summer time runs from
// the last Sunday of March to the last Sunday of October.
INSTANTIATE_TEST_SUITE_P(Zones, FileTimeZones, ::testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"));

TEST_P(FileTimeZones, LocalTimeUsesTheRulesOfTheDateConverted)
{
    // A conversion that used today's offset for both dates would fail one of the two checks,
    // whatever the season in which the test runs.
    const double summerHour = IsUtc() ? 12 : 14;  // CEST: UTC+2
    const double winterHour = IsUtc() ? 12 : 13;  // CET: UTC+1
    TDateTime dt = 0;
    ASSERT_TRUE(FileTimeToLocalDateTime(FromUnix(July1Noon), dt));
    // 14/24 of a day has no exact binary form. The tolerance of 1e-9 days is less than 0.1 ms.
    EXPECT_NEAR(dt, July1 + summerHour / 24, 1e-9);
    ASSERT_TRUE(FileTimeToLocalDateTime(FromUnix(Jan15Noon), dt));
    EXPECT_NEAR(dt, Jan15 + winterHour / 24, 1e-9);

    // Near day 45474 a double moves in steps of about 0.6 microseconds, several file time units,
    // so a plain multiplication could miss the exact value expected here.
    EXPECT_EQ(LocalDateTimeToFileTime(July1 + summerHour / 24), FromUnix(July1Noon));
    EXPECT_EQ(LocalDateTimeToFileTime(Jan15 + winterHour / 24), FromUnix(Jan15Noon));
    // The same 14:00 on the clock is noon UTC in summer in the second zone, but two hours, or 7200
    // s, later under UTC.
    EXPECT_EQ(FileDateToUnixTime(Dos(2024, 7, 1, 14, 0, 0)), IsUtc() ? July1Noon + 7200 : July1Noon);
    EXPECT_EQ(FileTimeToLocalFileDate(FromUnix(July1Noon)), Dos(2024, 7, 1, static_cast<int>(summerHour), 0, 0));

    TFileTimestamps ts;
    // The first argument is the creation time and the second the last write, which also serves as
    // the last access time.
    ts.SetTimeStamps(Jan15 + winterHour / 24, July1 + summerHour / 24);
    EXPECT_TRUE(ts.Valid);
    EXPECT_EQ(ts.CreationTime, FromUnix(Jan15Noon));
    EXPECT_EQ(ts.LastWriteTime, FromUnix(July1Noon));
    EXPECT_EQ(ts.LastAccessTime, FromUnix(July1Noon));
}

TEST_P(FileTimeZones, FutureTimesAndNowFollowTheUtcClock)
{
    const QString file = dir.filePath(QStringLiteral("f"));
    ASSERT_TRUE(WriteBytes(file, "x"));
    constexpr FILETIME Hour = 3600 * FileTimePerSecond;

    // 23 hours ahead stays.
    TFileTimestamps ts;
    ts.Valid = true;
    ts.LastWriteTime = CurrentFileTime() + 23 * Hour;
    ASSERT_EQ(SetFileTimestamps(file, ts, true, false, false), ERROR_SUCCESS);
    EXPECT_EQ(GetFileLastWriteTime(file), ts.LastWriteTime);

    // 25 hours ahead becomes now; so does an invalid record. "Now" is the
    // real UTC time in every zone.
    const auto expectNow = [&](const std::function<SysError()>& set) {
        // Reading the clock before and after brackets the moment of the call, and a second on
        // either side allows for coarser file times. An offset of one or two hours from the local
        // zone would fall well outside.
        const FILETIME before = CurrentFileTime();
        ASSERT_EQ(set(), ERROR_SUCCESS);
        const FILETIME after = CurrentFileTime();
        const FILETIME got = GetFileLastWriteTime(file);
        EXPECT_GE(got, before - FileTimePerSecond);
        EXPECT_LE(got, after + FileTimePerSecond);
    };
    ts.LastWriteTime = CurrentFileTime() + 25 * Hour;
    expectNow([&] { return SetFileTimestamps(file, ts, true, false, false); });
    expectNow([&] { return SetFileTimestamps(file, TFileTimestamps{}, false, true, false); });
    expectNow([&] { return SetFileLastWriteTime(file, CurrentFileTime() + 25 * Hour, true); });
    // Without the check the time is taken as it is.
    ASSERT_EQ(SetFileLastWriteTime(file, CurrentFileTime() + 48 * Hour, false), ERROR_SUCCESS);
    // The bound is an hour lower because the clock has moved on since the time was set.
    EXPECT_GT(GetFileLastWriteTime(file), CurrentFileTime() + 47 * Hour);
}

TEST_P(FileTimeZones, LocalSettersConvertToUtc)
{
    const QString file = dir.filePath(QStringLiteral("f"));
    ASSERT_TRUE(WriteBytes(file, "x"));
    // The local hour that stands for noon UTC on 1 July in the zone under test.
    const int hour = IsUtc() ? 12 : 14;
    ASSERT_EQ(SetFileDate(file, Dos(2024, 7, 1, hour, 0, 0), true), ERROR_SUCCESS);
    EXPECT_EQ(GetFileLastWriteTime(file), FromUnix(July1Noon));
    // GetFileAge answers in local time, so it gives back the hour that was set.
    EXPECT_NEAR(GetFileAge(file), July1 + hour / 24.0, 1e-9);
    // A UTC clock reading, no zone conversion.
    EXPECT_NEAR(GetFileLastWriteDateTime(file), July1 + 0.5, 1e-9);
    EXPECT_EQ(SetFileDate(file, Dos(2024, 2, 30, 0, 0, 0), true), ERROR_INVALID_PARAMETER);

    // The open-file form converts the same way.
    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(WriteBytes(open, "x"));
    const int fd = ::open(QFile::encodeName(open).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SetFileDateFd(fd, Dos(2024, 7, 1, hour, 0, 0)), ERROR_SUCCESS);
    // The refused date comes after the good one, so the final check also shows that it left the
    // file's time alone.
    EXPECT_EQ(SetFileDateFd(fd, Dos(2024, 2, 30, 0, 0, 0)), ERROR_INVALID_PARAMETER);
    ::close(fd);
    EXPECT_EQ(GetFileLastWriteTime(open), FromUnix(July1Noon));
}

class FileTimeFiles : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

TEST_F(FileTimeFiles, TimestampsOfTheRightKindOnly)
{
    const QString file = Path("f");
    ASSERT_TRUE(WriteBytes(file, "abc"));
    SetMtime(file, July1Noon);

    TFileTimestamps ts;
    // A folder is asked for as if it were a file: the record is marked invalid and its times are
    // zero. The same record is then reused for the real file.
    GetTimestamps(ts, dir.path(), false, true);
    EXPECT_FALSE(ts.Valid);
    EXPECT_EQ(ts.LastWriteTime, 0);
    EXPECT_EQ(ts.CreationTime, 0);
    GetTimestamps(ts, file, false, true);
    EXPECT_TRUE(ts.Valid);
    EXPECT_EQ(ts.LastWriteTime, FromUnix(July1Noon));
    // The test sets no creation time, so it can expect no more than that there is one.
    EXPECT_NE(ts.CreationTime, 0);
    EXPECT_FALSE(GetDirTimestamps(file, true).Valid);
    EXPECT_TRUE(GetDirTimestamps(dir.path(), true).Valid);
    EXPECT_EQ(GetFileSize64(file), 3);
    // Size and time are 0 for a missing file, so 0 alone can't tell a missing file from an empty
    // one.
    EXPECT_EQ(GetFileSize64(Path("missing")), 0);
    EXPECT_EQ(GetFileLastWriteTime(Path("missing")), 0);

    // The two functions answer differently for something that is not a folder: -1 here, 0 from
    // DirectoryAge.
    EXPECT_EQ(GetDirAge(file), -1);
    EXPECT_EQ(DirectoryAge(file), 0);
    EXPECT_NE(GetDirAge(dir.path()), -1);
}

TEST_F(FileTimeFiles, TheRootIsNeverStamped)
{
    const int64_t before = MtimeNs(QStringLiteral("/"));
    // Success with an unchanged time means that the request was skipped: an ordinary user would
    // otherwise get an error, and a privileged one would set the root to 1970.
    EXPECT_EQ(SetDirectoryTime(QStringLiteral("/"), FromUnix(0), false), ERROR_SUCCESS);
    EXPECT_EQ(MtimeNs(QStringLiteral("/")), before);
}

TEST_F(FileTimeFiles, FileInfoOfFilesFoldersAndLinks)
{
    const QString file = Path("data.txt");
    ASSERT_TRUE(WriteBytes(file, "12345"));
    SetMtime(file, July1Noon);
    ASSERT_EQ(symlink("data.txt", QFile::encodeName(Path("link")).constData()), 0);

    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(file, info, false));
    EXPECT_EQ(info.Name, QStringLiteral("data.txt"));
    EXPECT_EQ(info.Size, 5);
    EXPECT_EQ(info.FileTime, FromUnix(July1Noon));
    EXPECT_EQ(info.DateTime, FileTimeToLocalDateTimeDef(FromUnix(July1Noon)));
    EXPECT_EQ(info.Attr & faDirectory, 0u);
    EXPECT_EQ(info.Res, 0u);

    // With false as last argument folders are refused. The record still holds the file's data, so
    // the attributes must be overwritten with the invalid value.
    EXPECT_FALSE(GetFileInfo(dir.path(), info, false));
    EXPECT_EQ(info.Attr, 0xFFFFFFFFu);
    EXPECT_TRUE(GetFileInfo(dir.path(), info, true));
    EXPECT_NE(info.Attr & faDirectory, 0u);
    EXPECT_FALSE(GetFileInfo(Path("missing"), info, true));

    int64_t size;
    FILETIME ft;
    uint32_t attr, res;
    ASSERT_TRUE(GetFileInfoEx(Path("link"), size, ft, attr, res, false));
    // The link is described itself, with its tag, and not the file it points to.
    EXPECT_EQ(res, IO_REPARSE_TAG_SYMLINK);
    EXPECT_NE(attr & faReparsePoint, 0u);
}

TEST_F(FileTimeFiles, ABrokenLinkIsNeverTakenForItsFolder)
{
    ASSERT_EQ(symlink("gone", QFile::encodeName(Path("broken")).constData()), 0);
    TFileAttributeData data;
    // Following was requested but there is no target, so the call succeeds with the link's own
    // data.
    ASSERT_EQ(GetFileAttributesData(Path("broken"), data, true), ERROR_SUCCESS);
    EXPECT_EQ(data.FileAttributes & faDirectory, 0u);
    EXPECT_NE(data.FileAttributes & faReparsePoint, 0u);

    // Setting its times through the link stamps the link, not the folder.
    const int64_t folderBefore = MtimeNs(dir.path());
    TFileTimestamps ts;
    ts.Valid = true;
    ts.LastWriteTime = FromUnix(Jan15Noon);
    EXPECT_EQ(SetFileTimestamps(Path("broken"), ts, false, false, true), ERROR_SUCCESS);
    EXPECT_EQ(MtimeNs(dir.path()), folderBefore);
    // The link itself is examined, as following it would find nothing.
    EXPECT_EQ(StatOf(Path("broken"), false).st_mtim.tv_sec, Jan15Noon);
}

TEST_F(FileTimeFiles, LinksAreFollowedOnlyWhenAsked)
{
    const QString file = Path("target");
    ASSERT_TRUE(WriteBytes(file, "x"));
    // The target starts with a time different from the one set below, so it shows which of the two
    // entries was stamped.
    SetMtime(file, Jan15Noon);
    ASSERT_EQ(symlink("target", QFile::encodeName(Path("link")).constData()), 0);

    TFileTimestamps ts;
    ts.Valid = true;
    ts.LastWriteTime = FromUnix(July1Noon);
    // Without following, the link takes the July time and the target stays at January; the call
    // further down, with true, reaches the target.
    ASSERT_EQ(SetFileTimestamps(Path("link"), ts, false, false, false), ERROR_SUCCESS);
    EXPECT_EQ(StatOf(file).st_mtim.tv_sec, Jan15Noon);
    EXPECT_EQ(StatOf(Path("link"), false).st_mtim.tv_sec, July1Noon);

    ASSERT_EQ(SetFileTimestamps(Path("link"), ts, false, false, true), ERROR_SUCCESS);
    EXPECT_EQ(StatOf(file).st_mtim.tv_sec, July1Noon);
}
