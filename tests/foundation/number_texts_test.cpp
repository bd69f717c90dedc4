/*
 * Pins down the conversions between numbers and text: byte sizes, hex, octal and binary, padded
 * and grouped integers, and floats with a unit prefix or an exponent. Each test runs on one
 * fixture that fixes the separators in the global FormatSettings, because several functions fall
 * back to them when no separator is passed. The Try functions report failure through their result
 * and deliver the value through a reference, while HexToInt64 and its octal and binary siblings
 * throw EConvertError.
 */
#include "foundation/format_settings.h"
#include "foundation/number_texts.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvasta;

namespace {

// Sets "." and "," as separators before each test, so that the expected texts do not depend on the
// settings of the machine. A test may change the settings freely, since TearDown runs after failed
// checks too.
class NumberTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy must be taken before the two assignments below, or TearDown would restore the
        // test values.
        saved_ = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    void TearDown() override { FormatSettings() = saved_; }
    TFormatSettings saved_;
};

constexpr int64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;

TEST_F(NumberTextsTest, ByteSizeText)
{
    struct Case {
        int64_t bytes;
        bool decimal;
        bool drop;
        const char* expected;
    };
    // Scaled sizes show three significant digits: 1.50, 10.0, 100. Plain bytes have no decimals.
    // The units end at GB, so 5'000'000'000'000 gives "5000.00 GB". The drop flag removes the
    // decimals when the scaled value is nearly whole: 1024 becomes "1 KiB", but 1536 stays "1.50
    // KiB".
    const Case cases[] = {
        {0, false, false, "0 B"},
        {1023, false, false, "1023 B"},
        {1024, false, false, "1.00 KiB"},
        {1024, false, true, "1 KiB"},
        {1536, false, false, "1.50 KiB"},
        {1536, false, true, "1.50 KiB"},          // not nearly whole
        {10240, false, false, "10.0 KiB"},
        {100 * KiB, false, false, "100 KiB"},
        {MiB + MiB / 2, false, false, "1.50 MiB"},
        {GiB + GiB / 2, false, true, "1.50 GiB"},
        {2 * GiB, false, true, "2 GiB"},
        {2 * GiB, false, false, "2.00 GiB"},
        {5'000'000'000'000, true, false, "5000.00 GB"},
        {999, true, false, "999 B"},
        {1000, true, false, "1.00 kB"},
        {1'500'000, true, false, "1.50 MB"},
        {2 * GiB - 1, false, true, "2 GiB"},       // 1.99999... is nearly whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteSizeText(c.bytes, c.decimal, c.drop), QString::fromUtf8(c.expected)) << c.bytes;
    // A separator passed in wins over FormatSettings; the call after it shows the fallback to the
    // setting.
    EXPECT_EQ(ByteSizeText(1536, false, false, QLatin1Char(',')), QStringLiteral("1,50 KiB"));
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(ByteSizeText(1536, false, false), QStringLiteral("1,50 KiB"));
}

TEST_F(NumberTextsTest, TryStrToByteSize)
{
    struct Case {
        const char* s;
        char decSep;
        bool ok;
        int64_t value;
    };
    // The "i" selects the factor: "1,5 KiB" is 1.5*1024 = 1536, while "10 KB" is 10*1000. Case is
    // ignored and the "B" may be missing. An empty text counts as 0, but a unit without a number
    // fails. A '\0' here becomes a null QChar, which means the separator from FormatSettings.
    const Case cases[] = {
        {"1,5 KiB", ',', true, 1536},
        {"10 KB", '\0', true, 10000},
        {"10 kb", '\0', true, 10000},
        {"2T", '\0', true, 2'000'000'000'000},
        {"650 MiB", '\0', true, 650 * MiB},
        {"2 GiB", '\0', true, 2 * GiB},
        {"1.5k", '\0', true, 1500},
        {"4096", '\0', true, 4096},
        {"12 B", '\0', true, 12},
        {"", '\0', true, 0},
        {"3 X", '\0', false, 0},
        {"B", '\0', false, 0},
        {"iB", '\0', false, 0},
        {"K", '\0', false, 0},
        {"1,5 KiB", '.', false, 0},     // the other separator is no number
        {"-", '\0', false, 0},
        {"9999999999 T", '\0', false, 0},  // beyond 64 bits
    };
    for (const Case& c : cases) {
        // Starting at -1 proves that the empty text really writes its 0.
        int64_t v = -1;
        EXPECT_EQ(TryStrToByteSize(QString::fromUtf8(c.s), v, QChar::fromLatin1(c.decSep)), c.ok) << c.s;
        // On failure the value is left unchecked; the 0 in those rows is a filler.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.s;
        }
    }
}

