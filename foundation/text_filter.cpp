/*
 * Decides whether a text, often a file name, passes a list of wildcard masks or one regular
 * expression. SetFilter completes and stores what it is given, and CompileMaskList turns a mask
 * list into FItems, one compiled item each through CompileMask. MatchesFilter runs those items
 * through MatchMask, or uses the expression in FCompiled, and applies the mode last. FItems and
 * FAndMode are derived from FMask and FSep, so a change of either needs CompileMaskList after it.
 * SetFilter picks masks or expression by the regular flag, so that flag is set first.
 */
#include "foundation/text_filter.h"

#include "platform/translation.h"

namespace corvasta {

namespace {

// Masks and names are compared by whole characters, so that "?" stands for
// one character also outside the basic plane.
std::u32string Characters(const QString& text)
{
    std::u32string result;
    result.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            result.push_back(c.unicode());
        }
    }
    return result;
}

// Gives exactly one character for one character, which the matching relies on: "ß" is not widened
// to "ss".
char32_t FoldCase(char32_t c)
{
    return QChar::toCaseFolded(c);
}

// Nothing from the last "." on means no extension.
bool HasExtension(const QString& name)
{
    // lastIndexOf gives -1 for a missing character, so ".profile" (dot 0, slash -1) has an
    // extension and "README" (both -1) has none. In "v1.2/readme" the dot at 2 lies before the
    // slash at 4 and belongs to the folder.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dot > name.lastIndexOf(QLatin1Char('/'));
}

}  // namespace

// Raises nothing itself: a bad set comes back with Valid false, and SetFilter turns that into the
// error. An empty text comes back with Empty still true, which MatchesFilter skips.
TTextFilter::MaskItem TTextFilter::CompileMask(const QString& itemText)
{
    MaskItem item;
    QString text = itemText;
    if (text.isEmpty()) return item;
    item.Empty = false;
    if (text.startsWith(QLatin1Char('!'))) {
        item.Negate = true;
        text.remove(0, 1);
    }
    item.MatchesBareName = text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1String(".*"));
    const std::u32string mask = Characters(text);
    for (size_t i = 0; i < mask.size(); ++i) {
        const char32_t c = mask[i];
        if (c == U'*') {
            if (item.Tokens.empty() || item.Tokens.back().kind != MaskToken::AnyText)
                item.Tokens.push_back({MaskToken::AnyText, 0});
        } else if (c == U'?') {
            item.Tokens.push_back({MaskToken::AnyChar, 0});
        } else if (c == U'[') {
            // When nothing follows the "[", the loop below does not run, closed stays false and
            // the item is invalid. A "]" directly behind "[" or "[!" closes an empty set, which is
            // refused too.
            ++i;
            bool negate = false;
            if (i < mask.size() && mask[i] == U'!') {
                negate = true;
                ++i;
            }
            std::vector<std::pair<char32_t, char32_t>> set;
            bool closed = false;
            for (; i < mask.size(); ++i) {
                const char32_t s = mask[i];
                if (s == U']') {
                    closed = true;
                    break;
                }
                // "a-z" is a range; a "-" first or last in the set is itself.
                if (i + 2 < mask.size() && mask[i + 1] == U'-' && mask[i + 2] != U']') {
                    const char32_t hi = mask[i + 2];
                    if (hi < s) {
                        item.Valid = false;  // a reversed range would silently match nothing
                        return item;
                    }
                    set.emplace_back(s, hi);
                    i += 2;
                } else {
                    set.emplace_back(s, s);
                }
            }
            if (!closed || set.empty()) {
                item.Valid = false;
                return item;
            }
            // The index is taken before the set is stored, so it names the place the next line
            // fills.
            item.Tokens.push_back({negate ? MaskToken::NotSet : MaskToken::Set, 0, static_cast<uint32_t>(item.Sets.size())});
            item.Sets.push_back(std::move(set));
        } else {
            item.Tokens.push_back({MaskToken::Literal, FoldCase(c)});
        }
    }
    return item;
}

bool TTextFilter::MatchMask(const MaskItem& item, const std::u32string& text)
{
    // The bounds keep the case they were written in, so the character is tried in its case forms:
    // for "[A-Z]" a "q" is outside as it stands, but its upper form "Q" is inside. NotSet negates
    // the whole test, so "[!A-Z]" refuses "q" as well.
    const auto inSet = [&item](uint32_t index, char32_t c) {
        const char32_t variants[] = {c, QChar::toLower(c), QChar::toUpper(c), FoldCase(c)};
        for (const auto& [lo, hi] : item.Sets[index])
            for (const char32_t v : variants)
                if (v >= lo && v <= hi) return true;
        return false;
    };
    const auto matchesOne = [&](const MaskToken& t, char32_t c) {
        switch (t.kind) {
        case MaskToken::Literal: return FoldCase(c) == t.ch;
        case MaskToken::AnyChar: return true;
        case MaskToken::Set: return inSet(t.set, c);
        case MaskToken::NotSet: return !inSet(t.set, c);
        case MaskToken::AnyText: break;
        }
        return false;
    };
    // Every token but "*" consumes exactly one character, so remembering the
    // last "*" is enough to backtrack.
    const auto& tokens = item.Tokens;
    size_t t = 0, p = 0;
    size_t starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens[p].kind == MaskToken::AnyText) {
            starP = p++;
            starT = t;
        } else if (p < tokens.size() && matchesOne(tokens[p], text[t])) {
            ++p;
            ++t;
        } else if (starP != std::u32string::npos) {
            // Gives the last star one more character and retries the tokens behind it. "*ab" on
            // "aab": the star first takes nothing, "a" fits, "b" fails on the second "a"; starT
            // becomes 1, and "a" and "b" then fit at 1 and 2.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p].kind == MaskToken::AnyText) ++p;
    return p == tokens.size();
}

