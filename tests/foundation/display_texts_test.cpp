/*
 * Checks the short texts shown in windows, logs and command lines: dates, weekdays, counts, sizes,
 * filters, copy actions, error messages and program options, along with a few predicates on
 * settings. Most tests are tables of input and expected text. Texts that depend on separators or
 * size units run in FixedFormats, which replaces the global settings before each test and restores
 * them afterwards. Other tests save and restore the globals they change themselves.
 */
#include "foundation/display_texts.h"

#include "foundation/date_format.h"
#include "foundation/format_settings.h"
#include "foundation/program_identity.h"
#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Fixed separators for the tests that print numbers.
class FixedFormats : public ::testing::Test {
protected:
    // FormatSettings() hands out the global object, so a copy is kept before any field is changed.
    // The slashes in the date format stand for DateSeparator, which gives dates like 2024-01-02;
    // "nn" are the minutes, because "mm" is the month.
    void SetUp() override
    {
        saved_ = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        FormatSettings().ThousandSeparator = QLatin1Char(',');
        FormatSettings().DateSeparator = QLatin1Char('-');
        FormatSettings().ShortDateFormat = QStringLiteral("yyyy/mm/dd");
        FormatSettings().LongTimeFormat = QStringLiteral("hh:nn:ss");
        savedDecimal_ = ProgramSettings.LogSettings.DecimalSizes;
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so later tests do not
    // inherit the fixed separators or a changed size unit.
    void TearDown() override
    {
        FormatSettings() = saved_;
        ProgramSettings.LogSettings.DecimalSizes = savedDecimal_;
    }
    TFormatSettings saved_;
    bool savedDecimal_ = false;
};

}  // namespace

// Times are counted in days, with the time of day as the fraction. Valid values run from 1.0 up to
// but not including 219148. For 219147.99 the fraction is 0.99 of 86400 seconds, which is 85536
// seconds or 23:45:36. A date comment is left empty for 0 and negative values.
TEST(DisplayTexts, TimeStampsAndDateComments)
{
    EXPECT_EQ(TimeStampText(0.999), QStringLiteral("Invalid timestamp"));
    EXPECT_EQ(TimeStampText(219148.0), QStringLiteral("Invalid timestamp"));
    EXPECT_EQ(TimeStampText(-5.0), QStringLiteral("Invalid timestamp"));
    EXPECT_EQ(TimeStampText(1.0), QStringLiteral("1899-12-31 00:00:00"));
    EXPECT_EQ(TimeStampText(EncodeDateTime(2024, 2, 29, 13, 5, 9, 0)), QStringLiteral("2024-02-29 13:05:09"));
    EXPECT_EQ(TimeStampText(219147.99), QStringLiteral("2499-12-31 23:45:36"));

    EXPECT_EQ(DateCommentText(EncodeDate(2025, 7, 1)), QStringLiteral(" ; 2025-07-01"));
    EXPECT_EQ(DateCommentText(0), QString());
    EXPECT_EQ(DateCommentText(-3), QString());
}

TEST(DisplayTexts, WeekdaysInMondayFirstOrder)
{
    EXPECT_EQ(WeekdaysText(0), QString());
    // Bit 0 is Monday and bit 6 is Sunday, so 65, which is 1 + 64, gives the first and the last
    // day. The names come from GetShortDayName, so the test holds in any language.
    EXPECT_EQ(WeekdaysText(65), GetShortDayName(1) + QLatin1Char(',') + GetShortDayName(7));
    EXPECT_EQ(WeekdaysText(0x7F).count(QLatin1Char(',')), 6);
    EXPECT_FALSE(WeekdaysText(0x7F).contains(QLatin1Char(' ')));
    EXPECT_EQ(WeekdaysText(0x80), QString());  // bits above Sunday mean nothing
}

