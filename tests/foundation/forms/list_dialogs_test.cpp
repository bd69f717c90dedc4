/*
 * Drives the modal list and input dialogs as a user would. Each test first registers with
 * WhenShown what to do in the window of a given name, then makes the call, which returns only when
 * the dialog closes. A box opened from inside a dialog works the same way, so its answer is
 * prepared before the click that opens it. Afterwards the caller's list, text or index shows that
 * OK writes changes back and Cancel leaves them alone.
 */
#include "foundation/forms/edit_hist_list_dialog.h"
#include "foundation/forms/input_string_dialog.h"
#include "foundation/forms/select_from_list_dialog.h"
#include "foundation/forms/select_list_items_dialog.h"

#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/message_dialogs.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace corvasta;

namespace {

void Click(QWidget* w, const char* name)
{
    QTest::mouseClick(Child<QPushButton>(w, name), Qt::LeftButton);
}

// Answers the next one-line input with text (Enter) or cancels it.
void AnswerInput(const char* window, const QString& text, bool ok = true)
{
    // text and ok are captured by value because the action runs after AnswerInput has returned.
    WhenShown(QString::fromLatin1(window), [text, ok](QWidget* w) {
        auto* field = w->focusWidget();
        // In a one-line field the typed text replaces what stood there; in another kind of field
        // the keys are typed without selecting first.
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
        QTest::keyClicks(field, text);
        PressKey(FocusIn(w), ok ? Qt::Key_Return : Qt::Key_Escape);
    });
}

// The first of rows also becomes the current row. NoUpdate keeps that step from changing the
// selection just made; without it only this row would stay selected. With empty rows the current
// row is left as it was.
void SelectRows(QListWidget* list, const QList<int>& rows)
{
    list->clearSelection();
    for (int row : rows) list->item(row)->setSelected(true);
    if (!rows.isEmpty()) list->setCurrentRow(rows.first(), QItemSelectionModel::NoUpdate);
}

QStringList Texts(const TStringEntries& entries)
{
    QStringList texts;
    for (const auto& e : entries) texts << e.Text;
    return texts;
}

}  // namespace

TEST(InputStringDialog, EnterTakesTheTextAndEscapeLeavesIt)
{
    AnswerInput("InputStringDialog", QStringLiteral("*.tmp"));
    QString text = QStringLiteral("*.bak");
    ASSERT_TRUE(EditString(CenterPos, QString(), QStringLiteral("Mask:"), text));
    EXPECT_EQ(text, QStringLiteral("*.tmp"));
    AnswerInput("InputStringDialog", QStringLiteral("x"), false);
    EXPECT_FALSE(EditString(CenterPos, QString(), QString(), text));
    // Still the text from the first call: the "x" typed before Escape is dropped.
    EXPECT_EQ(text, QStringLiteral("*.tmp"));
}

TEST(SelectFromListDialog, EditingAddsRemovesAndReordersInPlace)
{
    QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    WhenShown(QStringLiteral("SelectFromListDialog"), [](QWidget* w) {
        auto* box = Child<QListWidget>(w, "lbxStringList");
        EXPECT_EQ(box->currentRow(), 1);  // the caller's text is selected
        EXPECT_FALSE(Child<QPushButton>(w, "btnPrompt")->isVisible());
        // The list goes from a, b, c to a, b, c, D; Up makes it a, b, D, c; deleting row 0 leaves
        // b, D, c. The capital shows that the lower-case conversion is applied.
        AnswerInput("InputStringDialog", QStringLiteral("D"));
        Click(w, "btnInsert");
        EXPECT_EQ(box->count(), 4);
        EXPECT_EQ(box->currentRow(), 3);
        Click(w, "UpBtn");
        SelectRows(box, {0});
        Click(w, "btnDelete");  // no question with soNoConfirm; "b" takes its place
        EXPECT_EQ(box->item(box->currentRow())->text(), QStringLiteral("b"));
        PressKey(box, Qt::Key_Return);
    });
    QString text = QStringLiteral("b");
    ASSERT_TRUE(SelectFromList(CenterPos, QStringLiteral("Masks"), QStringLiteral("Masks:"), QString(),
                               soEdit | soOrder | soDelAll | soNoConfirm, 1, TTextChange::tcLower, QString(), list,
                               text));
    EXPECT_EQ(list, (QStringList{"b", "d", "c"}));  // converted to lower case
    EXPECT_EQ(text, QStringLiteral("b"));
}

