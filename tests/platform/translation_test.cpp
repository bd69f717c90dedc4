/*
 * Checks that texts follow the chosen language at once, how a language is picked from environment
 * values, and where catalogues are looked for. The language and the catalogue folder outlast a
 * test, so the fixture sets the folder before each of its tests and resets both afterwards. The
 * two setup tests do without the fixture, as they pass their input as arguments.
 */
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include "support/build_paths.h"

using namespace corvasta;

namespace {

// Counts the retranslation events windows receive.
class LanguageChangeCounter : public QObject {
public:
    int count = 0;

protected:
    // Returns false so that the event still goes on to its receiver.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) ++count;
        return false;
    }
};

class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override { SetCatalogueFolder(corvasta::testing::LocaleDir()); }
    void TearDown() override
    {
        SetTranslationLanguage(QStringLiteral("en"));
        SetCatalogueFolder(QString());
    }
};

}  // namespace

TEST_F(TranslationTest, SwitchingLanguageChangesTheVeryNextText)
{
    AddTextDomain(QStringLiteral("Units"));
    const char* text = "Permission denied.";
    SetTranslationLanguage(QStringLiteral("de"));
    EXPECT_EQ(Tr(text), QStringLiteral("Keine Berechtigung."));
    SetTranslationLanguage(QStringLiteral("en"));
    EXPECT_EQ(Tr(text), QString::fromLatin1(text));
    SetTranslationLanguage(QStringLiteral("de"));
    EXPECT_EQ(Tr(text), QStringLiteral("Keine Berechtigung."));
    // A language without catalogues shows the source texts.
    SetTranslationLanguage(QStringLiteral("xx"));
    EXPECT_EQ(Tr(text), QString::fromLatin1(text));
    // The language stays as asked for, even though it has no catalogue.
    EXPECT_EQ(TranslationLanguage(), QStringLiteral("xx"));
}

TEST_F(TranslationTest, NamedDomainsAndUnknownTexts)
{
    SetTranslationLanguage(QStringLiteral("de"));
    EXPECT_EQ(TrDomain("Units", "Permission denied."), QStringLiteral("Keine Berechtigung."));
    // Units has a German text for this, but a lookup in a named domain does not fall back to
    // another domain.
    EXPECT_EQ(TrDomain("dialogs", "Permission denied."), QStringLiteral("Permission denied."));
    EXPECT_EQ(Tr("A text nobody translated"), QStringLiteral("A text nobody translated"));
    EXPECT_TRUE(Tr("").isEmpty());
    EXPECT_TRUE(Tr(nullptr).isEmpty());
}

TEST_F(TranslationTest, ASwitchTellsTheWindows)
{
    LanguageChangeCounter counter;
    // A filter on the application object sees the events of all objects in its thread. No event
    // loop runs before it is removed, so each switch has to send its one event directly.
    QCoreApplication::instance()->installEventFilter(&counter);
    SetTranslationLanguage(QStringLiteral("de"));
    SetTranslationLanguage(QStringLiteral("en"));
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(counter.count, 2);
}

TEST(TranslationSetup, LanguageOfTheEnvironment)
{
    // The first value that is not empty decides, in the order of the fields. "DE_de" is cut and
    // lowered to de, and ":fr" skips its empty entry. "C" in lcAll settles on en, although lang
    // says de_DE.
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
    } cases[] = {
        {"", "", "", "", "en"},
        {"de_AT:fr", "it_IT.UTF-8", "", "es_ES.UTF-8", "de"},
        {":fr", "", "", "", "fr"},
        {"", "it_IT.UTF-8", "pt_BR.UTF-8", "es_ES.UTF-8", "it"},
        {"", "", "pt_BR.UTF-8", "es_ES.UTF-8", "pt"},
        {"", "", "", "nl_NL.UTF-8", "nl"},
        {"", "C", "", "de_DE.UTF-8", "en"},
        {"", "", "POSIX", "", "en"},
        {"", "", "", "C.UTF-8", "en"},
        {"", "", "", "DE_de", "de"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCodeFromEnvironment(QString::fromLatin1(c.language), QString::fromLatin1(c.lcAll),
                                              QString::fromLatin1(c.lcMessages), QString::fromLatin1(c.lang)),
                  QString::fromLatin1(c.code))
            << c.language << "|" << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
}

TEST(TranslationSetup, CatalogueFolderBesideTheProgramOrInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    // Only bin exists so far: the shared folder is returned without being there.
    EXPECT_EQ(DefaultCatalogueFolder(dir.filePath(QStringLiteral("bin"))), dir.filePath(QStringLiteral("share/locale")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin/locale")));
    EXPECT_EQ(DefaultCatalogueFolder(dir.filePath(QStringLiteral("bin"))), dir.filePath(QStringLiteral("bin/locale")));
}
