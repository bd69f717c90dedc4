#pragma once
// The rules of the numeric input fields, apart from any window: how the text
// of an integer field is read and written in its notation, which typed
// characters a field takes, the bounds of a range field and the texts of a
// floating-point field. The controls in foundation/forms only apply them.
#include "foundation/number_texts.h"

#include <QChar>
#include <QString>

#include <cstdint>

namespace corvasta {

enum class TNumFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency, ffNormalized, ffPrefix };

// How an integer field shows its value.
struct TNumberFormat {
    TNumMode NumMode = TNumMode::nmDecimal;
    int Bits = 32;         // 0 is taken as 32
    int Digits = 0;        // 0: automatic (see NumberDigitCount)
    int GroupDigits = 0;   // a blank every so many characters from the right
    bool Prefix = true;    // "$", "%" or "!" in front, and the first typed character chooses the notation
    bool Bytes = false;    // one group per byte, joined with "_"
};

// The notation a leading character selects: "$" hex, "%" octal, "!" binary,
// anything else decimal.
TNumMode NotationOfChar(QChar c);

// Digits shown for the format: Digits, or for 0 in a mode other than
// decimal the digits the width of Bits needs (8 hex, 11 octal, 32 binary,
// 10 zero-padded decimal for 32 bits).
int NumberDigitCount(const TNumberFormat& format);

// The text of a value in the format.
QString NumberDisplayText(int64_t value, const TNumberFormat& format);

struct TNumberReading {
    int64_t Value = 0;
    // Only set when the text was read: an empty text (or a lone sign) is 0
    // and leaves the previous error state alone.
    bool Read = false;
    bool ConvertError = false;
};

// Reads a field's text: the notation is that of its first character with
// prefix set, else inputMode. Parts separated by "_" are bytes of the value
// (each part multiplies what came before by 256); a part that is no number
// counts as 0 and sets ConvertError. Decimal parts are read as 64-bit
// numbers, as the field holds 64-bit values.
TNumberReading ReadNumberText(const QString& text, bool prefix, TNumMode inputMode);

// Whether a typed character passes in the notation (control characters and
// blanks always do; "_" never).
bool NumberCharAccepted(QChar c, TNumMode mode);

// The input notation while typing c: with prefix, the first character of the
// trimmed text decides, or the typed character itself when the text is empty
// or wholly selected.
TNumMode InputNotation(const QString& text, bool wholeSelected, QChar typed, bool prefix, TNumMode current);

// Equal bounds mean no bounds.
bool RangeApplies(int64_t minValue, int64_t maxValue);
int64_t ClampToRange(int64_t value, int64_t minValue, int64_t maxValue);
// "Range check error (1 .. 999)", the bounds written in the mode's notation.
QString RangeErrorText(int64_t minValue, int64_t maxValue, TNumMode mode);

// The platform's float formats (general, exponent, fixed, number) and the
// normalised and prefixed forms of the number texts. Precision counts
// significant digits, digits the decimals.
QString FormatNumFloat(double value, TNumFloatFormat format, int precision, int digits);

// The text of a float field: FormatNumFloat, trimmed, with thSep (null: none)
// between groups of three digits on both sides of the decimal separator.
QString FloatDisplayText(double value, TNumFloatFormat format, int precision, int decimals, QChar thSep);

// Reads a float field's text. An empty text or a lone blank or sign keeps
// previous. False for text that does not parse.
bool ReadFloatText(const QString& text, TNumFloatFormat format, double previous, double& value);
// "'%s' is not a valid floating point value".
QString InvalidFloatText(const QString& text);

bool FloatCharAccepted(QChar c);

}  // namespace corvasta