TEST(SelectFromListDialog, RefusedEntryAndMultipleSelection)
{
    TSelectFromListDialog dialog;
    QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QString error;
    WhenShown(QStringLiteral("SelectFromListDialog"), [&](QWidget* w) {
        // The message box comes up while btnInsert is still being handled, so its answer has to be
        // registered before the click.
        TakeMessage(&error);
        AnswerInput("InputStringDialog", QStringLiteral("bad entry"));
        Click(w, "btnInsert");
        SelectRows(Child<QListWidget>(w, "lbxStringList"), {0, 2});
        Click(w, "OKBtn");
    });
    QString text;
    // The check refuses any text with a blank in it, so "bad entry" does not get into the list.
    // With soMulti the selected rows 0 and 2 come back in one string, joined by "|".
    const int result = dialog.Execute(CenterPos, QString(), QString(), QString(), soEdit | soMulti, 2,
                                      TTextChange::tcNone, QString(), list, text, true,
                                      [](const QString& s) { return !s.contains(QLatin1Char(' ')); });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(error, QStringLiteral("Invalid entry: \"bad entry\""));
    EXPECT_EQ(list, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(text, QStringLiteral("a|c"));
}

TEST(SelectFromListDialog, CancelKeepsListAndTextAndDefaultResets)
{
    QStringList list{QStringLiteral("a")};
    WhenShown(QStringLiteral("SelectFromListDialog"), [](QWidget* w) {
        Click(w, "btnDelAll");
        Click(w, "btnDefault");
        // The default string is split at the comma and the blank, while the quotes hold "my file"
        // together: exe, my file and zip.
        EXPECT_EQ(Child<QListWidget>(w, "lbxStringList")->count(), 3);
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    QString text = QStringLiteral("a");
    EXPECT_FALSE(SelectFromList(CenterPos, QString(), QString(), QString(), soEdit | soDelAll | soNoConfirm, 1,
                                TTextChange::tcNone, QStringLiteral("exe,\"my file\" zip"), list, text));
    EXPECT_EQ(list, QStringList{QStringLiteral("a")});
    EXPECT_EQ(text, QStringLiteral("a"));
}

TEST(SelectListItemsDialog, TicksGoToBitZeroOnly)
{
    // Bit 0 is the tick and the higher bits belong to the caller: 4 (binary 100) starts unticked,
    // 7 (binary 111) ticked.
    QList<TDataEntry> list{{QStringLiteral("zeta"), 4}, {QStringLiteral("alpha"), 7}};
    WhenShown(QStringLiteral("SelectListItemsDialog"), [](QWidget* w) {
        auto* items = Child<QListWidget>(w, "clItems");
        ASSERT_EQ(items->item(0)->text(), QStringLiteral("alpha"));  // sorted
        EXPECT_EQ(items->item(0)->checkState(), Qt::Checked);
        items->setFocus();
        items->setCurrentRow(0);
        QTest::keyClick(items, Qt::Key_Space);  // unticks alpha
        items->setCurrentRow(1);
        QTest::keyClick(items, Qt::Key_Space);  // ticks zeta
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    ASSERT_TRUE(SelectItems(CenterPos, QStringLiteral("Folders"), QString(), QString(), list));
    // Ticking zeta makes 4 into 5 and unticking alpha makes 7 into 6, with the other bits kept.
    // Sorting is for display only: zeta is still first in the caller's list.
    EXPECT_EQ(list[0].Data, 5);
    EXPECT_EQ(list[1].Data, 6);

    WhenShown(QStringLiteral("SelectListItemsDialog"), [](QWidget* w) {
        Click(w, "btSelNone");
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_FALSE(SelectItems(CenterPos, QString(), QString(), QString(), list));
    // All ticks were cleared before Escape, yet bit 0 is still set here.
    EXPECT_EQ(list[0].Data, 5);
}

TEST(EditHistListDialog, MoveEditRemoveAndFreeOnOk)
{
    // Only the addresses matter: they are distinct objects that can be recognised after the lines
    // have moved.
    int a = 1, b = 2, c = 3, d = 4;
    TStringEntries list{{QStringLiteral("a"), &a}, {QStringLiteral("b"), &b}, {QStringLiteral("c"), &c},
                        {QStringLiteral("d"), &d}};
    QString duplicate;
    WhenShown(QStringLiteral("EditHistListDialog"), [&](QWidget* w) {
        auto* box = Child<QListWidget>(w, "lbxList");
        // Rows 0 and 1 have nowhere to go, and d moves from 3 to 2, which gives a, b, d, c. The
        // selection moves with the lines, so three stay selected.
        SelectRows(box, {0, 1, 3});
        Click(w, "UpBtn");  // a and b stay at the top, d moves above c
        EXPECT_EQ(box->item(2)->text(), QStringLiteral("d"));
        EXPECT_EQ(box->selectedItems().size(), 3);
        // Row 3 is now c. The first new name is refused and leaves the line as it was; the second
        // turns it into "C2".
        SelectRows(box, {3});
        TakeMessage(&duplicate);
        AnswerInput("InputTextDialog", QStringLiteral("A"));
        Click(w, "btnEdit");  // "A" is there already (ignoring case)
        AnswerInput("InputTextDialog", QStringLiteral("C2"));
        Click(w, "btnEdit");
        SelectRows(box, {1});
        Click(w, "btnRemove");
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    QList<void*> freed;
    int index = 2;
    ASSERT_TRUE(EditHistList(CenterPos, QString(), QStringLiteral("Servers"), list, true, true, index,
                             [&](void* object) { freed << object; }));
    EXPECT_EQ(duplicate, QStringLiteral("Item \"A\" already exists!"));
    EXPECT_EQ(Texts(list), (QStringList{"a", "d", "C2"}));
    EXPECT_EQ(list[2].Object, &c);  // objects travel with their lines
    // Only the object of the removed line is handed over, not those of moved or edited ones.
    EXPECT_EQ(freed, QList<void*>{&b});
    // index went in as 2 and comes back as 1, the row b was removed from and d now fills.
    EXPECT_EQ(index, 1);
}

TEST(EditHistListDialog, CancelLeavesEverythingAndRemovedSelectionGivesMinusOne)
{
    TStringEntries list{{QStringLiteral("x"), nullptr}, {QStringLiteral("y"), nullptr}};
    WhenShown(QStringLiteral("EditHistListDialog"), [](QWidget* w) {
        EXPECT_FALSE(Child<QPushButton>(w, "btnEdit")->isVisible());
        Click(w, "btnRemove");  // nothing selected: nothing happens
        SelectRows(Child<QListWidget>(w, "lbxList"), {0, 1});
        Click(w, "btnRemove");
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    // Both lines were removed in the dialog, but after Escape the result is false and list is
    // untouched.
    EXPECT_FALSE(DeleteFromHistList(CenterPos, QString(), QString(), list));
    EXPECT_EQ(Texts(list), (QStringList{"x", "y"}));

    WhenShown(QStringLiteral("EditHistListDialog"), [](QWidget* w) {
        Click(w, "btnRemove");  // removes the line selected at first
        PressKey(FocusIn(w), Qt::Key_Return);
    });
    // Row 1, "y", is selected when the dialog opens, so Remove works without a selection made
    // here. No line follows it to take its place, hence -1 afterwards.
    int index = 1;
    ASSERT_TRUE(EditHistList(CenterPos, QString(), QString(), list, true, false, index));
    EXPECT_EQ(Texts(list), QStringList{QStringLiteral("x")});
    EXPECT_EQ(index, -1);
}
