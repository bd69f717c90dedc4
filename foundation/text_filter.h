#pragma once
// A user-defined filter for file and folder names: a list of wildcard masks
// or one regular expression, which either includes what matches or
// excludes it.
//
// Mask lists: items separated by Separator ("|"); a list beginning with "+"
// needs every item to match (AND), otherwise one matching item is enough
// (OR); an item beginning with "!" is negated. Masks: "*" any text, "?" one
// character, "[abc]", "[a-z]", "[!a-z]" a character set; case is ignored.
// A name holding one of the special characters is matched with a set:
// "[[]" matches "[", "[*]" a star, "[?]" a question mark; a name with the
// separator in it needs another Separator.
//
// In a file-name filter an item without extension gets ".*" appended
// ("data" becomes "data.*"), and an item ending in "." or ".*" also matches
// names without extension: "*." matches "README", and "data.*" matches the
// file "data" as well as "data.txt".
//
// Empty items (as in "|*.tmp" or "*.doc||*.txt") change nothing; a list of
// nothing but empty items passes everything, as the empty list does.
#include "foundation/exceptions.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvasta {

enum TFilterMode : uint8_t { fmOff, fmInclude, fmExclude };

class EFilterError : public Exception {
public:
    using Exception::Exception;
};

class TTextFilter {
public:
    // AIsFileFilter: the texts are file names (extension rules above).
    // AIgnoreCase: the regular expression ignores case (masks always do).
    explicit TTextFilter(bool AIsFileFilter = false, bool AIgnoreCase = true);

    // Not regular, mode fmOff, mask list "*".
    void Reset();
    // Copies mode, regular flag, mask list, expression and separator; the
    // file-name flag and the case option stay as created.
    void Assign(const TTextFilter& AFilter);

    // The expression in regular-expression mode, else the mask list.
    QString Filter() const { return FRegExp ? FRegEx : FMask; }
    // Sets the expression or mask list. An empty value gives the filter that
    // matches everything. Raises EFilterError for an invalid expression or
    // mask and then leaves the filter matching everything; Mode stays.
    void SetFilter(const QString& Value);

    TFilterMode Mode() const { return FMode; }
    void SetMode(TFilterMode Value) { FMode = Value; }
    bool Regular() const { return FRegExp; }
    void SetRegular(bool Value) { FRegExp = Value; }
    QChar Separator() const { return FSep; }
    void SetSeparator(QChar Value);
    bool IsFileFilter() const { return FIsFileFilter; }

    // The filter text that matches everything: "." or "*".
    QString MatchAll() const { return FRegExp ? QStringLiteral(".") : QStringLiteral("*"); }

    // Never raises.
    bool MatchesFilter(const QString& AText) const;

private:
    // A wildcard item of the mask list, compiled once per list.
    struct MaskToken {
        enum Kind : uint8_t { Literal, AnyChar, AnyText, Set, NotSet };
        Kind kind;
        char32_t ch;       // Literal: case-folded character
        uint32_t set = 0;  // Set, NotSet: index into Sets
    };
    struct MaskItem {
        bool Empty = true;
        bool Valid = true;
        bool Negate = false;
        bool MatchesBareName = false;  // ends with "." or ".*"
        std::vector<MaskToken> Tokens;
        std::vector<std::vector<std::pair<char32_t, char32_t>>> Sets;
    };
    static MaskItem CompileMask(const QString& item);
    static bool MatchMask(const MaskItem& item, const std::u32string& text);

    void SetRegEx(const QString& pattern);
    void CompileMaskList();

    bool FRegExp = false;
    bool FIsFileFilter = false;
    bool FIgnoreCase = true;
    TFilterMode FMode = fmOff;
    QString FMask;
    QChar FSep = QLatin1Char('|');
    QString FRegEx;
    QRegularExpression FCompiled;
    bool FAndMode = false;
    std::vector<MaskItem> FItems;
};

}  // namespace corvasta
