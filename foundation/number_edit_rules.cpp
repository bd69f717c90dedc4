/*
 * Turns the values of numeric input fields into text and back, and decides which typed characters
 * and which range they accept. For integers, a notation (decimal, zero-padded decimal, hex, octal
 * or binary) picks the base, the prefix character and the digit count, and the conversions
 * themselves come from the number texts. Writing and reading share the "_" between bytes, so a
 * text split into bytes can be read back. Floating-point texts are formatted first and grouped
 * afterwards. Nothing is stored between calls; separators come from FormatSettings when needed.
 */
#include "foundation/number_edit_rules.h"

#include "foundation/format_settings.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <cmath>
#include <algorithm>

namespace corvasta {

namespace {

// Both decimal notations fall under the default, the plain and the zero-padded one.
int BaseOf(TNumMode mode)
{
    switch (mode) {
        case TNumMode::nmHex: return 16;
        case TNumMode::nmOctal: return 8;
        case TNumMode::nmBin: return 2;
        default: return 10;
    }
}

// The counterpart of NotationOfChar. The null character marks the decimal notations, and
// RangeErrorText relies on it to choose its way of writing.
QChar PrefixOf(TNumMode mode)
{
    switch (mode) {
        case TNumMode::nmHex: return QLatin1Char('$');
        case TNumMode::nmOctal: return QLatin1Char('%');
        case TNumMode::nmBin: return QLatin1Char('!');
        default: return QChar();
    }
}

// The width that holds the largest byte, 255: FF in hex, 11111111 in binary, and three digits in
// octal (377) as in decimal.
int ByteDigits(TNumMode mode)
{
    switch (mode) {
        case TNumMode::nmHex: return 2;
        case TNumMode::nmBin: return 8;
        default: return 3;
    }
}

// Hex, octal and binary write the low 32 bits as an unsigned pattern, so -1 becomes FFFFFFFF in
// hex. The decimal notations return straight from the switch and so carry a sign but no prefix.
// The prefix is added after grouping and is not counted as a digit.
QString WriteOne(int64_t value, TNumMode mode, int digits, int group, bool prefix)
{
    QString text;
    switch (mode) {
        case TNumMode::nmHex: text = IntToHexStr(static_cast<int32_t>(value), digits, group); break;
        case TNumMode::nmOctal: text = IntToOctStr(static_cast<int32_t>(value), digits, group); break;
        case TNumMode::nmBin: text = IntToBinStr(static_cast<int32_t>(value), digits, group); break;
        case TNumMode::nmZeroDec: return IntToDecStr(value, digits, group, true);
        case TNumMode::nmDecimal: return IntToDecStr(value, digits, group, false);
    }
    return prefix ? PrefixOf(mode) + text : text;
}

bool ReadPart(const QString& part, TNumMode mode, int64_t& value)
{
    switch (mode) {
        case TNumMode::nmHex: return TryHexToInt64(part, value);
        case TNumMode::nmOctal: return TryOctToInt64(part, value);
        case TNumMode::nmBin: return TryBinToInt64(part, value);
        default: break;
    }
    QString digits = part;
    // Blanks may come from digit grouping, and toLongLong would refuse them inside a number.
    digits.remove(QLatin1Char(' '));
    bool ok = false;
    value = digits.toLongLong(&ok);
    return ok;
}

// Groups of three digits counted away from position `from`, to the left
// (for the integer part) or to the right (for the decimals).
QString GroupThree(const QString& digits, QChar sep, bool leftOfSeparator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // The distance to the decimal separator decides where a group ends. "1234567" to its left
        // has distances 6 and 3 before the digits 2 and 5, giving "1,234,567"; as decimals it is
        // split after 3 and 6 digits, giving "123,456,7". The test i > 0 prevents a leading
        // separator.
        const qsizetype distance = leftOfSeparator ? n - i : i;
        if (i > 0 && distance % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

}  // namespace

TNumMode NotationOfChar(QChar c)
{
    if (c == QLatin1Char('$')) return TNumMode::nmHex;
    if (c == QLatin1Char('%')) return TNumMode::nmOctal;
    if (c == QLatin1Char('!')) return TNumMode::nmBin;
    return TNumMode::nmDecimal;
}

int NumberDigitCount(const TNumberFormat& format)
{
    // In plain decimal, 0 digits simply means no padding, so nothing is worked out.
    if (format.Digits > 0 || format.NumMode == TNumMode::nmDecimal) return format.Digits;
    const int bits = format.Bits == 0 ? 32 : format.Bits;
    // Round half to even, as the digit counts of 32 bits (8.5 → 8) rely on.
    return static_cast<int>(std::nearbyint(bits * std::log(2.0) / std::log(BaseOf(format.NumMode)) + 0.5));
}

QString NumberDisplayText(int64_t value, const TNumberFormat& format)
{
    const int digits = NumberDigitCount(format);
    if (!format.Bytes) return WriteOne(value, format.NumMode, digits, format.GroupDigits, format.Prefix);
    const int bits = format.Bits == 0 ? 32 : format.Bits;
    QString text;
    // The number of bytes is the width rounded up to whole bytes: 32 bits give 4 rounds, 12 bits
    // give 2.
    for (int i = 1; i <= (bits - 1) / 8 + 1; ++i) {
        const QString byte = WriteOne(value & 0xFF, format.NumMode, ByteDigits(format.NumMode), format.GroupDigits,
                                      format.Prefix);
        // The lowest byte is written first and each further one is put in front, so the highest
        // ends up on the left: 0x1234 in 16 bits becomes "$12_$34".
        text = text.isEmpty() ? byte : byte + QLatin1Char('_') + text;
        value /= 256;
    }
    return text;
}

TNumberReading ReadNumberText(const QString& text, bool prefix, TNumMode inputMode)
{
    TNumberReading reading;
    QString rest = text.trimmed();
    if (rest.isEmpty() || rest == QLatin1String("+") || rest == QLatin1String("-")) return reading;
    // The notation is settled once, before splitting, and holds for all parts: in "$12_34" the
    // second part is hex as well. The text is known to be non-empty here, so taking its first
    // character is allowed.
    const TNumMode mode = prefix ? NotationOfChar(rest[0]) : inputMode;
    reading.Read = true;
    // Each round takes one part off the left and shifts the earlier ones up by a byte: "1_2" gives
    // 1 * 256 + 2 = 258. A part that cannot be read still takes its place as 0, so the bytes
    // around it keep their positions.
    while (!rest.isEmpty()) {
        const qsizetype cut = rest.indexOf(QLatin1Char('_'));
        const QString part = cut < 0 ? rest : rest.left(cut);
        rest = cut < 0 ? QString() : rest.mid(cut + 1);
        int64_t value = 0;
        if (!ReadPart(part, mode, value)) {
            value = 0;
            reading.ConvertError = true;
        }
        // Wraps like the 64-bit value it stands for rather than overflowing.
        const uint64_t shifted = static_cast<uint64_t>(reading.Value) * 256u + static_cast<uint64_t>(value);
        reading.Value = static_cast<int64_t>(shifted);
    }
    return reading;
}

bool NumberCharAccepted(QChar c, TNumMode mode)
{
    // Codes up to 32 include Backspace and Enter, which the field must receive whatever its
    // notation.
    if (c.unicode() <= 32) return true;
    const char16_t u = c.unicode();
    const auto in = [u](char lo, char hi) { return u >= static_cast<char16_t>(lo) && u <= static_cast<char16_t>(hi); };
    switch (mode) {
        case TNumMode::nmHex: return u == '$' || in('0', '9') || in('A', 'F') || in('a', 'f');
        case TNumMode::nmOctal: return u == '%' || in('0', '7');
        case TNumMode::nmBin: return u == '!' || u == '0' || u == '1';
        default: return u == '+' || u == '-' || in('0', '9');
    }
}

TNumMode InputNotation(const QString& text, bool wholeSelected, QChar typed, bool prefix, TNumMode current)
{
    if (!prefix) return current;
    const QString trimmed = text.trimmed();
    // When the whole text is selected, the typed character replaces it and becomes the new first
    // character. With "$1A" in the field, typing 7 stays hex, but with all of it selected the
    // notation becomes decimal.
    return NotationOfChar(!trimmed.isEmpty() && !wholeSelected ? trimmed[0] : typed);
}

bool RangeApplies(int64_t minValue, int64_t maxValue)
{
    return minValue != maxValue;
}

int64_t ClampToRange(int64_t value, int64_t minValue, int64_t maxValue)
{
    // With equal bounds the value passes unchanged: 1200 becomes 999 in 1 .. 999 but stays 1200 in
    // 0 .. 0.
    if (!RangeApplies(minValue, maxValue)) return value;
    if (value < minValue) return minValue;
    if (value > maxValue) return maxValue;
    return value;
}

QString RangeErrorText(int64_t minValue, int64_t maxValue, TNumMode mode)
{
    QString range;
    const QChar prefix = PrefixOf(mode);
    if (prefix.isNull()) {
        range = QString::number(minValue) + QLatin1String(" .. ") + QString::number(maxValue);
    } else {
        const int base = BaseOf(mode);
        // Bounds appear as 32-bit patterns, the way WriteOne shows values, so a lower bound of -1
        // reads $FFFFFFFF in hex.
        const auto digits = [base](int64_t v) { return QString::number(static_cast<uint32_t>(v), base).toUpper(); };
        range = prefix + digits(minValue) + QLatin1String(" .. ") + prefix + digits(maxValue);
    }
    return Tr("Range check error") + QLatin1String(" (") + range + QLatin1Char(')');
}

QString FormatNumFloat(double value, TNumFloatFormat format, int precision, int digits)
{
    const QChar dec = FormatSettings().DecimalSeparator;
    // The lower limit of 1 also keeps 0 away from FloatToExpStr, where it would select automatic
    // digits.
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    QString text;
    switch (format) {
        case TNumFloatFormat::ffNormalized: return FloatToExpStr(value, precision, dec);
        case TNumFloatFormat::ffPrefix: return FloatToPrefixStr(value, precision, QLatin1Char(' '), dec);
        // Qt counts the digits after the point here, while precision includes the one before it:
        // 1234 with precision 3 becomes 1.23E+03.
        case TNumFloatFormat::ffExponent: text = QString::number(value, 'E', precision - 1); break;
        case TNumFloatFormat::ffGeneral: text = QString::number(value, 'G', precision); break;
        case TNumFloatFormat::ffFixed:
        case TNumFloatFormat::ffNumber:
        case TNumFloatFormat::ffCurrency: {
            // A number with more integer digits than precision allows cannot be shown faithfully
            // in fixed form, such as 12345 with precision 4, and goes to the general format. That
            // format does not come back here, so the call nests once at most.
            if (std::isfinite(value) && std::fabs(value) >= std::pow(10.0, precision))
                return FormatNumFloat(value, TNumFloatFormat::ffGeneral, precision, digits);
            // Significant digits first, then the decimals.
            const double rounded = QString::number(value, 'g', precision).toDouble();
            // With precision 5 and 3 decimals, 1234.567 is first rounded to 1234.6 and then
            // written as 1234.600.
            text = QString::number(rounded, 'f', digits);
            if (format != TNumFloatFormat::ffFixed) {
                const qsizetype point = text.indexOf(QLatin1Char('.'));
                const bool negative = text.startsWith(QLatin1Char('-'));
                // The sign is left out of the part to be grouped; counted as a digit, it would put
                // a separator right behind the minus of -123456.
                QString whole = text.mid(negative ? 1 : 0, (point < 0 ? text.size() : point) - (negative ? 1 : 0));
                whole = GroupThree(whole, FormatSettings().ThousandSeparator, true);
                text = (negative ? QStringLiteral("-") : QString()) + whole + (point < 0 ? QString() : text.mid(point));
            }
            break;
        }
    }
    text.replace(QLatin1Char('.'), dec);
    return text;
}

QString FloatDisplayText(double value, TNumFloatFormat format, int precision, int decimals, QChar thSep)
{
    QString text = FormatNumFloat(value, format, precision, decimals).trimmed();
    if (thSep.isNull()) return text;
    // The sign is set aside so that it does not count in a group. With a blank as thSep, the fixed
    // text -1234567.12345 becomes "-1 234 567.123 45", counted outwards from the separator on both
    // sides.
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) text.remove(0, 1);
    const QChar dec = FormatSettings().DecimalSeparator;
    const qsizetype point = text.indexOf(dec);
    QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    text = GroupThree(whole, thSep, true);
    if (point >= 0) text += dec + GroupThree(fraction, thSep, false);
    return negative ? QLatin1Char('-') + text : text;
}

bool ReadFloatText(const QString& text, TNumFloatFormat format, double previous, double& value)
{
    if (text.isEmpty() || text == QLatin1String(" ") || text == QLatin1String("+") || text == QLatin1String("-")) {
        value = previous;
        return true;
    }
    // The prefix form may hold a blank before its letter, which its own reader deals with. For the
    // other formats blanks are taken out below, since they may separate groups. Text that does not
    // parse leaves value unchanged.
    if (format == TNumFloatFormat::ffPrefix) return TryPrefixStrToFloat(text, value);
    QString plain = text;
    plain.remove(QLatin1Char(' '));
    return TryTextToFloat(plain, value);
}

QString InvalidFloatText(const QString& text)
{
    return SafeFormat(Tr("'%s' is not a valid floating point value"), text);
}

// Judges a character by itself, not its place in the text; a sequence like "1E+-" passes here and
// is refused by ReadFloatText.
bool FloatCharAccepted(QChar c)
{
    if (c.unicode() <= 32) return true;
    const char16_t u = c.unicode();
    return u == '+' || u == '-' || (u >= '0' && u <= '9') || u == 'E' || u == 'e' ||
           c == FormatSettings().DecimalSeparator;
}

}  // namespace corvasta
