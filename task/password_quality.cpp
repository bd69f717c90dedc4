/*
 * Rates a password in two passes: CountPasswordTraits gathers counts of character classes, runs,
 * repeats and sequences, and RatePasswordTraits weighs them into a score that an exponential curve
 * turns into a percentage. QualityBarValue and CheckNewPassword put the minimum length in front,
 * measured on the password as typed, with its spaces.
 */
#include "task/password_quality.h"

#include <QList>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace corvasta {

namespace {

// A three-character run of Alphabet (forwards or backwards) found in Text
// counts once per run.
int CountSequences(const QString& Text, const QString& Alphabet)
{
    int count = 0;
    // The windows overlap and only presence is tested: "abcd" counts 2 (abc, bcd), "abcabc" counts
    // 1.
    for (qsizetype i = 0; i + 3 <= Alphabet.size(); ++i) {
        const QString forward = Alphabet.mid(i, 3);
        QString backward = forward;
        std::reverse(backward.begin(), backward.end());
        if (Text.contains(forward) || Text.contains(backward)) ++count;
    }
    return count;
}

bool InRange(char32_t c, char32_t from, char32_t to)
{
    return c >= from && c <= to;
}

}  // namespace

TPasswordTraits CountPasswordTraits(const QString& Pwd)
{
    TPasswordTraits t;
    QString text = Pwd;
    text.remove(QLatin1Char(' '));
    // One count per character as the user sees it: a character outside the
    // basic plane is one code point, not two halves.
    const QList<uint> chars = text.toUcs4();
    const int n = static_cast<int>(chars.size());
    t.Length = n;
    int lastUpper = -1, lastLower = -1, lastDigit = -1, lastSymbol = -1;
    for (int k = 0; k < n; ++k) {
        const int i = k + 1;
        const char32_t c = chars[k];
        // Positions are 1-based and -1 means not seen yet. A character counts when the one just
        // before it was of the same class, so "ABC" gives ConsecUpper 2.
        const auto run = [&](int& last, int32_t& consec) {
            if (last >= 1 && last == i - 1) {
                ++consec;
                ++t.ConsecTotal;
            }
            last = i;
        };
        if (InRange(c, U'A', U'Z')) {
            run(lastUpper, t.ConsecUpper);
            ++t.Upper;
        } else if (InRange(c, U'a', U'z')) {
            run(lastLower, t.ConsecLower);
            ++t.Lower;
        } else if (InRange(c, U'0', U'9')) {
            if (i > 1 && i < n) ++t.Middle;
            run(lastDigit, t.ConsecDigits);
            ++t.Digits;
        } else {
            // Whatever is no ASCII letter or digit lands here, so an accented letter counts as a
            // symbol.
            if (i > 1 && i < n) ++t.Middle;
            run(lastSymbol, t.ConsecSymbols);
            ++t.Symbols;
        }
        bool repeated = false;
        for (int m = 0; m < n; ++m) {
            if (m == k || chars[m] != c) continue;
            repeated = true;
            t.RepeatWeight += static_cast<double>(n) / std::abs(m - k);
        }
        if (repeated) {
            ++t.Repeats;
            t.Unique = n - t.Repeats;
            // Divided and rounded up again at each repeated character, so the loop order shapes
            // the result. For "aab" the first a gives 3 / 2, up to 2; the second gives (2 + 3) / 1
            // = 5. For "aa" Unique ends at 0 and the sum stays undivided.
            t.RepeatWeight = std::ceil(t.Unique != 0 ? t.RepeatWeight / t.Unique : t.RepeatWeight);
        }
    }
    // Sequences ignore case, while the repeats above compare exact characters.
    const QString lower = text.toLower();
    t.SeqLetters = CountSequences(lower, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    t.SeqDigits = CountSequences(lower, QStringLiteral("0123456789"));
    t.SeqSymbols = CountSequences(lower, QStringLiteral("!@#$%^&+-/*=?()[]{}~"));
    t.SeqTotal = t.SeqLetters + t.SeqDigits + t.SeqSymbols;
    if (t.Upper + t.Lower > 0 && t.Symbols == 0 && t.Digits == 0) t.LettersOnly = n;
    if (t.Upper + t.Lower == 0 && t.Symbols == 0 && t.Digits > 0) t.NumbersOnly = n;
    t.Requirements = int(n >= 8) + int(t.Upper > 0) + int(t.Lower > 0) + int(t.Digits > 0) + int(t.Symbols > 0);
    return t;
}

// Example "a1b2": 16 for length, 4 for the letters, 8 for the digits and 2 for the inner digit
// make 30, which the curve turns into 25.
int RatePasswordTraits(const TPasswordTraits& t)
{
    const int n = t.Length;
    long s = 4L * n;
    if (t.Upper > 0 && t.Upper < n) s += 2L * (n - t.Upper);
    if (t.Lower > 0 && t.Lower < n) s += 2L * (n - t.Lower);
    if (t.Digits > 0 && t.Digits < n) s += 4L * t.Digits;
    s += 6L * t.Symbols;
    if (t.NumbersOnly == 0) s += 2L * t.Middle;
    if (t.Requirements > 3) s += 2L * t.Requirements;
    s -= t.LettersOnly + t.NumbersOnly;
    s -= static_cast<long>(std::trunc(t.RepeatWeight));
    s -= 2L * (t.ConsecUpper + t.ConsecLower + t.ConsecDigits);
    s -= 3L * (t.SeqLetters + t.SeqDigits + t.SeqSymbols);
    // Deductions can exceed the bonuses, hence the lower bound; the upper one, 500, comes out as
    // 99.
    s = std::clamp(s, 0L, 500L);
    const double percent = (1.0 - std::exp(-static_cast<double>(s) / 100.0) / 0.993) * 100.0;
    // Halves go to the even neighbour.
    const int saved = std::fegetround();
    // nearbyint follows the current rounding mode, so the mode is set just for this call and the
    // caller's is put back.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(percent);
    std::fesetround(saved);
    return static_cast<int>(rounded);
}

int PasswordQuality(const QString& Pwd)
{
    return RatePasswordTraits(CountPasswordTraits(Pwd));
}

int QualityBarValue(const QString& Pwd, int MinLen)
{
    if (Pwd.size() < MinLen) return 0;
    return PasswordQuality(Pwd);
}

// With MinLen 5, "abc" entered twice is TooShort, and so is "abc" with a different repetition, as
// length is tested before the mismatch is reported. Two empty fields are Ok.
TNewPasswordCheck CheckNewPassword(const QString& Pwd, const QString& Repeated, int MinLen)
{
    if (Pwd == Repeated && (Pwd.isEmpty() || Pwd.size() >= MinLen)) return TNewPasswordCheck::Ok;
    // An empty first field is no short password: it means none, so what
    // fails then is the repetition.
    if (!Pwd.isEmpty() && Pwd.size() < MinLen) return TNewPasswordCheck::TooShort;
    return TNewPasswordCheck::Mismatch;
}

}  // namespace corvasta