TEST_F(NumberTextsTest, RadixTexts)
{
    struct Case {
        const char* s;
        int base;
        bool ok;
        int64_t value;
    };
    // Sixteen hex digits fill all 64 bits and are taken as two's complement, so sixteen F digits
    // give -1, and a seventeenth digit fails. Spaces between digits are skipped, and the sign
    // stands before the prefix, as in "-%10" = -8. A lone "-" differs by base: hex refuses it,
    // octal reads it as 0.
    const Case cases[] = {
        {"-ff", 16, true, -255},
        {"1 0", 16, true, 16},
        {"$7FFFFFFFFFFFFFFF", 16, true, INT64_MAX},
        {"FFFFFFFFFFFFFFFF", 16, true, -1},
        {"1FFFFFFFFFFFFFFFF", 16, false, 0},
        {"", 16, false, 0},
        {"-", 16, false, 0},
        {"xyz", 16, false, 0},
        {"%17", 8, true, 15},
        {"8", 8, false, 0},
        {"-", 8, true, 0},
        {"-%10", 8, true, -8},
        {"", 8, false, 0},
        {"!1010", 2, true, 10},
        {"1 0 1", 2, true, 5},
        {"2", 2, false, 0},
    };
    for (const Case& c : cases) {
        int64_t v = 0;
        const QString s = QString::fromUtf8(c.s);
        const bool ok = c.base == 16 ? TryHexToInt64(s, v) : c.base == 8 ? TryOctToInt64(s, v) : TryBinToInt64(s, v);
        EXPECT_EQ(ok, c.ok) << c.s;
        if (ok) {
            EXPECT_EQ(v, c.value) << c.s;
        }
    }
    // EXPECT_THROW cannot look at the message, hence the explicit try. FAIL leaves the test
    // function, so without an exception the checks below would not run.
    try {
        HexToInt64(QStringLiteral("zz"));
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("zz is not a valid hex value"));
    }
    EXPECT_THROW(OctToInt64(QStringLiteral("9")), EConvertError);
    EXPECT_THROW(BinToInt64(QStringLiteral("3")), EConvertError);
    EXPECT_EQ(BinToInt64(QStringLiteral("-!11")), -3);
}

