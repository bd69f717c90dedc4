/*
 * Checks TTextFilter, which decides whether a name passes a list of wildcard masks or a regular
 * expression. The constructor fixes whether file names are meant; mode, separator, kind of
 * matching and filter text are set afterwards. Mode fmOff passes everything, fmInclude passes what
 * matches and fmExclude passes the rest, so tests of the matching set a mode first. A filter text
 * that cannot be used raises EFilterError and leaves a filter that matches everything.
 */
#include "foundation/text_filter.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Sets the filter once and then tests the texts against it. Mode and separator stay as the caller
// set them, so one filter object can be reused from row to row.
void ExpectCases(TTextFilter& f, const char* filter, std::initializer_list<std::pair<const char*, bool>> texts)
{
    f.SetFilter(QString::fromUtf8(filter));
    for (const auto& [text, passes] : texts)
        EXPECT_EQ(f.MatchesFilter(QString::fromUtf8(text)), passes) << "filter \"" << filter << "\", text \"" << text << "\"";
}

}  // namespace

TEST(TextFilter, ANewFilterPassesEverything)
{
    TTextFilter f(true);
    EXPECT_EQ(f.Mode(), fmOff);
    EXPECT_FALSE(f.Regular());
    EXPECT_EQ(f.Filter(), QStringLiteral("*"));
    EXPECT_EQ(f.Separator(), QLatin1Char('|'));
    EXPECT_TRUE(f.MatchesFilter(QString()));
    EXPECT_TRUE(f.MatchesFilter(QStringLiteral("anything.at.all")));
    f.SetFilter(QStringLiteral("*.doc"));
    // The mask is stored but not applied while the mode is off; with fmInclude this name would
    // fail.
    EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x.pdf")));  // mode off
}

TEST(TextFilter, FileNameMasks)
{
    TTextFilter f(true);
    f.SetMode(fmInclude);
    ExpectCases(f, "*.doc|*.txt", {{"report.TXT", true}, {"report.pdf", false}, {"a.doc", true}, {"txt", false}});
    // The leading "+" makes the items apply together: "new.doc" does not begin with "old" but
    // fails "*.txt". Without it, one matching item would be enough.
    ExpectCases(f, "+*.txt|!old*", {{"new.txt", true}, {"old.txt", false}, {"new.doc", false}});
    // A mask ending in a dot selects names without an extension; the dot in ".profile" counts as
    // the start of one.
    ExpectCases(f, "*.", {{"README", true}, {"readme.md", false}, {".profile", false}});
    // A file "data" without extension is what the user means by "data".
    ExpectCases(f, "data", {{"data", true}, {"DATA.txt", true}, {"data.tar.gz", true}, {"database", false}, {"mydata", false}});
    // The ".*" also accepts a missing extension, which is why plain "data" passes.
    ExpectCases(f, "data.*", {{"data", true}, {"data.", true}, {"data.bin", true}, {"datas", false}});
    ExpectCases(f, "*", {{"README", true}, {"a.b", true}, {".hidden", true}});
    ExpectCases(f, "*.*", {{"README", true}, {"a.b", true}});
    // "?" stands for exactly one character, and the last name's character counts as one although
    // it takes two UTF-16 code units.
    ExpectCases(f, "file?.log", {{"file1.log", true}, {"file10.log", false}, {"file.log", false},
                                 {"file\u00e4.log", true}, {"file\U0001F600.log", true}});
    ExpectCases(f, "[a-c]*.txt", {{"B.txt", true}, {"beta.txt", true}, {"d.txt", false}});
    // "!" negates the set, and case is still ignored, so "A" falls within a-c and is refused.
    ExpectCases(f, "[!a-c]*.txt", {{"d.txt", true}, {"A.txt", false}});
    ExpectCases(f, "\u00e4*", {{"\u00c4rger.TXT", true}, {"arger.txt", false}});
    ExpectCases(f, "*.tmp|*.bak", {{"x.TMP", true}, {"x.tmp.doc", false}});

    // The mode changes the verdict, not the match: the same list now refuses "report.TXT" and
    // passes "report.pdf".
    f.SetMode(fmExclude);
    ExpectCases(f, "*.doc|*.txt", {{"report.TXT", false}, {"report.pdf", true}});
}

