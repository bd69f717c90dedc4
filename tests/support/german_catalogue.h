#pragma once
// The German catalogues of the sources as the tests read them: each
// English text with the German texts given for it. A test that asks
// whether a window speaks German compares what it shows with these, not
// with a list of its own that would fall behind the catalogues.
#include "support/build_paths.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvasta::testing {

// msgid -> the German texts given for it in any domain (an untranslated
// entry stands for itself).
using TGermanCatalogue = QMap<QString, QSet<QString>>;

inline QString UnquotedPoText(const QString& line, qsizetype from)
{
    QString s = line.mid(from).trimmed();
    s = s.mid(1, s.size() - 2);
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    s.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return s;
}

// The catalogues lang/de/<domain>.po of the sources; Missing names a
// domain whose file could not be read.
inline TGermanCatalogue ReadGermanCatalogue(QStringList* Missing = nullptr)
{
    TGermanCatalogue c;
    for (const char* domain : {"corvasta", "Units", "dialogs"}) {
        QFile f((SourceDir() + QStringLiteral("/lang/de/%1.po")).arg(QLatin1String(domain)));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            if (Missing) *Missing << f.fileName();
            continue;
        }
        QString id, str, *current = nullptr;
        const auto flush = [&] {
            if (!id.isEmpty()) c[id].insert(str.isEmpty() ? id : str);
            id.clear();
            str.clear();
            current = nullptr;
        };
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("msgid "))) {
                flush();
                id = UnquotedPoText(line, 6);
                current = &id;
            } else if (line.startsWith(QLatin1String("msgstr "))) {
                str = UnquotedPoText(line, 7);
                current = &str;
            } else if (line.startsWith(QLatin1Char('"')) && current) {
                *current += UnquotedPoText(line, 0);
            } else if (line.trimmed().isEmpty()) {
                flush();
            }
        }
        flush();
    }
    return c;
}

}  // namespace corvasta::testing
