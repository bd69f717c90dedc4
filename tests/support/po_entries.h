#pragma once
// The entries of a gettext catalogue or template as the tests compare them
// with what the windows show. Our catalogues hold neither contexts nor plural
// forms, so only msgid and msgstr are read.
#include <QFile>
#include <QList>
#include <QString>

namespace corvasta::testing {

struct PoEntry {
    QString Id;
    QString Str;  // empty where the text is not translated
};

// A quoted piece of a line from position from, its escapes undone in one
// pass (so "\\n" stays a backslash and an n).
inline QString PoUnquote(const QString& line, qsizetype from)
{
    const QString quoted = line.mid(from).trimmed();
    const QString inner = quoted.mid(1, quoted.size() - 2);
    QString s;
    s.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != QLatin1Char('\\') || i + 1 == inner.size()) {
            s += inner[i];
            continue;
        }
        const QChar next = inner[++i];
        if (next == QLatin1Char('n')) s += QLatin1Char('\n');
        else if (next == QLatin1Char('r')) s += QLatin1Char('\r');
        else if (next == QLatin1Char('t')) s += QLatin1Char('\t');
        else s += next;
    }
    return s;
}

// Every entry in file order, the header (empty msgid) left out; *ok tells
// whether the file could be read.
inline QList<PoEntry> PoEntries(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly | QIODevice::Text);
    QList<PoEntry> entries;
    PoEntry entry;
    QString* current = nullptr;
    const auto flush = [&] {
        if (!entry.Id.isEmpty()) entries.append(entry);
        entry = PoEntry();
        current = nullptr;
    };
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("msgid "))) {
            flush();
            entry.Id = PoUnquote(line, 6);
            current = &entry.Id;
        } else if (line.startsWith(QLatin1String("msgstr "))) {
            entry.Str = PoUnquote(line, 7);
            current = &entry.Str;
        } else if (line.startsWith(QLatin1Char('"')) && current) {
            *current += PoUnquote(line, 0);
        } else if (line.trimmed().isEmpty()) {
            flush();
        }
    }
    flush();
    return entries;
}

}  // namespace corvasta::testing