TEST_F(FixedFormats, CopiedFilesAndFileCounts)
{
    // Counts up to 9999 are printed without a separator, and each number is judged on its own, as
    // "3 of 12,345" shows. Sizes use units of 1024 here: 1536 / 1024 is 1.50 KiB.
    EXPECT_EQ(CopiedFilesText(9999, 9999, 1536, 2048), QStringLiteral("9999 of 9999 files copied (1.50 KiB of 2.00 KiB)"));
    EXPECT_EQ(CopiedFilesText(10000, 20000, 0, 0), QStringLiteral("10,000 of 20,000 files copied (0 B of 0 B)"));
    EXPECT_EQ(CopiedFilesText(3, 12345, 0, 0), QStringLiteral("3 of 12,345 files copied (0 B of 0 B)"));

    const struct {
        int count;
        // With parens the text also starts with a blank, so it can be appended directly to another
        // text.
        bool parens;
        const char* text;
    } counts[] = {
        {0, false, "No files"},   {1, false, "1 file"},         {2, false, "2 files"},
        {9999, false, "9999 files"}, {10000, false, "10,000 files"}, {0, true, " (No files)"},
        {1, true, " (1 file)"},   {42, true, " (42 files)"},
    };
    for (const auto& c : counts) EXPECT_EQ(FileCountText(c.count, c.parens), QString::fromLatin1(c.text)) << c.count;

    // The setting switches between units of 1000 and 1024, so 1500 bytes are 1.50 kB and 1536
    // bytes are 1.50 KiB. The second argument of SizeStr leaves out the decimals.
    ProgramSettings.LogSettings.DecimalSizes = true;
    EXPECT_EQ(SizeStr(1500), QStringLiteral("1.50 kB"));
    ProgramSettings.LogSettings.DecimalSizes = false;
    EXPECT_EQ(SizeStr(1536), QStringLiteral("1.50 KiB"));
    EXPECT_EQ(SizeStr(2048, true), QStringLiteral("2 KiB"));
}

