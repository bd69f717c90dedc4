// The control panel after a switch to German and back to English,
// offscreen: no control of it, on the page in front or on a page behind,
// is wider than it was in English before, and neither is the panel.
#include "app/forms/backup_page_fixture.h"
#include "app/forms/main_form.h"
#include "app/forms/tools_page.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/translation_setup.h"
#include "platform/translation.h"
#include "support/build_paths.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvasta::testing {
namespace {

class PanelLanguageWidthTest : public BackupPageFixture {
protected:
    void SetUp() override
    {
        BackupPageFixture::SetUp();
        SetCatalogueFolder(LocaleDir());
        for (const QString& d : ProgramTextDomains()) AddTextDomain(d);
        InstallGettextTranslator();
        SwitchTo("en");
        Task(QStringLiteral("daily.buj"), QStringLiteral("Kept for a week"));
        state_.AutoTasks.resize(16);
        state_.TaskLists[tlBackup] = {{QStringLiteral("daily.buj"), false, false}};
        state_.CurrentTask = dir_.filePath(QStringLiteral("tasks/daily.buj"));
    }
    void TearDown() override { SwitchTo("en"); }

    static void SwitchTo(const char* code)
    {
        SwitchWindowLanguage(QString::fromLatin1(code));
        // The panel fits itself to the new texts once every page has them.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Every page in front once, the three tools' pages too, as a person
    // looks round the panel; the backup page last.
    static void LookRound(TBuMainForm& form)
    {
        for (const TMainPage page : {TMainPage::mpAuto, TMainPage::mpTools, TMainPage::mpScheduler}) {
            form.ShowPage(page);
            QCoreApplication::processEvents();
        }
        form.ShowPage(TMainPage::mpTools);
        for (const TTaskListKind kind : {tlRestore, tlVerify, tlCleanup}) {
            form.ToolsPage()->ShowToolPage(kind);
            QCoreApplication::processEvents();
        }
        form.ShowPage(TMainPage::mpBackup);
        QCoreApplication::processEvents();
    }

    // The width each control of the panel needs at least, by its place
    // among the panel's widgets (the containers follow from them).
    struct TNeed {
        int Width = 0;
        QString Text;
    };
    static QMap<QString, TNeed> Needs(QWidget* panel)
    {
        QMap<QString, TNeed> needs;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (w->isWindow() || w->layout()) continue;
            QString place;
            for (QWidget* p = w; p != panel; p = p->parentWidget())
                place = QLatin1String(p->metaObject()->className()) + QLatin1Char(':') + p->objectName() +
                        QLatin1Char('/') + place;
            TNeed& need = needs[place];
            need.Width = std::max({need.Width, w->minimumSizeHint().width(), w->minimumWidth()});
            if (auto* label = qobject_cast<QLabel*>(w)) need.Text = label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(w)) need.Text = button->text();
        }
        return needs;
    }

    TMainWindowState state_;
};

TEST_F(PanelLanguageWidthTest, NoControlIsWiderAfterGermanAndBack)
{
    TBuMainForm form(state_);
    form.show();
    LookRound(form);
    const QMap<QString, TNeed> english = Needs(&form);
    const QSize size = form.size(), minimum = form.minimumSize();

    SwitchTo("de");
    LookRound(form);
    const QMap<QString, TNeed> german = Needs(&form);
    // Back in English without looking round: the pages behind must not
    // wait to be shown to speak English again.
    SwitchTo("en");
    const QMap<QString, TNeed> again = Needs(&form);

    // Else the test proves nothing: the switch did not reach the panel.
    EXPECT_TRUE(std::any_of(english.keyBegin(), english.keyEnd(), [&](const QString& place) {
        return german.value(place).Width > english.value(place).Width;
    }));
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        EXPECT_LE(again.value(it.key()).Width, it.value().Width)
            << it.key().toStdString() << " \"" << again.value(it.key()).Text.toStdString() << "\" was \""
            << it.value().Text.toStdString() << "\"";
    EXPECT_LE(form.minimumWidth(), minimum.width());
    EXPECT_EQ(form.size(), size);
}

}  // namespace
}  // namespace corvasta::testing
