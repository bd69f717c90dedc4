/*
 * Text helpers that cut, convert, quote, escape and count, keeping no state between calls. The
 * integer conversions all end in one strict parser, and the quoted forms share one scanner that
 * undoes doubled quotes. The token readers take their piece off the front of the caller's string,
 * so a loop can run until that string is empty. Positions passed in or returned count from 1, with
 * 0 for not found, while the bodies index from 0, hence the +1 and -1 steps. Digit grouping also
 * depends on the decimal separator in FormatSettings, and variable expansion on the process
 * environment.
 */
#include "foundation/string_utils.h"

#include "foundation/format_settings.h"
#include "foundation/safe_format.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace corvasta {

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= 32;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The quoted text that begins at s[pos] (which is quote): the text up to
// the closing quote, doubled quotes made single. pos moves behind the
// closing quote, or to the end when there is none (closed is then false).
QString ExtractQuoted(const QString& s, qsizetype& pos, QChar quote, bool& closed)
{
    QString out;
    closed = false;
    ++pos;
    while (pos < s.size()) {
        const QChar c = s.at(pos);
        if (c == quote) {
            // A quote followed by another is one literal quote, so both are consumed at once;
            // taking them singly would end the text at the first. From "a""b" comes a"b.
            if (pos + 1 < s.size() && s.at(pos + 1) == quote) {
                out += quote;
                pos += 2;
                continue;
            }
            ++pos;
            closed = true;
            return out;
        }
        out += c;
        ++pos;
    }
    return out;
}

// Digits of a strict integer text, after blanks and sign. Hexadecimal text
// may fill maxHexBits; decimal text must fit between the limits.
bool ParseInteger(const QString& s, int maxHexBits, int64_t minValue, int64_t maxValue, int64_t& value)
{
    // Only spaces are skipped here. A leading tab or a trailing blank makes the conversion fail,
    // so callers that expect either must trim first.
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s.at(i) == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (s.at(i) == QLatin1Char('$') || s.at(i) == QLatin1Char('x') || s.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s.at(i) == QLatin1Char('0') &&
               (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // An empty text, a lone sign or a bare prefix such as "$" ends here. On every failing path
    // value keeps what the caller had in it.
    if (i >= n) return false;
    if (hex) {
        uint64_t v = 0;
        const uint64_t limit = maxHexBits >= 64 ? ~uint64_t{0} : ((uint64_t{1} << maxHexBits) - 1);
        for (; i < n; ++i) {
            const int d = HexDigit(s.at(i));
            if (d < 0) return false;
            // Tested before the shift, so that no set bit is pushed out. For 32 bits the bound is
            // 0x0FFFFFFF: a ninth significant digit fails, while leading zeros may be of any
            // number.
            if (v > (limit >> 4)) return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        if (maxHexBits >= 64) {
            // Negating in unsigned arithmetic wraps without undefined behaviour: "-$1" becomes all
            // ones, which is -1.
            value = static_cast<int64_t>(negative ? 0 - v : v);
        } else {
            // Going through 32 bits extends the sign, so "$FFFFFFFF" gives -1 and not 4294967295.
            // The result fits an int32_t by construction, so minValue and maxValue are not
            // consulted for hexadecimal text.
            const auto bits = static_cast<uint32_t>(v);
            value = static_cast<int32_t>(negative ? 0u - bits : bits);
        }
        return true;
    }
    // Accumulated as a negative number, which reaches the minimum too.
    int64_t v = 0;
    for (; i < n; ++i) {
        const QChar c = s.at(i);
        if (!IsDigitChar(c)) return false;
        const int d = c.digitValue();
        // Rejects the digit before v * 10 - d could overflow. Division rounds toward zero, so the
        // bound is exact: with v at -922337203685477580 the digit 8 still passes and reaches the
        // minimum, and 9 fails.
        if (v < (std::numeric_limits<int64_t>::min() + d) / 10) return false;
        v = v * 10 - d;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus must
        // fail before the negation overflows.
        if (v == std::numeric_limits<int64_t>::min()) return false;
        v = -v;
    }
    if (v < minValue || v > maxValue) return false;
    value = v;
    return true;
}

}  // namespace

QString Trim(const QString& s)
{
    // The second loop stops at b, so a text of blanks alone ends with b equal to e and gives an
    // empty result.
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b))) ++b;
    while (e > b && IsBlank(s.at(e - 1))) --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString& s)
{
    qsizetype b = 0;
    while (b < s.size() && IsBlank(s.at(b))) ++b;
    return s.mid(b);
}

