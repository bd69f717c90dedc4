/*
 * Pins down stored numbers, program defaults and locale-dependent formats. The first tests tie
 * enum ordinals to fixed values and check that a set packs those ordinals as bits of one byte.
 * Later ones read a freshly built settings object, map clock and date-order choices to format
 * strings, and look up day names. Those names come from the shared object returned by
 * FormatSettings(), so the test that replaces it puts the old value back.
 */
#include "foundation/format_settings.h"
#include "foundation/program_vocabulary.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(ProgramVocabulary, OrdinalsAreTheStoredValues)
{
    // Task and settings files store these numbers.
    const struct {
        // Plain int members let enumerators of different enum types share one table, because each
        // converts to its ordinal here.
        int ordinal;
        int expected;
    } cases[] = {
        {sdRootDrive, 5}, {ssFiles, 1},       {taCleanup, 2},     {dmPowerOff, 1},  {dmShutdown, 2},
        {dmIdleOff, 5},   {dmHybrid, 6},      {smHibernate, 2},   {iaDelay, 1},     {iaNone, 5},
        {ssBehind, 3},    {buExclude, 1},     {ctBuTask, 2},      {esSaved, 2},     {szBetween, 3},
        {asDailyAt, 3},   {asLogoff, 4},      {asByRequest, 7},   {bsBroken, 4},    {brError, 5},
        {brRepeat, 7},    {cpSimple, 1},      {ilCommand, 2},     {fsExt4, 8},      {fsFat, 9},
        {waToolTips, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ordinal, c.expected);
    // Checked at compile time: growing one of these enums beyond one byte breaks the build instead
    // of a test run.
    static_assert(sizeof(TAutoStart) == 1 && sizeof(TFileSystem) == 1 && sizeof(TDownMode) == 1);
}

TEST(ProgramVocabulary, SetsAreOneByteOfOrdinalBits)
{
    // Ordinal n occupies bit 1 << n. ssFiles is 1, so the byte is 2; adding ssDirs, whose ordinal
    // is 0, gives 2 + 1 = 3.
    TSecSelections selection{ssFiles};
    EXPECT_EQ(selection.ToByte(), 2);
    selection.Include(ssDirs);
    EXPECT_EQ(selection.ToByte(), 3);
    selection.Exclude(ssFiles);
    EXPECT_TRUE(selection.Contains(ssDirs));
    EXPECT_FALSE(selection.Contains(ssFiles));
    // 5 is binary 101, so bits 0 and 2 are set; waToolTips has ordinal 2, which leaves bit 0 for
    // waDefPos.
    EXPECT_EQ(TWindowActions::FromByte(5), (TWindowActions{waDefPos, waToolTips}));
}

TEST(ProgramVocabulary, SettingsDefaults)
{
    const TQxSettings s;
    EXPECT_EQ(s.CopySettings.CompMode, 1);
    // 4194304 is 4 * 1024 * 1024, and the FTP value below is 256 * 1024.
    EXPECT_EQ(s.CopySettings.BufferSize, 4194304);
    EXPECT_EQ(s.CopySettings.FTPBufferSize, 262144);
    EXPECT_TRUE(s.CopySettings.NoCompress.startsWith(QStringLiteral("7z,ace,")));
    // The four affixes are compared as one joined text, so their order in this sum matters.
    EXPECT_EQ(s.SecCopySettings.BakPrefix + s.SecCopySettings.SyncPrefix + s.SecCopySettings.BakSuffix +
                  s.SecCopySettings.SyncSuffix,
              QStringLiteral("~_baksync"));
    EXPECT_EQ(s.ViewSettings.ComBgCol, 0xA0FFFF);
    EXPECT_EQ(s.ViewSettings.AutoWaitTime, 5);
    EXPECT_EQ(s.LogSettings.LogMode, 0x39);
    EXPECT_EQ(s.LogSettings.MailLogPrefix, QStringLiteral("QX"));
    EXPECT_EQ(s.StartSettings.ProxySettings.Port, 80);
    EXPECT_EQ(s.StartSettings.StartupDelay, 10);
    EXPECT_EQ(s.ShutdownSettings.DownMode, dmShutdown);
    EXPECT_EQ(s.OtherSettings.MinPwdLength, 8);
    EXPECT_TRUE(s.OtherSettings.UseWizard);
    EXPECT_EQ(s.Directories.IniLoc, ilNormal);
    EXPECT_EQ(s.PrinterSettings.Margins.Left, 200);
    EXPECT_EQ(s.PrinterSettings.FontName, QStringLiteral("Courier New"));
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(StartedByCodes[0], "");
    EXPECT_STREQ(ExtProgPlaceholders[7], "%password%");
}

TEST(DateTimeFormats, ClockAndDateOrder)
{
    // Order 0 puts the month first, 1 the day and 2 the year. With neither value given, the result
    // equals the row for a 24-hour clock and order 2.
    const struct {
        std::optional<bool> clock24;
        std::optional<int> order;
        const char* picker;
        const char* shortTime;
        const char* longTime;
        const char* pickerTime;
    } cases[] = {
        {true, 0, "MM/dd/yyyy", "hh:nn", "hh:nn:ss", "HH:mm"},
        {false, 1, "dd.MM.yyyy", "hh:nn am/pm", "hh:nn:ss am/pm", "hh:mm tt"},
        {false, 0, "MM/dd/yyyy", "hh:nn am/pm", "hh:nn:ss am/pm", "hh:mm tt"},
        {true, 2, "yyyy-MM-dd", "hh:nn", "hh:nn:ss", "HH:mm"},
        {std::nullopt, std::nullopt, "yyyy-MM-dd", "hh:nn", "hh:nn:ss", "HH:mm"},
    };
    for (const auto& c : cases) {
        const TDateTimeFormats f = DateTimeFormatsFor(c.clock24, c.order);
        EXPECT_EQ(f.PickerDateFormat, QLatin1String(c.picker));
        // The picker and the general date format share one pattern, while times use two notations:
        // minutes are nn in the general formats but mm in the picker's.
        EXPECT_EQ(f.DateFormat, QLatin1String(c.picker));
        EXPECT_EQ(f.ShortTimeFormat, QLatin1String(c.shortTime));
        EXPECT_EQ(f.LongTimeFormat, QLatin1String(c.longTime));
        EXPECT_EQ(f.PickerTimeFormat, QLatin1String(c.pickerTime));
    }
}

TEST(DateTimeFormats, LocalesGiveClockAndOrder)
{
    EXPECT_EQ(LocaleUses24HourClock(QLocale(QLocale::English, QLocale::UnitedStates)), false);
    EXPECT_EQ(LocaleDateOrder(QLocale(QLocale::English, QLocale::UnitedStates)), 0);
    EXPECT_EQ(LocaleUses24HourClock(QLocale(QLocale::German, QLocale::Germany)), true);
    EXPECT_EQ(LocaleDateOrder(QLocale(QLocale::German, QLocale::Germany)), 1);
    EXPECT_EQ(LocaleDateOrder(QLocale(QLocale::Swedish, QLocale::Sweden)), 2);
}

TEST(DayNames, MondayFirstAndEmptyZero)
{
    // The names as a start takes them from the system (a test of another
    // language before this one may have renamed them).
    const TFormatSettings saved = FormatSettings();
    // FormatSettings() gives access to the shared object itself, so this assignment changes what
    // the day name functions return.
    FormatSettings() = TFormatSettings::FromSystemLocale();
    // Days run from 1 for Monday to 7 for Sunday; 0 and 8 lie just outside and give an empty name.
    EXPECT_TRUE(GetShortDayName(0).isEmpty());
    EXPECT_TRUE(GetLongDayName(8).isEmpty());
    EXPECT_EQ(GetShortDayName(7), QLocale::system().dayName(Qt::Sunday, QLocale::ShortFormat));
    EXPECT_EQ(GetLongDayName(1), QLocale::system().dayName(Qt::Monday, QLocale::LongFormat));
    // Reached even after a failed check above, since EXPECT macros do not leave the test.
    FormatSettings() = saved;
}
