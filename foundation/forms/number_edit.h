#pragma once
// The program's numeric input fields: TNumberEdit (a 64-bit integer in
// decimal, hexadecimal, octal or binary notation), TRangeEdit (with bounds,
// the field of retry counts, delays, ports and sizes), TFloatEdit, and the
// spin buttons TNumUpDown bound to one of them. What the text means and
// which characters are typed is decided in foundation/number_edit_rules.h.
//
// "Leaving the field" is the focus going to another control of the window;
// the window losing the activation (to a message box, a menu) is not.
#include "foundation/number_edit_rules.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace corvasta {

class TCustomNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomNumEdit(QWidget* parent = nullptr);

    // The spin buttons call it; Delta steps.
    virtual void IncrementValue(int Delta);

    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool Value) { autoSelect_ = Value; }

protected:
    // A typed character the filter refuses is dropped.
    virtual bool IsValidChar(QChar Key);
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    static bool LeavesField(const QFocusEvent* event);

private:
    bool autoSelect_ = true;
};

class TNumberEdit : public TCustomNumEdit {
    Q_OBJECT
    Q_PROPERTY(qint64 Value READ Value WRITE SetValue)
    Q_PROPERTY(int GroupDigits READ GroupDigits WRITE SetGroupDigits)
public:
    explicit TNumberEdit(QWidget* parent = nullptr);

    // Reads the text anew (the stored value is not consulted).
    qint64 Value() const;
    virtual void SetValue(qint64 Value);
    // The last reading met a part that was not a number.
    bool CheckError() const { return convertError_; }

    TNumMode NumMode() const { return format_.NumMode; }
    void SetNumMode(TNumMode Value);
    int Bits() const { return format_.Bits; }
    void SetBits(int Value);
    int Digits() const { return format_.Digits; }
    void SetDigits(int Value);
    bool Prefix() const { return format_.Prefix; }
    void SetPrefix(bool Value);
    bool Bytes() const { return format_.Bytes; }
    void SetBytes(bool Value);
    int GroupDigits() const { return format_.GroupDigits; }
    void SetGroupDigits(int Value);

    void IncrementValue(int Delta) override;

protected:
    bool IsValidChar(QChar Key) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Parses the text (and sets the error flag when it was read).
    qint64 ParseText() const;
    void ShowValue(qint64 Value);
    qint64 StoredValue() const { return value_; }
    void SetStoredValue(qint64 Value) { value_ = Value; }

private:
    void Redisplay() { ShowValue(value_); }

    TNumberFormat format_;
    TNumMode inputMode_ = TNumMode::nmDecimal;
    qint64 value_ = 0;
    mutable bool convertError_ = false;
};

class TRangeEdit : public TNumberEdit {
    Q_OBJECT
    Q_PROPERTY(qint64 MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(qint64 MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(bool RangeCheck READ RangeCheck WRITE SetRangeCheck)
public:
    explicit TRangeEdit(QWidget* parent = nullptr);

    // Clamped to the bounds unless they are equal.
    void SetValue(qint64 Value) override;

    qint64 MinValue() const { return minValue_; }
    void SetMinValue(qint64 Value);
    qint64 MaxValue() const { return maxValue_; }
    void SetMaxValue(qint64 Value);
    bool RangeCheck() const { return rangeCheck_; }
    void SetRangeCheck(bool Value) { rangeCheck_ = Value; }
    // The last range test failed.
    bool RangeError() const { return rangeError_; }

signals:
    // The field was left with a value outside its bounds while RangeCheck is
    // set; the focus went back to it and the error box with Message follows.
    void RangeErrorRaised(const QString& Message);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    qint64 minValue_ = 0;
    qint64 maxValue_ = 100;
    bool rangeCheck_ = true;
    bool rangeError_ = false;
};

class TFloatEdit : public TCustomNumEdit {
    Q_OBJECT
public:
    explicit TFloatEdit(QWidget* parent = nullptr);

    // The text read anew; text that is no number gives the stored value
    // (and FloatError reports it).
    double Value() const;
    void SetValue(double Value);
    bool FloatError() const { return floatError_; }

    int Digits() const { return digits_; }
    void SetDigits(int Value);
    int Decimal() const { return decimal_; }
    void SetDecimal(int Value);
    QChar ThSeparator() const { return thSep_; }
    void SetThSeparator(QChar Value);
    TNumFloatFormat FloatFormat() const { return floatFormat_; }
    void SetFloatFormat(TNumFloatFormat Value);
    double StepMultiplier() const { return mult_; }
    void SetStepMultiplier(double Value) { mult_ = Value; }

    void IncrementValue(int Delta) override;

signals:
    // The text is no number: "'%s' is not a valid floating point value".
    void ConvertErrorRaised(const QString& Message);

protected:
    bool IsValidChar(QChar Key) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool Read(double& value) const;
    void Redisplay();

    int digits_ = 10;
    int decimal_ = 2;
    double mult_ = 1.0;
    double value_ = 0;
    TNumFloatFormat floatFormat_ = TNumFloatFormat::ffFixed;
    QChar thSep_;
    mutable bool floatError_ = false;
};

// Two spin buttons beside a field of the same parent.
class TNumUpDown : public QWidget {
    Q_OBJECT
public:
    enum TUDAlignButton { udLeft, udRight };

    explicit TNumUpDown(QWidget* parent = nullptr);

    TCustomNumEdit* Associate() const { return associate_; }
    // Binds the buttons to a field of the same parent (anything else leaves
    // them unbound). A field that another button of the parent already has
    // raises Exception("%s is already associated with %s").
    void SetAssociate(TCustomNumEdit* Field);
    int Increment() const { return increment_; }
    void SetIncrement(int Value) { increment_ = Value; }
    TUDAlignButton AlignButton() const { return alignButton_; }
    void SetAlignButton(TUDAlignButton Value);

    QSize sizeHint() const override { return {16, 21}; }

signals:
    void UpClick();
    void DownClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect UpRect() const;
    QRect DownRect() const;
    void StepUp();
    void StepDown();
    void AlignToAssociate();

    QPointer<TCustomNumEdit> associate_;
    const QObject* associateObject_ = nullptr;  // the same, for the event filter
    int increment_ = 1;
    bool upDown_ = false;
    bool downDown_ = false;
    TUDAlignButton alignButton_ = udRight;
};

}  // namespace corvasta
