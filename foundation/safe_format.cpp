/*
 * Turns a pattern and typed arguments into text in one pass from left to right. FormatText gives
 * both to a Formatter, which copies plain characters and, for each placeholder, reads its options,
 * fetches the argument and renders it by type. Its state is two cursors, one in the pattern and
 * one in the argument list. Number helpers take their separators from FormatSettings(). Mistakes
 * are thrown as EConvertError, which SafeFormatList turns into a visible text.
 */
#include "foundation/safe_format.h"

#include "foundation/format_settings.h"
#include "platform/translation.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace corvasta {

uint64_t FormatArg::asUnsigned() const
{
    switch (kind_) {
    // A negative 32-bit value reads as its 32-bit two's complement, as it
    // would in the patterns' original platform ("%x" of -1 is FFFFFFFF).
    case Kind::Int32: return static_cast<uint32_t>(static_cast<int32_t>(int_));
    // A negative 64-bit value keeps all 64 bits, so "%x" of -1 gives sixteen F's here.
    case Kind::Int64: return static_cast<uint64_t>(int_);
    default: return uint_;
    }
}

double FormatArg::asFloat() const
{
    switch (kind_) {
    case Kind::Float: return float_;
    case Kind::Int32:
    case Kind::Int64: return static_cast<double>(int_);
    default: return static_cast<double>(uint_);
    }
}

namespace {

[[noreturn]] void Invalid(const QString& pattern)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
}

[[noreturn]] void NoArgument(const QString& pattern)
{
    throw EConvertError(QStringLiteral("No argument for format '%1'").arg(pattern));
}

// Precision is the least number of digits, filled with leading zeros and never cutting: 255 in
// base 16 with precision 4 gives "00FF". A precision of -1 adds nothing.
QString Digits(uint64_t value, int base, int precision)
{
    QString s = QString::number(value, base).toUpper();
    if (precision > s.size()) s.prepend(QString(precision - s.size(), QLatin1Char('0')));
    return s;
}

QString SignedDigits(int64_t value, int precision)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the lowest int64_t defined; its magnitude,
    // 9223372036854775808, does not fit the signed type.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    QString s = Digits(magnitude, 10, precision);
    if (negative) s.prepend(QLatin1Char('-'));
    return s;
}

// Fixed notation through the C library (which rounds the binary value
// correctly), then the separators of the format settings.
QString FixedGrouped(double value, int decimals, bool groups)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = std::clamp(decimals, 0, 18);
    // The largest double has 309 digits before the point; with sign, point, 18 decimals and the
    // terminator that is 330 characters, so the clamp above keeps the text within the buffer.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    QString s = QString::fromLatin1(buffer);
    const auto& fs = FormatSettings();
    qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point >= 0) s[point] = fs.DecimalSeparator;
    if (groups) {
        qsizetype end = point >= 0 ? point : s.size();
        qsizetype begin = (s.startsWith(QLatin1Char('-'))) ? 1 : 0;
        // Separators go in from right to left, so the positions still to come do not shift:
        // "1234567" gets one at 4, then at 1. Starting begin behind a minus keeps "-123" from
        // becoming "-,123".
        for (qsizetype i = end - 3; i > begin; i -= 3) s.insert(i, fs.ThousandSeparator);
    }
    return s;
}

// "d.dddE+ddd" with `digits` significant digits and at least three exponent
// digits.
QString Scientific(double value, int digits)
{
    if (std::isnan(value) || std::isinf(value)) return FixedGrouped(value, 0, false);
    digits = std::clamp(digits, 1, 18);
    char buffer[64];
    // The C format counts decimals after the first digit, hence one less than the significant
    // digits. 1234.5 with 5 digits gives "1.2345E+03", which the padding below makes
    // "1.2345E+003".
    std::snprintf(buffer, sizeof buffer, "%.*E", digits - 1, value);
    QString s = QString::fromLatin1(buffer);
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 2);
    const QChar sign = s.at(e + 1);
    while (exponent.size() < 3) exponent.prepend(QLatin1Char('0'));
    mantissa.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return mantissa + QLatin1Char('E') + sign + exponent;
}

