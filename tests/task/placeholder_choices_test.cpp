// What the placeholder dialog offers and gives, without the window.
#include "task/placeholder_choices.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(PlaceholderChoices, ChosenItemsGiveTheirPlaceholders)
{
    const struct {
        TPhPage page;
        // The item counts from zero within its page. The cycle reaches the result only for items
        // that carry a number after "#"; other rows pass 2 or 7 and it leaves no trace, as in
        // "%mode%".
        int item, cycle;
        const char* result;
    } cases[] = {
        {pgDate, 0, 2, "%date%"},
        {pgDate, 11, 2, "%year%"},
        {pgTime, 4, 4, "%w#4%"},       // alternating weeks with 4
        {pgTime, 3, 366, "%d#366%"},
        {pgTime, 4, 60, "%w#53%"},     // held to the greatest cycle of weeks
        {pgTime, 5, 13, "%m#12%"},
        {pgTime, 6, 1, "%v#2%"},       // and to the least
        {pgTime, 10, 7, "%mode%"},     // no cycle where there is none
        {pgPath, 0, 2, "%vellpath%"},
        {pgSystem, 7, 2, "%commonprogramfiles(x86)%"},
        {pgMail, 5, 2, "%duration%"},
        {pgPreExec, 8, 2, "%password%"},
        {pgPostExec, 10, 2, "%status%"},
        {pgBuLog, 8, 2, "%drive%"},
        {pgOtherLog, 3, 2, "%yam%"},
        {pgOtherLog, 7, 2, ""},        // the other logs have no destination items
        {pgDate, 12, 2, ""},           // "Other" leads on and gives nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.item));
        // An empty QString compares equal to a null one, so the rows expecting "" accept either
        // from ChosenPlaceholder.
        EXPECT_EQ(ChosenPlaceholder(c.page, c.item, c.cycle), QString::fromLatin1(c.result));
    }
}

TEST(PlaceholderChoices, PagesKindsAndLinks)
{
    EXPECT_EQ(FirstPlaceholderPage(ptTime), pgDate);  // the date page, not the time page
    EXPECT_EQ(FirstPlaceholderPage(ptPath), pgPath);
    EXPECT_EQ(FirstPlaceholderPage(ptMail), pgMail);
    EXPECT_EQ(FirstPlaceholderPage(ptPostEx), pgPostExec);
    EXPECT_EQ(FirstPlaceholderPage(ptOtherLog), pgOtherLog);
    // The counts bound the item numbers used above: with 7 items the last valid one is 6, which is
    // why item 7 of pgOtherLog gives nothing, while items 8 of pgPreExec and 10 of pgPostExec are
    // the last of their pages.
    EXPECT_EQ(PlaceholderItemCount(pgOtherLog), 7);
    EXPECT_EQ(PlaceholderItemCount(pgBuLog), 10);
    EXPECT_EQ(PlaceholderItemCount(pgPreExec), 9);
    EXPECT_EQ(PlaceholderItemCount(pgPostExec), 11);

    const struct {
        TPhPage from;
        int item;
        bool leads;
        TPhPage to;
    } links[] = {
        {pgDate, 12, true, pgTime}, {pgTime, 11, true, pgDate},    {pgPath, 9, true, pgSystem},
        {pgPreExec, 0, true, pgDate}, {pgPostExec, 0, true, pgDate}, {pgDate, 0, false, pgDate},
        {pgBuLog, 9, false, pgDate},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(std::to_string(l.from) + "/" + std::to_string(l.item));
        const TPhLink link = PlaceholderLink(l.from, l.item);
        EXPECT_EQ(link.Leads, l.leads);
        // Page and Item are compared only for items that lead on, so the target in the rows with
        // false is just a filler.
        if (l.leads) {
            EXPECT_EQ(link.Page, l.to);
            // A link opens the new page on its first item.
            EXPECT_EQ(link.Item, 0);
        }
    }
    // These are the limits ChosenPlaceholder holds a cycle to: 60 for item 4 became 53 and 13 for
    // item 5 became 12. A maximum of 0 marks an item without a cycle.
    EXPECT_EQ(PlaceholderCycleMaximum(pgTime, 3), 366);
    EXPECT_EQ(PlaceholderCycleMaximum(pgTime, 4), 53);
    EXPECT_EQ(PlaceholderCycleMaximum(pgTime, 5), 12);
    EXPECT_EQ(PlaceholderCycleMaximum(pgTime, 6), 99);
    EXPECT_EQ(PlaceholderCycleMaximum(pgTime, 7), 0);
    EXPECT_EQ(PlaceholderCycleMaximum(pgDate, 4), 0);
}

}  // namespace
}  // namespace corvasta
