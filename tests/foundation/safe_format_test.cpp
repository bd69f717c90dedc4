/*
 * Checks the printf-like formatter against tables of patterns, arguments and expected text. The
 * fixture fixes the separators in the shared format settings before each test and restores them
 * afterwards, so results don't depend on the system locale. Good patterns are compared with
 * literal output, while bad ones must return an error text built from the pattern alone.
 * FormatText reports the same kind of failure by throwing.
 */
#include "foundation/format_settings.h"
#include "foundation/safe_format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvasta;

namespace {

// The formatter reads its separators from program-wide settings, so each test saves the whole
// object, sets a point and a comma, and puts the saved object back at the end.
class SafeFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    void TearDown() override { FormatSettings() = saved_; }
    TFormatSettings saved_;
};

// One table row for both the good and the bad patterns. In the table of bad patterns expected is
// nullptr and isn't read, because the error text is derived from the pattern.
struct Case {
    const char* pattern;
    std::vector<FormatArg> args;
    const char* expected;
};

TEST_F(SafeFormatTest, FormatsEveryPlaceholderKind)
{
    // Some rows need a second look. An int -1 prints as 32 bits, 4294967295 or FFFFFFFF. After an
    // explicit index, plain placeholders continue from there: %0:s-%s-%0:s takes arguments 0, 1,
    // 0. A * uses up an argument for the width, so {4, 7} prints 7 in four columns. %.1n rounds
    // 999999.96 up to 1,000,000.0, and %.3e keeps three significant digits. The "\xC3\xA4" literal
    // is split because b is a hex digit and would join the escape.
    const std::vector<Case> cases = {
        {"plain text", {}, "plain text"},
        {"100%%", {}, "100%"},
        {"File \"%s\" not found", {QStringLiteral("a.txt")}, "File \"a.txt\" not found"},
        {"%d files", {42}, "42 files"},
        {"%d", {-7}, "-7"},
        {"%d", {int64_t{-9000000000}}, "-9000000000"},
        {"%u", {-1}, "4294967295"},
        {"%u", {uint64_t{18446744073709551615ull}}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%X", {0xabc}, "ABC"},
        {"(0x%.8x)", {5}, "(0x00000005)"},
        {"(0x%.8x)", {0x80070005u}, "(0x80070005)"},
        {"%2.2u:%2.2u", {7, 5}, "07:05"},
        {"%.3d", {-5}, "-005"},
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"[%-5s]", {"ab"}, "[ab   ]"},
        {"[%5s]", {"ab"}, "[   ab]"},
        {"[%.2s]", {"abcdef"}, "[ab]"},
        {"[%*d]", {4, 7}, "[   7]"},
        {"[%-*d]", {4, 7}, "[7   ]"},
        {"%1:s %0:s", {"world", "hello"}, "hello world"},
        {"%0:s-%s-%0:s", {"a", "b"}, "a-b-a"},
        {"%5:d", {0, 1, 2, 3, 4, 55}, "55"},
        {"%.0n", {1234567}, "1,234,567"},
        {"%.0n", {123}, "123"},
        {"%.0n", {-1234567.0}, "-1,234,567"},
        {"%n", {1234.5}, "1,234.50"},
        {"%.1n", {999999.96}, "1,000,000.0"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {2}, "2.00"},
        {"%.3e", {1234.5678}, "1.23E+003"},
        {"%g", {1234.5}, "1234.5"},
        {"%s%s", {QChar(0x00E4), 'b'}, "\xC3\xA4" "b"},
        {"%s", {QStringLiteral("100% sure")}, "100% sure"},
    };
    for (const auto& c : cases) {
        // Streaming the pattern names the failing row, as the loop goes on after a mismatch.
        EXPECT_EQ(SafeFormatList(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected)) << c.pattern;
    }
}

TEST_F(SafeFormatTest, UsesTheSeparatorsOfTheFormatSettings)
{
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    // %n without a precision keeps two decimals, so 1234567.891 ends in 89.
    EXPECT_EQ(SafeFormat(QStringLiteral("%n"), 1234567.891), QStringLiteral("1.234.567,89"));
    // 0.25 is exact in binary, so this is a true tie between 0,2 and 0,3, and 0,2 is expected.
    EXPECT_EQ(SafeFormat(QStringLiteral("%.1f"), 0.25), QStringLiteral("0,2"));
}

TEST_F(SafeFormatTest, BadPatternsGiveFormatErrorWithThePattern)
{
    const std::vector<Case> cases = {
        {"%s and %s", {"one"}, nullptr},          // missing argument
        {"%d", {"text"}, nullptr},                // text for a number
        {"%s", {5}, nullptr},                     // number for a text
        {"%d", {1.5}, nullptr},                   // float for an integer
        {"%x", {2.0}, nullptr},
        {"%n", {"12"}, nullptr},
        {"%", {}, nullptr},                       // pattern ends inside a placeholder
        {"%5", {1}, nullptr},
        {"%k", {1}, nullptr},                     // unknown conversion
        {"%-", {1}, nullptr},
        {"%3:s", {"a"}, nullptr},                 // index beyond the arguments
        {"%*d", {"w", 1}, nullptr},               // width from a non-integer
        {"%d", {}, nullptr},
    };
    for (const auto& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(SafeFormatList(pattern, c.args), QStringLiteral("Format error: ") + pattern) << c.pattern;
    }
}

TEST_F(SafeFormatTest, ArgumentsNeverAppearInAFormatError)
{
    // The first %s has its argument and only the second lacks one, so text already formatted must
    // be dropped rather than returned with the error.
    const QString result = SafeFormat(QStringLiteral("%s %s"), QStringLiteral("secret"));
    EXPECT_FALSE(result.contains(QStringLiteral("secret")));
}

TEST_F(SafeFormatTest, FormatTextRaisesWhereSafeFormatDoesNot)
{
    const std::vector<FormatArg> none;
    // Both calls get the same pattern and the same empty list; only the way of reporting differs.
    EXPECT_THROW(FormatText(QStringLiteral("%s"), none), EConvertError);
    EXPECT_NO_THROW(SafeFormatList(QStringLiteral("%s"), none));
}

TEST_F(SafeFormatTest, ExtremeIntegers)
{
    // The smallest int64_t has no positive counterpart, so code that negates the value before
    // printing its digits would overflow.
    EXPECT_EQ(SafeFormat(QStringLiteral("%d"), std::numeric_limits<int64_t>::min()),
              QStringLiteral("-9223372036854775808"));
    // The argument's own width decides the digits: 16 for an int64_t, against 8 for the int -1 in
    // the table of good patterns.
    EXPECT_EQ(SafeFormat(QStringLiteral("%x"), int64_t{-1}), QStringLiteral("FFFFFFFFFFFFFFFF"));
}

}  // namespace
