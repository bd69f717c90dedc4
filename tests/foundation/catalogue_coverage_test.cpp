// The German catalogues against the templates the sources give: every text
// a template holds has its German, and no German entry is left over from a
// text the sources no longer have. The generic dialogs' texts are looked up
// in their own domain only; the program's two domains stand in for each
// other.
#include "support/build_paths.h"
#include "support/po_entries.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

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