TEST(TextFilter, NamesWithSpecialCharacters)
{
    TTextFilter f(true);
    f.SetMode(fmInclude);
    // "[" is written as the set "[[]".
    ExpectCases(f, "a[[]1].txt", {{"a[1].txt", true}, {"a1.txt", false}, {"a[2].txt", false}});
    ExpectCases(f, "*[[]draft]*", {{"report [draft].doc", true}, {"report draft.doc", false}});
    // "*" matches a star like any text; "[*]" only a star.
    ExpectCases(f, "a*b.txt", {{"a*b.txt", true}, {"axxb.txt", true}});
    ExpectCases(f, "a[*]b.txt", {{"a*b.txt", true}, {"axb.txt", false}});
    ExpectCases(f, "what[?].txt", {{"what?.txt", true}, {"whatx.txt", false}});
    // "]" outside a set and "-" at a set's edge stand for themselves.
    ExpectCases(f, "x]y.txt", {{"x]y.txt", true}});
    // At the edge of the set "-" is an ordinary character, so this set holds "-" and "_" and no
    // range.
    ExpectCases(f, "v[-_]1.txt", {{"v-1.txt", true}, {"v_1.txt", true}, {"v1.txt", false}});
    // "|" separates items: "?" stands in for it, or another separator.
    ExpectCases(f, "a?b.txt", {{"a|b.txt", true}});
    f.SetSeparator(QLatin1Char(';'));
    // With ";" as separator the "|" loses its special role, and the first item is a single name
    // containing it.
    ExpectCases(f, "a|b.txt;*.doc", {{"a|b.txt", true}, {"ab.txt", false}, {"x.doc", true}});
}

TEST(TextFilter, EmptyItemsChangeNothing)
{
    // File names are matched with an extra rule for missing extensions and folder names are not,
    // so both kinds are run through the same lists.
    for (const bool fileFilter : {true, false}) {
        SCOPED_TRACE(fileFilter ? "file names" : "folder names");
        TTextFilter f(fileFilter);
        f.SetMode(fmInclude);
        // A list beginning with the separator must not pass everything, nor
        // select hidden names.
        ExpectCases(f, "|*.tmp", {{"x.tmp", true}, {"x.doc", false}, {".hidden", false}});
        ExpectCases(f, "*.doc||*.txt|", {{"a.txt", true}, {"a.doc", true}, {"a.pdf", false}});
        // The empty item in the middle must not break the link made by "+": "old.txt" is still
        // refused.
        ExpectCases(f, "+*.txt||!old*", {{"new.txt", true}, {"old.txt", false}});
        // A list made up of nothing but empty items acts like no filter.
        ExpectCases(f, "|", {{"x.doc", true}});
        f.SetMode(fmExclude);
        ExpectCases(f, "|*.tmp", {{"x.tmp", false}, {"x.doc", true}, {".hidden", true}});
    }
}

TEST(TextFilter, StoredMaskLists)
{
    // For file names, a mask without a dot gets ".*" appended, behind any "+" or "!" and for each
    // item separately. Empty items stay empty, and masks that contain a dot, such as "*.", are
    // kept. Folder filters store the text as given; an empty value becomes "*" for both kinds.
    const struct {
        bool fileFilter;
        const char* value;
        const char* stored;
    } cases[] = {
        {true, "data", "data.*"},
        {true, "*.txt|data|", "*.txt|data.*|"},
        {true, "+data|!old", "+data.*|!old.*"},
        {true, "*.|README.md", "*.|README.md"},
        {true, "", "*"},
        {false, "data", "data"},
        {false, "", "*"},
    };
    for (const auto& c : cases) {
        TTextFilter f(c.fileFilter);
        f.SetFilter(QString::fromUtf8(c.value));
        EXPECT_EQ(f.Filter(), QString::fromUtf8(c.stored)) << c.value;
    }
}

