/*
 * Takes slash-separated paths apart and rebuilds them as plain strings, and matches names against
 * wildcard masks. The extension routines rest on one search for the last dot, while the comparison
 * and containment routines first bring both sides to the same trailing-delimiter form, so that
 * "/a" and "/a/" count as one folder. Making a path absolute splits it into parts and joins them
 * again, with dot parts dropped on the way. A mask goes through two stages, compilation to tokens
 * and then matching of the name. Nothing is kept between calls.
 */
#include "foundation/path_names.h"

#include "foundation/safe_format.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace corvasta {

namespace {

constexpr QLatin1Char Delim('/');

// Position (0-based) of the last "." of the last name part, or -1.
qsizetype ExtDot(const QString& fileName)
{
    // Searching from the end and stopping at the delimiter keeps dots in folder names out:
    // "/a.b/c" gives -1. A leading dot counts too, so for ".profile" the position is 0, the
    // extension is "profile" and the name without it is empty.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName[i];
        if (c == Delim) return -1;
        if (c == QLatin1Char('.')) return i;
    }
    return -1;
}

QString WithoutLeadingDot(const QString& ext)
{
    return ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
}

bool IsInvalidNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 32) return true;
    switch (u) {
    case u'"': case u'*': case u'/': case u':': case u'<':
    case u'>': case u'?': case u'\\': case u'|':
        return true;
    default:
        return false;
    }
}

// Any failure of the stat call counts as "not a folder", not only a missing entry.
bool ExistsAsFolder(const QString& path)
{
    TPosixStat st;
    return PosixStat(path, true, st) == ERROR_SUCCESS && st.IsDirectory();
}

// "." and ".." resolved as text on an absolute path; ".." above the root
// stays at the root.
QString NormalizeAbsolute(const QString& path)
{
    // The parts act as a stack: "/a/b/../c" pushes a and b, pops b, then pushes c, giving "/a/c".
    // Empty parts are skipped, so repeated delimiters shrink to one.
    std::vector<QString> parts;
    for (const QString& part : path.split(Delim)) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    QString result;
    for (const QString& part : parts) result += Delim + part;
    if (result.isEmpty()) result = QString(Delim);
    // A trailing delimiter in the input is kept, but the root already ends with one and must not
    // become "//".
    if (path.endsWith(Delim) && !result.endsWith(Delim)) result += Delim;
    return result;
}

// Mask matching: the mask is compiled to tokens first, so a bad mask
// raises even when the name would not reach the bad part.
struct MaskToken {
    enum Kind { Literal, AnyChar, AnyRun, Set } kind = Literal;
    QChar ch;
    bool negated = false;
    // Inclusive pairs of case-folded characters; a single character is stored as a pair with both
    // ends equal.
    std::vector<std::pair<QChar, QChar>> ranges;
};

MaskToken Token(MaskToken::Kind kind, QChar ch = {})
{
    MaskToken t;
    t.kind = kind;
    t.ch = ch;
    return t;
}

QChar Fold(QChar c)
{
    return c.toCaseFolded();
}

// The position is 1-based, so callers add 1 to their index.
[[noreturn]] void InvalidMask(const QString& mask, qsizetype position)
{
    throw EMaskException(SafeFormat(Tr("'%s' is an invalid mask at (%d)"), mask, static_cast<int>(position)));
}

// Literals and set bounds are folded here and the name's characters in TokenMatches; both sides
// must fold the same way for matching to ignore case.
std::vector<MaskToken> CompileMask(const QString& mask)
{
    std::vector<MaskToken> tokens;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('*')) {
            // Adjacent stars mean the same as one, so "a**b" compiles to three tokens.
            if (tokens.empty() || tokens.back().kind != MaskToken::AnyRun) tokens.push_back(Token(MaskToken::AnyRun));
        } else if (c == QLatin1Char('?')) {
            tokens.push_back(Token(MaskToken::AnyChar));
        } else if (c == QLatin1Char('[')) {
            const qsizetype start = i;
            MaskToken set = Token(MaskToken::Set);
            ++i;
            if (i < mask.size() && mask[i] == QLatin1Char('!')) {
                set.negated = true;
                ++i;
            }
            bool closed = false;
            // A "]" directly after "[" or "[!" closes the set at once, so it cannot be a member;
            // the empty set is then refused below.
            for (; i < mask.size(); ++i) {
                if (mask[i] == QLatin1Char(']')) {
                    closed = true;
                    break;
                }
                QChar low = Fold(mask[i]);
                QChar high = low;
                // A "-" forms a range only with a character other than "]" after it. In "[a-]"
                // both "a" and "-" are therefore single members.
                if (i + 2 < mask.size() && mask[i + 1] == QLatin1Char('-') && mask[i + 2] != QLatin1Char(']')) {
                    high = Fold(mask[i + 2]);
                    i += 2;
                    // The bounds are compared after folding. "[z-a]" fails here with position 4,
                    // the place of the upper bound.
                    if (high < low) InvalidMask(mask, i + 1);
                }
                set.ranges.emplace_back(low, high);
            }
            // An unclosed set is reported at its "[", an empty one at its "]": "[abc" gives 1 and
            // "[]" gives 2.
            if (!closed || set.ranges.empty()) InvalidMask(mask, closed ? i + 1 : start + 1);
            tokens.push_back(std::move(set));
        } else {
            tokens.push_back(Token(MaskToken::Literal, Fold(c)));
        }
    }
    return tokens;
}

