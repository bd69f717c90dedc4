// The rules of the filter dialog, without the window.
#include "task/filter_dialog_rules.h"

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Checks the filter dialog's logic through plain functions, so no window is opened. Which controls
// a mode allows, how a filter text is rewritten and how the edited list is split and joined are
// checked on values alone. The last two tests bring in TTextFilter: a text is first checked and
// its refusal described in a TFilterFault, then a whole choice is stored into a filter. That final
// test keeps one filter throughout, so its steps build on each other and their order matters.
TEST(FilterDialogRules, ModesAllowTheirControls)
{
    // In fmOff the regular flag changes nothing: both rows expect the same values. In the other
    // two modes it takes away the edit list and the evaluation, while RegularEnabled and
    // FieldEnabled stay true.
    const struct {
        TFilterMode mode;
        bool regular;
        bool regularEnabled, editList, field, evaluation;
    } cases[] = {
        {fmOff, false, false, true, false, true},   {fmOff, true, false, true, false, true},
        {fmInclude, false, true, true, true, true}, {fmInclude, true, true, false, true, false},
        {fmExclude, false, true, true, true, true}, {fmExclude, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " regular " << c.regular);
        const TFilterControls got = FilterControlsFor(c.mode, c.regular);
        EXPECT_EQ(got.RegularEnabled, c.regularEnabled);
        EXPECT_EQ(got.EditListEnabled, c.editList);
        EXPECT_EQ(got.FieldEnabled, c.field);
        EXPECT_EQ(got.EvaluationShown, c.evaluation);
    }
}

TEST(FilterDialogRules, AndPrefixAndMatchAllSwap)
{
    EXPECT_EQ(WithAndMode(QStringLiteral("*.doc"), true), QStringLiteral("+*.doc"));
    EXPECT_EQ(WithAndMode(QStringLiteral("+*.doc"), true), QStringLiteral("+*.doc")) << "never a second +";
    EXPECT_EQ(WithAndMode(QStringLiteral("+*.doc"), false), QStringLiteral("*.doc"));
    EXPECT_EQ(WithAndMode(QStringLiteral("*.doc"), false), QStringLiteral("*.doc"));
    EXPECT_EQ(SwapMatchAll(QStringLiteral("*"), true), QStringLiteral("."));
    EXPECT_EQ(SwapMatchAll(QStringLiteral("."), false), QStringLiteral("*"));
    EXPECT_EQ(SwapMatchAll(QStringLiteral("."), true), QStringLiteral("."));
    // Only a text that is the match-all sign as a whole is swapped; a star inside a longer mask
    // stays.
    EXPECT_EQ(SwapMatchAll(QStringLiteral("*.txt"), true), QStringLiteral("*.txt"));
}

TEST(FilterDialogRules, TheListIsEditedOnePerLine)
{
    EXPECT_EQ(SplitFilterList(QStringLiteral("+*.doc|*.txt")), QStringList({"*.doc", "*.txt"}));
    // An empty text still gives one empty line, not an empty list.
    EXPECT_EQ(SplitFilterList(QString()), QStringList({""}));
    EXPECT_EQ(SplitFilterList(QStringLiteral("a||b")), QStringList({"a", "", "b"}));
    EXPECT_EQ(JoinFilterList({"*.doc", "*.txt"}, false), QStringLiteral("*.doc|*.txt"));
    EXPECT_EQ(JoinFilterList({"*.doc", "*.txt"}, true), QStringLiteral("+*.doc|*.txt"));
    // Empty entries are dropped before the first filled one but kept after it: the two in front
    // go, the one before "b" stays as "||".
    EXPECT_EQ(JoinFilterList({"", "", "*.doc", "", "b"}, false), QStringLiteral("*.doc||b"));
    EXPECT_EQ(JoinFilterList({}, false), QString());
    // Splitting drops the leading plus, so the way back needs IsAndList on the original text:
    // "+a|b|c" becomes a, b, c and regains its plus from the second argument.
    for (const char* t : {"+a|b|c", "x", "a||b"}) {
        const QString text = QString::fromLatin1(t);
        EXPECT_EQ(JoinFilterList(SplitFilterList(text), IsAndList(text)), text);
    }
}

