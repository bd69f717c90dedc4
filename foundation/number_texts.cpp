/*
 * Converts numbers to text and back: integers in several radixes, floating-point values with a
 * power of ten or a unit letter, and byte sizes. The integer writers pad first and group last. The
 * floating-point writers share FormatSignificant, which scales the value by thousands through
 * ScaleToPrefix and reports the step as an index; that index then becomes an exponent or a letter.
 * The Try readers report bad text by returning false, and the throwing integer readers are built
 * on them. A null decimal separator stands for the one in FormatSettings.
 */
#include "foundation/number_texts.h"

#include "foundation/format_settings.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace corvasta {

namespace {

QChar DecimalSeparatorOr(QChar decSep)
{
    return decSep.isNull() ? FormatSettings().DecimalSeparator : decSep;
}

// Fixed notation of the binary value (correctly rounded, ties to even).
QString Fixed(double v, int decimals, QChar decSep)
{
    // The largest double has 309 digits before the point, so the buffer also has room for a sign
    // and the few decimals asked for in this code.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    QString s = QString::fromLatin1(buffer);
    if (decimals > 0) s.replace(QLatin1Char('.'), DecimalSeparatorOr(decSep));
    return s;
}

QString RoundedInteger(double v)
{
    if (!std::isfinite(v)) return Fixed(v, 0, QChar());
    QString s = Fixed(v, 0, QChar());
    // A small negative value such as -0.4 is printed as "-0", which would look odd in a field, so
    // its sign is dropped.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString UnsignedDigits(uint32_t value, int base, int digits)
{
    QString s = QString::number(value, base).toUpper();
    // The width is a minimum: 255 in hex with 4 digits gives 00FF, and with 1 digit still FF.
    if (s.size() < digits) s.prepend(QString(digits - s.size(), QLatin1Char('0')));
    return s;
}

// Digits of one radix after the optional "-" and prefix; blanks ignored.
bool TryRadixToInt64(const QString& text, QChar prefix, int base, int64_t& value)
{
    if (text.isEmpty()) return false;
    QString s = text;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    }
    // The prefix is optional and comes after the sign, so "-%17" and "-17" both read as octal 17,
    // that is -15.
    if (s.startsWith(prefix)) s.remove(0, 1);
    s = RemoveBlanks(s);
    uint64_t v = 0;
    for (const QChar c : s) {
        const int d = c.digitValue();
        // A digit must also fit the radix: 8 is refused in octal and 2 in binary.
        if (!IsDigitChar(c) || d >= base) return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // Negating the unsigned value is defined for every bit pattern, while negating the lowest
    // signed value would overflow.
    value = static_cast<int64_t>(negative ? 0 - v : v);
    return true;
}

long double Pow10(int k)
{
    return std::pow(10.0L, static_cast<long double>(k));
}

// x * 10^k; negative k divides by the exact power, which rounds better
// than multiplying by an inexact 10^-k.
double ScaleByPowerOfTen(double x, int k)
{
    return k >= 0 ? x * static_cast<double>(Pow10(k)) : x / static_cast<double>(Pow10(-k));
}

// Counted from 1, entry i stands for 10^(3i - 18): f is 10^-15, k is 10^3 and T is 10^12. The
// sixth, a blank, is the plain unit. The thresholds in ScaleToPrefix and the exponent formulas
// depend on this order.
const char* const prefixLetters[10] = {"f", "p", "n", "\u00B5", "m", " ", "k", "M", "G", "T"};

}  // namespace

QString PrefixLetter(int index)
{
    if (index < 1 || index > 10) return {};
    return QString::fromUtf8(prefixLetters[index - 1]);
}

QString IntToStrWidth(int64_t value, int width)
{
    const QString s = QString::number(value);
    return s.size() >= width ? s : QString(width - s.size(), QLatin1Char(' ')) + s;
}

QString IntToStrZero(int64_t value, int digits)
{
    const bool negative = value < 0;
    // The magnitude is formed in unsigned arithmetic so that the lowest 64-bit value works too.
    // The sign goes in front of the zeros and is not counted in digits: -5 with 3 digits gives
    // "-005".
    QString s = QString::number(negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    if (s.size() < digits) s.prepend(QString(digits - s.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + s : s;
}

QString IntToDecStr(int64_t value, int width, int group, bool zeroPad)
{
    // Padding comes before grouping, so the filling characters are grouped too: 1234 with width 6,
    // groups of 3 and zeros gives "001 234".
    return GroupDigits(zeroPad ? IntToStrZero(value, width) : IntToStrWidth(value, width), group, QLatin1Char(' '));
}

QString IntToHexStr(int32_t value, int digits, int group)
{
    return GroupDigits(UnsignedDigits(static_cast<uint32_t>(value), 16, digits), group, QLatin1Char(' '));
}

QString IntToOctStr(int32_t value, int digits, int group)
{
    return GroupDigits(UnsignedDigits(static_cast<uint32_t>(value), 8, digits), group, QLatin1Char(' '));
}

QString IntToBinStr(int32_t value, int digits, int group)
{
    return GroupDigits(UnsignedDigits(static_cast<uint32_t>(value), 2, digits), group, QLatin1Char(' '));
}

QString GroupDigits(const QString& s, int n, QChar sep)
{
    if (n <= 0) return s;
    QString out = s;
    // Works from right to left, so an insertion does not shift the places still to come: "1234567"
    // in threes is split at 4 and then at 1. Stopping at 0 avoids a leading separator.
    for (qsizetype a = s.size() - n; a > 0; a -= n) out.insert(a, sep);
    return out;
}

QString PadLeftChar(const QString& s, QChar ch, int len)
{
    return s.size() >= len ? s : QString(len - s.size(), ch) + s;
}

bool TryHexToInt64(const QString& text, int64_t& value)
{
    if (text.isEmpty()) return false;
    QString s = text;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    }
    // The prefix is added when missing, so the digits start at index 1 in either case. A text with
    // nothing behind the prefix is then caught by its length.
    if (!s.startsWith(QLatin1Char('$'))) s.prepend(QLatin1Char('$'));
    s = RemoveBlanks(s);
    if (s.size() < 2) return false;
    uint64_t v = 0;
    for (qsizetype i = 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        int d = -1;
        if (IsDigitChar(c)) d = c.digitValue();
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) d = c.unicode() - 'a' + 10;
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) d = c.unicode() - 'A' + 10;
        // Once the top four bits are in use, another digit would push them out, so the text is
        // refused. Sixteen significant digits still fit, and FFFFFFFFFFFFFFFF reads as -1.
        if (d < 0 || (v >> 60) != 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    value = static_cast<int64_t>(negative ? 0 - v : v);
    return true;
}

bool TryOctToInt64(const QString& s, int64_t& value)
{
    return TryRadixToInt64(s, QLatin1Char('%'), 8, value);
}

bool TryBinToInt64(const QString& s, int64_t& value)
{
    return TryRadixToInt64(s, QLatin1Char('!'), 2, value);
}

int64_t HexToInt64(const QString& s)
{
    int64_t v = 0;
    // The Try form does the work; this one turns its refusal into an exception that quotes the
    // text, as the octal and binary forms below do.
    if (!TryHexToInt64(s, v)) throw EConvertError(SafeFormat(Tr("%s is not a valid hex value"), s));
    return v;
}

int64_t OctToInt64(const QString& s)
{
    int64_t v = 0;
    if (!TryOctToInt64(s, v)) throw EConvertError(SafeFormat(Tr("%s is not a valid octal value"), s));
    return v;
}

int64_t BinToInt64(const QString& s)
{
    int64_t v = 0;
    if (!TryBinToInt64(s, v)) throw EConvertError(SafeFormat(Tr("%s is not a valid binary value"), s));
    return v;
}

bool TryTextToFloat(const QString& text, double& value, QChar decSep)
{
    const QChar sep = DecimalSeparatorOr(decSep);
    const QString s = Trim(text);
    // The number is rebuilt with a plain point as decimal sign, because std::from_chars knows no
    // other and ignores the locale. It also takes no leading plus, which is why that sign is
    // skipped and not copied.
    std::string ascii;
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
        if (s.at(i) == QLatin1Char('-')) ascii += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < n && IsDigitChar(s.at(i))) {
        ascii += static_cast<char>(s.at(i++).unicode());
        ++mantissaDigits;
    }
    if (i < n && s.at(i) == sep) {
        ascii += '.';
        ++i;
        while (i < n && IsDigitChar(s.at(i))) {
            ascii += static_cast<char>(s.at(i++).unicode());
            ++mantissaDigits;
        }
    }
    // Digits on either side of the separator are enough: ".5" and "5." pass, a lone separator does
    // not.
    if (mantissaDigits == 0) return false;
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        ascii += 'e';
        ++i;
        if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) ascii += static_cast<char>(s.at(i++).unicode());
        int exponentDigits = 0;
        while (i < n && IsDigitChar(s.at(i))) {
            ascii += static_cast<char>(s.at(i++).unicode());
            ++exponentDigits;
        }
        // An "E" must be followed by digits, so "1E" and "1E+" are refused.
        if (exponentDigits == 0) return false;
    }
    if (i != n) return false;
    double v = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // Numbers beyond the range of a double, such as 1E400, are refused, and value is written only
    // after every check has passed.
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

int ScaleToPrefix(double& x)
{
    const double a = std::fabs(x);
    // Zero and magnitudes outside 1e-15 to 1e15 have no fitting letter and stay unscaled.
    if (!std::isfinite(x) || a < 1e-15 || a > 1e15) return NoPrefix;
    static constexpr double thresholds[9] = {9.99e-14, 9.99e-11, 9.99e-8, 9.99e-5, 0.0999,
                                             999, 999000, 9.99e8, 9.99e11};
    int index = 1;
    // Each threshold reached moves the index one step up. 1500 passes six of them and gets index
    // 7, so it is scaled by 10^-3 to 1.5; 0.05 passes four, gets index 5 and becomes 50. From
    // 0.0999 up a value keeps the plain unit, so 0.5 does not turn into 500 thousandths.
    for (const double t : thresholds)
        if (a >= t) ++index;
    x = ScaleByPowerOfTen(x, 3 * (NoPrefix - index));
    return index;
}

void FormatSignificant(double x, int digits, QString& text, int& prefix, QChar decSep)
{
    // x is the function's own copy, so the scaling does not reach the caller; from here on it is
    // the number in front of the letter or exponent.
    prefix = ScaleToPrefix(x);
    const int d = std::clamp(digits, 2, 8);
    const QChar sep = DecimalSeparatorOr(decSep);
    if (!std::isfinite(x)) {
        text = std::isnan(x) ? QStringLiteral("NAN") : (x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
        return;
    }
    const long double a = std::fabs(static_cast<long double>(x));
    // f: the number of integer digits of the value as it will be printed.
    int f = 0;
    // Counts the powers of ten that do not exceed the value: 1.5 gives 1, 0.5 gives 0.
    for (long double p = 1; a >= p && f < 400; p *= 10) ++f;
    // Brings the wanted digits in front of the point and rounds to a whole number: 1.5 with 4
    // digits becomes 1500.
    auto scaled = [&](int intDigits) {
        const int k = d - intDigits;
        return std::nearbyint(k >= 0 ? a * Pow10(k) : a / Pow10(-k));
    };
    long double n = scaled(f);
    // Rounding can add a digit. With 4 digits, 9.9996 becomes 10000, which is one too many;
    // counted with two integer digits it becomes 1000 and prints as 10.00.
    if (n >= Pow10(d)) n = scaled(++f);
    if (n == 0) {
        text = QStringLiteral("0") + sep + QString(d, QLatin1Char('0'));
        return;
    }
    QString number = QString::number(static_cast<qint64>(n));
    // The separator goes back in after f digits. Below 1 the number is padded on the left, so
    // 0.0999 with 4 digits keeps its zero. With at least as many integer digits as wanted there is
    // no separator, and zeros fill the rest: 150 with 2 digits is 15 and one zero.
    if (f == 0) text = QStringLiteral("0") + sep + PadLeftChar(number, QLatin1Char('0'), d);
    else if (f < d) text = number.left(f) + sep + number.mid(f);
    else text = number + QString(f - d, QLatin1Char('0'));
    if (x < 0) text.prepend(QLatin1Char('-'));
}

QString FloatToExpStr(double x, int digits, QChar decSep)
{
    if (digits == 1) return RoundedInteger(x);
    QString text;
    int prefix = NoPrefix;
    // Zero digits means automatic: four digits without the trailing zeros, so 1.500 becomes 1.5
    // and 2.000 becomes 2. The check for a separator protects the zeros of a whole number.
    if (digits == 0) {
        FormatSignificant(x, 4, text, prefix, decSep);
        const QChar sep = DecimalSeparatorOr(decSep);
        if (text.contains(sep)) {
            while (text.endsWith(QLatin1Char('0'))) text.chop(1);
            if (text.endsWith(sep)) text.chop(1);
        }
    } else {
        FormatSignificant(x, digits, text, prefix, decSep);
    }
    // Turns the index back into a power of ten: 1500 with 3 digits has index 7, so 3 * 7 - 18 = 3
    // and the text is 1.50E3.
    if (prefix != NoPrefix) text += QLatin1Char('E') + QString::number(3 * prefix - 18);
    return text;
}

QString FloatToPrefixStr(double x, int digits, QChar sep, QChar decSep)
{
    // A single digit asks for the rounded whole number, without scaling and without a letter.
    if (digits == 1) return RoundedInteger(x);
    QString text;
    int prefix = NoPrefix;
    FormatSignificant(x, digits, text, prefix, decSep);
    if (prefix != NoPrefix) {
        if (!sep.isNull()) text += sep;
        text += PrefixLetter(prefix);
    }
    return text;
}

bool TryPrefixStrToFloat(const QString& text, double& value, QChar decSep)
{
    QString s = Trim(text);
    if (s.isEmpty()) {
        value = 0;
        return true;
    }
    int exponent = 0;
    // A text that does not end in a digit must end in a unit letter. Upper and lower case differ,
    // m being a thousandth and M a million, and the blank entry of the plain unit is left out of
    // the search.
    if (!IsDigitChar(s.back())) {
        int index = 0;
        for (int i = 1; i <= 10; ++i)
            if (i != NoPrefix && PrefixLetter(i) == QString(s.back())) index = i;
        if (index == 0) return false;
        s.chop(1);
        s = TrimRight(s);
        // "1.5 k" leaves 1.5 and index 7, so the exponent is 3 and the value 1500.
        exponent = 3 * index - 18;
    }
    double number = 0;
    if (!TryTextToFloat(s, number, decSep)) return false;
    value = ScaleByPowerOfTen(number, exponent);
    return true;
}

bool IsNearlyWhole(double v, int decimals)
{
    if (decimals < 1) return true;
    if (decimals > 2) return false;
    // Within 0.1 of a whole number for one decimal, within 0.01 for two: 2.004 with two decimals
    // counts as whole.
    return std::fabs(v - std::nearbyint(v)) < (decimals == 1 ? 0.1 : 0.01);
}

QString ByteSizeText(int64_t bytes, bool decimal, bool dropDecimals, QChar decSep)
{
    const double step = decimal ? 1000 : 1024;
    // Negative counts are below the step as well and are written in plain bytes.
    if (static_cast<double>(bytes) < step) return QString::number(bytes) + QStringLiteral(" B");
    double c = static_cast<double>(bytes) / step;
    QString unit = decimal ? QStringLiteral("kB") : QStringLiteral("KiB");
    int decimals = -1;
    if (c >= step) {
        c /= step;
        unit = decimal ? QStringLiteral("MB") : QStringLiteral("MiB");
        if (c >= step) {
            c /= step;
            unit = decimal ? QStringLiteral("GB") : QStringLiteral("GiB");
            // There is no larger unit, so 5 TiB appears as 5120.00 GiB, with two decimals whatever
            // the size.
            decimals = 2;
        }
    }
    // Keeps about three significant digits in the smaller units: 1536 bytes give 1.50 KiB and
    // 15360 give 15.0 KiB.
    if (decimals < 0) decimals = c < 10 ? 2 : (c < 100 ? 1 : 0);
    if (dropDecimals && IsNearlyWhole(c, decimals)) decimals = 0;
    return Fixed(c, decimals, decSep) + QLatin1Char(' ') + unit;
}

bool TryStrToByteSize(const QString& text, int64_t& value, QChar decSep)
{
    // Unlike the other readers, this one sets value to 0 when the text is refused.
    value = 0;
    QString s = Trim(text);
    if (s.isEmpty()) s = QStringLiteral("0");
    // The unit is taken off from its end: first an optional B, then an i that selects steps of
    // 1024. "1.5 KiB" leaves "1.5 K", factor 1024 and 1536 bytes; "1.5 KB" gives 1500.
    if (s.endsWith(QLatin1Char('B')) || s.endsWith(QLatin1Char('b'))) s.chop(1);
    double step = 1000;
    if (s.endsWith(QLatin1Char('I')) || s.endsWith(QLatin1Char('i'))) {
        s.chop(1);
        step = 1024;
    }
    s = Trim(s);
    if (s.isEmpty()) return false;
    const QChar last = s.back().unicode() < 128 ? s.back().toUpper() : s.back();
    double factor = 1;
    QString number = s;
    if (last < QLatin1Char('0')) return false;
    if (!IsDigitChar(last)) {
        static const QString units = QStringLiteral("KMGT");
        const qsizetype k = units.indexOf(last);
        if (k < 0) return false;
        // The place in the list gives the power of the step: K the first, M the second, T the
        // fourth.
        factor = std::pow(step, static_cast<double>(k + 1));
        const qsizetype blank = s.indexOf(QLatin1Char(' '));
        number = blank >= 0 ? s.left(blank) : s.left(s.size() - 1);
    }
    double v = 0;
    if (!TryTextToFloat(number, v, decSep)) return false;
    const double bytes = std::nearbyint(v * factor);
    // Beyond the 64-bit range there is no byte count to give.
    if (!(std::fabs(bytes) < 9.2e18)) return false;
    // The limit of 9.2e18 lies just below 2^63, so this conversion cannot leave the range.
    value = static_cast<int64_t>(bytes);
    return true;
}

int64_t PowerOfTwo(int n)
{
    if (n < 0) return 1;
    // Shifting a 64-bit value by 64 or more is undefined, so these exponents get the lowest value,
    // the same pattern that 2^63 gives.
    if (n >= 64) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(uint64_t{1} << n);
}

}  // namespace corvasta