bool TokenMatches(const MaskToken& t, QChar c)
{
    switch (t.kind) {
    case MaskToken::Literal: return Fold(c) == t.ch;
    case MaskToken::AnyChar: return true;
    case MaskToken::Set: {
        const QChar f = Fold(c);
        bool in = false;
        for (const auto& [low, high] : t.ranges)
            if (f >= low && f <= high) in = true;
        // True for a member of a plain set or a non-member of a negated one.
        return in != t.negated;
    }
    // The matching loop handles runs itself before it asks for a single-character match.
    case MaskToken::AnyRun: break;
    }
    return false;
}

}  // namespace

QString IncludeTrailingPathDelimiter(const QString& path)
{
    return path.endsWith(Delim) ? path : path + Delim;
}

// Removes one delimiter only, so "a//" becomes "a/".
QString ExcludeTrailingPathDelimiter(const QString& path)
{
    return path.endsWith(Delim) ? path.left(path.size() - 1) : path;
}

QString ExtractFileName(const QString& path)
{
    // Without a delimiter the index is -1, so the copy starts at 0 and gives the whole text.
    return path.mid(path.lastIndexOf(Delim) + 1);
}

QString ExtractFilePath(const QString& path)
{
    return path.left(path.lastIndexOf(Delim) + 1);
}

QString ExtractFileDir(const QString& path)
{
    const qsizetype i = path.lastIndexOf(Delim);
    if (i < 0) return QString();
    if (i == 0) return QString(Delim);
    return path.left(i);
}

QString ExtractFileDrive(const QString&)
{
    return QString();
}

QString ExpandFileName(const QString& path)
{
    if (path.isEmpty()) return QString();
    if (IsFullPath(path)) return NormalizeAbsolute(path);
    return NormalizeAbsolute(QDir::currentPath() + Delim + path);
}

QString AddPathDelimiter(const QString& dir)
{
    return dir.isEmpty() ? dir : IncludeTrailingPathDelimiter(dir);
}

