/*
 * Pins down how a list of tickable items, written "long|short", turns into a short text, a hint
 * and a count, and how ticks pass to and from a 32-bit mask. Working out the text and applying a
 * mask can both change the caller's tick list, so the tests look at the list after the call as
 * well as at the result.
 */
#include "foundation/check_list_rules.h"

#include "foundation/qstring_print.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(CheckListRules, TextsAndDefaultItem)
{
    const QStringList days{QStringLiteral("Monday|Mo"), QStringLiteral("Tuesday|Tu"), QStringLiteral("Friday|Fr"),
                           QStringLiteral("Last")};
    QList<bool> checked{true, false, true, false};
    TCheckListText t = CalcCheckListText(days, checked, 0, QStringLiteral("Selected days: "), 2);
    EXPECT_EQ(t.Display, QStringLiteral("Mo,Fr"));
    EXPECT_EQ(t.Hint, QStringLiteral("Selected days: Monday,Friday"));
    EXPECT_EQ(t.CheckedCount, 2);

    // Everything unticked: empty until the count of the last recalculation
    // is 0, then the default item comes back.
    checked = {false, false, false, false};
    t = CalcCheckListText(days, checked, 0, QString(), 2);
    EXPECT_EQ(t.Display, QString());
    EXPECT_EQ(t.CheckedCount, 0);
    // Handing the previous count back in is what lets the default item, index 0 here, return.
    t = CalcCheckListText(days, checked, 0, QString(), t.CheckedCount);
    EXPECT_EQ(t.Display, QStringLiteral("Mo"));
    EXPECT_TRUE(checked[0]);

    // No default: nothing; an item without "|" shows whole.
    checked = {false, false, false, true};
    t = CalcCheckListText(days, checked, -1, QString(), 0);
    EXPECT_EQ(t.Display, QStringLiteral("Last"));
    EXPECT_EQ(CheckItemLongName(QStringLiteral("First|1st")), QStringLiteral("First"));
    EXPECT_EQ(CheckItemShortName(QStringLiteral("First|1st")), QStringLiteral("1st"));
}

TEST(CheckListRules, MaskCoversTheFirst32Items)
{
    QList<bool> checked(34, false);
    checked[33] = true;
    // The result is 2 although three items are ticked afterwards: item 33 has no bit in the mask
    // and is not counted.
    EXPECT_EQ(ApplyCheckedMask(checked, 0x80000001u), 2);
    EXPECT_TRUE(checked[0]);
    EXPECT_TRUE(checked[31]);
    EXPECT_TRUE(checked[33]);  // beyond the mask: kept
    EXPECT_EQ(CheckedMask(checked), 0x80000001u);
}
