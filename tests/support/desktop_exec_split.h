#pragma once
// The command of a desktop entry's Exec value, taken apart the way the
// desktop entry rules tell launchers to, written apart from the program's
// own reader so that a test catches a line only that reader would accept.
#include <QString>
#include <QStringList>

#include <optional>

namespace corvasta::testing {

// The escapes of a string value: \s \n \t \r \\.
inline QString UnescapeDesktopValue(const QString& v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != QLatin1Char('\\') || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: return QString();  // no other escape is allowed
        }
    }
    return out;
}

// The arguments of an Exec value (already unescaped); nothing when the line
// breaks the rules: an unquoted reserved character, a backslash in quotes
// before anything but " ` $ \, an open quote, a field code (none is written
// by a shortcut that starts fixed files).
inline std::optional<QStringList> SplitDesktopExec(const QString& exec)
{
    static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString cur;
    bool inArg = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QLatin1Char(' ')) {
            if (inArg) args << cur;
            cur.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            if (inArg) return std::nullopt;  // quotes enclose a whole argument
            inArg = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                const QChar q = exec[i];
                if (q == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (q == QLatin1Char('\\')) {
                    if (i + 1 == exec.size()) return std::nullopt;
                    const QChar e = exec[++i];
                    if (QStringLiteral("\"`$\\").contains(e)) cur += e;
                    else return std::nullopt;
                } else if (q == QLatin1Char('`') || q == QLatin1Char('$')) {
                    return std::nullopt;
                } else if (q == QLatin1Char('%')) {
                    if (i + 1 == exec.size() || exec[++i] != QLatin1Char('%')) return std::nullopt;
                    cur += q;
                } else {
                    cur += q;
                }
            }
            if (!closed) return std::nullopt;
            if (i + 1 < exec.size() && exec[i + 1] != QLatin1Char(' ')) return std::nullopt;
        } else if (c == QLatin1Char('%')) {
            if (i + 1 == exec.size() || exec[++i] != QLatin1Char('%')) return std::nullopt;
            cur += c;
            inArg = true;
        } else if (reserved.contains(c)) {
            return std::nullopt;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) args << cur;
    return args;
}

// The value of key in the [Desktop Entry] group of a file's text.
inline QString DesktopEntryValue(const QString& text, const QString& key)
{
    bool inEntry = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    }
    return QString();
}

}  // namespace corvasta::testing