// Each text ends in a blank so that a noun can follow directly, and 0 becomes "no ".
TEST(DisplayTexts, Ordinals)
{
    const struct {
        int n;
        const char* text;
    } cases[] = {{0, "no "}, {1, "1st "}, {2, "2nd "}, {3, "3rd "}, {4, "4th "}, {11, "11th "}, {21, "21th "}, {102, "102th "}};
    for (const auto& c : cases) EXPECT_EQ(OrdinalText(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST_F(FixedFormats, CompareDateTimeTexts)
{
    const QString early = QStringLiteral("2024-01-02 03:04:05");
    const QString late = QStringLiteral("2024-01-02 03:04:06");
    // A date without a time counts as midnight and so comes before any later time on that day.
    EXPECT_EQ(CompareDateTimeText(QStringLiteral("2024-01-02"), early), -1);
    EXPECT_EQ(CompareDateTimeText(early, late), -1);
    EXPECT_EQ(CompareDateTimeText(late, early), 1);
    EXPECT_EQ(CompareDateTimeText(early, early), 0);
    // Unreadable texts count as 0.0, before every real date.
    EXPECT_EQ(CompareDateTimeText(QStringLiteral("garbage"), early), -1);
    // An empty text also counts as 0.0 and is therefore equal to an unreadable one.
    EXPECT_EQ(CompareDateTimeText(QStringLiteral("garbage"), QString()), 0);
}

TEST(DisplayTexts, FilterTexts)
{
    TTextFilter filter(true);
    filter.SetFilter(QStringLiteral("*.doc|*.txt"));
    // A pattern alone has no effect on the text; as long as no mode is set, the filter reads as
    // "All files". The same holds after fmOff, although the pattern is still stored.
    EXPECT_EQ(FilterText(filter), QStringLiteral("All files"));
    filter.SetMode(fmInclude);
    EXPECT_EQ(FilterText(filter), QStringLiteral("only *.doc|*.txt"));
    filter.SetMode(fmExclude);
    EXPECT_EQ(FilterText(filter), QStringLiteral("all except *.doc|*.txt"));

    TTextFilter regular;
    regular.SetRegular(true);
    regular.SetFilter(QStringLiteral("^a.*b$"));
    regular.SetMode(fmInclude);
    EXPECT_EQ(FilterText(regular), QStringLiteral("only RE: ^a.*b$"));
    regular.SetMode(fmOff);
    EXPECT_EQ(FilterText(regular), QStringLiteral("All files"));
    // A "%" in the filter is text, not a pattern.
    regular.SetFilter(QStringLiteral("100%s"));
    regular.SetMode(fmExclude);
    EXPECT_EQ(FilterText(regular), QStringLiteral("all except RE: 100%s"));
}

TEST(DisplayTexts, CopyActions)
{
    // The placeholders stay in the result, and the caller fills in two names and the text in
    // brackets between them. Only the first words depend on the flags; without compression and
    // encryption both directions say "Copying".
    const QString tail = QStringLiteral(" of \"%s\" (%s) to \"%s\"");
    const struct {
        bool restore, compressed, encrypted;
        const char* word;
    } cases[] = {
        {false, true, true, "Compressing and encrypting"}, {false, true, false, "Compressing"},
        {false, false, true, "Encrypting"},                {false, false, false, "Copying"},
        {true, true, true, "Uncompressing and decrypting"}, {true, true, false, "Uncompressing"},
        {true, false, true, "Decrypting"},                 {true, false, false, "Copying"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyActionText(c.restore, c.compressed, c.encrypted), QString::fromLatin1(c.word) + tail) << c.word;
}

TEST(DisplayTexts, ErrorTexts)
{
    EXPECT_EQ(DirErrorText(2), QStringLiteral("Directory \"%s\" not found!"));
    EXPECT_EQ(DirErrorText(3), QStringLiteral("Directory \"%s\" not found!"));
    EXPECT_EQ(DirErrorText(5), QStringLiteral("Error accessing directory: \"%s\""));

    const char* texts[] = {"Unexpected error!", "Task not found!", "Destination path not found!",
                           "Source directory not found!", "Errors during backup!", "Canceled by user!",
                           "Invalid task configuration!", "Task already running!",
                           "Run refused: no lock against a second start!", "Unexpected error!"};
    // The position in the table is the code. Codes 1 to 8 have a text of their own; 0, 9 and
    // negative values fall back to the general one.
    for (int code = 0; code <= 9; ++code) EXPECT_EQ(BackupErrorText(code), QString::fromLatin1(texts[code])) << code;
    EXPECT_EQ(BackupErrorText(-1), QStringLiteral("Unexpected error!"));

    // An extension that is empty or just a dot counts as none. Otherwise one leading dot is
    // dropped, while dots inside, as in "tar.gz", are kept.
    EXPECT_EQ(ExtDisplayText(QString()), QStringLiteral("<ohne>"));
    EXPECT_EQ(ExtDisplayText(QStringLiteral(".")), QStringLiteral("<ohne>"));
    EXPECT_EQ(ExtDisplayText(QStringLiteral(".txt")), QStringLiteral("txt"));
    EXPECT_EQ(ExtDisplayText(QStringLiteral("tar.gz")), QStringLiteral("tar.gz"));
}

TEST(DisplayTexts, IdentityAndCommandLines)
{
    const QString savedUser = CurrentUser;
    CurrentUser = QStringLiteral("anna");
    EXPECT_EQ(UserNameText(), QStringLiteral("User name: anna"));
    CurrentUser = savedUser;

    EXPECT_EQ(BitnessText(), sizeof(void*) == 8 ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit"));
    const TFileVersionInfo savedInfo = ProgramVersionInfo;
    ProgramVersionInfo.InternalName = QStringLiteral("Corvasta");
    ProgramVersionInfo.Version = QStringLiteral("6.2.37.4");
    EXPECT_EQ(ProgramNameText(false), QStringLiteral("Corvasta") + BitnessText());
    EXPECT_EQ(ProgramNameText(true), QStringLiteral("Corvasta") + BitnessText() + QStringLiteral(" (Version 6.2.37)"));
    ProgramVersionInfo = savedInfo;

    EXPECT_EQ(CmdOption(QStringLiteral("auto")), QStringLiteral(" /auto"));
    EXPECT_EQ(CmdOptionStr(QStringLiteral("ini"), QStringLiteral("/home/me/x.ini")), QStringLiteral(" /ini:/home/me/x.ini"));
    // Each option starts with a blank so that options can be joined. A value with a blank puts the
    // whole option in quotes, including its name, and quotes inside the value are doubled.
    EXPECT_EQ(CmdOptionStr(QStringLiteral("ini"), QStringLiteral("/home/me/my settings.ini")),
              QStringLiteral(" \"/ini:/home/me/my settings.ini\""));
    EXPECT_EQ(CmdOptionStr(QStringLiteral("user"), QStringLiteral("a \"b\"")), QStringLiteral(" \"/user:a \"\"b\"\"\""));
    EXPECT_EQ(CmdOptionInt(QStringLiteral("delay"), -5), QStringLiteral(" /delay:-5"));
}

// The two predicates are independent: iaQuietError is quiet and still prompts on an error, while
// iaDelay and iaNone are neither.
TEST(DisplayTexts, EnumerationPredicates)
{
    const struct {
        TInteraction mode;
        bool quiet, prompts;
    } modes[] = {
        {iaPrompt, false, true},      {iaDelay, false, false},      {iaQuiet, true, false},
        {iaErrorPrompt, false, true}, {iaQuietError, true, true},   {iaNone, false, false},
    };
    for (const auto& m : modes) {
        EXPECT_EQ(IsQuietMode(m.mode), m.quiet) << int(m.mode);
        EXPECT_EQ(PromptsOnError(m.mode), m.prompts) << int(m.mode);
    }
    // The mode depends on the length of the password: 0 when empty, 1 up to 15 characters, and 3
    // from 16 on.
    EXPECT_EQ(KeyModeFromPassword(QString()), 0);
    EXPECT_EQ(KeyModeFromPassword(QStringLiteral("a")), 1);
    EXPECT_EQ(KeyModeFromPassword(QString(15, QLatin1Char('x'))), 1);
    EXPECT_EQ(KeyModeFromPassword(QString(16, QLatin1Char('x'))), 3);
}