TTextFilter::TTextFilter(bool AIsFileFilter, bool AIgnoreCase) : FIsFileFilter(AIsFileFilter), FIgnoreCase(AIgnoreCase)
{
    SetRegEx(QString());
    Reset();
}

void TTextFilter::Reset()
{
    FRegExp = false;
    FMode = fmOff;
    FMask = QStringLiteral("*");
    CompileMaskList();
}

void TTextFilter::Assign(const TTextFilter& AFilter)
{
    FRegExp = AFilter.FRegExp;
    FMode = AFilter.FMode;
    FMask = AFilter.FMask;
    FSep = AFilter.FSep;
    // Compiled anew, not copied, since this filter's own FIgnoreCase decides the options.
    SetRegEx(AFilter.FRegEx);
    CompileMaskList();
}

void TTextFilter::SetSeparator(QChar Value)
{
    FSep = Value;
    CompileMaskList();
}

void TTextFilter::SetRegEx(const QString& pattern)
{
    FRegEx = pattern;
    FCompiled = QRegularExpression(pattern, FIgnoreCase ? QRegularExpression::CaseInsensitiveOption
                                                        : QRegularExpression::NoPatternOption);
}

void TTextFilter::CompileMaskList()
{
    QString list = FMask;
    // Only a "+" in first place is the AND sign; a first item that begins with a real plus can
    // start with "[+]".
    FAndMode = list.startsWith(QLatin1Char('+'));
    if (FAndMode) list.remove(0, 1);
    FItems.clear();
    if (list.isEmpty()) return;
    for (const QString& item : list.split(FSep)) FItems.push_back(CompileMask(item));
}

void TTextFilter::SetFilter(const QString& Value)
{
    if (FRegExp) {
        if (Value.isEmpty()) {
            SetRegEx(QStringLiteral("."));
            return;
        }
        SetRegEx(Value);
        FCompiled.optimize();  // compile now, not at the first name
        if (!FCompiled.isValid()) {
            SetRegEx(QStringLiteral("."));
            throw EFilterError(Tr("Illegal regular expression!"));
        }
        return;
    }
    if (Value.isEmpty()) {
        FMask = QStringLiteral("*");
        CompileMaskList();
        return;
    }
    QString list = Value;
    if (FIsFileFilter) {
        // With "+data|*.txt" the first item is tested as "data" and becomes "+data.*", while
        // "*.txt" stays as it is.
        QStringList items = list.split(FSep);
        for (qsizetype i = 0; i < items.size(); ++i) {
            QString& item = items[i];
            // The list's "+" is no part of the first item's name.
            const QString bare = (i == 0 && item.startsWith(QLatin1Char('+'))) ? item.mid(1) : item;
            // An empty item stays empty: made into ".*" it would select the
            // hidden files.
            if (!bare.isEmpty() && !HasExtension(bare)) item += QLatin1String(".*");
        }
        list = items.join(FSep);
    }
    FMask = list;
    CompileMaskList();
    // The list is in place before it is checked, so a bad item has to put "*" back and recompile
    // before raising, or the refused list would stay in use.
    for (const MaskItem& item : FItems) {
        if (!item.Valid) {
            FMask = QStringLiteral("*");
            CompileMaskList();
            throw EFilterError(Tr("Illegal mask!"));
        }
    }
}

bool TTextFilter::MatchesFilter(const QString& AText) const
{
    if (FMode == fmOff) return true;
    bool result = true;
    if (FRegExp) {
        result = FCompiled.match(AText).hasMatch();
    } else if (!FItems.empty()) {
        const std::u32string text = Characters(AText);
        const bool bareName = FIsFileFilter && !HasExtension(AText);
        const std::u32string textWithDot = bareName ? text + U'.' : text;
        // OR starts from "nothing matched yet"; a list whose items are all
        // empty keeps the result of the empty list.
        bool any = false;
        result = FAndMode;
        for (const MaskItem& item : FItems) {
            if (item.Empty) continue;
            any = true;
            bool match = false;
            // SetSeparator splits the stored list again without checking it, so an item can be
            // invalid here: "[a|b]" is one item under ",", but "|" cuts it into "[a" and "b]". An
            // invalid item matches nothing, even when negated.
            if (item.Valid) match = MatchMask(item, item.MatchesBareName && bareName ? textWithDot : text) != item.Negate;
            if (FAndMode) {
                result = result && match;
                if (!result) break;
            } else {
                result = match;
                if (result) break;
            }
        }
        if (!any) result = true;
    }
    return FMode == fmExclude ? !result : result;
}

}  // namespace corvasta
