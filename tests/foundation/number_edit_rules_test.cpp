/*
 * Pins down the text rules of a number entry field: how a value becomes display text, how text is
 * read back, which characters may be typed, and how ranges and floats are worded. Most tests walk
 * a table of cases, so a new rule is usually a new row. The first test feeds the output of
 * NumberDisplayText straight into ReadNumberText, so each row has to hold in both directions. The
 * float test changes the global FormatSettings and puts it back at its end.
 */
#include "foundation/number_edit_rules.h"

#include "foundation/format_settings.h"
#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(NumberEditRules, DisplayTextAndReadingRoundTrip)
{
    using M = TNumMode;
    // The 32 in a format is a width in bits, and zero filling follows from it: 32 bits need eight
    // hex digits, eleven octal digits or ten decimal digits, and 8 bits need eight binary digits.
    // Plain decimal is not filled.
    const struct {
        TNumberFormat format;
        int64_t value;
        const char* text;
    } cases[] = {
        {{M::nmDecimal, 32, 0, 3, true, false}, 65535, "65 535"},
        {{M::nmHex, 32, 0, 0, true, false}, 255, "$000000FF"},
        {{M::nmHex, 32, 0, 0, true, true}, 255, "$00_$00_$00_$FF"},
        {{M::nmOctal, 32, 0, 0, true, false}, 8, "%00000000010"},
        {{M::nmBin, 8, 0, 0, true, false}, 5, "!00000101"},
        {{M::nmZeroDec, 32, 0, 0, true, false}, 42, "0000000042"},
        {{M::nmDecimal, 32, 0, 0, true, false}, -17, "-17"},
        // Values beyond 32 bits stay whole in decimal.
        {{M::nmDecimal, 64, 0, 0, true, false}, 5000000000LL, "5000000000"},
    };
    for (const auto& c : cases) {
        const QString text = NumberDisplayText(c.value, c.format);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.text;
        // Reading must skip the spaces and underscores that display inserts, or "65 535" and
        // "$00_$00_$00_$FF" would not come back as 65535 and 255.
        const TNumberReading back = ReadNumberText(text, c.format.Prefix, c.format.NumMode);
        EXPECT_EQ(back.Value, c.value) << c.text;
        EXPECT_FALSE(back.ConvertError) << c.text;
    }
}

TEST(NumberEditRules, ReadingBytePartsSignsAndErrors)
{
    // An underscore separates byte parts, each worth 256 times the next: "1_44" is 1*256+44 = 300,
    // while "$1_44" takes 44 as hex, 256+68 = 324. A lone sign or blanks count as nothing read
    // yet, not as an error. A bad part sets the error flag and adds nothing, so "1_zz" still
    // yields 256.
    const struct {
        const char* text;
        bool prefix;
        TNumMode input;
        int64_t value;
        bool read;
        bool error;
    } cases[] = {
        {"1_44", true, TNumMode::nmDecimal, 300, true, false},
        {"$1_44", true, TNumMode::nmDecimal, 324, true, false},
        {"-", true, TNumMode::nmDecimal, 0, false, false},
        {"  ", true, TNumMode::nmDecimal, 0, false, false},
        {"12x", true, TNumMode::nmDecimal, 0, true, true},
        {"1_zz", true, TNumMode::nmDecimal, 256, true, true},
        // Without prefix the field's own notation decides.
        {"ff", false, TNumMode::nmHex, 255, true, false},
        {"2147483648", true, TNumMode::nmDecimal, 2147483648LL, true, false},
    };
    for (const auto& c : cases) {
        const TNumberReading r = ReadNumberText(QString::fromLatin1(c.text), c.prefix, c.input);
        EXPECT_EQ(r.Value, c.value) << c.text;
        EXPECT_EQ(r.Read, c.read) << c.text;
        EXPECT_EQ(r.ConvertError, c.error) << c.text;
    }
}

