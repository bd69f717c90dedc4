/*
 * Numeric line edits keep a stored number beside their text, and a pair of spin buttons steps it.
 * A key press is filtered by IsValidChar before it reaches the text; the key release reads the
 * text back into the stored number without rewriting it. Leaving the field formats the text anew
 * or reports what was refused. Spin steps and format changes start from the stored number, not
 * from the text, so that number has to follow the typing.
 */
#include "foundation/forms/number_edit.h"

#include "foundation/exceptions.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace corvasta {

namespace {

// The box comes after the focus event is over: a modal box opened inside it
// would take the focus while the field is still losing it. A window closed
// in the meantime (its Cancel button was what took the focus) wants no box.
void ShowErrorLater(QWidget* field, const QString& message)
{
    // The field is the timer's context object, so its destruction cancels the call and the
    // captured pointer is not used afterwards.
    QTimer::singleShot(0, field, [field, message] {
        if (field->isVisible()) ErrorDialog(message);
    });
}

}  // namespace

// --- TCustomNumEdit ------------------------------------------------------------

TCustomNumEdit::TCustomNumEdit(QWidget* parent) : QLineEdit(parent) {}

// The base class holds no number, so a step changes nothing unless a derived field overrides this.
void TCustomNumEdit::IncrementValue(int) {}

bool TCustomNumEdit::IsValidChar(QChar)
{
    return true;
}

void TCustomNumEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Only keys that yield a single character are filtered; arrow keys have no text, and Ctrl or
    // Alt shortcuts pass through. Pasted text skips the filter, so the parsing must cope with
    // other characters too.
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        !IsValidChar(text[0])) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TCustomNumEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // A click places the cursor where it lands, so only focus gained by other means, such as Tab,
    // selects the text for overtyping.
    if (autoSelect_ && event->reason() != Qt::MouseFocusReason) selectAll();
}

