// Qt's own texts (standard buttons, the file dialog, a field's context
// menu) follow the program's language switch: German with it, English again
// after the way back, and English when Qt has no catalogue for the language.
#include "foundation/forms/language_menu.h"
#include "foundation/format_settings.h"
#include "foundation/translation_setup.h"
#include "platform/translation.h"
#include "support/not_applicable.h"
#include "support/program_catalogues.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>

using namespace corvasta;

namespace {

// The language state the switch changes, given back when the test ends.
class KeptLanguageState {
public:
    KeptLanguageState()
        : formats_(FormatSettings()), language_(TranslationLanguage()), current_(CurrentLangCode),
          saveToConfig_(SaveLangToConfig)
    {
    }
    ~KeptLanguageState()
    {
        SetTranslationLanguage(language_);
        FormatSettings() = formats_;
        CurrentLangCode = current_;
        SaveLangToConfig = saveToConfig_;
    }

private:
    TFormatSettings formats_;
    QString language_, current_;
    bool saveToConfig_;
};

}  // namespace

TEST(QtOwnTexts, FollowTheProgramsLanguageSwitch)
{
    CORVASTA_REQUIRE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")),
                     "Qt's German catalogue (package qt6-translations-l10n)");
    corvasta::testing::UseProgramCatalogues();
    const KeptLanguageState kept;
    SaveLangToConfig = false;
    QTemporaryDir names;
    ASSERT_TRUE(names.isValid());
    TLanguageMenu languages(names.path(), QStringLiteral("Language.cfg"));

    // Made before the switch: they must follow it as they stand.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::Cancel);
    QFileDialog chooser;
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    QLineEdit field;

    const auto shown = [&] {
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        // Found by its key, whose name is translated too ("Strg+C").
        const QAction* copy = nullptr;
        for (const QAction* a : menu->actions())
            if (a->text().endsWith(QLatin1String("+C"))) copy = a;
        const QLabel* lookIn = chooser.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        return QStringList{
            box.button(QMessageBox::Yes)->text(),
            box.button(QMessageBox::Cancel)->text(),
            lookIn ? lookIn->text() : QStringLiteral("<no lookInLabel>"),
            copy ? copy->text() : QStringLiteral("<no copy entry>"),
        };
    };
    const QStringList english{"&Yes", "Cancel", "Look in:", "&Copy\tCtrl+C"};
    const QStringList german{"&Ja", "Abbrechen", "Suchen in:", "&Kopieren\tStrg+C"};

    const struct {
        const char* code;
        const QStringList& texts;
    } steps[] = {
        {"de", german},
        {"en", english},
        {"de", german},
        // No catalogue of Qt's for it: Qt's texts are English again, not
        // left in the language before.
        {"xx", english},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        languages.ChangeProgramLanguage(QString::fromLatin1(step.code));
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), step.texts);
    }
}