TEST(TextFilter, InvalidMasksAreRefusedAndLeaveAFilterThatPassesAll)
{
    // One broken item spoils the whole list, in any position: "*.txt|[abc" and "!x[|*.doc" are
    // refused although each has a valid item as well. Empty sets and the reversed range "[z-a]"
    // count as broken too.
    for (const char* bad : {"[a-", "[", "*.txt|[abc", "[]", "[!]", "[z-a]*", "!x[|*.doc"}) {
        TTextFilter f(true);
        f.SetMode(fmInclude);
        // A working filter is set first, so that the checks below can tell a reset to "*" from a
        // filter that was simply kept: "*.doc" would refuse "x.pdf".
        f.SetFilter(QStringLiteral("*.doc"));
        try {
            f.SetFilter(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EFilterError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Illegal mask!")) << bad;
        }
        EXPECT_EQ(f.Filter(), QStringLiteral("*")) << bad;
        EXPECT_EQ(f.Mode(), fmInclude) << bad;
        EXPECT_TRUE(f.MatchesFilter(QStringLiteral("x.pdf"))) << bad;
    }
}

TEST(TextFilter, AnItemMadeInvalidByANewSeparatorNeverMatches)
{
    TTextFilter f(false);
    f.SetMode(fmInclude);
    f.SetSeparator(QLatin1Char(';'));
    // With ";" as separator this is one item, meaning anything but the name "a|".
    f.SetFilter(QStringLiteral("!a[|]"));
    EXPECT_TRUE(f.MatchesFilter(QStringLiteral("zzz")));
    EXPECT_FALSE(f.MatchesFilter(QStringLiteral("a|")));
    // Now "!a[" is a broken item: it counts as no match, although negated.
    f.SetSeparator(QLatin1Char('|'));
    // The list now reads as "!a[" and "]". Changing the separator does not raise an error; the
    // broken first item just counts as no match, and "zzz" is not "]".
    EXPECT_FALSE(f.MatchesFilter(QStringLiteral("zzz")));
    EXPECT_TRUE(f.MatchesFilter(QStringLiteral("]")));
}

TEST(TextFilter, RegularExpressions)
{
    TTextFilter f(true);
    f.SetRegular(true);
    f.SetMode(fmInclude);
    // The text that matches everything depends on the kind of matching: "." for expressions, "*"
    // for masks.
    EXPECT_EQ(f.MatchAll(), QStringLiteral("."));
    ExpectCases(f, R"(^a.*\.log$)", {{"A1.LOG", true}, {"a.log.old", false}, {"ba.log", false}});
    // A search, not a whole-text match.
    ExpectCases(f, R"(\.tmp)", {{"x.tmp.bak", true}, {"x.doc", false}});
    // "|", "[" and "*" as the expression language has them.
    ExpectCases(f, R"(\[draft\]|\*)", {{"report [draft].doc", true}, {"a*b", true}, {"plain", false}});
    ExpectCases(f, "^[^.]+$", {{"README", true}, {"a.b", false}});
    ExpectCases(f, "\u00e4", {{"\u00c4RGER", true}});
    f.SetMode(fmExclude);
    ExpectCases(f, R"(\.tmp$)", {{"x.tmp", false}, {"x.doc", true}});

    f.SetFilter(QString());
    // An empty expression is replaced by this text, just as an empty mask list becomes "*".
    EXPECT_EQ(f.Filter(), QStringLiteral("."));

    // The second argument turns off the case-insensitive matching that the other filters here use
    // by default, so "Abc" fails.
    TTextFilter exact(false, false);
    exact.SetRegular(true);
    exact.SetMode(fmInclude);
    ExpectCases(exact, "^a", {{"abc", true}, {"Abc", false}});
}

TEST(TextFilter, InvalidExpressionsAreRefused)
{
    // "*.txt" is a good mask but no valid expression, since "*" has nothing to repeat. The others
    // are an open group, an open set, a reversed repeat count and a group name used twice.
    for (const char* bad : {"(", "[a-", "*.txt", "a{2,1}", "(?<n>x)(?<n>y)"}) {
        TTextFilter f(false);
        f.SetRegular(true);
        f.SetMode(fmInclude);
        try {
            f.SetFilter(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EFilterError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Illegal regular expression!")) << bad;
        }
        EXPECT_EQ(f.Filter(), QStringLiteral(".")) << bad;
        EXPECT_EQ(f.Mode(), fmInclude);
        EXPECT_TRUE(f.MatchesFilter(QStringLiteral("anything"))) << bad;
    }
}

TEST(TextFilter, AssignCopiesTheFilterButNotTheKind)
{
    TTextFilter source(true);
    source.SetRegular(true);
    source.SetMode(fmExclude);
    source.SetFilter(QStringLiteral(R"(\.(tmp|bak)$)"));
    source.SetSeparator(QLatin1Char(';'));

    TTextFilter copy(false);
    copy.Assign(source);
    EXPECT_TRUE(copy.Regular());
    EXPECT_EQ(copy.Mode(), fmExclude);
    EXPECT_EQ(copy.Separator(), QLatin1Char(';'));
    EXPECT_EQ(copy.Filter(), source.Filter());
    // The kind was fixed when the copy was constructed and survives the assignment.
    EXPECT_FALSE(copy.IsFileFilter());
    for (const char* text : {"a.tmp", "a.BAK", "a.doc", "tmp", "", "a.tmp.x"})
        EXPECT_EQ(copy.MatchesFilter(QString::fromUtf8(text)), source.MatchesFilter(QString::fromUtf8(text))) << text;

    // The mask list travels too, and shows again when the copy leaves
    // expression mode.
    source.SetRegular(false);
    // Stored as "*.txt;!old*.*", because the source filters file names. Assign hands over that
    // extended text, so the folder filter shows the added ".*" too.
    source.SetFilter(QStringLiteral("*.txt;!old*"));
    copy.Assign(source);
    EXPECT_FALSE(copy.Regular());
    EXPECT_EQ(copy.Filter(), QStringLiteral("*.txt;!old*.*"));
    // Excluded: what is a ".txt" or does not begin with "old".
    EXPECT_FALSE(copy.MatchesFilter(QStringLiteral("new.txt")));
    // Without a leading "+" one matching item is enough: "new.doc" is no ".txt" but satisfies
    // "!old*", so it counts as a match and is excluded.
    EXPECT_FALSE(copy.MatchesFilter(QStringLiteral("new.doc")));
    // "old.doc" matches neither item, and exclude mode passes what does not match.
    EXPECT_TRUE(copy.MatchesFilter(QStringLiteral("old.doc")));
}

TEST(TextFilter, ResetReturnsToPassingEverything)
{
    TTextFilter f(true);
    f.SetRegular(true);
    f.SetMode(fmInclude);
    f.SetFilter(QStringLiteral("^x"));
    f.Reset();
    EXPECT_FALSE(f.Regular());
    EXPECT_EQ(f.Mode(), fmOff);
    EXPECT_EQ(f.Filter(), QStringLiteral("*"));
    EXPECT_EQ(f.MatchAll(), QStringLiteral("*"));
    // With the mode off any text would pass, so include mode is needed to show that the filter
    // text itself was reset.
    f.SetMode(fmInclude);
    EXPECT_TRUE(f.MatchesFilter(QStringLiteral("abc")));
}
