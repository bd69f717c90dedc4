/*
 * Tests helpers that change the behaviour of ordinary Qt controls: switching tool tips off for one
 * window or for the whole program, appending to an edit, keeping a combo box's history, and
 * selecting a time field's section on a click. Tool tips are judged by whether a request reaches
 * the button, so no test waits for a tip to appear. The time field test repeats one typing check
 * for several ways of making the selection.
 */
#include "foundation/forms/control_helpers.h"

#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>

using namespace corvasta;

namespace {

// Counts the tool-tip requests that reach it.
class TipButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    int requests = 0;

protected:
    bool event(QEvent* e) override
    {
        // Counted on arrival: a request that an event filter swallows never gets here, so the
        // number stays as it was.
        if (e->type() == QEvent::ToolTip) ++requests;
        return QPushButton::event(e);
    }
};

bool TipShownFor(TipButton* control)
{
    // sendEvent delivers before it returns, so the counter can be compared at once, without
    // hovering or waiting.
    const int before = control->requests;
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(control, &help);
    return control->requests > before;
}

QStringList ItemsOf(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) items.append(combo.itemText(i));
    return items;
}

}  // namespace

TEST(ControlHelpers, HintsOfAWholeWindowSwitchOffAndOn)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    // Puts one button a level deeper, so the switch has to reach nested controls and not just the
    // form's direct children.
    auto* group = new QWidget(&form);
    layout->addWidget(group);
    auto* inner = new TipButton(QStringLiteral("Start"), group);
    inner->setToolTip(QStringLiteral("Starts the backup"));
    auto* button = new TipButton(QStringLiteral("Stop"), &form);
    button->setToolTip(QStringLiteral("Stops the backup"));
    layout->addWidget(button);
    form.show();

    ASSERT_TRUE(TipShownFor(inner));
    SetShowHints(&form, false);
    EXPECT_FALSE(TipShownFor(inner));
    EXPECT_FALSE(TipShownFor(button));
    // The calls aren't counted: after two switches off, a single one on is enough.
    SetShowHints(&form, false);  // twice changes nothing
    SetShowHints(&form, true);
    EXPECT_TRUE(TipShownFor(inner));
    EXPECT_TRUE(TipShownFor(button));
}

// The program's setting covers every window, those opened after it was
// applied too, and a window's own switch cannot bring tips back under it.
TEST(ControlHelpers, HintsOfEveryWindowSwitchOffAndOn)
{
    TipButton before(QStringLiteral("Start"));
    before.setToolTip(QStringLiteral("Starts the backup"));
    before.show();
    SetShowHintsEverywhere(false);
    TipButton later(QStringLiteral("Stop"));
    later.setToolTip(QStringLiteral("Stops the backup"));
    later.show();
    EXPECT_FALSE(TipShownFor(&before));
    EXPECT_FALSE(TipShownFor(&later));
    SetShowHints(&later, true);
    EXPECT_FALSE(TipShownFor(&later));
    SetShowHintsEverywhere(false);  // twice changes nothing
    // Also needed for the tests that follow, because the setting belongs to the whole program and
    // outlives these buttons.
    SetShowHintsEverywhere(true);
    EXPECT_TRUE(TipShownFor(&before));
    EXPECT_TRUE(TipShownFor(&later));
}

TEST(ControlHelpers, AppendToEditLeavesTheCaretAtTheEnd)
{
    QLineEdit edit(QStringLiteral("backup_"));
    // With everything selected, a plain insert would replace "backup_"; the text must be added
    // after it. The caret ends at 7 + 6 = 13.
    edit.selectAll();
    AppendToEdit(&edit, QStringLiteral("%date%"));
    EXPECT_EQ(edit.text(), QStringLiteral("backup_%date%"));
    EXPECT_FALSE(edit.hasSelectedText());
    EXPECT_EQ(edit.cursorPosition(), 13);
}

TEST(ControlHelpers, ComboHistoryKeepsTheLatestOnTop)
{
    QComboBox combo;
    combo.setEditable(true);
    combo.addItems({QStringLiteral("x"), QStringLiteral("ABC"), QStringLiteral("y")});
    // Matches "ABC" regardless of case: the old entry goes and the new spelling takes the top.
    AddComboItem(&combo, QStringLiteral("abc"));
    EXPECT_EQ(ItemsOf(combo), (QStringList{QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.currentText(), QStringLiteral("abc"));

    // Full at the number of items the drop-down shows: the oldest goes.
    combo.setMaxVisibleItems(3);
    AddComboItem(&combo, QStringLiteral("new"));
    EXPECT_EQ(ItemsOf(combo), (QStringList{QStringLiteral("new"), QStringLiteral("abc"), QStringLiteral("x")}));

    // Typed text isn't in the list until the history is updated; it then pushes out "x", the
    // oldest of the three.
    combo.setEditText(QStringLiteral("typed"));
    UpdateComboHistory(&combo);
    EXPECT_EQ(ItemsOf(combo), (QStringList{QStringLiteral("typed"), QStringLiteral("new"), QStringLiteral("abc")}));

    // An empty text adds nothing and pushes nothing out.
    AddComboItem(&combo, QString());
    EXPECT_EQ(combo.count(), 3);
}

// Digits typed over a time field's selection set the time, however the
// selection came about: a click into it, Tab onto it, or the whole text
// selected (by a double click or a drag across it).
TEST(ControlHelpers, DigitsTypedOverASelectedTimeSetIt)
{
    const struct {
        const char* Name;
        std::function<void(QTimeEdit*, QLineEdit*)> Select;
    } ways[] = {
        {"click", [](QTimeEdit*, QLineEdit* text) {
             // Two pixels from the left edge lands on the hours, the section where typing has to
             // begin.
             QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
         }},
        {"tab", [](QTimeEdit* edit, QLineEdit*) { edit->setFocus(Qt::TabFocusReason); }},
        {"whole text", [](QTimeEdit* edit, QLineEdit* text) {
             // Focus comes first, because arriving by Tab makes a selection of its own that would
             // replace the whole-text one.
             edit->setFocus(Qt::TabFocusReason);
             text->selectAll();
         }},
        {"double click", [](QTimeEdit*, QLineEdit* text) {
             QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        auto* edit = new QTimeEdit(&window);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        // Both hour and minutes differ from 12:01, so a field that took only half of the digits
        // fails.
        edit->setTime(QTime(11, 57));
        layout->addWidget(before);
        layout->addWidget(edit);
        SelectSectionOnClick(edit);
        ASSERT_TRUE(ShowActive(&window));
        // Focus starts in the other field, so each way has to bring it to the time field itself.
        before->setFocus();
        auto* text = edit->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        way.Select(edit, text);
        // The selection may be made only after the event has been handled; digits typed before
        // that would not replace it.
        ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasSelectedText(); })) << text->text().toStdString();
        // "12" fills the hours and the typing moves on by itself, so "01" lands in the minutes.
        QTest::keyClicks(edit, QStringLiteral("1201"));
        EXPECT_EQ(edit->time(), QTime(12, 1)) << text->text().toStdString();
    }
}