bool TCustomNumEdit::LeavesField(const QFocusEvent* event)
{
    // A popup such as the context menu takes the focus only for a while; half-typed text must not
    // be reformatted or range-checked then.
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

// --- TNumberEdit -----------------------------------------------------------------

TNumberEdit::TNumberEdit(QWidget* parent) : TCustomNumEdit(parent)
{
    setText(QStringLiteral("0"));
}

qint64 TNumberEdit::ParseText() const
{
    const TNumberReading reading = ReadNumberText(text(), format_.Prefix, inputMode_);
    // The flag keeps its previous state when nothing was read. The value is returned even on an
    // error and value_ is left alone, so the caller decides whether to store it.
    if (reading.Read) convertError_ = reading.ConvertError;
    if (reading.ConvertError) QApplication::beep();
    return reading.Value;
}

qint64 TNumberEdit::Value() const
{
    return ParseText();
}

void TNumberEdit::ShowValue(qint64 Value)
{
    // Compared before value_ is overwritten; the modified flag is set last because setText clears
    // it.
    const bool changed = Value != value_;
    value_ = Value;
    setText(NumberDisplayText(Value, format_));
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
    if (changed) setModified(true);
}

void TNumberEdit::SetValue(qint64 Value)
{
    ShowValue(Value);
}

void TNumberEdit::SetNumMode(TNumMode Value)
{
    format_.NumMode = Value;
    // Typing can move the input notation away from the displayed one (see IsValidChar), so both
    // are set together here.
    inputMode_ = Value;
    Redisplay();
}

void TNumberEdit::SetBits(int Value)
{
    format_.Bits = Value == 0 ? 32 : Value;
    Redisplay();
}

void TNumberEdit::SetDigits(int Value)
{
    format_.Digits = Value;
    Redisplay();
}

void TNumberEdit::SetPrefix(bool Value)
{
    format_.Prefix = Value;
    Redisplay();
}

void TNumberEdit::SetBytes(bool Value)
{
    format_.Bytes = Value;
    Redisplay();
}

void TNumberEdit::SetGroupDigits(int Value)
{
    format_.GroupDigits = Value;
    Redisplay();
}

void TNumberEdit::IncrementValue(int Delta)
{
    // SetValue is virtual, so a step in a TRangeEdit is clamped: with bounds 0 to 100, a step of 1
    // from 100 stays at 100.
    SetValue(value_ + Delta);
}

bool TNumberEdit::IsValidChar(QChar Key)
{
    // The key is not inserted yet, so text() is still the old text. In an empty field both strings
    // are equal though nothing is selected, hence the hasSelectedText() test.
    const bool wholeSelected = hasSelectedText() && selectedText() == text();
    inputMode_ = InputNotation(text(), wholeSelected, Key, format_.Prefix, inputMode_);
    if (NumberCharAccepted(Key, inputMode_)) return true;
    return false;
}

void TNumberEdit::keyReleaseEvent(QKeyEvent* event)
{
    // Stored without clamping or reformatting, so the cursor stays put and a range field may hold
    // an out-of-range number while the user types.
    value_ = ParseText();
    TCustomNumEdit::keyReleaseEvent(event);
}

void TNumberEdit::focusOutEvent(QFocusEvent* event)
{
    if (LeavesField(event)) SetValue(ParseText());
    TCustomNumEdit::focusOutEvent(event);
}

// --- TRangeEdit ------------------------------------------------------------------

TRangeEdit::TRangeEdit(QWidget* parent) : TNumberEdit(parent) {}

void TRangeEdit::SetValue(qint64 Value)
{
    TNumberEdit::SetValue(ClampToRange(Value, minValue_, maxValue_));
}

void TRangeEdit::SetMinValue(qint64 Value)
{
    minValue_ = Value;
    // Applies the new bound to the number already held: with a maximum of 100, raising the minimum
    // to 5 turns a stored 0 into 5.
    SetValue(StoredValue());
}

void TRangeEdit::SetMaxValue(qint64 Value)
{
    maxValue_ = Value;
    SetValue(StoredValue());
}

// Calls QLineEdit's handler directly, as TNumberEdit's would clamp the number and hide that it was
// out of range. With bounds 0 to 100, 250 is refused while RangeCheck is set; otherwise SetValue
// turns it into 100.
void TRangeEdit::focusOutEvent(QFocusEvent* event)
{
    if (!LeavesField(event)) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    SetStoredValue(ParseText());
    const qint64 value = StoredValue();
    if (rangeCheck_) rangeError_ = RangeApplies(minValue_, maxValue_) && (value < minValue_ || value > maxValue_);
    if (rangeCheck_ && rangeError_) {
        // The field keeps the text, so that the user sees what was refused.
        QLineEdit::focusOutEvent(event);
        QApplication::beep();
        // This is not a mouse reason, so with AutoSelect on, focusInEvent selects the refused text
        // and the next typing replaces it.
        setFocus(Qt::OtherFocusReason);
        const QString message = RangeErrorText(minValue_, maxValue_, NumMode());
        emit RangeErrorRaised(message);
        ShowErrorLater(this, message);
        return;
    }
    SetValue(value);
    QLineEdit::focusOutEvent(event);
}

// --- TFloatEdit ------------------------------------------------------------------

TFloatEdit::TFloatEdit(QWidget* parent) : TCustomNumEdit(parent)
{
    Redisplay();
}

bool TFloatEdit::Read(double& value) const
{
    floatError_ = !ReadFloatText(text(), floatFormat_, value_, value);
    // The caller gets the last good number even when the text cannot be read.
    if (floatError_) value = value_;
    return !floatError_;
}

double TFloatEdit::Value() const
{
    double value = 0;
    Read(value);
    return value;
}

void TFloatEdit::SetValue(double Value)
{
    const bool changed = !(Value == value_);
    value_ = Value;
    setText(FloatDisplayText(Value, floatFormat_, digits_, decimal_, thSep_));
    if (changed) setModified(true);
}

void TFloatEdit::Redisplay()
{
    setText(FloatDisplayText(value_, floatFormat_, digits_, decimal_, thSep_));
}

void TFloatEdit::SetDigits(int Value)
{
    digits_ = Value;
    Redisplay();
}

void TFloatEdit::SetDecimal(int Value)
{
    decimal_ = Value;
    Redisplay();
}

void TFloatEdit::SetThSeparator(QChar Value)
{
    thSep_ = Value;
    Redisplay();
}

void TFloatEdit::SetFloatFormat(TNumFloatFormat Value)
{
    floatFormat_ = Value;
    Redisplay();
}

void TFloatEdit::IncrementValue(int Delta)
{
    // With a multiplier of 0.5 and an increment of 3, a step down passes -3 and subtracts 1.5.
    SetValue(value_ + mult_ * Delta);
}

bool TFloatEdit::IsValidChar(QChar Key)
{
    return FloatCharAccepted(Key);
}

void TFloatEdit::keyReleaseEvent(QKeyEvent* event)
{
    double value = 0;
    if (Read(value)) value_ = value;
    TCustomNumEdit::keyReleaseEvent(event);
}

void TFloatEdit::focusOutEvent(QFocusEvent* event)
{
    TCustomNumEdit::focusOutEvent(event);
    if (!LeavesField(event)) return;
    double value = 0;
    if (Read(value)) {
        SetValue(value);
        return;
    }
    // Unlike a range error, this does not pull the focus back; the text and the stored number stay
    // as they are.
    const QString message = InvalidFloatText(text());
    emit ConvertErrorRaised(message);
    ShowErrorLater(this, message);
}

// --- TNumUpDown ------------------------------------------------------------------

TNumUpDown::TNumUpDown(QWidget* parent) : QWidget(parent)
{
    resize(16, 21);
    // Focus comes by Tab only, so clicking a button does not take it from the field and trigger
    // its leaving checks.
    setFocusPolicy(Qt::TabFocus);
}

void TNumUpDown::SetAssociate(TCustomNumEdit* Field)
{
    if (Field && parentWidget()) {
        // Checked before the old binding is released, so the exception leaves the present
        // association intact.
        for (TNumUpDown* other : parentWidget()->findChildren<TNumUpDown*>(Qt::FindDirectChildrenOnly))
            if (other != this && other->associate_ == Field)
                throw Exception(SafeFormat(Tr("%s is already associated with %s"), Field->objectName(),
                                           other->objectName()));
    }
    if (associate_) associate_->removeEventFilter(this);
    associate_ = Field && Field->parentWidget() == parentWidget() ? Field : nullptr;
    associateObject_ = associate_.data();
    if (associate_) {
        associate_->installEventFilter(this);
        AlignToAssociate();
    }
}

void TNumUpDown::SetAlignButton(TUDAlignButton Value)
{
    alignButton_ = Value;
    AlignToAssociate();
}

void TNumUpDown::AlignToAssociate()
{
    if (!associate_) return;
    const QRect field = associate_->geometry();
    // QRect::right() is the last column inside the field: at x 100 and width 80 it is 179, so the
    // buttons start at 180, or at 84 on the left.
    const int left = alignButton_ == udRight ? field.right() + 1 : field.left() - 16;
    setGeometry(left, field.top(), 16, field.height());
}

bool TNumUpDown::eventFilter(QObject* watched, QEvent* event)
{
    // Compared as objects: during the field's destruction it is no longer a
    // number field, and reading the typed pointer would be a wrong downcast.
    if (watched == associateObject_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        AlignToAssociate();
    return QWidget::eventFilter(watched, event);
}

// The halves overlap by one pixel, as their frames share the middle line.
QRect TNumUpDown::UpRect() const
{
    // At height 21 this covers rows 0 to 10 and DownRect rows 10 to 20.
    return QRect(0, 0, width(), height() / 2 + 1);
}

QRect TNumUpDown::DownRect() const
{
    return QRect(0, height() / 2, width(), height() - height() / 2);
}

void TNumUpDown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto half = [&](const QRect& r, QStyle::PrimitiveElement arrow, bool down) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = r;
        if (down) option.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        style()->drawPrimitive(arrow, &option, &painter, this);
    };
    half(UpRect(), QStyle::PE_IndicatorArrowUp, upDown_);
    half(DownRect(), QStyle::PE_IndicatorArrowDown, downDown_);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TNumUpDown::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    if (UpRect().contains(event->position().toPoint()))
        upDown_ = true;
    else
        downDown_ = true;
    update();
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // A press on one half and a release over the other steps nothing; both
    // halves are up again afterwards.
    const bool overUp = UpRect().contains(event->position().toPoint());
    // The shared middle row counts as the upper half, as it does on the press.
    const bool overDown = !overUp && DownRect().contains(event->position().toPoint());
    if (overUp && upDown_) StepUp();
    if (overDown && downDown_) StepDown();
    upDown_ = downDown_ = false;
    update();
}

void TNumUpDown::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Plus)
        StepUp();
    else if (event->key() == Qt::Key_Minus)
        StepDown();
    QWidget::keyPressEvent(event);
}

void TNumUpDown::StepUp()
{
    // The step comes before the signal, so a slot sees the new number; the signal is sent even
    // without a field.
    if (associate_) associate_->IncrementValue(increment_);
    emit UpClick();
}

void TNumUpDown::StepDown()
{
    if (associate_) associate_->IncrementValue(-increment_);
    emit DownClick();
}

}  // namespace corvasta