QString ExtractExt(const QString& fileName)
{
    const qsizetype dot = ExtDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString DeleteExt(const QString& fileName)
{
    const qsizetype dot = ExtDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

// An empty ext, or just ".", removes the extension.
QString ChangeExt(const QString& fileName, const QString& ext)
{
    if (fileName.isEmpty()) return QString();
    QString result = DeleteExt(fileName);
    const QString e = WithoutLeadingDot(ext);
    if (!e.isEmpty()) result += QLatin1Char('.') + e;
    return result;
}

QString AddExt(const QString& fileName, const QString& ext, int mode)
{
    if (fileName.isEmpty() || ext.isEmpty()) return fileName;
    if (mode == 0) {
        // A name without an extension never counts as already having ext, even when ext is only
        // ".".
        const QString current = ExtractExt(fileName);
        if (!current.isEmpty() && current.compare(WithoutLeadingDot(ext), Qt::CaseInsensitive) == 0) return fileName;
    } else if (mode == 1) {
        return ChangeExt(fileName, ext);
    }
    QString result = fileName;
    // Prevents a double dot: "report." with "txt" gives "report.txt".
    if (result.endsWith(QLatin1Char('.'))) result.chop(1);
    if (!ext.startsWith(QLatin1Char('.'))) result += QLatin1Char('.');
    return result + ext;
}

QString AddNameSuffixExt(const QString& fileName, const QString& suffix, const QString& ext)
{
    QString e = ext;
    if (!e.isEmpty() && !e.startsWith(QLatin1Char('.'))) e.prepend(QLatin1Char('.'));
    return DeleteExt(fileName) + suffix + e;
}

// The suffix goes before the extension: "/d/a.txt" with "_1" gives "/d/a_1.txt".
QString AddNameSuffix(const QString& fileName, const QString& suffix)
{
    return AddNameSuffixExt(fileName, suffix, ExtractExt(fileName));
}

QString JoinPath(const QString& dir, const QString& name)
{
    if (name.isEmpty()) return dir;
    if (dir.isEmpty()) return name;
    return AddPathDelimiter(dir) + name;
}

QString MakeFullFileName(const QString& dir, const QString& name, const QString& defExt)
{
    QString result = name;
    const QString ext = WithoutLeadingDot(defExt);
    // A dot anywhere in the name keeps the default extension from being added.
    if (!result.contains(QLatin1Char('.')) && !ext.isEmpty()) result += QLatin1Char('.') + ext;
    if (IsFullPath(result) || dir.isEmpty()) return result;
    return dir.endsWith(Delim) ? dir + result : dir + Delim + result;
}

QString GetParentDir(const QString& path)
{
    // The root must be caught first, because removing its delimiter would leave an empty text.
    // Returning it unchanged is also what ends the climb in FindExistingDir.
    if (IsRootDir(path)) return path;
    const QString p = ExcludeTrailingPathDelimiter(path);
    const qsizetype i = p.lastIndexOf(Delim);
    if (i < 0) return p;
    if (i == 0) return QString(Delim);
    return p.left(i);
}

QString GetLastDirName(const QString& path)
{
    return ExtractFileName(ExcludeTrailingPathDelimiter(path));
}

QString RemoveDrive(const QString& path)
{
    if (!IsFullPath(path)) return path;
    return MakeRelativePath(QString(Delim), path);
}

QString ChangeDriveLetter(const QString& path, const QString& drive)
{
    if (path.isEmpty() || drive.isEmpty()) return path;
    // The length is tested first because the next tests index the first two characters.
    if (path.size() < 2 || path[1] != QLatin1Char(':') || !path[0].isLetter()) return path;
    QString result = path;
    result[0] = drive[0];
    return result;
}

// Two empty paths are the same here, whereas DirsEqual refuses an empty first path. An empty path
// and "/" differ in both.
bool SameDir(const QString& a, const QString& b)
{
    return AddPathDelimiter(a) == AddPathDelimiter(b);
}

bool DirsEqual(const QString& a, const QString& b)
{
    return !a.isEmpty() && AddPathDelimiter(a) == AddPathDelimiter(b);
}

// The delimiter on both sides prevents matches on part of a name: "/ab" is not in "/a". A folder
// counts as being in itself.
bool IsInDir(const QString& dir, const QString& path)
{
    return !dir.isEmpty() && AddPathDelimiter(path).startsWith(AddPathDelimiter(dir));
}

bool IsRootDir(const QString& path)
{
    for (const QChar c : path)
        if (c != Delim) return false;
    return true;
}

bool IsFullPath(const QString& path)
{
    return path.startsWith(Delim);
}

// An empty name passes, so callers that need a name must test for that themselves.
bool IsValidFileName(const QString& name)
{
    for (const QChar c : name)
        if (IsInvalidNameChar(c)) return false;
    return true;
}

bool IsSubDirName(const QString& name)
{
    return name != QLatin1String(".") && name != QLatin1String("..");
}

bool IsSubDirNameEx(const QString& name, const QString& exclude)
{
    if (!IsSubDirName(name)) return false;
    // exclude is a set of characters, compared with the first one of the name; the empty test
    // guards that access.
    return name.isEmpty() || !exclude.contains(name[0]);
}

bool MatchesFileMask(const QString& mask, const QString& fileName)
{
    if (mask.isEmpty()) return false;
    const std::vector<MaskToken> tokens = CompileMask(mask);
    // Greedy match with one backtracking point per "*".
    size_t t = 0;
    qsizetype n = 0;
    // SIZE_MAX means that no star has been met yet, so a mismatch is final.
    size_t starToken = SIZE_MAX;
    qsizetype starName = 0;
    while (n < fileName.size()) {
        if (t < tokens.size() && tokens[t].kind == MaskToken::AnyRun) {
            starToken = t++;
            starName = n;
        } else if (t < tokens.size() && TokenMatches(tokens[t], fileName[n])) {
            ++t;
            ++n;
        } else if (starToken != SIZE_MAX) {
            // On a mismatch the latest star takes one more character and the tokens after it start
            // again. With "*ab" and "aab", "b" fails at index 1, the match restarts there and then
            // succeeds.
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == MaskToken::AnyRun) ++t;
    // Tokens left over when the name has ended mean failure, as with "a?" and "a"; trailing stars
    // were skipped because they match an empty run.
    return t == tokens.size();
}

QString ReplaceInvalidChars(const QString& name, QChar ch)
{
    QString result = name;
    for (QChar& c : result)
        if (IsInvalidNameChar(c)) c = ch;
    return result;
}

QString MakeRelativePath(const QString& baseDir, const QString& path)
{
    const QString base = AddPathDelimiter(baseDir);
    if (base == AddPathDelimiter(path)) return QString();
    // For "/a" and "/a/b/c" the base is "/a/", so three characters are cut and "b/c" remains.
    if (IsInDir(baseDir, path)) return path.mid(base.size());
    return path;
}

// Only joins: dot parts stay, and an empty or relative baseDir leaves the result relative.
QString MakeAbsolutePath(const QString& baseDir, const QString& path)
{
    if (IsFullPath(path)) return path;
    return AddPathDelimiter(baseDir) + path;
}

QString ExpandRelativePath(const QString& baseDir, const QString& path)
{
    if (IsFullPath(path)) return path;
    // An empty baseDir becomes "/" here, so the path is then taken from the root and not from the
    // current folder.
    return ExpandFileName(IncludeTrailingPathDelimiter(baseDir) + path);
}

// Whole parts are compared, so "/a/bc" and "/a/bd" share "/a/" and not "/a/b". The result is empty
// when even the first parts differ.
QString GetCommonPath(const QString& a, const QString& b)
{
    const QString ca = IncludeTrailingPathDelimiter(a);
    const QString cb = IncludeTrailingPathDelimiter(b);
    qsizetype p = 0;  // length of the common part, ending with a delimiter
    for (;;) {
        const qsizetype qa = ca.indexOf(Delim, p);
        const qsizetype qb = cb.indexOf(Delim, p);
        if (qa < 0 || qa != qb) break;
        if (QStringView(ca).mid(p, qa - p) != QStringView(cb).mid(p, qb - p)) break;
        p = qa + 1;
    }
    return ca.left(p);
}

QString FindExistingDir(const QString& dir, const QString& defaultDir)
{
    if (dir.isEmpty() || !IsFullPath(dir)) return defaultDir;
    QString candidate = dir;
    while (!ExistsAsFolder(candidate)) {
        const QString parent = GetParentDir(candidate);
        // Only a path that is its own parent ends the search without a find; otherwise each step
        // shortens the candidate.
        if (parent == candidate) return defaultDir;
        candidate = parent;
    }
    return candidate;
}

QString ShortenPath(const QString& path, int maxLen)
{
    const qsizetype length = path.size();
    if (maxLen <= 3 || length < maxLen) return path;
    const QString dots = QStringLiteral("...");
    // The fallback has 3 + (maxLen - 2) characters, which is maxLen + 1.
    const QString tail = dots + path.right(maxLen - 2);
    // 0-based index of the delimiter before the last name.
    qsizetype from = length - 1;
    // Skips a trailing delimiter so that the last folder's name is kept, not an empty name after
    // it.
    if (path[from] == Delim) --from;
    const qsizetype e = from >= 0 ? path.lastIndexOf(Delim, from) : -1;
    if (e <= 0) return tail;
    // Goes from the longest leading part to the shortest. For "/home/user/docs/file.txt" and
    // maxLen 20, keeping "/home/user/" gives 23 characters, and keeping "/home/" gives
    // "/home/.../file.txt" with 18. The test for d > 0 matters because lastIndexOf takes a start
    // of -1 as the last character, which would restart the search from the end.
    for (qsizetype d = path.lastIndexOf(Delim, e - 1); d >= 0; d = d > 0 ? path.lastIndexOf(Delim, d - 1) : -1) {
        // The first d + 1 characters (up to and with that delimiter) + "..." + the rest from e.
        const QString candidate = path.left(d + 1) + dots + path.mid(e);
        if (candidate.size() <= maxLen) return candidate;
    }
    return tail;
}

}  // namespace corvasta
