/*
 * Checks a language list that is read from a file of "code=name" lines, sorted by name and shown
 * with a system default entry at index 0. Names can be replaced by those in a translated list
 * under locale/<code>/LC_MESSAGES, matched by code. Loading names for a language also selects it,
 * and a selection reaches the menu as an index through virtual methods, which a recording subclass
 * overrides here.
 */
#include "foundation/language_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

void WriteList(const QString& path, const QByteArray& data)
{
    // The translated list lies several folders deep, so its parents are made first. A failed
    // ASSERT below ends this helper, not the test that called it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Records what the language menu would be told.
class RecordingList : public TLanguageList {
public:
    using TLanguageList::TLanguageList;
    std::vector<int> checked;
    // Calls made by the base constructor would not reach these overrides, so the count covers what
    // happens after construction.
    int rebuilds = 0;

protected:
    void RebuildMenu() override { ++rebuilds; }
    void CheckMenuItem(int index) override { checked.push_back(index); }
};

QStringList Names(const TLanguageList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) names << list.Name(i) + QLatin1Char('=') + list.GetLangCode(i);
    return names;
}

}  // namespace

TEST(LanguageList, NoFileNoLanguages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TLanguageList list(dir.path(), QStringLiteral("Language.cfg"));
    // Without a file even the system default entry is absent.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.LoadLanguageNames(QStringLiteral("de")));
    EXPECT_EQ(list.Count(), 0);
}

TEST(LanguageList, ReadsSortsAndTranslatesNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Spaces around code and name and text after "#" are cut, and lines lacking a code, a name or
    // the equals sign are dropped, which leaves three languages. The literal is split before "ais"
    // because the "a" would otherwise be read as part of the hex escape.
    WriteList(dir.filePath(QStringLiteral("Language.cfg")),
          "\xef\xbb\xbf"
          "# offered languages\n"
          "en=English\n"
          "  de=Deutsch # German  \n"
          "\n"
          "fr = Fran\xc3\xa7" "ais\n"
          "=NoCode\n"
          "xx=\n"
          "no equals sign\n");
    // "zz" is not in the base list, so its translation adds no entry. "en" has no translation here
    // and keeps its base name.
    WriteList(dir.filePath(QStringLiteral("locale/fr/LC_MESSAGES/Language.cfg")), "de=Allemand\nzz=Inconnu\n");

    RecordingList list(dir.path(), QStringLiteral("Language.cfg"));
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("&System default="), QStringLiteral("Deutsch=de"),
                                        QStringLiteral("English=en"), QStringLiteral(u"Français=fr")}));

    EXPECT_TRUE(list.LoadLanguageNames(QStringLiteral("fr")));
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("&System default="), QStringLiteral("Allemand=de"),
                                        QStringLiteral("English=en"), QStringLiteral(u"Français=fr")}));
    EXPECT_EQ(list.SelectedLanguageCode(), QStringLiteral("fr"));
    EXPECT_EQ(list.CurrentLanguage(), QStringLiteral(u"Français"));
    // Index 3 counts the system default entry as 0.
    EXPECT_EQ(list.checked, std::vector<int>{3});
    EXPECT_GE(list.rebuilds, 2);

    // A language without translated names keeps the base names, and is selected.
    EXPECT_FALSE(list.LoadLanguageNames(QStringLiteral("en")));
    EXPECT_EQ(list.Name(1), QStringLiteral("Deutsch"));
    EXPECT_EQ(list.SelectedLanguageCode(), QStringLiteral("en"));
}

TEST(LanguageList, SelectionAndClicks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteList(dir.filePath(QStringLiteral("Language.cfg")), "de=Deutsch\nen=English\n");
    RecordingList list(dir.path(), QStringLiteral("Language.cfg"));

    list.SetSelectedLanguageCode(QStringLiteral("de"));
    list.SetSelectedLanguageCode(QStringLiteral("it"));  // not offered: nothing changes
    EXPECT_EQ(list.SelectedLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(list.CurrentLanguage(), QStringLiteral("Deutsch"));
    // The refused "it" caused no second call, so one check mark for index 1 is recorded.
    EXPECT_EQ(list.checked, std::vector<int>{1});
    EXPECT_EQ(list.IndexOfCode(QString()), 0);
    EXPECT_EQ(list.IndexOfCode(QStringLiteral("it")), -1);

    QStringList clicked;
    list.LanguageItemClick(2);  // no handler: nothing
    list.OnLanguageItemClick = [&](const TLangCodeString& code) { clicked << code; };
    list.LanguageItemClick(2);
    list.LanguageItemClick(0);
    // Three entries give indexes 0 to 2, so 9 is ignored, while 0 above reports the empty code of
    // the system default.
    list.LanguageItemClick(9);
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("en"), QString()}));
    // The first letter goes into the low byte: "de" gives 0x64 + 0x65 * 256 = 0x6564.
    EXPECT_EQ(PackLangCode(QStringLiteral("de")), 'd' | ('e' << 8));
}