QString General(double value, int digits)
{
    if (std::isnan(value) || std::isinf(value)) return FixedGrouped(value, 0, false);
    digits = std::clamp(digits, 1, 18);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    QString s = QString::fromLatin1(buffer);
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    if (e >= 0) {
        // "1.5E+20" keeps its sign; leading zeros of the exponent go.
        QString exponent = s.mid(e + 2);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
        // The two characters kept after the mantissa are the E and its sign, so "1E+05" becomes
        // "1E+5".
        s = s.left(e + 2) + exponent;
    }
    s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return s;
}

QString Currency(double value, int decimals)
{
    const QString symbol = QLocale::system().currencySymbol(QLocale::CurrencySymbol);
    // The absolute value is formatted so that the minus can stand before the whole text.
    QString number = FixedGrouped(std::fabs(value), decimals, true);
    QString s = symbol.isEmpty() ? number : number + QLatin1Char(' ') + symbol;
    return value < 0 ? QLatin1Char('-') + s : s;
}

// Serves a single Run(), since the cursors are not reset. It keeps only a reference to the pattern
// and a view of the arguments, so both must outlive it.
class Formatter {
public:
    Formatter(const QString& pattern, std::span<const FormatArg> args) : pattern_(pattern), args_(args) {}

    QString Run()
    {
        QString out;
        out.reserve(pattern_.size() + 16);
        const qsizetype n = pattern_.size();
        while (pos_ < n) {
            const QChar c = pattern_.at(pos_++);
            if (c != QLatin1Char('%')) {
                out += c;
                continue;
            }
            if (pos_ >= n) Invalid(pattern_);
            if (pattern_.at(pos_) == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++pos_;
                continue;
            }
            out += Placeholder();
        }
        return out;
    }

private:
    QChar Peek() const { return pos_ < pattern_.size() ? pattern_.at(pos_) : QChar(); }

    // Digits or "*"; nothing when neither stands here.
    std::optional<int64_t> Number()
    {
        if (Peek() == QLatin1Char('*')) {
            ++pos_;
            // A "*" uses up an argument, so width and precision arguments stand before the value:
            // "%*d" with 6 and 42 gives 42 in six columns.
            const FormatArg& arg = Next();
            if (!arg.isInteger()) Invalid(pattern_);
            return arg.asInt();
        }
        if (!Peek().isDigit()) return std::nullopt;
        int64_t value = 0;
        while (Peek().isDigit()) {
            value = value * 10 + Peek().digitValue();
            // Checking after each digit stops a long run of digits before it can overflow the
            // integer.
            if (value > 1'000'000) Invalid(pattern_);
            ++pos_;
        }
        return value;
    }

    const FormatArg& Next()
    {
        // The lower bound matters because an index taken from a "*" argument can be negative.
        if (next_ < 0 || next_ >= static_cast<int64_t>(args_.size())) NoArgument(pattern_);
        return args_[static_cast<size_t>(next_++)];
    }

