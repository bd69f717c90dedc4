/*
 * Drives the check-list combo box and the check group box with real mouse and key events, then
 * compares their state, their text and their signals. The combo tests share a fixture of seven
 * weekdays in which bit n of the selection stands for row n. They follow a selection from a click
 * in the open list to the text of the closed box and its tool tip, including the default that
 * steps in when nothing is ticked.
 */
#include "foundation/forms/check_boxes.h"

#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>

using namespace corvasta;

namespace {

struct WeekdayCombo {
    QWidget window;
    // Must stay declared after window, whose address it takes as parent; the window then deletes
    // the combo.
    TCheckComboBox* combo = new TCheckComboBox(&window);
    WeekdayCombo()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(combo);
        // Each item reads "long|short": the closed box shows the short part, the tool tip the long
        // one.
        for (const char* day : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr",
                                "Saturday|Sa", "Sunday|Su"})
            combo->AddChecked(QString::fromLatin1(day), false);
        combo->SetHintPrefix(QStringLiteral("Selected days: "));
        combo->SetDefaultIndex(0);
    }
    QRect ItemRect(int row) const
    {
        // The rectangle is in viewport coordinates, which is why the clicks go to the view's
        // viewport and not to the view.
        return combo->view()->visualRect(combo->model()->index(row, 0));
    }
};

}  // namespace

TEST(CheckComboBox, ClicksInTheOpenListTickSeveralItems)
{
    WeekdayCombo w;
    ASSERT_TRUE(ShowActive(&w.window));
    EXPECT_EQ(w.combo->DisplayText(), QStringLiteral("Mo"));  // the default, with nothing ticked
    QSignalSpy clicks(w.combo, &TCheckComboBox::CheckClick);
    w.combo->showPopup();
    QWidget* list = w.combo->view()->viewport();
    QTest::mouseClick(list, Qt::LeftButton, {}, w.ItemRect(4).center());
    ASSERT_TRUE(w.combo->view()->isVisible());  // stays open
    // The default counts as a real tick once the list is open, so this click takes Monday away and
    // doesn't add it.
    QTest::mouseClick(list, Qt::LeftButton, {}, w.ItemRect(0).center());  // unticks Monday
    // The keyboard way: Space toggles the current row, here Wednesday, and counts as the third
    // click signal.
    w.combo->view()->setCurrentIndex(w.combo->model()->index(2, 0));
    QTest::keyClick(w.combo->view(), Qt::Key_Space);
    EXPECT_EQ(clicks.size(), 3);
    QSignalSpy closed(w.combo, &TCheckComboBox::CloseUp);
    QTest::keyClick(w.combo->view(), Qt::Key_Escape);
    QTRY_COMPARE(closed.size(), 1);
    // Rows 2 and 4 give 4 + 16 = 20. The names below come in row order, although Friday was ticked
    // before Wednesday.
    EXPECT_EQ(w.combo->Selected(), (1u << 2) | (1u << 4));
    EXPECT_EQ(w.combo->DisplayText(), QStringLiteral("We,Fr"));
    EXPECT_EQ(w.combo->toolTip(), QStringLiteral("Selected days: Wednesday,Friday"));
}

TEST(CheckComboBox, UntickingAllInTheListBringsTheDefaultBackOnClosing)
{
    WeekdayCombo w;
    w.combo->SetSelected(1u << 3);
    ASSERT_TRUE(ShowActive(&w.window));
    EXPECT_EQ(w.combo->DisplayText(), QStringLiteral("Th"));
    w.combo->showPopup();
    QTest::mouseClick(w.combo->view()->viewport(), Qt::LeftButton, {}, w.ItemRect(3).center());
    // While the list is open the selection may be empty; the default returns only on closing, and
    // then as a set bit, not just as text.
    EXPECT_EQ(w.combo->DisplayText(), QString());
    w.combo->hidePopup();
    EXPECT_EQ(w.combo->DisplayText(), QStringLiteral("Mo"));
    EXPECT_EQ(w.combo->Selected(), 1u);
}

TEST(CheckComboBox, SelectedAndCaption)
{
    WeekdayCombo w;
    // An index of -1 means no default, so an empty selection stays empty.
    w.combo->SetDefaultIndex(-1);
    w.combo->SetSelected(0);
    EXPECT_EQ(w.combo->DisplayText(), QString());
    EXPECT_EQ(w.combo->CheckedCount(), 0);
    w.combo->SetCaption(QStringLiteral("Days"));
    // Bits 0 and 6 are Monday and Sunday. A caption replaces the short names in the box, while the
    // tool tip still lists the days.
    w.combo->SetSelected(0b1000001);
    EXPECT_EQ(w.combo->DisplayText(), QStringLiteral("Days"));
    EXPECT_EQ(w.combo->toolTip(), QStringLiteral("Selected days: Monday,Sunday"));
    w.combo->SetChecked(99, true);  // outside: nothing
    EXPECT_FALSE(w.combo->IsChecked(99));
    EXPECT_EQ(w.combo->CheckedCount(), 2);
}

// The closed box shows the ticked items side by side: made as small as its
// layout lets it, it still shows every one of them, as it does a caption.
TEST(CheckComboBox, TheWholeWeekTickedIsShownWholeAtTheLeastSize)
{
    for (const char* caption : {"", "Every day of the week, each of them"}) {
        SCOPED_TRACE(caption);
        WeekdayCombo w;
        w.combo->SetCaption(QString::fromLatin1(caption));
        w.combo->SetSelected(0b1111111);
        // The layout's minimum size overrides this request, which yields the smallest box a user
        // could get.
        w.window.resize(1, 1);
        w.window.show();
        QCoreApplication::processEvents();
        QStyleOptionComboBox option;
        option.initFrom(w.combo);
        option.editable = false;
        // The edit field is the part of the box left for text, without frame and arrow; the text's
        // width in the combo's font has to fit into it.
        const QRect field = w.combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, w.combo);
        const QString shown = w.combo->DisplayText();
        EXPECT_LE(w.combo->fontMetrics().horizontalAdvance(shown), field.width())
            << shown.toStdString() << " in " << field.width() << " of " << w.combo->width();
    }
}

TEST(CheckGroupBox, CaptionTickEnablesTheChildren)
{
    QWidget window;
    auto* box = new TCheckGroupBox(&window);
    box->SetCaption(QStringLiteral("Execute &before backup:"));
    auto* layout = new QVBoxLayout(box);
    auto* edit = new QLineEdit(box);
    layout->addWidget(edit);
    ASSERT_TRUE(ShowActive(&window));
    EXPECT_FALSE(edit->isEnabled());
    QSignalSpy clicks(box, &TCheckGroupBox::CheckClick);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(clicks.size(), 1);
    // Unticking from code has to disable the children just as the key press enabled them.
    box->SetChecked(false);
    EXPECT_FALSE(edit->isEnabled());
}
