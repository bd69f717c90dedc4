#pragma once
// The program's toolbox for text: case-insensitive search, padding,
// trimming, tokens with and without quotes, thousands grouping, "%XXXX"
// escapes, environment variables, count phrases, the keyword prefix rule
// of the command line, and an in-place quicksort.
//
// Characters are UTF-16 code units (QChar); positions are 1-based as in the
// classic string functions, 0 meaning "not found". No routine raises for
// ordinary input.
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

namespace corvasta {

enum class TTextChange : uint8_t { tcNone, tcLower, tcUpper };

// --- Trimming and conversions with the classic rules -----------------------

// Every character with a code up to 32 counts as blank here (unlike
// QString::trimmed, which trims Unicode white space).
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// Strict integer conversion: optional leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "0x" or "x". Decimal text
// must fit the type; hexadecimal text may use every bit (up to 16 or 8
// digits) and wraps into the negative range. Anything else fails.
bool TryStrToInt64(const QString& s, int64_t& value);
bool TryStrToInt(const QString& s, int32_t& value);
int64_t StrToInt64Def(const QString& s, int64_t def);
int32_t StrToIntDef(const QString& s, int32_t def);

// A quoted text: the text in Quote, inner quotes doubled.
QString QuotedStr(const QString& s, QChar quote = QLatin1Char('"'));
// The inverse: a text that begins with Quote loses the enclosing quotes and
// the doubling of inner ones, and text after the closing quote is dropped.
// A text that does not begin with Quote, or is unterminated and does not end
// with Quote, is returned as it is.
QString DequotedStr(const QString& s, QChar quote = QLatin1Char('"'));

// --- Search, case, padding -----------------------------------------------

qsizetype PosIgnoreCase(const QString& subStr, const QString& s);
qsizetype PosExIgnoreCase(const QString& subStr, const QString& s, qsizetype offset);
bool ContainsAnyChar(const QString& s, std::initializer_list<QChar> chars);
bool ContainsAnyChar(const QString& s, std::span<const QChar> chars);
QString RemoveChars(const QString& s, std::initializer_list<QChar> chars);
QString RemoveChars(const QString& s, std::span<const QChar> chars);
QString UpperFirstChar(const QString& s);
QString ChangeTextCase(const QString& s, TTextChange change);
QString MakeBlanks(qsizetype count);
QString PadRight(const QString& s, qsizetype len);
QString RemoveBlanks(const QString& s);
QString RemoveControlChars(const QString& s);
// Carriage returns become ch, then every character below 32 is removed.
QString MakeSingleLine(const QString& s, QChar ch);
// count is limited to 0-255.
QString RepeatChar(QChar ch, int count);
inline bool IsEmptyStr(const QString& s) { return s.isEmpty(); }
inline bool IsNotEmptyStr(const QString& s) { return !s.isEmpty(); }
QString ReplaceChar(const QString& s, QChar oldCh, QChar newCh);
QString TrimLeftChar(const QString& s, QChar ch);
QString TrimRightChar(const QString& s, QChar ch);
QString RemoveChar(const QString& s, QChar ch);
inline bool IsDigitChar(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// Position of the first non-digit at or after start; 0 when only digits
// follow to the end.
qsizetype SkipDigits(const QString& s, qsizetype start);
// From the first ch (included) to the end; empty without ch.
QString CopyFromChar(const QString& s, QChar ch);

// --- Tokens ------------------------------------------------------------------

// The text before the first sep; it and the sep are deleted from s (all of
// s without sep).
QString ReadNextToken(QString& s, QChar sep);
QString GetFirstToken(const QString& s, QChar sep);
QString GetFirstTokenTrimmed(const QString& s, QChar sep);
int64_t GetFirstTokenInt(const QString& s, QChar sep, int64_t def);
// Leading blanks are dropped; the token up to sep is read as a strict 64-bit
// integer (def when it is not one) and removed with its sep. A character
// matches sep when the low 8 bits of its code equal sep's code.
int64_t ReadNextInt(QString& s, char sep, int64_t def);
// A token that may be enclosed in quote; a sep inside quotes belongs to the
// token. Quoted tokens are de-quoted; "" and a lone quote give an empty token.
QString ReadNextQuotedToken(QString& s, QChar sep, QChar quote);
// The tokens of s, joined by CR LF; count is their number, not counting an
// empty first token.
QString DelimitedToLines(QString s, QChar sep, QChar quote, int& count);
QString CommaTextToLines(const QString& s);

// s in double quotes (inner quotes doubled) when chars is empty or s holds
// one of them; an empty s stays empty.
QString QuoteIfNeeded(const QString& s, std::span<const QChar> chars);
QString QuoteIfNeeded(const QString& s, std::initializer_list<QChar> chars);
QString QuoteIfBlank(const QString& s);

// Comma text as string lists keep it: items separated by commas (or, outside
// quotes, blanks), an item in double quotes may hold both.
QStringList CommaTextToList(const QString& s);
// Items holding a character up to 32, a comma or a double quote are quoted.
QString ListToCommaText(const QStringList& list);
// The comma text sorted ignoring case, duplicates (ignoring case) removed.
QString SortCommaText(const QString& s);

// Occurrences of subStr that begin at the second character or later;
// overlapping ones count.
int CountSubStr(const QString& subStr, const QString& s);

// Groups the digits of a number text with sep (the decimal separator is the
// one of FormatSettings()); with fractionOnly only the decimals.
QString InsertThousandSeparators(const QString& s, QChar sep, bool fractionOnly);

// Each character of chars in turn is replaced by "%" and the four upper-case
// hexadecimal digits of its UTF-16 code unit.
QString EscapeChars(const QString& s, const QString& chars);
// Every "%" followed by four hexadecimal digits becomes that code unit.
QString UnescapeChars(const QString& s);

// From pos (1-based) the text between the next ch and the ch after it, both
// included; pos moves behind it. Empty, pos unchanged, when there is none.
QString GetNextEnclosed(const QString& s, QChar ch, qsizetype& pos);

// Replaces every "%NAME%" whose variable is set (names are case-sensitive
// on this system); names that are not set stay as written; a "%" without a
// partner ends the expansion.
QString ExpandEnvVars(const QString& s);

// Count phrases through SafeFormat (never raising).
QString FormatCountText(const QString& zeroText, const QString& oneText, const QString& manyFmt, int64_t count,
                        bool group);
QString FormatCountTextStr(const QString& zeroText, const QString& oneFmt, const QString& manyFmt, int64_t count,
                           const QString& s, bool group);
QString FormatCountUnit(const QString& singular, const QString& plural, int64_t count, bool group);

// --- Command line ------------------------------------------------------------

// True when s, lower-cased, equals the first s.size() characters of the
// lower-case keyword option (an empty s matches every option).
bool IsOptionPrefix(const QString& s, const QString& option);
// When arg is "name:value" and name abbreviates option, arg becomes value.
bool ReadOptionValue(QString& arg, const QString& option);

// How one command-line parameter is to be read.
enum class TParamKind : uint8_t {
    pkArgument,       // a task file or other plain argument
    pkOption,         // an option; optionText holds it without its "-", "--" or "/"
    pkEmptyOption,    // "-", "/", "-:x" ...: an option without a name, to be ignored
};
// Options begin with "-" or "/" ("--" reads as "-"). A parameter that begins
// with "/" is a path, not an option, when the text after the "/" and before
// its first ":" holds "/" or "." ("/home/me/daily.buj", but "/force").
TParamKind ClassifyParam(const QString& param, QString* optionText = nullptr);

// --- Sorting -----------------------------------------------------------------

// Quicksort (Hoare scheme, middle element as pivot), in place, not stable.
template <class T, class Less>
void SortRecordArray(std::span<T> data, Less less)
{
    if (data.size() < 2) return;
    auto sort = [&](auto& self, std::ptrdiff_t l, std::ptrdiff_t r) -> void {
        std::ptrdiff_t i = l, j = r;
        const T pivot = data[static_cast<size_t>((l + r) / 2)];
        do {
            while (less(data[static_cast<size_t>(i)], pivot)) ++i;
            while (less(pivot, data[static_cast<size_t>(j)])) --j;
            if (i <= j) {
                if (i != j) std::swap(data[static_cast<size_t>(i)], data[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j) self(self, l, j);
        if (i < r) self(self, i, r);
    };
    sort(sort, 0, static_cast<std::ptrdiff_t>(data.size()) - 1);
}

}  // namespace corvasta