    QString Placeholder()
    {
        // The first number may be an index or a width; only a following colon tells. In "%1:5d"
        // the 1 becomes the zero-based argument index and the 5 is read as width below. Later
        // placeholders go on from there: "%1:s %s" with A, B, C gives "B C".
        std::optional<int64_t> number = Number();
        if (number && Peek() == QLatin1Char(':')) {
            ++pos_;
            next_ = *number;
            number.reset();
        }
        bool left = false;
        if (!number && Peek() == QLatin1Char('-')) {
            left = true;
            ++pos_;
        }
        if (!number) number = Number();
        int64_t width = number.value_or(0);
        // Only a "*" argument can bring a negative width, as a typed minus is consumed above; it
        // means left alignment too.
        if (width < 0) {
            left = true;
            width = -width;
        }
        std::optional<int64_t> precision;
        if (Peek() == QLatin1Char('.')) {
            ++pos_;
            // A point without digits means precision 0, while a negative "*" precision counts as
            // none given.
            precision = Number().value_or(0);
            if (*precision < 0) precision.reset();
        }
        if (pos_ >= pattern_.size()) Invalid(pattern_);
        // Type letters work in either case; a character outside Latin-1 becomes 0 and ends in the
        // default branch.
        const char type = static_cast<char>(pattern_.at(pos_++).toLower().toLatin1());
        // From here -1 stands for no precision, and each type applies its own default.
        const int prec = precision ? static_cast<int>(std::min<int64_t>(*precision, 1000)) : -1;

        QString text;
        switch (type) {
        case 'd': {
            const FormatArg& a = Next();
            if (!a.isInteger()) Invalid(pattern_);
            // Unsigned 64-bit values are printed directly, because those above the signed maximum
            // would turn negative in asInt().
            text = (a.kind() == FormatArg::Kind::UInt64) ? Digits(a.asUnsigned(), 10, prec) : SignedDigits(a.asInt(), prec);
            break;
        }
        case 'u': {
            const FormatArg& a = Next();
            if (!a.isInteger()) Invalid(pattern_);
            text = Digits(a.asUnsigned(), 10, prec);
            break;
        }
        case 'x': {
            const FormatArg& a = Next();
            if (!a.isInteger()) Invalid(pattern_);
            text = Digits(a.asUnsigned(), 16, prec);
            break;
        }
        case 's': {
            const FormatArg& a = Next();
            if (a.kind() != FormatArg::Kind::Text) Invalid(pattern_);
            // For text, precision is a maximum length: "%.3s" of "backup" gives "bac".
            text = (prec >= 0 && prec < a.text().size()) ? a.text().left(prec) : a.text();
            break;
        }
        case 'f':
        case 'n':
        case 'e':
        case 'g':
        case 'm': {
            const FormatArg& a = Next();
            // Integers are accepted here and converted by asFloat(), so "%n" can group a whole
            // number.
            if (a.kind() == FormatArg::Kind::Text || a.kind() == FormatArg::Kind::Pointer) Invalid(pattern_);
            const double v = a.asFloat();
            if (type == 'f') text = FixedGrouped(v, prec < 0 ? 2 : prec, false);
            else if (type == 'n') text = FixedGrouped(v, prec < 0 ? 2 : prec, true);
            else if (type == 'e') text = Scientific(v, prec < 0 ? 15 : prec);
            else if (type == 'g') text = General(v, prec < 0 ? 15 : prec);
            else text = Currency(v, prec < 0 ? 2 : prec);
            break;
        }
        case 'p': {
            const FormatArg& a = Next();
            if (a.kind() != FormatArg::Kind::Pointer) Invalid(pattern_);
            text = Digits(a.pointer(), 16, static_cast<int>(sizeof(void*) * 2));
            break;
        }
        default:
            Invalid(pattern_);
        }
        // Width only pads and never cuts: 42 in width 5 gets three spaces, and a longer text stays
        // whole.
        if (text.size() < width) {
            const QString pad(static_cast<qsizetype>(width) - text.size(), QLatin1Char(' '));
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    const QString& pattern_;
    std::span<const FormatArg> args_;
    qsizetype pos_ = 0;
    int64_t next_ = 0;
};

}  // namespace

QString FormatText(const QString& pattern, std::span<const FormatArg> args)
{
    return Formatter(pattern, args).Run();
}

QString SafeFormatList(const QString& pattern, std::span<const FormatArg> args)
{
    try {
        return FormatText(pattern, args);
    } catch (const Exception&) {
        return Tr("Format error: ") + pattern;
    }
}

}  // namespace corvasta