QString TrimRight(const QString& s)
{
    qsizetype e = s.size();
    while (e > 0 && IsBlank(s.at(e - 1))) --e;
    return s.left(e);
}

bool TryStrToInt64(const QString& s, int64_t& value)
{
    return ParseInteger(s, 64, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

bool TryStrToInt(const QString& s, int32_t& value)
{
    int64_t v = 0;
    if (!ParseInteger(s, 32, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return false;
    // Loses nothing: ParseInteger has already held decimal text to the 32-bit limits and
    // sign-extended hexadecimal text from 32 bits.
    value = static_cast<int32_t>(v);
    return true;
}

int64_t StrToInt64Def(const QString& s, int64_t def)
{
    int64_t v = 0;
    return TryStrToInt64(s, v) ? v : def;
}

int32_t StrToIntDef(const QString& s, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(s, v) ? v : def;
}

QString QuotedStr(const QString& s, QChar quote)
{
    QString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (const QChar c : s) {
        if (c == quote) out += quote;
        out += c;
    }
    out += quote;
    return out;
}

QString DequotedStr(const QString& s, QChar quote)
{
    if (s.isEmpty() || s.front() != quote) return s;
    qsizetype pos = 0;
    bool closed = false;
    const QString text = ExtractQuoted(s, pos, quote, closed);
    // An unterminated text that does not end with the quote stays as written.
    if ((text.isEmpty() || pos >= s.size()) && s.back() != quote) return s;
    return text;
}

qsizetype PosIgnoreCase(const QString& subStr, const QString& s)
{
    return PosExIgnoreCase(subStr, s, 1);
}

qsizetype PosExIgnoreCase(const QString& subStr, const QString& s, qsizetype offset)
{
    if (subStr.isEmpty() || offset < 1 || offset > s.size()) return 0;
    // The search index is offset - 1, and adding 1 to the result turns both a found index into a
    // position and -1 into 0. Searching "b" in "aBcb" from 3 gives 4.
    return s.indexOf(subStr, offset - 1, Qt::CaseInsensitive) + 1;
}

bool ContainsAnyChar(const QString& s, std::span<const QChar> chars)
{
    // Ignores case, unlike RemoveChars, which compares characters exactly.
    return std::any_of(chars.begin(), chars.end(), [&s](QChar c) { return s.contains(c, Qt::CaseInsensitive); });
}

bool ContainsAnyChar(const QString& s, std::initializer_list<QChar> chars)
{
    return ContainsAnyChar(s, std::span<const QChar>(chars.begin(), chars.size()));
}

QString RemoveChars(const QString& s, std::span<const QChar> chars)
{
    if (s.isEmpty() || chars.empty()) return s;
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (std::find(chars.begin(), chars.end(), c) == chars.end()) out += c;
    return out;
}

QString RemoveChars(const QString& s, std::initializer_list<QChar> chars)
{
    return RemoveChars(s, std::span<const QChar>(chars.begin(), chars.size()));
}

QString UpperFirstChar(const QString& s)
{
    // Only the letters a to z change; an accented first letter is returned as it is.
    if (s.isEmpty() || s.front() < QLatin1Char('a') || s.front() > QLatin1Char('z')) return s;
    QString out = s;
    out[0] = QChar(s.front().unicode() - ('a' - 'A'));
    return out;
}

QString ChangeTextCase(const QString& s, TTextChange change)
{
    switch (change) {
    case TTextChange::tcLower: return s.toLower();
    case TTextChange::tcUpper: return s.toUpper();
    default: return s;
    }
}

QString MakeBlanks(qsizetype count)
{
    return count > 0 ? QString(count, QLatin1Char(' ')) : QString();
}

QString PadRight(const QString& s, qsizetype len)
{
    return s.size() >= len ? s : s + MakeBlanks(len - s.size());
}

QString RemoveBlanks(const QString& s)
{
    // Removes the space character alone; tabs and other control characters stay.
    return RemoveChar(s, QLatin1Char(' '));
}

QString RemoveControlChars(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (c.unicode() >= 32) out += c;
    return out;
}

QString MakeSingleLine(const QString& s, QChar ch)
{
    // The order matters: the CR must be replaced before control characters go. A CR LF pair thus
    // leaves one ch, while a lone LF vanishes without a replacement.
    return RemoveControlChars(ReplaceChar(s, QLatin1Char('\r'), ch));
}

QString RepeatChar(QChar ch, int count)
{
    return QString(std::clamp(count, 0, 255), ch);
}

QString ReplaceChar(const QString& s, QChar oldCh, QChar newCh)
{
    QString out = s;
    return out.replace(oldCh, newCh);
}

QString TrimLeftChar(const QString& s, QChar ch)
{
    qsizetype b = 0;
    while (b < s.size() && s.at(b) == ch) ++b;
    return s.mid(b);
}

QString TrimRightChar(const QString& s, QChar ch)
{
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1) == ch) --e;
    return s.left(e);
}

QString RemoveChar(const QString& s, QChar ch)
{
    QString out = s;
    return out.remove(ch);
}

qsizetype SkipDigits(const QString& s, qsizetype start)
{
    // A start below 1 counts as 1, and a start behind the end gives 0 just as trailing digits do.
    // For "12a" from 1 the result is 3.
    for (qsizetype i = std::max<qsizetype>(start, 1); i <= s.size(); ++i)
        if (!IsDigitChar(s.at(i - 1))) return i;
    return 0;
}

QString CopyFromChar(const QString& s, QChar ch)
{
    const qsizetype p = s.indexOf(ch);
    return p < 0 ? QString() : s.mid(p);
}

QString ReadNextToken(QString& s, QChar sep)
{
    const qsizetype p = s.indexOf(sep);
    QString token;
    if (p < 0) {
        token = s;
        // Leaves the caller's string empty, just as a final sep does. After "a" is read from "a,",
        // a loop on s.isEmpty() ends, and no empty last token is seen.
        s.clear();
    } else {
        token = s.left(p);
        s.remove(0, p + 1);
    }
    return token;
}

QString GetFirstToken(const QString& s, QChar sep)
{
    const qsizetype p = s.indexOf(sep);
    return p < 0 ? s : s.left(p);
}

QString GetFirstTokenTrimmed(const QString& s, QChar sep)
{
    return Trim(GetFirstToken(s, sep));
}

int64_t GetFirstTokenInt(const QString& s, QChar sep, int64_t def)
{
    // Trimming both ends first lets "12 ;x" read as 12 with sep ";", where ReadNextInt would give
    // def because of the blank behind the digits.
    return StrToInt64Def(GetFirstTokenTrimmed(s, sep), def);
}

int64_t ReadNextInt(QString& s, char sep, int64_t def)
{
    s = TrimLeft(s);
    if (s.isEmpty()) return def;
    const auto sepCode = static_cast<unsigned char>(sep);
    qsizetype p = 0;
    while (p < s.size() && (s.at(p).unicode() & 0xFF) != sepCode) ++p;
    const QString token = s.left(p);
    // The minimum covers a token without sep, where p already equals the size. The token is
    // removed even when it is no number, so the next call moves on.
    s.remove(0, std::min(p + 1, s.size()));
    return StrToInt64Def(token, def);
}

QString ReadNextQuotedToken(QString& s, QChar sep, QChar quote)
{
    s = TrimLeft(s);
    if (s.isEmpty()) return {};
    if (s.front() != quote) return ReadNextToken(s, sep);
    bool inside = true;
    qsizetype p = 1;
    for (; p < s.size(); ++p) {
        const QChar c = s.at(p);
        // Every quote flips the state, so a doubled quote flips it twice and leaves it unchanged.
        // From "a,b",c the first comma is passed over, the token is the quoted part and c remains
        // in s.
        if (c == quote) inside = !inside;
        else if (c == sep && !inside) break;
    }
    QString token = s.left(p);
    s.remove(0, std::min(p + 1, s.size()));
    if (token.size() < 3) return {};
    // Blanks between the closing quote and sep must go first: DequotedStr returns an empty quoted
    // text followed by blanks unchanged, quotes included, because it does not end with the quote.
    return DequotedStr(TrimRight(token), quote);
}

QString DelimitedToLines(QString s, QChar sep, QChar quote, int& count)
{
    QStringList lines;
    count = 0;
    bool first = true;
    while (!s.isEmpty()) {
        const QString token = ReadNextQuotedToken(s, sep, quote);
        // The empty first token still becomes a line, so count can be one less than the number of
        // lines: ",a" gives an empty line and a, with a count of 1.
        if (!(first && token.isEmpty())) ++count;
        first = false;
        lines << token;
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString CommaTextToLines(const QString& s)
{
    int count = 0;
    // Splits at commas only, so "a b,c" gives two lines, while CommaTextToList also splits at
    // blanks and gives three items.
    return DelimitedToLines(s, QLatin1Char(','), QLatin1Char('"'), count);
}

QString QuoteIfNeeded(const QString& s, std::span<const QChar> chars)
{
    if (s.isEmpty()) return s;
    // An empty set of characters means quote in any case, not quote never.
    const bool needed = chars.empty() || std::any_of(chars.begin(), chars.end(), [&s](QChar c) { return s.contains(c); });
    return needed ? QuotedStr(s, QLatin1Char('"')) : s;
}

QString QuoteIfNeeded(const QString& s, std::initializer_list<QChar> chars)
{
    return QuoteIfNeeded(s, std::span<const QChar>(chars.begin(), chars.size()));
}

QString QuoteIfBlank(const QString& s)
{
    return QuoteIfNeeded(s, {QLatin1Char(' ')});
}

QStringList CommaTextToList(const QString& s)
{
    QStringList list;
    const QChar quote = QLatin1Char('"');
    const QChar delimiter = QLatin1Char(',');
    const qsizetype n = s.size();
    auto blank = [&s](qsizetype i) { return s.at(i).unicode() >= 1 && s.at(i).unicode() <= 32; };
    qsizetype p = 0;
    while (p < n && blank(p)) ++p;
    while (p < n) {
        QString item;
        if (s.at(p) == quote) {
            bool closed = false;
            item = ExtractQuoted(s, p, quote, closed);
        } else {
            const qsizetype start = p;
            while (p < n && s.at(p).unicode() > 32 && s.at(p) != delimiter) ++p;
            item = s.mid(start, p - start);
        }
        list << item;
        while (p < n && blank(p)) ++p;
        if (p < n && s.at(p) == delimiter) {
            // A comma as the very last character stands for one more empty item, which the outer
            // loop would not reach: "a," gives a and an empty text.
            if (p + 1 >= n) list << QString();
            do {
                // Steps over one comma and the blanks behind it, not over a second comma, so
                // "a,,b" keeps its empty middle item.
                ++p;
            } while (p < n && blank(p));
        }
    }
    return list;
}

QString ListToCommaText(const QStringList& list)
{
    // Without this a list of one empty item would become an empty text, which CommaTextToList
    // reads back as a list without items.
    if (list.size() == 1 && list.front().isEmpty()) return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(list.size());
    for (const QString& item : list) {
        const bool quote = std::any_of(item.begin(), item.end(), [](QChar c) {
            return c.unicode() <= 32 || c == QLatin1Char('"') || c == QLatin1Char(',');
        });
        parts << (quote ? QuotedStr(item, QLatin1Char('"')) : item);
    }
    return parts.join(QLatin1Char(','));
}

QString SortCommaText(const QString& s)
{
    QStringList unique;
    for (const QString& item : CommaTextToList(s)) {
        const bool seen = std::any_of(unique.begin(), unique.end(), [&item](const QString& u) {
            return u.compare(item, Qt::CaseInsensitive) == 0;
        });
        // The first spelling met is the one kept: "b,A,a" becomes "A,b". Removing duplicates
        // before sorting makes this depend on the input order.
        if (!seen) unique << item;
    }
    std::stable_sort(unique.begin(), unique.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return ListToCommaText(unique);
}

int CountSubStr(const QString& subStr, const QString& s)
{
    if (subStr.isEmpty()) return 0;
    int count = 0;
    // Advancing by one character rather than by the length of subStr is what counts overlaps: "aa"
    // in "aaaa" is found at indexes 1 and 2, giving 2.
    for (qsizetype p = s.indexOf(subStr, 1); p >= 0; p = s.indexOf(subStr, p + 1)) ++count;
    return count;
}

QString InsertThousandSeparators(const QString& s, QChar sep, bool fractionOnly)
{
    QString r = Trim(s);
    if (r.isEmpty() || sep.isNull()) return r;
    const bool negative = r.startsWith(QLatin1Char('-'));
    // The sign is taken off before grouping, since it would count as a digit place and turn "-123"
    // into "-,123" with a comma as sep. finish puts it back.
    if (negative) r.remove(0, 1);
    auto finish = [negative](const QString& t) { return negative ? QLatin1Char('-') + t : t; };

    // 1-based positions as the rule is stated: d the decimal separator (or
    // the end of the leading digits), e the end of the digits after it.
    const QChar decimal = FormatSettings().DecimalSeparator;
    qsizetype d = r.indexOf(decimal) + 1;
    if (d == 0 && fractionOnly) return finish(r);
    // SkipDigits gives 0 when the digits run to the end, so e is then set just behind the text.
    // Without a decimal separator the scan starts at the first character, and d becomes the end of
    // the leading digits.
    qsizetype e = SkipDigits(r, d + 1);
    if (e == 0) e = r.size() + 1;
    if (d == 0) d = e;

    // Separators go in from right to left, so an insertion does not shift the places still to
    // come: 1234567 becomes 1234,567 and then 1,234,567.
    QString integer = r.left(d - 1);
    if (!fractionOnly)
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3) integer.insert(i, sep);

    QString middle;
    if (d < e) {
        // Decimals are grouped from the left, away from the decimal separator: .891234 becomes
        // .891,234 with a comma as sep.
        const QString decimals = r.mid(d, e - d - 1);
        middle = r.at(d - 1);
        for (qsizetype i = 0; i < decimals.size(); i += 3) {
            if (i > 0) middle += sep;
            middle += decimals.mid(i, 3);
        }
    }
    // Whatever follows the digits is kept as written. For "12345 KB" d and e are both 6, the
    // number becomes 12,345 and " KB" is appended.
    const QString rest = r.mid(std::min(e - 1, r.size()));
    return finish(integer + middle + rest);
}

QString EscapeChars(const QString& s, const QString& chars)
{
    QString out = s;
    // Each pass also sees the escapes written by earlier ones. A "%" in chars must therefore come
    // first: with "%:" the text "%:" becomes %0025%003A, but with ":%" the "%" of the colon's
    // escape is escaped again.
    for (const QChar c : chars)
        out.replace(c, QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
    return out;
}

QString UnescapeChars(const QString& s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        // Four characters must follow the "%"; a shorter or non-hexadecimal sequence is copied
        // unchanged.
        if (c == QLatin1Char('%') && i + 4 < n) {
            int code = 0;
            bool hex = true;
            for (qsizetype k = 1; k <= 4 && hex; ++k) {
                const int d = HexDigit(s.at(i + k));
                hex = d >= 0;
                code = code * 16 + d;
            }
            if (hex) {
                out += QChar(static_cast<char16_t>(code));
                // Skips the digits, and the decoded character is not looked at again: "%00250041"
                // gives "%0041", not "A".
                i += 4;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString GetNextEnclosed(const QString& s, QChar ch, qsizetype& pos)
{
    if (pos < 1) return {};
    const qsizetype open = s.indexOf(ch, pos - 1);
    if (open < 0) return {};
    const qsizetype close = s.indexOf(ch, open + 1);
    if (close < 0) return {};
    // close counts from 0, so close + 2 is the 1-based position behind the closing character. For
    // "a%b%c" close is 3 and pos becomes 5, the c.
    pos = close + 2;
    return s.mid(open, close - open + 1);
}

QString ExpandEnvVars(const QString& s)
{
    QHash<QString, QString> values;
    qsizetype pos = 1;
    for (QString token = GetNextEnclosed(s, QLatin1Char('%'), pos); !token.isEmpty();
         token = GetNextEnclosed(s, QLatin1Char('%'), pos)) {
        const QString name = token.mid(1, token.size() - 2);
        // A variable that is set but empty is stored as well, so its "%NAME%" disappears from the
        // text. The name "" from "%%" is skipped.
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
            values.insert(name, qEnvironmentVariable(name.toLocal8Bit().constData()));
    }
    if (values.isEmpty()) return s;
    // One pass over the input, so that a value holding "%X%" is not expanded
    // again; every occurrence of an expanded name is replaced.
    QString out;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        if (s.at(i) == QLatin1Char('%')) {
            const qsizetype close = s.indexOf(QLatin1Char('%'), i + 1);
            // An empty name or a missing partner fails this test. The "%" is then copied alone,
            // and the scan goes on with the next character, so a later "%" can still open a known
            // name.
            if (close > i + 1) {
                const auto it = values.constFind(s.mid(i + 1, close - i - 1));
                if (it != values.constEnd()) {
                    out += *it;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += s.at(i++);
    }
    return out;
}

QString FormatCountText(const QString& zeroText, const QString& oneText, const QString& manyFmt, int64_t count,
                        bool group)
{
    if (count == 1) return oneText;
    // With an empty zeroText a count of 0 falls through to manyFmt.
    if (count == 0 && !zeroText.isEmpty()) return zeroText;
    if (group && count > 9999) {
        QString fmt = manyFmt;
        // The placeholder and the argument type change together: "%.0n" gets a double, while the
        // plain path passes the integer. Grouping starts at 10000, so 9999 keeps manyFmt as
        // written.
        return SafeFormat(fmt.replace(QLatin1String("%u"), QLatin1String("%.0n")), static_cast<double>(count));
    }
    return SafeFormat(manyFmt, count);
}

QString FormatCountTextStr(const QString& zeroText, const QString& oneFmt, const QString& manyFmt, int64_t count,
                           const QString& s, bool group)
{
    if (count == 1) return SafeFormat(oneFmt, s);
    if (count == 0 && !zeroText.isEmpty()) return zeroText;
    if (group && count > 9999) {
        QString fmt = manyFmt;
        return SafeFormat(fmt.replace(QLatin1String("%u"), QLatin1String("%.0n")), static_cast<double>(count), s);
    }
    // The count comes before s in the arguments, so manyFmt must name its placeholders in that
    // order; oneFmt receives s alone.
    return SafeFormat(manyFmt, count, s);
}

QString FormatCountUnit(const QString& singular, const QString& plural, int64_t count, bool group)
{
    // Only exactly 1 takes the singular; 0 gives "0 " and the plural.
    if (count == 1) return QStringLiteral("1 ") + singular;
    const QString number = (group && count > 9999) ? SafeFormat(QStringLiteral("%.0n"), static_cast<double>(count))
                                                   : QString::number(count);
    return number + QLatin1Char(' ') + plural;
}

bool IsOptionPrefix(const QString& s, const QString& option)
{
    const QString lower = s.toLower();
    // Only s is lower-cased, so an option passed with capitals would not match. "FO" matches
    // "force", and "forces" does not.
    return lower.size() <= option.size() && QStringView(option).left(lower.size()) == lower;
}

bool ReadOptionValue(QString& arg, const QString& option)
{
    const qsizetype colon = arg.indexOf(QLatin1Char(':'));
    if (colon < 0 || !IsOptionPrefix(arg.left(colon), option)) return false;
    // Cuts at the first colon, so the value may hold more of them: "f:a:b" for "force" leaves
    // "a:b". On failure arg is unchanged. An empty name matches any option, and ClassifyParam
    // sorts those out as pkEmptyOption.
    arg = arg.mid(colon + 1);
    return true;
}

TParamKind ClassifyParam(const QString& param, QString* optionText)
{
    if (param.isEmpty()) return TParamKind::pkArgument;
    QString text;
    if (param.front() == QLatin1Char('-')) {
        // Parameters with "-" skip the path test below, so "-a/b" is an option while "/a/b" is an
        // argument.
        text = param.mid(param.startsWith(QLatin1String("--")) ? 2 : 1);
    } else if (param.front() == QLatin1Char('/')) {
        text = param.mid(1);
        // Looking only before the colon lets an option carry a path as its value: "/log:a/b.txt"
        // tests just "log" and stays an option.
        const QString beforeColon = text.left(text.indexOf(QLatin1Char(':')));  // all of it without ":"
        if (beforeColon.contains(QLatin1Char('/')) || beforeColon.contains(QLatin1Char('.')))
            return TParamKind::pkArgument;
    } else {
        return TParamKind::pkArgument;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Catches both an empty text, as from "--", and one that starts with the colon. optionText is
    // left untouched here and for arguments, so callers may read it only after pkOption.
    if ((colon < 0 ? text.size() : colon) == 0) return TParamKind::pkEmptyOption;
    if (optionText) *optionText = text;
    return TParamKind::pkOption;
}

}  // namespace corvasta