TEST_F(NumberTextsTest, IntegerTexts)
{
    EXPECT_EQ(GroupDigits(QStringLiteral("1234567"), 3, QLatin1Char(' ')), QStringLiteral("1 234 567"));
    // GroupDigits counts characters from the right and does not treat the sign specially, so the
    // "-" ends up as a group of its own.
    EXPECT_EQ(GroupDigits(QStringLiteral("-123456"), 3, QLatin1Char(' ')), QStringLiteral("- 123 456"));
    EXPECT_EQ(GroupDigits(QStringLiteral("123"), 3, QLatin1Char(' ')), QStringLiteral("123"));
    EXPECT_EQ(GroupDigits(QStringLiteral("12345"), 0, QLatin1Char(' ')), QStringLiteral("12345"));
    EXPECT_EQ(IntToOctStr(8, 4, 0), QStringLiteral("0010"));
    // Negative values that fit are written as 32-bit patterns: -1 is FFFFFFFF in hex and
    // 37777777777 in octal.
    EXPECT_EQ(IntToOctStr(-1, 0, 0), QStringLiteral("37777777777"));
    EXPECT_EQ(IntToHexStr(-1, 0, 4), QStringLiteral("FFFF FFFF"));
    EXPECT_EQ(IntToHexStr(0xAB, 4, 0), QStringLiteral("00AB"));
    EXPECT_EQ(IntToBinStr(5, 8, 4), QStringLiteral("0000 0101"));
    // The width counts digits without the sign, so the result is four characters long.
    EXPECT_EQ(IntToStrZero(-5, 3), QStringLiteral("-005"));
    EXPECT_EQ(IntToStrZero(1234, 2), QStringLiteral("1234"));
    EXPECT_EQ(IntToStrWidth(42, 5), QStringLiteral("   42"));
    EXPECT_EQ(IntToStrWidth(123456, 3), QStringLiteral("123456"));
    EXPECT_EQ(IntToDecStr(1234567, 0, 3, false), QStringLiteral("1 234 567"));
    // Zeros are filled in before grouping: 42 becomes 000042 and then "000 042".
    EXPECT_EQ(IntToDecStr(42, 6, 3, true), QStringLiteral("000 042"));
    // The smallest value has no positive counterpart in 64 bits, so plain negation before printing
    // would overflow.
    EXPECT_EQ(IntToStrZero(INT64_MIN, 0), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(PadLeftChar(QStringLiteral("7"), QLatin1Char('0'), 3), QStringLiteral("007"));
    EXPECT_EQ(PowerOfTwo(10), 1024);
    EXPECT_EQ(PowerOfTwo(0), 1);
    EXPECT_EQ(PowerOfTwo(-1), 1);
    // Bit 63 is the sign bit, which makes the result negative. Larger exponents are held at 63 and
    // negative ones at 0, instead of shifting out of range.
    EXPECT_EQ(PowerOfTwo(63), INT64_MIN);
    EXPECT_EQ(PowerOfTwo(64), INT64_MIN);
}

TEST_F(NumberTextsTest, PrefixAndExponentTexts)
{
    struct Case {
        double x;
        int digits;
        const char* prefixText;
        const char* expText;
    };
    // The digits argument counts significant digits, so 123.4 with 2 gives "120", and exponents
    // move in steps of three. 0.5 stays unscaled while 0.05 becomes "50.0 m". A value too large
    // for the prefixes, such as 3.7e20, is written out in full by both functions.
    const Case cases[] = {
        {1234.5, 3, "1.23 k", "1.23E3"},
        {0.05, 3, "50.0 m", "50.0E-3"},
        {0.5, 3, "0.500", "0.500"},
        {12, 3, "12.0", "12.0"},
        {998.4, 3, "998", "998"},
        {999.4, 3, "0.999 k", "0.999E3"},    // from 999 on the next prefix
        {999.6, 3, "1.00 k", "1.00E3"},      // would round up to 1000: next prefix
        {-2.5e6, 2, "-2.5 M", "-2.5E6"},
        {123.4, 2, "120", "120"},
        {0, 3, "0.000", "0.000"},
        {2.5e-13, 4, "0.2500 p", "0.2500E-12"},
        {9.0e-14, 4, "90.00 f", "90.00E-15"},
        {1234.5, 1, "1234", "1234"},          // rounded half to even
        {1235.5, 1, "1236", "1236"},
        {0.0999, 4, "0.0999", "0.0999"},
        {0.999999, 8, "0.99999900", "0.99999900"},
        {3.7e20, 3, "370000000000000000000", "370000000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToPrefixStr(c.x, c.digits, QLatin1Char(' ')), QString::fromUtf8(c.prefixText)) << c.x;
        EXPECT_EQ(FloatToExpStr(c.x, c.digits), QString::fromUtf8(c.expText)) << c.x;
    }
    // With 0 digits the shortest text is used, without trailing zeros.
    EXPECT_EQ(FloatToExpStr(0.00025, 0), QStringLiteral("0.25E-3"));
    EXPECT_EQ(FloatToExpStr(1500, 0), QStringLiteral("1.5E3"));
    EXPECT_EQ(FloatToExpStr(2000, 0), QStringLiteral("2E3"));
    EXPECT_EQ(FloatToPrefixStr(2e-6, 3, QLatin1Char(' ')), QStringLiteral("2.00 \u00B5"));
    EXPECT_EQ(FloatToPrefixStr(1234.5, 3, QLatin1Char(' '), QLatin1Char(',')), QStringLiteral("1,23 k"));
    EXPECT_EQ(FloatToPrefixStr(std::nan(""), 3, QLatin1Char(' ')), QStringLiteral("NAN"));
}

TEST_F(NumberTextsTest, TryPrefixStrToFloat)
{
    struct Case {
        const char* s;
        char decSep;
        bool ok;
        double value;
    };
    // Unlike in byte sizes, case matters: "50 m" is 0.05 and "5 M" is five million. Blank text
    // reads as 0, but a space between digits is refused, so "1 000" is no number here.
    const Case cases[] = {
        {"1.23 k", '\0', true, 1230},
        {"1.23k", '\0', true, 1230},
        {"50 m", '\0', true, 0.05},
        {"5 M", '\0', true, 5e6},
        {"2 \u00B5", '\0', true, 2e-6},
        {"12", '\0', true, 12},
        {"1e3", '\0', true, 1000},
        {"", '\0', true, 0},
        {"   ", '\0', true, 0},
        {"1,5 k", ',', true, 1500},
        {"1,5 k", '\0', false, 0},
        {"3 x", '\0', false, 0},
        {"k", '\0', false, 0},
        {"1.2.3", '\0', false, 0},
        {"1 000", '\0', false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(TryPrefixStrToFloat(QString::fromUtf8(c.s), v, QChar::fromLatin1(c.decSep)), c.ok) << c.s;
        if (c.ok) {
            // Scaling by a prefix can leave a rounding error in the last bits, so an exact
            // comparison would be too strict.
            EXPECT_DOUBLE_EQ(v, c.value) << c.s;
        }
    }
}

TEST_F(NumberTextsTest, IsNearlyWhole)
{
    // The tolerance shrinks with the second argument. At 1, 1.95 passes, being 0.05 from 2, and
    // 1.85 fails at 0.15. At 2, a distance of 0.005 passes and 0.02 fails. At 3 even 2.0 gives
    // false.
    EXPECT_TRUE(IsNearlyWhole(1.5, 0));
    EXPECT_FALSE(IsNearlyWhole(2.0, 3));
    EXPECT_TRUE(IsNearlyWhole(1.95, 1));
    EXPECT_FALSE(IsNearlyWhole(1.85, 1));
    EXPECT_TRUE(IsNearlyWhole(2.005, 2));
    EXPECT_FALSE(IsNearlyWhole(2.02, 2));
}

}  // namespace
