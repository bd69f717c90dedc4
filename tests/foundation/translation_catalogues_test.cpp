// The German catalogues as the program uses them: the program's own texts
// (run, command line, task checks, their windows) lie in the default domain,
// those of the general library (file layer, engine, message dialogs) in
// "Units"; one lookup must find both. The generic dialogs have a domain of
// their own.
#include "foundation/display_texts.h"
#include "foundation/settings_folder.h"
#include "foundation/translation_setup.h"
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include "support/build_paths.h"

using namespace corvasta;

namespace {

class TranslationCataloguesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetCatalogueFolder(corvasta::testing::LocaleDir());
        InitTranslation(dir.path(), QString(), ProgramTextDomains(), {QStringLiteral("/lang:de")});
    }
    void TearDown() override
    {
        SetTranslationLanguage(QStringLiteral("en"));
        SetCatalogueFolder(QString());
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(TranslationCataloguesTest, TextsOfEveryFolderComeOutGerman)
{
    const struct {
        const char* where;
        const char* text;
        const char* german;
    } cases[] = {
        // The log's own lines (markers stay outside the texts).
        {"log service", "Summary of errors:", "Zusammenfassung der Fehler:"},
        {"log service", "Start: ", "Start: "},
        {"log service", "Continuation of \"%s\"", "Fortsetzung von \"%s\""},
        {"run", "Backup completed", "Sicherung abgeschlossen"},
        {"run", "Options:  ", "Optionen:  "},
        {"run", " during backup", " während der Sicherung"},
        {"run", "The destination volume is full!\r\nInsert new media and continue backup?\r\nNext File: ",
         "Der Zieldatenträger ist voll!\r\nNeues Medium einlegen und Sicherung fortsetzen?\r\nNächste Datei: "},
        {"command line", "Unknown option \"%s\"", "Unbekannte Option \"%s\""},
        {"command line", "Option \"%s:\": \"%s\" is not a number, %d is used",
         "Option \"%s:\": \"%s\" ist keine Zahl, %d wird verwendet"},
        {"task checks", "Overlapping of source and destination directories is not allowed!",
         "Quell- und Zielverzeichnis dürfen sich nicht überlappen!"},
        {"copy errors", "Could not create file", "Datei konnte nicht erstellt werden"},
        {"folder links", "Symbolic link in place of a folder, left alone: \"%s\"",
         "Symbolische Verknüpfung anstelle eines Ordners, unverändert gelassen: \"%s\""},
        {"copy errors", "Error - ", "Fehler - "},
        {"zip writer", "Error adding file to \"%s\"", "Fehler beim Hinzufügen einer Datei zu \"%s\""},
        {"file layer", "Error writing to \"%s\"", "Fehler beim Schreiben in \"%s\""},
        {"message dialogs", "&Yes", "&Ja"},
        {"message dialogs", "N&o to All", "N&ein für alle"},
        {"message dialogs", "Cancel", "Abbrechen"},
        {"destinations", "Backup destination on local drive", "Sicherungsziel auf lokalem Laufwerk"},
        {"destinations", " free of ", " frei von "},
        {"system errors", "Permission denied.", "Keine Berechtigung."},
        {"system errors", "No space left on device.", "Auf dem Gerät ist kein Speicherplatz mehr verfügbar."},
        {"restore", "No matching files for Restore found!", "Keine passenden Dateien zum Wiederherstellen gefunden!"},
        {"restore", "No backed-up files found in \"%s\"", "Keine gesicherten Dateien gefunden in \"%s\""},
        {"restore", "%u error(s) during restore", "%u Fehler bei der Wiederherstellung"},
        // In both catalogues: the program's entry is found first, and it
        // must say the same.
        {"both", "OK", "OK"},
        {"both", "Backup task", "Sicherungsauftrag"},
        {"both", "Canceled by user", "Vom Benutzer abgebrochen"},
        {"progress window", "is being copied", "wird kopiert"},
        {"progress window", "Hibernate", "Ruhezustand"},
        {"settings file", "The damaged settings file was kept as \"%s\".",
         "Die beschädigte Einstellungsdatei wurde als \"%s\" aufbewahrt."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tr(c.text), QString::fromUtf8(c.german)) << c.where << ": " << c.text;

    // The generic dialogs' texts are found in their own domain only.
    EXPECT_EQ(TrDomain(DialogsTextDomain, "Passwords do not match!"),
              QStringLiteral("Die Kennwörter stimmen nicht überein!"));
    EXPECT_EQ(TrDomain(DialogsTextDomain, "Cancel"), QStringLiteral("Abbrechen"));

    // The texts as the library builds them from its parts.
    EXPECT_EQ(TaskTypeName(QStringLiteral("Daily.buj")), QStringLiteral("Sicherungsauftrag"));
    EXPECT_EQ(BackupErrorText(2), QStringLiteral("Zielpfad nicht gefunden!"));
    EXPECT_EQ(FileCountText(3, true), QStringLiteral(" (3 Dateien)"));
    EXPECT_EQ(OrdinalText(2) + Tr("Directory"), QStringLiteral("2. Verzeichnis"));
    EXPECT_EQ(OrdinalText(12) + Tr("Directory"), QStringLiteral("12. Verzeichnis"));
    EXPECT_EQ(CopyActionText(false, true, true),
              QStringLiteral("Komprimieren und Verschlüsseln von \"%s\" (%s) nach \"%s\""));

    // Back in English, from both catalogues alike.
    SetTranslationLanguage(QStringLiteral("en"));
    EXPECT_EQ(Tr("Summary of errors:"), QStringLiteral("Summary of errors:"));
    EXPECT_EQ(Tr("&Yes"), QStringLiteral("&Yes"));
}
