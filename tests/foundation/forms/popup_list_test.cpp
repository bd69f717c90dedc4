/*
 * Checks a popup list from its size arithmetic to the pick. Entries go in with a number of their
 * own, ShowList sizes and places the popup, and a click or Enter hands the entry's number, not its
 * row, to OnSelect and hides the popup. A click outside or Escape hides it without that call. The
 * size is tested apart from the window, through PopupListSize.
 */
#include "foundation/forms/popup_list.h"

#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMouseEvent>

using namespace corvasta;

namespace {

// Sends press and release straight to the target, so a point outside it can be delivered too, as
// the outside click below needs. The release names the left button but lists none as held, because
// it has just gone up.
void ClickAt(QWidget* target, QPoint at)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

QStringList PopupTexts(const TListSelectDialog& popup)
{
    QStringList texts;
    for (int i = 0; i < popup.Count(); ++i) texts.append(popup.GetItem(i));
    return texts;
}

}  // namespace

TEST(PopupList, SizeFollowsTheEntries)
{
    // An entry is 17 high plus 6 for the whole list: 5 entries make 91, 20 would make 346 and are
    // cut to the limit of 200. An aHeight of 0 sets no limit. The width is widest + 22, unless
    // widest + 11 is below minWidth, which then applies: 40 + 11 = 51 gives 76, while 70 + 11 = 81
    // gives 92.
    const struct {
        int widest, count, minWidth, aHeight;
        QSize expected;
    } cases[] = {
        {40, 5, 0, 0, {62, 91}},
        {40, 20, 0, 200, {62, 200}},  // scrolls
        {40, 5, 0, 200, {62, 91}},    // fits below the limit
        {40, 5, 76, 0, {76, 91}},
        {70, 5, 76, 0, {92, 91}},
        {65, 1, 76, 0, {87, 23}},     // 65 + 11 is not below 76
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupListSize(c.widest, c.count, c.minWidth, c.aHeight), c.expected) << c.widest << " " << c.count;
}

TEST(PopupList, EntriesAreNumberedByTheirPlaceWhenAdded)
{
    TListSelectDialog sorted;
    EXPECT_EQ(sorted.Add(QStringLiteral("b")), 0);
    EXPECT_EQ(sorted.Add(QStringLiteral("a")), 0);
    // Sorting ignores case; by character code "C" would have come before "a" and returned 0.
    EXPECT_EQ(sorted.Add(QStringLiteral("C")), 2);
    EXPECT_EQ(PopupTexts(sorted), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("C")}));
    EXPECT_EQ(sorted.ItemNumber(0), 0);
    // "b" has moved to row 1 but keeps the 0 it got when added, so numbers may repeat.
    EXPECT_EQ(sorted.ItemNumber(1), 0);

    TListSelectDialog plain;
    plain.SetSorted(false);
    EXPECT_EQ(plain.Add(QStringLiteral("b")), 0);
    EXPECT_EQ(plain.Add(QStringLiteral("a")), 1);
    plain.AddItem(QStringLiteral("x"), 1252);
    plain.AddList({QStringLiteral("one"), QStringLiteral("two")}, QStringLiteral("- "));
    EXPECT_EQ(PopupTexts(plain), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("x"),
                                         QStringLiteral("- one"), QStringLiteral("- two")}));
    EXPECT_EQ(plain.ItemNumber(2), 1252);
    // AddList gives its entries the number 0, not their place, which would be 4 here.
    EXPECT_EQ(plain.ItemNumber(4), 0);

    plain.SetSorted(true);
    EXPECT_EQ(PopupTexts(plain).front(), QStringLiteral("- one"));
    EXPECT_EQ(plain.ItemNumber(plain.Count() - 1), 1252);  // x, its number kept

    plain.Clear();
    EXPECT_EQ(plain.Count(), 0);
}

TEST(PopupList, AClickPicksTheEntrysNumberAndCloses)
{
    TListSelectDialog popup;
    popup.Assign({{QStringLiteral(" Automatic"), 0}, {QStringLiteral("ANSI - Latin I - (1252)"), 1252},
                  {QStringLiteral("UTF-8 - (65001)"), 65001}},
                 0);
    EXPECT_EQ(popup.List()->currentRow(), 0);
    // No entry has the number -1, whereas 0 belongs to the first one and would hide a missing
    // call.
    int picked = -1;
    popup.OnSelect = [&](int number) { picked = number; };

    popup.ShowList(QPoint(100, 100), 0);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.size(), PopupListSize(MaxListWidth(PopupTexts(popup), popup.List()->font()), 3, 0, 0));
    EXPECT_EQ(popup.pos(), QPoint(100, 100));

    QListWidget* list = popup.List();
    // Item views take mouse events on their viewport, and visualItemRect is in viewport
    // coordinates.
    ClickAt(list->viewport(), list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(picked, 1252);
    EXPECT_FALSE(popup.isVisible());

    // Shown again: Enter picks the current entry as well.
    popup.ShowList(QPoint(100, 100), 0);
    list->setCurrentRow(2);
    PressKey(list, Qt::Key_Return);
    EXPECT_EQ(picked, 65001);
    EXPECT_FALSE(popup.isVisible());
}

TEST(PopupList, AClickOutsideClosesWithoutAPick)
{
    TListSelectDialog popup;
    popup.Add(QStringLiteral("one"));
    popup.Add(QStringLiteral("two"));
    bool picked = false;
    popup.OnSelect = [&](int) { picked = true; };
    popup.ShowList(QPoint(100, 100), 0);
    ASSERT_TRUE(popup.isVisible());
    // Up and left of the popup's corner, yet sent to the popup, since Qt delivers clicks outside
    // an open popup to it.
    ClickAt(&popup, QPoint(-20, -20));
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(picked);

    // Escape as well.
    popup.ShowList(QPoint(100, 100), 0);
    PressKey(popup.List(), Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(picked);
}

TEST(PopupList, EmptyListIsNotShown)
{
    TListSelectDialog popup;
    popup.ShowList(QPoint(100, 100), 0);
    EXPECT_FALSE(popup.isVisible());
}
