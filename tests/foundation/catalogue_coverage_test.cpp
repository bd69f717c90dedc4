// The German catalogues against the templates the sources give: every text
// a template holds has its German, and no German entry is left over from a
// text the sources no longer have. The generic dialogs' texts are looked up
// in their own domain only; the program's two domains stand in for each
// other.
#include "support/build_paths.h"
#include "support/po_entries.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>

#include <utility>

namespace {

// msgid -> msgstr of one catalogue or template (the header left out).
QMap<QString, QString> CatalogueEntries(const QString& relativeName)
{
    bool ok = false;
    QMap<QString, QString> entries;
    for (const auto& e : corvasta::testing::PoEntries(corvasta::testing::SourceDir() + QStringLiteral("/lang/") + relativeName, &ok))
        entries.insert(e.Id, e.Str);
    EXPECT_TRUE(ok) << relativeName.toStdString();
    return entries;
}

QStringList Shown(QStringList texts)
{
    for (QString& t : texts) t.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return texts.mid(0, 25);
}

}  // namespace

TEST(Catalogues, EveryTemplateTextHasItsGermanAndNoGermanTextIsLeftOver)
{
    const auto keys = [](const QMap<QString, QString>& m) { return QSet<QString>(m.keyBegin(), m.keyEnd()); };
    QMap<QString, QString> programGerman = CatalogueEntries(QStringLiteral("de/corvasta.po"));
    programGerman.insert(CatalogueEntries(QStringLiteral("de/Units.po")));
    const QMap<QString, QString> dialogsGerman = CatalogueEntries(QStringLiteral("de/dialogs.po"));
    const QSet<QString> program =
        keys(CatalogueEntries(QStringLiteral("corvasta.pot"))) | keys(CatalogueEntries(QStringLiteral("Units.pot")));
    const QSet<QString> dialogs = keys(CatalogueEntries(QStringLiteral("dialogs.pot")));
    ASSERT_GT(program.size(), 1000);
    ASSERT_GT(dialogs.size(), 50);

    QStringList missing, leftOver;
    for (const QString& text : program)
        if (programGerman.value(text).isEmpty()) missing << text;
    for (const QString& text : dialogs)
        if (dialogsGerman.value(text).isEmpty()) missing << QStringLiteral("[dialogs] ") + text;
    for (auto it = programGerman.cbegin(); it != programGerman.cend(); ++it)
        if (!program.contains(it.key()) && !dialogs.contains(it.key())) leftOver << it.key();
    // A text handed to the dialogs' domain through a variable is marked,
    // and so extracted, where the program's texts are.
    for (auto it = dialogsGerman.cbegin(); it != dialogsGerman.cend(); ++it)
        if (!dialogs.contains(it.key()) && !program.contains(it.key()))
            leftOver << QStringLiteral("[dialogs] ") + it.key();
    missing.sort();
    leftOver.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " without German, e.g.:\n"
                                   << Shown(missing).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(leftOver.isEmpty()) << leftOver.size() << " German entries no source text uses, e.g.:\n"
                                    << Shown(leftOver).join(QLatin1Char('\n')).toStdString();
}

// A layout's text the templates name still stands in that layout: a text
// taken out of a window (a property removed with the reason it gave) goes
// from the templates, and so from the German, instead of lingering there
// translated for nothing.
TEST(Catalogues, EveryLayoutTextOfTheTemplatesIsInItsLayout)
{
    const QString source = corvasta::testing::SourceDir() + QLatin1Char('/');
    QMap<QString, QString> layouts;  // path -> its texts as Qt reads them
    const auto layout = [&](const QString& path) -> const QString& {
        if (!layouts.contains(path)) {
            QFile f(source + path);
            QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            for (const auto& [entity, ch] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"},
                                             {"&amp;", "&"}})
                text.replace(QLatin1String(entity), QLatin1String(ch));
            layouts.insert(path, text);
        }
        return layouts[path];
    };
    QStringList stale;
    int checked = 0;
    for (const char* name : {"corvasta.pot", "Units.pot", "dialogs.pot"}) {
        QFile f(source + QStringLiteral("lang/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << name;
        QStringList references;
        QString id;
        bool inId = false;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("#: "))) {
                references << line.mid(3).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            } else if (line.startsWith(QLatin1String("msgid "))) {
                id = corvasta::testing::PoUnquote(line, 6);
                inId = true;
            } else if (line.startsWith(QLatin1Char('"')) && inId) {
                id += corvasta::testing::PoUnquote(line, 0);
            } else if (line.startsWith(QLatin1String("msgstr "))) {
                inId = false;
                for (const QString& reference : references) {
                    const QString path = reference.section(QLatin1Char(':'), 0, 0);
                    if (!path.endsWith(QLatin1String(".ui")) || id.isEmpty()) continue;
                    ++checked;
                    if (!layout(path).contains(QStringLiteral("<string>") + id + QStringLiteral("</string>")))
                        stale << path + QStringLiteral(": ") + id;
                }
                references.clear();
            }
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_TRUE(stale.isEmpty()) << stale.size() << " template texts their layout no longer holds:\n"
                                 << Shown(stale).join(QLatin1Char('\n')).toStdString();
}