TEST(NumberEditRules, TypedCharactersFollowTheInputNotation)
{
    EXPECT_TRUE(NumberCharAccepted(QLatin1Char('7'), TNumMode::nmDecimal));
    EXPECT_FALSE(NumberCharAccepted(QLatin1Char('a'), TNumMode::nmDecimal));
    // Typing an underscore is refused, although ReadNumberText accepts it in a finished text.
    EXPECT_FALSE(NumberCharAccepted(QLatin1Char('_'), TNumMode::nmHex));
    EXPECT_TRUE(NumberCharAccepted(QLatin1Char('f'), TNumMode::nmHex));
    EXPECT_FALSE(NumberCharAccepted(QLatin1Char('8'), TNumMode::nmOctal));
    EXPECT_FALSE(NumberCharAccepted(QLatin1Char('2'), TNumMode::nmBin));
    // Character 8 is the backspace control code, not the digit 8, so it has to pass even in
    // binary.
    EXPECT_TRUE(NumberCharAccepted(QChar(8), TNumMode::nmBin));
    // "$" typed into an empty or wholly selected field switches to hex; in a
    // field with text the first character decides.
    EXPECT_EQ(InputNotation(QString(), false, QLatin1Char('$'), true, TNumMode::nmDecimal), TNumMode::nmHex);
    EXPECT_EQ(InputNotation(QStringLiteral("12"), true, QLatin1Char('$'), true, TNumMode::nmDecimal), TNumMode::nmHex);
    // The text starts with "1" and is not selected, so the typed "$" cannot change the notation.
    EXPECT_EQ(InputNotation(QStringLiteral("12"), false, QLatin1Char('$'), true, TNumMode::nmDecimal),
              TNumMode::nmDecimal);
    // With prefixes switched off the "$" means nothing and the field's own notation stays.
    EXPECT_EQ(InputNotation(QString(), false, QLatin1Char('$'), false, TNumMode::nmOctal), TNumMode::nmOctal);
}

TEST(NumberEditRules, RangeClampAndErrorText)
{
    EXPECT_EQ(ClampToRange(0, 1, 999), 1);
    EXPECT_EQ(ClampToRange(1000, 1, 999), 999);
    EXPECT_EQ(ClampToRange(-5, 7, 7), -5);  // equal bounds: none
    // The bounds are written in the field's notation with its prefix but without zero filling, so
    // 4 in binary becomes "!100".
    EXPECT_EQ(RangeErrorText(1, 999, TNumMode::nmDecimal), QStringLiteral("Range check error (1 .. 999)"));
    EXPECT_EQ(RangeErrorText(0, 255, TNumMode::nmHex), QStringLiteral("Range check error ($0 .. $FF)"));
    EXPECT_EQ(RangeErrorText(1, 4, TNumMode::nmBin), QStringLiteral("Range check error (!1 .. !100)"));
}

TEST(NumberEditRules, FloatTexts)
{
    // This has to be a copy: FormatSettings() hands out the shared object itself, and the next
    // line changes it.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatNumFloat(12.345, TNumFloatFormat::ffFixed, 6, 1), QStringLiteral("12.3"));
    // 1234567.125 is exact in binary, so this is a true tie, and it goes up to .13.
    EXPECT_EQ(FloatDisplayText(1234567.125, TNumFloatFormat::ffFixed, 10, 2, QChar()), QStringLiteral("1234567.13"));
    // The fraction is filled to four places and then grouped in threes from the decimal point, so
    // 1250 becomes "125 0".
    EXPECT_EQ(FloatDisplayText(-1234567.125, TNumFloatFormat::ffFixed, 15, 4, QLatin1Char(' ')),
              QStringLiteral("-1 234 567.125 0"));
    double v = 0;
    // A lone minus is an unfinished entry: the call succeeds and hands back the default, here 2.5.
    EXPECT_TRUE(ReadFloatText(QStringLiteral("-"), TNumFloatFormat::ffFixed, 2.5, v));
    EXPECT_EQ(v, 2.5);
    EXPECT_TRUE(ReadFloatText(QStringLiteral("1 234.5"), TNumFloatFormat::ffFixed, 0, v));
    EXPECT_EQ(v, 1234.5);
    EXPECT_FALSE(ReadFloatText(QStringLiteral("1.2.3"), TNumFloatFormat::ffFixed, 0, v));
    EXPECT_EQ(InvalidFloatText(QStringLiteral("x")), QStringLiteral("'x' is not a valid floating point value"));
    FormatSettings() = saved;
}