TEST(FilterDialogRules, ABrokenExpressionIsRefusedWithItsPosition)
{
    const TTextFilter filter(true);
    // Offsets count from 0, and an unclosed group or bracket is reported at the end of the text:
    // "a(b" gives 3, its length. A refused mask has no position and carries -1, just as an
    // accepted text does, so only the result tells these two apart.
    const struct {
        const char* text;
        bool regular;
        bool ok;
        int offset;
    } cases[] = {
        {"^a.*\\.txt$", true, true, -1}, {"a(b", true, false, 3},   {"ab[c", true, false, 4},
        {"*.doc", true, false, 0},       {"x{2,1}", true, false, 5}, {"*.doc|[ab]*", false, true, -1},
        {"[b-a]", false, false, -1},     {"[abc", false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TFilterFault fault;
        EXPECT_EQ(CheckFilterText(filter, c.regular, QString::fromUtf8(c.text), fault), c.ok);
        EXPECT_EQ(fault.Offset, c.offset);
        EXPECT_EQ(fault.Message.isEmpty(), c.ok);
        EXPECT_EQ(fault.Reason.isEmpty(), c.offset < 0);
    }
    TFilterFault fault;
    ASSERT_FALSE(CheckFilterText(filter, true, QStringLiteral("a(b"), fault));
    const QString shown = FilterFaultText(true, fault);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Invalid filter mask!\r\nShould resemble \\D or A+[bc].")))
        << shown.toStdString();
    // The user's count starts at 1, so offset 3 is shown as 4.
    EXPECT_TRUE(shown.contains(QStringLiteral("character 4"))) << shown.toStdString();
    // A fault without a position adds nothing after the example, which is why the whole text can
    // be compared here.
    fault = TFilterFault();
    EXPECT_EQ(FilterFaultText(false, fault), QStringLiteral("Invalid filter mask!\r\nShould resemble * or [ab]*"));
}

// OK writes mode, kind and text; a refused text or "All" leave what they
// must.
TEST(FilterDialogRules, TheChoiceIsStoredOrRefusedWhole)
{
    TTextFilter filter(true);
    filter.SetRegular(true);
    filter.SetFilter(QStringLiteral("^x"));
    filter.SetMode(fmExclude);
    // Compares mode, kind and text together, so a choice stored only in part is noticed.
    const auto same = [](const TTextFilter& f, TFilterMode mode, bool regular, const QString& text) {
        EXPECT_EQ(f.Mode(), mode);
        EXPECT_EQ(f.Regular(), regular);
        EXPECT_EQ(f.Filter(), text);
    };
    TFilterFault fault;
    EXPECT_FALSE(StoreFilterChoice({fmInclude, true, QStringLiteral("a(b")}, filter, fault));
    // The new mode was valid in itself, yet it is not taken over when the text is refused.
    same(filter, fmExclude, true, QStringLiteral("^x"));
    EXPECT_EQ(fault.Offset, 3);
    EXPECT_FALSE(StoreFilterChoice({fmInclude, false, QStringLiteral("[b-a]")}, filter, fault));
    same(filter, fmExclude, true, QStringLiteral("^x"));

    // "All": only the mode changes, the expression stays for later.
    EXPECT_TRUE(StoreFilterChoice({fmOff, false, QStringLiteral("*")}, filter, fault));
    same(filter, fmOff, true, QStringLiteral("^x"));

    EXPECT_TRUE(StoreFilterChoice({fmInclude, false, QStringLiteral("*.doc|*.txt")}, filter, fault));
    same(filter, fmInclude, false, QStringLiteral("*.doc|*.txt"));
    // Masks ignore case: "*.txt" accepts "a.TXT".
    EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("a.TXT")));
    EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("a.pdf")));

    // An empty text matches everything, as masks: "*" in a file filter.
    EXPECT_TRUE(StoreFilterChoice({fmInclude, true, QString()}, filter, fault));
    same(filter, fmInclude, false, QStringLiteral("*.*"));

    EXPECT_TRUE(StoreFilterChoice({fmExclude, true, QStringLiteral("\\d{4}")}, filter, fault));
    same(filter, fmExclude, true, QStringLiteral("\\d{4}"));
    // Excluding turns the result round, and the expression may match anywhere in the name: "2024"
    // inside it is enough to reject the file.
    EXPECT_FALSE(filter.MatchesFilter(QStringLiteral("img2024.png")));
    EXPECT_TRUE(filter.MatchesFilter(QStringLiteral("img.png")));
}

}  // namespace
}  // namespace corvasta::testing
