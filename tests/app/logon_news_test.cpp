// What the logon start tells of itself: each sentence has the program as
// its subject, on the terminal and in the balloon alike, in either language.
#include "app/logon_start.h"

#include "platform/translation.h"
#include "support/build_paths.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvasta;

namespace {

// Checks every logon sentence in English and German at three places: the text function, the
// terminal and the balloon. The notifier here keeps the title and text of each balloon in two
// lists, while its other calls do nothing or answer no. Each case sets the language first, because
// the expected sentence depends on it, then tells the news once with a notifier and once without.
class TBalloons : public TStartNotifier {
public:
    QStringList Titles, Texts;
    void ShowIcon(const QString&) override {}
    void Balloon(const QString& title, const QString& text) override
    {
        Titles << title;
        Texts << text;
    }
    void Inform(const QString&) override {}
    bool Ask(const QString&) override { return false; }
};

class LogonNews : public ::testing::Test {
protected:
    void SetUp() override { SetCatalogueFolder(corvasta::testing::LocaleDir()); }
    // Language and folder are set through free functions and outlive the fixture. Without this the
    // German of the last case would carry over into later tests of the same process.
    void TearDown() override
    {
        SetTranslationLanguage(QStringLiteral("en"));
        SetCatalogueFolder(QString());
    }
};

TEST_F(LogonNews, TheBalloonAndTheTerminalSayTheWholeSentence)
{
    struct Case {
        const char* language;
        TLogonNews news;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"en", lnChecking, "Corvasta is checking for pending backups!"},
        {"en", lnStaying, "Corvasta will remain active to perform scheduled backups!"},
        {"en", lnClosing, "Corvasta is closed because there are no more pending backups this day!"},
        {"de", lnChecking, "Corvasta sucht nach ausstehenden Sicherungen!"},
        {"de", lnStaying, "Corvasta bleibt aktiv, um geplante Sicherungen auszuführen!"},
        {"de", lnClosing, "Corvasta wird beendet, da heute keine Sicherungen mehr ausstehen!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.text);
        SetTranslationLanguage(QString::fromLatin1(c.language));
        // Read as UTF-8 because of the umlaut in "auszuführen"; read as Latin-1, it would become
        // two wrong characters.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(LogonNewsText(c.news), text);

        // A new recorder for each case: the lists are compared whole, so a second balloon would
        // fail as surely as a missing one.
        TBalloons balloons;
        ::testing::internal::CaptureStdout();
        TellLogonNews(c.news, &balloons);
        EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStdout()), text + QLatin1Char('\n'));
        EXPECT_EQ(balloons.Texts, QStringList{text});
        EXPECT_EQ(balloons.Titles, QStringList{QStringLiteral("Corvasta")});

        // Without a desktop the terminal alone says it.
        ::testing::internal::CaptureStdout();
        TellLogonNews(c.news, nullptr);
        EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStdout()), text + QLatin1Char('\n'));
    }
}

}  // namespace
