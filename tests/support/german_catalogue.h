#pragma once
// The German catalogues of the sources as the tests read them: each
// English text with the German texts given for it. A test that asks
// whether a window speaks German compares what it shows with these, not
// with a list of its own that would fall behind the catalogues.
#include "support/build_paths.h"
#include "support/po_entries.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvasta::testing {

// msgid -> the German texts given for it in any domain (an untranslated
// entry stands for itself).
using TGermanCatalogue = QMap<QString, QSet<QString>>;

// The catalogues lang/de/<domain>.po of the sources; Missing names a
// domain whose file could not be read.
inline TGermanCatalogue ReadGermanCatalogue(QStringList* Missing = nullptr)
{
    TGermanCatalogue c;
    for (const char* domain : {"corvasta", "Units", "dialogs"}) {
        const QString path = (SourceDir() + QStringLiteral("/lang/de/%1.po")).arg(QLatin1String(domain));
        bool ok = false;
        for (const PoEntry& e : PoEntries(path, &ok)) c[e.Id].insert(e.Str.isEmpty() ? e.Id : e.Str);
        if (!ok && Missing) *Missing << path;
    }
    return c;
}

}  // namespace corvasta::testing
