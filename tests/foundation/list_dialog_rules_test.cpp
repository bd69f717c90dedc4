/*
 * Checks the rules behind list dialogs apart from any window: moving selected lines, laying out
 * answer buttons in rows, and packing a choice together with an option into one number.
 */
#include "foundation/list_dialog_rules.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(ListDialogRules, MovingABlockStopsAtTheEnds)
{
    // Selected lines already packed against the end stay put. For {0, 1, 3} moving up, "a" and "b"
    // stay and "d" passes "c". The new indexes come in the order of movement: ascending for up,
    // descending for down.
    const struct {
        QList<int> selected;
        bool up;
        const char* order;
        QList<int> moved;
    } cases[] = {
        {{0, 1, 3}, true, "abdce", {0, 1, 2}},
        {{3, 1, 0}, true, "abdce", {0, 1, 2}},  // any order of selection
        {{2, 4}, true, "acbed", {1, 3}},
        {{4, 3, 1}, false, "acbde", {4, 3, 2}},
        {{0}, false, "bacde", {1}},
        {{}, true, "abcde", {}},
    };
    for (const auto& c : cases) {
        QList<QChar> lines{'a', 'b', 'c', 'd', 'e'};
        const QList<int> moved = c.up ? MoveSelectedUp(lines, c.selected) : MoveSelectedDown(lines, c.selected);
        EXPECT_EQ(QString(lines.constData(), lines.size()), QString::fromLatin1(c.order)) << c.order;
        EXPECT_EQ(moved, c.moved) << c.order;
    }
}

TEST(ListDialogRules, AnswerRowsFocusAndResult)
{
    // The argument is the highest index, not the count: 4 means five answers, three to a row.
    EXPECT_EQ(AnswerRows(2), (QList<QList<int>>{{0, 1, 2}}));
    EXPECT_EQ(AnswerRows(4), (QList<QList<int>>{{0, 1, 2}, {3, 4}}));
    EXPECT_EQ(AnswerRows(3), (QList<QList<int>>{{0, 1, 2}, {3}}));
    EXPECT_EQ(PreSelectedButton(-1, 2), 2);
    EXPECT_EQ(PreSelectedButton(0, 2), 0);
    // The button is in the low byte, so 258 gives 2. An index past the end, such as 9 below, falls
    // back to the last button, as -1 does.
    EXPECT_EQ(PreSelectedButton(256 + 2, 3), 2);
    EXPECT_EQ(PreSelectedButton(9, 3), 3);
    EXPECT_TRUE(PreSelectedOption(256 + 2));
    // Negative numbers carry no option, though -256 has the bit for 256 set.
    EXPECT_FALSE(PreSelectedOption(-256));
    EXPECT_EQ(SelectResult(2, true), 258);
    EXPECT_EQ(SelectResult(-1, true), -1);
    EXPECT_EQ(WithSelectionBit(4, true), 5);
    EXPECT_EQ(WithSelectionBit(7, false), 6);
}
