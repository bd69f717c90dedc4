/*
 * Checks the one-line summary that GetDirSelectionText builds for a source, comparing whole
 * strings, spaces and brackets included. A table pairs a small change to a source with the text
 * expected after it, and the loop applies each change to a source built anew, so no row sees the
 * settings of another. Expected dates, times and sizes go through the program's own formatting
 * helpers, so the rows test how the parts are put together and not how a date or a size is
 * spelled.
 */
#include "task/source_selection_text.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Fills in the values the time rules print but leaves Mode alone, so a row only has to switch the
// mode. The first row shows that these values stay silent until then: it expects just " [all]".
TExtensionList Source()
{
    TTimePeriod period;
    period.Days = 7;
    period.DayTime = EncodeTime(6, 30, 0, 0);
    period.Dat1 = EncodeDate(2024, 1, 2);
    period.Dat2 = EncodeDate(2024, 3, 4);
    return TExtensionList(period);
}

// The mode is set last, so the one the row names is the one that stands, whatever setting the text
// does to it.
void SetFilter(TExtensionList& s, TFilterMode mode, const char* text)
{
    s.FFilter.SetFilter(QString::fromUtf8(text));
    s.FFilter.SetMode(mode);
}

}  // namespace

// Each rule of the summary in its place, alone and together.
TEST(DirSelectionText, Grammar)
{
    // These three must match Source(): Dat1, Dat2 and the 6:30 start. If one side is changed
    // alone, the from, to, span and today rows fail.
    const QString d1 = DateToStr(EncodeDate(2024, 1, 2));
    const QString d2 = DateToStr(EncodeDate(2024, 3, 4));
    const QString t = TimeToStr(EncodeTime(6, 30, 0, 0));
    const struct {
        const char* what;
        std::function<void(TExtensionList&)> set;
        QString expected;
    } cases[] = {
        {"a new source", [](TExtensionList&) {}, QStringLiteral(" [all]")},
        {"last days by creation, hidden excluded",
         [](TExtensionList& s) {
             // The day count takes the plural here and the singular in the next row. [C] marks the
             // creation time, and the attributes get a bracket of their own inside the outer one.
             s.TmPeriod.Mode = tmLastDays;
             s.TmPeriod.Days = 7;
             s.TmPeriod.TmRef = trCreate;
             s.Attributes.Hidden = amExclude;
         },
         QStringLiteral(" [not older than 7 days[C] [-h]]")},
        {"one day, both times", [](TExtensionList& s) {
             s.TmPeriod.Mode = tmPrevDays;
             s.TmPeriod.Days = 1;
             s.TmPeriod.TmRef = trBoth;
         },
         QStringLiteral(" [older than 1 day[B]]")},
        {"from", [](TExtensionList& s) { s.TmPeriod.Mode = tmNewer; }, QStringLiteral(" [from ") + d1 + ']'},
        {"to", [](TExtensionList& s) { s.TmPeriod.Mode = tmOlder; }, QStringLiteral(" [to ") + d2 + ']'},
        {"span", [](TExtensionList& s) { s.TmPeriod.Mode = tmSpan; },
         QStringLiteral(" [from ") + d1 + QStringLiteral(" to ") + d2 + ']'},
        {"today", [](TExtensionList& s) { s.TmPeriod.Mode = tmToday; }, QStringLiteral(" [today from ") + t + ']'},
        {"since the last backup", [](TExtensionList& s) { s.TmPeriod.Mode = tmUpdate; }, QStringLiteral(" [U]")},
        {"a filter drops the word all",
         [](TExtensionList& s) { SetFilter(s, fmInclude, "*.doc"); }, QStringLiteral(" [only *.doc]")},
        {"a filter behind a time rule, cut at 15",
         [](TExtensionList& s) {
             // The filter text is 23 characters long. Its first 15 are "*.tmp|*.bak|*.o", and two
             // dots show that the rest was cut.
             s.TmPeriod.Mode = tmUpdate;
             SetFilter(s, fmExclude, "*.tmp|*.bak|*.old|*.swp");
         },
         QStringLiteral(" [U, all except *.tmp|*.bak|*.o..]")},
        {"a filter behind the creation mark alone",
         [](TExtensionList& s) {
             // No time mode is set, yet the creation mark is printed, and it alone is enough to
             // drop the word all and to put a comma before the filter.
             s.TmPeriod.TmRef = trCreate;
             SetFilter(s, fmInclude, "a*.txt");
         },
         QStringLiteral(" [[C], only a*.txt]")},
        {"every attribute in order",
         [](TExtensionList& s) {
             // Filled by position, and the letters come out in the same order: + for amInclude, -
             // for amExclude. An ignored attribute prints nothing.
             s.Attributes = {amInclude, amExclude, amInclude, amExclude};
         },
         QStringLiteral(" [all [+a-r+h-s]]")},
        {"smaller", [](TExtensionList& s) {
             s.SizeLimits.Mode = szSmaller;
             // This mode prints MaxSize, while the larger row prints the first of its two bounds:
             // of 10 and 20 only the 10 appears.
             s.SizeLimits.MaxSize = 2048;
         },
         QStringLiteral(" [all <") + SizeStr(2048) + ']'},
        {"attributes and a size range",
         [](TExtensionList& s) {
             s.Attributes.ReadOnly = amInclude;
             s.SizeLimits = {szBetween, 1000, 5000};
         },
         QStringLiteral(" [all [+r] ") + SizeStr(1000) + ".." + SizeStr(5000) + ']'},
        {"larger", [](TExtensionList& s) { s.SizeLimits = {szLarger, 10, 20}; },
         QStringLiteral(" [all >") + SizeStr(10) + ']'},
        {"single files", [](TExtensionList& s) { s.SubDirMode = sdmFiles; }, QStringLiteral(" [F] [all]")},
        {"portable", [](TExtensionList& s) { s.SubDirMode = sdmPortable; }, QStringLiteral(" [P] [all]")},
        {"excluded subfolders",
         [](TExtensionList& s) {
             // The number counts the entries of SubDirList and the sign comes from IncludeDirs. An
             // empty list prints no mark when folders are excluded, but +0 when they are included.
             s.SubDirList.insert(QStringLiteral("/a/x/"), false);
             s.SubDirList.insert(QStringLiteral("/a/y/"), false);
         },
         QStringLiteral(" [-2] [all]")},
        {"included subfolders",
         [](TExtensionList& s) {
             s.IncludeDirs = true;
             s.SubDirList.insert(QStringLiteral("/a/x/"), false);
         },
         QStringLiteral(" [+1] [all]")},
        {"included, none listed", [](TExtensionList& s) { s.IncludeDirs = true; }, QStringLiteral(" [+0] [all]")},
        {"only listed types", [](TExtensionList& s) { s.InclMode = buInclude; }, QStringLiteral(" [all] [I]")},
        {"excluded types listed",
         [](TExtensionList& s) { s.Exclude.Add(QStringLiteral("TMP")); }, QStringLiteral(" [all] [E]")},
    };
    for (const auto& c : cases) {
        TExtensionList s = Source();
        c.set(s);
        EXPECT_EQ(GetDirSelectionText(s), c.expected) << c.what;
    }
}
