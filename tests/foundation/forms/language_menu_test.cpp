/*
 * Checks the language menu on a temporary directory with small files of code=name lines.
 * TLanguageMenu reads the names from there and adds its items behind those the menu already has.
 * The tests find items by position, so their indexes shift if anything is put in front.
 */
#include "foundation/forms/language_menu.h"

#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QMenu>

using namespace corvasta;

namespace {

// Missing folders are made first, which the nested locale path needs. The file is closed on
// return, before a menu reads it.
void Write(const QString& path, const char* text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* a : menu.actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

}  // namespace

TEST(LanguageMenu, ItemsFollowTheMenusOwnAndReportTheCode)
{
    QTemporaryDir dir;
    Write(dir.filePath(QStringLiteral("Language.cfg")), "de=Deutsch # German\n# comment\nen=English\n");
    // This file renames "de", says nothing of "en" and has a code the main list lacks.
    Write(dir.filePath(QStringLiteral("locale/fr/LC_MESSAGES/Language.cfg")), "de=Allemand\nxx=Nothing\n");
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    menu.addAction(QStringLiteral("Two"));
    TLanguageMenu languages(dir.path(), QStringLiteral("Language.cfg"));
    languages.SetMenu(&menu);
    // The text after "#" is cut off along with the blank before it. Deutsch is at index 4 and
    // English at 5.
    EXPECT_EQ(Captions(menu), (QStringList{"One", "Two", "-", "&System default", "Deutsch", "English"}));

    languages.SetSelectedLanguageCode(QStringLiteral("de"));
    EXPECT_TRUE(menu.actions()[4]->isChecked());
    languages.SetSelectedLanguageCode(QStringLiteral("it"));  // not offered: nothing changes
    EXPECT_TRUE(menu.actions()[4]->isChecked());
    EXPECT_EQ(languages.CurrentLanguage(), QStringLiteral("Deutsch"));

    EXPECT_TRUE(languages.LoadLanguageNames(QStringLiteral("fr")));
    // Only names change: English keeps its first name and "xx" adds no item.
    EXPECT_EQ(Captions(menu), (QStringList{"One", "Two", "-", "&System default", "Allemand", "English"}));

    TLangCodeString picked;
    languages.OnLanguageItemClick = [&](const TLangCodeString& code) { picked = code; };
    menu.actions()[5]->trigger();
    // Reported once the menu is done with the item (the switch rebuilds it).
    EXPECT_TRUE(picked.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(picked, QStringLiteral("en"));
    EXPECT_TRUE(menu.actions()[5]->isChecked());

    // Another menu takes the items; the first keeps only its own.
    QMenu other;
    languages.SetMenu(&other);
    EXPECT_EQ(Captions(menu), (QStringList{"One", "Two"}));
    // The default item and two languages make 3: a menu with nothing of its own gets no separator.
    EXPECT_EQ(other.actions().size(), 3);
}

TEST(LanguageMenu, WithoutANameFileTheMenuStaysEmpty)
{
    QTemporaryDir dir;
    QMenu menu;
    TLanguageMenu languages(dir.path(), QStringLiteral("Language.cfg"));
    languages.SetMenu(&menu);
    // Not even the default item is added.
    EXPECT_TRUE(menu.actions().isEmpty());
}
