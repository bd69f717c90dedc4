/*
 * Sends real keys and mouse clicks to the number, range and float fields and to the up/down
 * button, then reads back text, value and signals. The field tests share one path: FieldWindow
 * puts the field beside a second control, ShowActive brings the window up, and TypeAndLeave types
 * and moves the focus away, which is when a value is clamped or an error raised. The up/down test
 * needs no such leaving, as a click steps the bound field directly.
 */
#include "foundation/forms/number_edit.h"

#include "foundation/exceptions.h"
#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace corvasta;

namespace {

// A window with the field under test and a second control to leave it for.
template <class Field>
struct FieldWindow {
    QWidget window;
    Field* field = new Field(&window);
    QLineEdit* other = new QLineEdit(&window);
    FieldWindow()
    {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
    }
    // Call this after ShowActive, since Qt gives a widget the focus only inside an active window.
    // Selecting all makes the first key replace the old text, and focusing the other control sets
    // off the field's checks on leaving.
    void TypeAndLeave(const char* keys)
    {
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(keys));
        other->setFocus(Qt::TabFocusReason);
    }
};

}  // namespace

TEST(NumberEdit, TypedDigitsAreReadAndLettersRefused)
{
    FieldWindow<TNumberEdit> w;
    w.field->SetGroupDigits(3);
    ASSERT_TRUE(ShowActive(&w.window));
    // The "a" is dropped, which leaves 65535; grouping by three digits puts the space into the
    // text, not into Value().
    w.TypeAndLeave("65a535");
    EXPECT_EQ(w.field->text(), QStringLiteral("65 535"));
    EXPECT_EQ(w.field->Value(), 65535);
    EXPECT_FALSE(w.field->CheckError());
}

TEST(NumberEdit, DollarTypedFirstSwitchesToHex)
{
    FieldWindow<TNumberEdit> w;
    ASSERT_TRUE(ShowActive(&w.window));
    // Read as hex, ff is 15 * 16 + 15 = 255.
    w.TypeAndLeave("$ff");
    EXPECT_EQ(w.field->Value(), 255);
    // Leaving shows it in the field's own notation again.
    EXPECT_EQ(w.field->text(), QStringLiteral("255"));
}

TEST(RangeEdit, LeavingOutOfRangeRefusesAndKeepsTheFocus)
{
    FieldWindow<TRangeEdit> w;
    w.field->SetMinValue(1);
    w.field->SetMaxValue(999);
    ASSERT_TRUE(ShowActive(&w.window));
    QSignalSpy errors(w.field, &TRangeEdit::RangeErrorRaised);
    QString shown;
    TakeMessage(&shown);
    w.TypeAndLeave("0");
    // The signal has come by the time TypeAndLeave returns, whereas the message text is waited for
    // with QTRY_COMPARE.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("Range check error (1 .. 999)"));
    EXPECT_TRUE(w.field->RangeError());
    EXPECT_TRUE(w.field->hasFocus());
    EXPECT_EQ(w.field->text(), QStringLiteral("0"));
    QTRY_COMPARE(shown, QStringLiteral("Range check error (1 .. 999)"));
    // Back in the window after the box, leaving with a good value is
    // accepted.
    ASSERT_TRUE(ShowActive(&w.window));
    w.TypeAndLeave("500");
    EXPECT_FALSE(w.field->RangeError());
    EXPECT_EQ(w.field->Value(), 500);
}

TEST(RangeEdit, WithoutRangeCheckLeavingClampsAndEqualBoundsAllowAll)
{
    FieldWindow<TRangeEdit> w;
    w.field->SetMinValue(1);
    w.field->SetMaxValue(999);
    w.field->SetRangeCheck(false);
    ASSERT_TRUE(ShowActive(&w.window));
    w.TypeAndLeave("0");
    EXPECT_EQ(w.field->text(), QStringLiteral("1"));
    w.TypeAndLeave("12345");
    EXPECT_EQ(w.field->Value(), 999);

    w.field->SetRangeCheck(true);
    // Taken literally, 5 .. 5 would refuse -40; equal bounds lift the limits even with the range
    // check on.
    w.field->SetMinValue(5);
    w.field->SetMaxValue(5);
    w.TypeAndLeave("-40");
    EXPECT_FALSE(w.field->RangeError());
    EXPECT_EQ(w.field->Value(), -40);
}

TEST(FloatEdit, LoneSignKeepsTheValueAndBadTextIsReported)
{
    FieldWindow<TFloatEdit> w;
    w.field->SetValue(2.5);
    ASSERT_TRUE(ShowActive(&w.window));
    w.TypeAndLeave("-");
    EXPECT_EQ(w.field->Value(), 2.5);
    QSignalSpy errors(w.field, &TFloatEdit::ConvertErrorRaised);
    QString shown;
    TakeMessage(&shown);
    // The letter e is accepted here, so the whole text reaches the conversion and fails there.
    w.TypeAndLeave("1e5e");
    ASSERT_EQ(errors.size(), 1);
    QTRY_COMPARE(shown, QStringLiteral("'1e5e' is not a valid floating point value"));
    w.TypeAndLeave("x1.25");  // the letter is dropped
    EXPECT_EQ(w.field->Value(), 1.25);
}

TEST(NumUpDown, ClicksStepTheBoundFieldWithinItsBounds)
{
    QWidget window;
    auto* field = new TRangeEdit(&window);
    field->setObjectName(QStringLiteral("edtRetries"));
    field->SetMinValue(0);
    field->SetMaxValue(3);
    auto* spin = new TNumUpDown(&window);
    spin->setObjectName(QStringLiteral("udRetries"));
    spin->SetAssociate(field);
    window.show();
    QSignalSpy ups(spin, &TNumUpDown::UpClick);
    // The height decides the direction: 3 pixels from the top is the up half, 3 from the bottom
    // the down half.
    const QPoint up(8, 3);
    const QPoint down(8, spin->height() - 3);
    for (int i = 0; i < 5; ++i) QTest::mouseClick(spin, Qt::LeftButton, {}, up);
    EXPECT_EQ(field->Value(), 3);  // the maximum holds
    // UpClick counts clicks, not steps: five are reported although the value stopped at 3.
    EXPECT_EQ(ups.size(), 5);
    QTest::mouseClick(spin, Qt::LeftButton, {}, down);
    EXPECT_EQ(field->Value(), 2);
    // Pressed on one half and released over the other: no step.
    QTest::mousePress(spin, Qt::LeftButton, {}, up);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, down);
    EXPECT_EQ(field->Value(), 2);
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Plus);
    EXPECT_EQ(field->Value(), 3);

    // A second button for the same field is refused; an unbound one only
    // reports its clicks.
    auto* second = new TNumUpDown(&window);
    second->setObjectName(QStringLiteral("udOther"));
    EXPECT_THROW(second->SetAssociate(field), Exception);
    QSignalSpy downs(second, &TNumUpDown::DownClick);
    second->show();
    QTest::mouseClick(second, Qt::LeftButton, {}, down);
    EXPECT_EQ(downs.size(), 1);
    // Had the refused association taken hold, this down click would have made it 2.
    EXPECT_EQ(field->Value(), 3);
}
