/*
 * Exercises the text helpers for option parsing, token reading, number conversion, escaping, count
 * phrases and quoted lists, plus an in-place sort. Most tests run a table of inputs through one
 * function and print the input when a row fails. The token readers take their string by reference
 * and cut off what they have read, so those tables check the returned value and the remaining text
 * together. Number formatting reads the shared FormatSettings(), which the fixture fixes before
 * each test and puts back afterwards.
 */
#include "foundation/format_settings.h"
#include "foundation/string_utils.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

using namespace corvasta;

namespace {

class StringUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FormatSettings() is shared by the whole process. The copy must be taken before the
        // separators are set, or TearDown would restore the test's values instead of the earlier
        // ones.
        saved_ = FormatSettings();
        FormatSettings().DecimalSeparator = QLatin1Char('.');
        FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    void TearDown() override { FormatSettings() = saved_; }
    TFormatSettings saved_;
};

TEST_F(StringUtilsTest, OptionPrefixRule)
{
    struct Case {
        const char* s;
        const char* option;
        bool expected;
    };
    // The typed text must be a prefix of the keyword, in either case: "l" fits "lang", while "lx"
    // and the longer "portables" do not fit their keywords. Empty text is a prefix of any keyword.
    const Case cases[] = {
        {"PORT", "portable", true},   {"portables", "portable", false}, {"", "lang", true},
        {"l", "lang", true},          {"Lang", "lang", true},           {"lx", "lang", false},
        {"portable", "portable", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOptionPrefix(QString::fromUtf8(c.s), QString::fromUtf8(c.option)), c.expected) << c.s;

    struct ValueCase {
        const char* arg;
        const char* option;
        bool expected;
        const char* after;
    };
    // The part before the first ":" is tested with the prefix rule above, and on success the
    // argument is replaced by what follows that ":". On failure it must stay as it was, which the
    // "after" column checks: "langs:de" keeps its full text.
    const ValueCase values[] = {
        {"l:de", "lang", true, "de"},
        {"lang", "lang", false, "lang"},                        // no ":"
        {"ini:C:\\x.ini", "ini", true, "C:\\x.ini"},            // only the first ":" separates
        {"portable:x", "portable", true, "x"},
        {"langs:de", "lang", false, "langs:de"},
        {":de", "lang", true, "de"},                            // the empty name abbreviates every keyword
        {"ini:/home/me/x.ini", "ini", true, "/home/me/x.ini"},
    };
    for (const ValueCase& c : values) {
        QString arg = QString::fromUtf8(c.arg);
        EXPECT_EQ(ReadOptionValue(arg, QString::fromUtf8(c.option)), c.expected) << c.arg;
        EXPECT_EQ(arg, QString::fromUtf8(c.after)) << c.arg;
    }
}

TEST_F(StringUtilsTest, CommandLineParametersAreOptionsOrPaths)
{
    struct Case {
        const char* param;
        TParamKind kind;
        const char* option;
    };
    // One or two leading dashes or a single "/" introduce an option. A second "/" before the first
    // ":" turns the text into a path, so "/srv/a:b/x.buj" is an argument, whereas
    // "/ini:/home/me/x.ini" has its ":" first and stays an option. An option without a name, such
    // as "/:de", gets a kind of its own.
    const Case cases[] = {
        {"/force", TParamKind::pkOption, "force"},
        {"-force", TParamKind::pkOption, "force"},
        {"--force", TParamKind::pkOption, "force"},
        {"/ini:/home/me/x.ini", TParamKind::pkOption, "ini:/home/me/x.ini"},
        {"-lang:de", TParamKind::pkOption, "lang:de"},
        {"/home/me/daily.buj", TParamKind::pkArgument, ""},
        {"/daily.buj", TParamKind::pkArgument, ""},           // a file in the root folder
        {"/srv/a:b/x.buj", TParamKind::pkArgument, ""},       // "/" before the first ":"
        {"daily.buj", TParamKind::pkArgument, ""},
        {"", TParamKind::pkArgument, ""},
        {"/", TParamKind::pkEmptyOption, ""},
        {"-", TParamKind::pkEmptyOption, ""},
        {"--", TParamKind::pkEmptyOption, ""},
        {"/:de", TParamKind::pkEmptyOption, ""},
        {"-:x", TParamKind::pkEmptyOption, ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each row starts with an empty string; arguments and
        // empty options are expected to leave nothing in it.
        QString option;
        EXPECT_EQ(ClassifyParam(QString::fromUtf8(c.param), &option), c.kind) << c.param;
        EXPECT_EQ(option, QString::fromUtf8(c.option)) << c.param;
    }
}

TEST_F(StringUtilsTest, ReadNextIntTakesStrictTokens)
{
    struct Case {
        const char* s;
        char sep;
        int64_t expected;
        const char* rest;
    };
    // The token is removed together with its separator even when it is no valid number: "12 ,5"
    // gives the default 0 and still leaves "5". Callers can therefore step through a list that has
    // bad entries. Leading blanks are accepted, and "$" introduces hexadecimal, so "$1F" is 31.
    const Case cases[] = {
        {" 12,5", ',', 12, "5"},
        {"12 ,5", ',', 0, "5"},    // a trailing blank makes the token invalid
        {"x", ',', 0, ""},
        {"", ',', 0, ""},
        {"   ", ',', 0, ""},
        {"-7;8;9", ';', -7, "8;9"},
        {"$1F,2", ',', 31, "2"},
        {"9223372036854775808,1", ',', 0, "1"},  // beyond 64 bits
        {",3", ',', 0, "3"},
    };
    for (const Case& c : cases) {
        QString s = QString::fromUtf8(c.s);
        EXPECT_EQ(ReadNextInt(s, c.sep, 0), c.expected) << c.s;
        EXPECT_EQ(s, QString::fromUtf8(c.rest)) << c.s;
    }
    // The separator is matched on the low 8 bits of the character code.
    QString wide = QStringLiteral("4") + QChar(0x012C) + QStringLiteral("5");
    // U+012C has the low byte 0x2C, which is the comma, so the text splits there. The default of
    // -1 shows that 4 was really read.
    EXPECT_EQ(ReadNextInt(wide, ',', -1), 4);
    EXPECT_EQ(wide, QStringLiteral("5"));
}

TEST_F(StringUtilsTest, ReadNextQuotedTokenHandlesQuotes)
{
    struct Case {
        const char* s;
        const char* token;
        const char* rest;
    };
    // A doubled quote inside a quoted token stands for one quote. In "'say ''hi''' ,x" the last
    // three quotes are one such pair and the closing quote, and the blank before the comma is
    // dropped. Unquoted tokens lose leading blanks but keep trailing ones, and the rest is not
    // trimmed.
    const Case cases[] = {
        {"'a,b',c", "a,b", "c"},
        {"'say ''hi''' ,x", "say 'hi'", "x"},
        {"'',x", "", "x"},
        {"'abc,def", "'abc,def", ""},     // no closing quote: as written
        {"  plain , rest", "plain ", " rest"},
        {"'ab'cd,e", "ab", "e"},           // text after the closing quote is dropped
        {"'", "", ""},                     // a lone quote
        {"',x", "',x", ""},                // the separator lies inside the open quote
        {"", "", ""},
        {"a", "a", ""},
    };
    for (const Case& c : cases) {
        QString s = QString::fromUtf8(c.s);
        EXPECT_EQ(ReadNextQuotedToken(s, QLatin1Char(','), QLatin1Char('\'')), QString::fromUtf8(c.token)) << c.s;
        EXPECT_EQ(s, QString::fromUtf8(c.rest)) << c.s;
    }
}

TEST_F(StringUtilsTest, DelimitedToLinesCountsTokens)
{
    // Starts at a value that is no possible count, so the check fails if the function does not
    // write to it.
    int count = -1;
    EXPECT_EQ(DelimitedToLines(QStringLiteral("\"a b\",c,\"d,e\""), QLatin1Char(','), QLatin1Char('"'), count),
              QStringLiteral("a b\r\nc\r\nd,e"));
    EXPECT_EQ(count, 3);
    // An empty first token is not counted, later empty ones are.
    EXPECT_EQ(DelimitedToLines(QStringLiteral(",a,,b"), QLatin1Char(','), QLatin1Char('"'), count),
              QStringLiteral("\r\na\r\n\r\nb"));
    // ",a,,b" has four tokens and gives four lines, but the empty one at the start is left out of
    // the count, so the result is 3.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(DelimitedToLines(QString(), QLatin1Char(','), QLatin1Char('"'), count), QString());
    // The count still holds 3 from the call before, so empty input has to store 0 explicitly.
    EXPECT_EQ(count, 0);
}

TEST_F(StringUtilsTest, CountSubStrSkipsTheFirstPositionAndCountsOverlaps)
{
    // The match at position 1 is not counted, which leaves the second "/".
    EXPECT_EQ(CountSubStr(QStringLiteral("/"), QStringLiteral("/a/b")), 1);
    // With the leading "/" skipped, the count plus one is the number of parts in an absolute path:
    // 2 + 1 = 3 here.
    EXPECT_EQ(CountSubStr(QStringLiteral("/"), QStringLiteral("/a/b/c")) + 1, 3);
    // The search moves on by one character after a match, so "aa" is found at positions 2, 3 and
    // 4.
    EXPECT_EQ(CountSubStr(QStringLiteral("aa"), QStringLiteral("xaaaa")), 3);
    // Matches lie at positions 1 and 2, and the first of them is skipped.
    EXPECT_EQ(CountSubStr(QStringLiteral("aa"), QStringLiteral("aaa")), 1);
    EXPECT_EQ(CountSubStr(QString(), QStringLiteral("abc")), 0);
}

TEST_F(StringUtilsTest, InsertThousandSeparators)
{
    struct Case {
        const char* s;
        char sep;
        bool fractionOnly;
        const char* expected;
    };
    // Digits before the decimal separator are grouped from the right, those after it from the
    // left, so "1.1234" becomes "1.123 4". With fractionOnly the integer part stays ungrouped.
    // Outer blanks are trimmed, text after the number is kept, and the separator '\0' turns
    // grouping off.
    const Case cases[] = {
        {"-1234567.891", ' ', false, "-1 234 567.891"},
        {"12.345", ' ', false, "12.345"},
        {"1.1234", ' ', false, "1.123 4"},
        {"1.1234567", ' ', false, "1.123 456 7"},
        {"-1234", ' ', true, "-1234"},
        {"1234567", ' ', false, "1 234 567"},
        {"123", ' ', false, "123"},
        {"1234 KB", ' ', false, "1 234 KB"},
        {"  98765.43210  ", '\'', false, "98'765.432'10"},
        {"12345.67891", ' ', true, "12345.678 91"},
        {"", ' ', false, ""},
        {"1234", '\0', false, "1234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsertThousandSeparators(QString::fromUtf8(c.s), QChar::fromLatin1(c.sep), c.fractionOnly),
                  QString::fromUtf8(c.expected))
            << c.s;

    // The decimal separator comes from FormatSettings(), not from a parameter. With a comma there,
    // the "." can serve as the group separator on both sides of it; TearDown undoes the change.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(InsertThousandSeparators(QStringLiteral("1234567,8901"), QLatin1Char('.'), false),
              QStringLiteral("1.234.567,890.1"));
}

TEST_F(StringUtilsTest, EscapesAreFourHexDigitsOfTheCodeUnit)
{
    // "/" is U+002F, hence "%002F". The fixed width of four digits lets the decoder know where an
    // escape ends without a closing mark.
    EXPECT_EQ(EscapeChars(QStringLiteral("a/b"), QStringLiteral("/")), QStringLiteral("a%002Fb"));
    EXPECT_EQ(UnescapeChars(QStringLiteral("a%002Fb")), QStringLiteral("a/b"));
    // The characters are handled in turn: a "%" listed after "/" escapes
    // the "%" of the earlier escapes as well.
    EXPECT_EQ(EscapeChars(QStringLiteral("a/b"), QStringLiteral("/%")), QStringLiteral("a%0025002Fb"));
    EXPECT_EQ(EscapeChars(QStringLiteral("x\u00E9"), QStringLiteral("\u00E9")), QStringLiteral("x%00E9"));
    // The last two code units form one character outside the basic plane. Each half is listed and
    // escaped by itself, and decoding must bring both back in order.
    const QString odd = QStringLiteral("r\u00E9sum\u00E9 <1>?*:|\"") + QChar(0xD83D) + QChar(0xDE00);
    const QString chars = QStringLiteral("<>?*:|\"\u00E9") + QChar(0xD83D) + QChar(0xDE00);
    EXPECT_EQ(UnescapeChars(EscapeChars(odd, chars)), odd);

    EXPECT_EQ(UnescapeChars(QStringLiteral("50%")), QStringLiteral("50%"));
    EXPECT_EQ(UnescapeChars(QStringLiteral("%zz12")), QStringLiteral("%zz12"));
    // Three hexadecimal digits are too few for an escape, so the text stays as it is.
    EXPECT_EQ(UnescapeChars(QStringLiteral("%004")), QStringLiteral("%004"));
    EXPECT_EQ(UnescapeChars(QStringLiteral("name%0041")), QStringLiteral("nameA"));
    // The first "%" is followed by "%004", which is not four hexadecimal digits, so it is kept;
    // reading goes on at the second "%", which starts a valid escape.
    EXPECT_EQ(UnescapeChars(QStringLiteral("%%0041")), QStringLiteral("%A"));
}

TEST_F(StringUtilsTest, ExpandEnvVars)
{
    qputenv("CORVASTA_T_A", "alpha");
    qputenv("CORVASTA_T_B", "beta");
    qputenv("CORVASTA_T_REF", "%CORVASTA_T_A%");
    qputenv("CORVASTA_T_EMPTY", "");
    // Removes a value the test process may have inherited, since the first row needs a name that
    // is not set.
    qunsetenv("CORVASTA_T_NOPE");
    struct Case {
        const char* s;
        const char* expected;
    };
    // An unknown name keeps its percent signs, while a variable that is set but empty disappears.
    // In "50% of %CORVASTA_T_A%" the first pair encloses " of ", which is not set, and reading
    // resumes after the second "%", so the last one has no partner.
    const Case cases[] = {
        {"%CORVASTA_T_NOPE%\\x", "%CORVASTA_T_NOPE%\\x"},
        {"%CORVASTA_T_A%%CORVASTA_T_B%", "alphabeta"},
        {"/opt/%CORVASTA_T_A%/%CORVASTA_T_A%", "/opt/alpha/alpha"},
        {"%CORVASTA_T_REF%", "%CORVASTA_T_A%"},      // values are not expanded again
        {"[%CORVASTA_T_EMPTY%]", "[]"},             // set but empty
        {"%corvasta_t_a%", "%corvasta_t_a%"},       // names are case-sensitive here
        {"50% of %CORVASTA_T_A%", "50% of %CORVASTA_T_A%"},  // "% of %" is read first, then no partner
        {"%CORVASTA_T_A% 50% x", "alpha 50% x"},
        {"no vars", "no vars"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandEnvVars(QString::fromUtf8(c.s)), QString::fromUtf8(c.expected)) << c.s;
}

TEST_F(StringUtilsTest, CountPhrases)
{
    const QString one = QStringLiteral("1 file");
    const QString many = QStringLiteral("%u files");
    // The thousand separator appears only when the last argument asks for it, and 9999 below stays
    // ungrouped even then.
    EXPECT_EQ(FormatCountText(QString(), one, many, 12345, true), QStringLiteral("12,345 files"));
    EXPECT_EQ(FormatCountText(QString(), one, many, 12345, false), QStringLiteral("12345 files"));
    EXPECT_EQ(FormatCountText(QString(), one, many, 9999, true), QStringLiteral("9999 files"));
    EXPECT_EQ(FormatCountText(QString(), one, many, 1, true), one);
    // With an empty text for zero, the plural form is used; the next call shows a given text for
    // zero taking its place.
    EXPECT_EQ(FormatCountText(QString(), one, many, 0, true), QStringLiteral("0 files"));
    EXPECT_EQ(FormatCountText(QStringLiteral("No files"), one, many, 0, true), QStringLiteral("No files"));
    // "%s" does not fit the number that is passed, so the result names the faulty format text
    // instead of failing.
    EXPECT_EQ(FormatCountText(QString(), one, QStringLiteral("%s files"), 5, false),
              QStringLiteral("Format error: %s files"));

    // The singular text has no place for the number and takes just the string, while the plural
    // takes the number first and then the string.
    EXPECT_EQ(FormatCountTextStr(QString(), QStringLiteral("one file in %s"), QStringLiteral("%u files in %s"), 1,
                                 QStringLiteral("/a"), true),
              QStringLiteral("one file in /a"));
    EXPECT_EQ(FormatCountTextStr(QString(), QStringLiteral("one file in %s"), QStringLiteral("%u files in %s"),
                                 20000, QStringLiteral("/a"), true),
              QStringLiteral("20,000 files in /a"));

    EXPECT_EQ(FormatCountUnit(QStringLiteral("file"), QStringLiteral("files"), 1, true), QStringLiteral("1 file"));
    EXPECT_EQ(FormatCountUnit(QStringLiteral("file"), QStringLiteral("files"), 123456, true),
              QStringLiteral("123,456 files"));
    EXPECT_EQ(FormatCountUnit(QStringLiteral("file"), QStringLiteral("files"), 123456, false),
              QStringLiteral("123456 files"));
}

TEST_F(StringUtilsTest, StrictIntegerConversion)
{
    struct Case {
        const char* s;
        bool ok;
        int64_t value;
    };
    // Leading blanks are accepted, trailing ones are not. Decimal input must fit the signed range,
    // but hexadecimal input may fill all 64 bits, so sixteen F digits read as -1. Leading zeros do
    // not count towards that limit: nineteen digits ending in 1 are valid, while a 1 followed by
    // sixteen zeros needs 65 bits and fails.
    const Case cases[] = {
        {"12", true, 12},
        {"  -12", true, -12},
        {"+7", true, 7},
        {"12 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"0X1F", true, 31},
        {"0x", false, 0},
        {"$", false, 0},
        {"12abc", false, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"$FFFFFFFFFFFFFFFF", true, -1},           // hexadecimal uses every bit
        {"$10000000000000000", false, 0},
        {"$0000000000000000001", true, 1},
    };
    for (const Case& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(TryStrToInt64(QString::fromUtf8(c.s), v), c.ok) << c.s;
        // The value is compared just for accepted input; for a rejected row the table makes no
        // statement about what is left in the variable.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.s;
        }
    }
    int32_t i = 0;
    // The same rule at 32 bits: eight F digits give -1, and a ninth significant digit is refused,
    // as is decimal 2147483648, one above INT32_MAX.
    EXPECT_TRUE(TryStrToInt(QStringLiteral("$FFFFFFFF"), i));
    EXPECT_EQ(i, -1);
    EXPECT_FALSE(TryStrToInt(QStringLiteral("2147483648"), i));
    EXPECT_FALSE(TryStrToInt(QStringLiteral("$100000000"), i));
    EXPECT_EQ(StrToIntDef(QStringLiteral("-2147483648"), 0), INT32_MIN);
}

TEST_F(StringUtilsTest, CommaText)
{
    const QStringList list{QStringLiteral("*.doc"), QStringLiteral("my file.txt"), QStringLiteral("a,b"),
                           QStringLiteral("say \"x\""), QString()};
    const QString text = ListToCommaText(list);
    // Items with a blank, a comma or a quote are quoted, and inner quotes are doubled. The empty
    // last item leaves just the trailing comma, which reading must turn back into an empty item
    // for the round trip to hold.
    EXPECT_EQ(text, QStringLiteral("*.doc,\"my file.txt\",\"a,b\",\"say \"\"x\"\"\","));
    EXPECT_EQ(CommaTextToList(text), list);
    // Outside quotes blanks separate too.
    EXPECT_EQ(CommaTextToList(QStringLiteral(" a b ,c")), (QStringList{"a", "b", "c"}));
    // Sorting ignores case and drops items that differ only in case, keeping the spelling that
    // came first: "A" wins over "a", and "b" over "B". An item with a blank is quoted again in the
    // result.
    EXPECT_EQ(SortCommaText(QStringLiteral("b,A,a,\"c d\",B")), QStringLiteral("A,b,\"c d\""));
    EXPECT_EQ(CommaTextToLines(QStringLiteral("x,\"y,z\"")), QStringLiteral("x\r\ny,z"));
}

TEST_F(StringUtilsTest, SmallRoutines)
{
    // Positions count from 1, and 0 means not found.
    EXPECT_EQ(PosIgnoreCase(QStringLiteral("B"), QStringLiteral("abcb")), 2);
    EXPECT_EQ(PosExIgnoreCase(QStringLiteral("B"), QStringLiteral("abcb"), 3), 4);
    EXPECT_EQ(PosIgnoreCase(QStringLiteral("x"), QStringLiteral("abc")), 0);
    // Positions stay those of the original text even where upper-casing
    // would change the length.
    EXPECT_EQ(PosIgnoreCase(QStringLiteral("X"), QStringLiteral("\u00DFx")), 2);
    EXPECT_TRUE(ContainsAnyChar(QStringLiteral("abc"), {QLatin1Char('X'), QLatin1Char('B')}));
    EXPECT_FALSE(ContainsAnyChar(QStringLiteral("abc"), {}));
    EXPECT_EQ(RemoveChars(QStringLiteral("a-b_c"), {QLatin1Char('-'), QLatin1Char('_')}), QStringLiteral("abc"));
    EXPECT_EQ(UpperFirstChar(QStringLiteral("\u00E9t\u00E9")), QStringLiteral("\u00E9t\u00E9"));
    EXPECT_EQ(UpperFirstChar(QStringLiteral("abc")), QStringLiteral("Abc"));
    // The pair "\r\n" becomes one blank and not two, a single "\r" becomes a blank as well, and
    // the tab is removed.
    EXPECT_EQ(MakeSingleLine(QStringLiteral("a\r\nb\tc\rd"), QLatin1Char(' ')), QStringLiteral("a bc d"));
    EXPECT_EQ(SkipDigits(QStringLiteral("12ab"), 1), 3);
    // Position 3 is the "1"; the digits run to the end of the text, so there is no position after
    // them to return.
    EXPECT_EQ(SkipDigits(QStringLiteral("ab12"), 3), 0);
    EXPECT_EQ(CopyFromChar(QStringLiteral("name.ext"), QLatin1Char('.')), QStringLiteral(".ext"));
    EXPECT_EQ(CopyFromChar(QStringLiteral("name"), QLatin1Char('.')), QString());
    // The length is capped at 255, whatever larger count is asked for.
    EXPECT_EQ(RepeatChar(QLatin1Char('*'), 300).size(), 255);
    EXPECT_EQ(PadRight(QStringLiteral("ab"), 4), QStringLiteral("ab  "));
    // Blanks on both sides of the number are accepted here, unlike in ReadNextInt, where a
    // trailing blank makes the token invalid.
    EXPECT_EQ(GetFirstTokenInt(QStringLiteral(" 42 ; rest"), QLatin1Char(';'), -1), 42);
    EXPECT_EQ(GetFirstTokenInt(QStringLiteral("x;1"), QLatin1Char(';'), -1), -1);
    EXPECT_EQ(QuoteIfBlank(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    EXPECT_EQ(QuoteIfBlank(QStringLiteral("ab")), QStringLiteral("ab"));
    // A quote inside the text is reason enough for quoting, even with an empty set of extra
    // characters.
    EXPECT_EQ(QuoteIfNeeded(QStringLiteral("a\"b"), std::span<const QChar>()), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(QuoteIfNeeded(QString(), std::span<const QChar>()), QString());

    QString s = QStringLiteral("a;b;c");
    EXPECT_EQ(ReadNextToken(s, QLatin1Char(';')), QStringLiteral("a"));
    EXPECT_EQ(s, QStringLiteral("b;c"));

    qsizetype pos = 1;
    EXPECT_EQ(GetNextEnclosed(QStringLiteral("x%a%y%b%"), QLatin1Char('%'), pos), QStringLiteral("%a%"));
    // "%a%" covers positions 2 to 4, so the position moves to 5, just past the closing sign.
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(GetNextEnclosed(QStringLiteral("x%a%y%b"), QLatin1Char('%'), pos), QString());
    // From position 5 there is one "%" left without a partner, so nothing is returned and the
    // position must not move.
    EXPECT_EQ(pos, 5);
}

TEST_F(StringUtilsTest, SortRecordArraySortsInPlace)
{
    struct Rec {
        int key;
        int id;
    };
    auto less = [](const Rec& a, const Rec& b) { return a.key < b.key; };
    std::vector<Rec> none;
    // An empty span must be accepted; there is no element to look at.
    SortRecordArray(std::span<Rec>(none), less);
    std::vector<Rec> one{{5, 1}};
    SortRecordArray(std::span<Rec>(one), less);
    EXPECT_EQ(one[0].id, 1);

    // The fixed seed makes each run sort the same data, so a failure can be repeated.
    QRandomGenerator rng(1234);
    for (int size : {2, 3, 17, 1000}) {
        std::vector<Rec> data;
        // Keys lie between 0 and 49, so 1000 records are certain to contain equal keys; the id
        // records where each one started.
        for (int i = 0; i < size; ++i) data.push_back({static_cast<int>(rng.bounded(50)), i});
        SortRecordArray(std::span<Rec>(data), less);
        EXPECT_TRUE(std::is_sorted(data.begin(), data.end(), less)) << size;
        std::vector<int> ids;
        // Ordered keys alone would not reveal a record that was lost or copied twice. Sorting the
        // ids must give 0 to size - 1 again.
        for (const Rec& r : data) ids.push_back(r.id);
        std::sort(ids.begin(), ids.end());
        for (int i = 0; i < size; ++i) ASSERT_EQ(ids[static_cast<size_t>(i)], i);  // a permutation
    }
}

}  // namespace
