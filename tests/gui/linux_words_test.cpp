// No window offers what only the other system has: every text a window
// shows, in English and in German (its controls, tool tips, menus, list
// cells and choices), names what acts here (a snapshot, extended
// attributes, the trash, a mount path) and never a service this system
// lacks (drive letters, an archive bit, alternate data streams, shadow
// copies, the other system's task scheduler or application-data folder).
// The same holds for every text the program writes while it runs (log,
// progress window, terminal, mail report, system error texts): all of them
// that can be translated stand in the templates and the German catalogues.
#include "foundation/forms/qt_translator.h"
#include "foundation/translation_setup.h"
#include "gui/all_windows.h"
#include "platform/translation.h"
#include "support/build_paths.h"
#include "support/po_entries.h"

#include "support/program_catalogues.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>

#include <memory>

using namespace corvasta;

namespace {

// The words, with what stands in for the service here.
const struct {
    // Source of a regular expression, searched for anywhere in a text. A leading (?i) ignores
    // case; the first entry has none, so "Windows" is found while "Close all windows" passes.
    const char* pattern;
    // Used only in the failure message, where it ends the sentence "... should speak of", so it
    // has to read on from there.
    const char* here;
} ForeignWords[] = {
    {"\\bWindows\\b", "the system this is, or no name at all"},
    {"(?i)shadow cop|schattenkopie", "a btrfs snapshot"},
    {"(?i)alternate data stream|alternative datenstr", "extended attributes"},
    {"(?i)archive ?bits?\\b|archiv-?bit", "the archive mark (an extended attribute)"},
    {"(?i)drive letter|laufwerksbuchstabe", "a mount path or volume label"},
    {"(?i)drive identifier|laufwerkskennung", "the folder name per volume"},
    {"(?i)recycle bin", "the trash"},
    {"(?i)\\bjunctions?\\b|verzeichnisverbindung", "symbolic links to folders"},
    {"(?i)application data|anwendungsdaten", "the settings folder (~/.config)"},
    {"(?i)my documents|eigene (dokumente|dateien)", "the documents folder"},
    {"(?i)\\bregistry\\b|registrierungsdatenbank", "the settings file"},
    {"(?i)\\bNTFS\\b|\\bUNC\\b", "the file system or share path as such"},
    {"(?i)directories for drives|by drive and|verzeichnisse für laufwerke|nach laufwerk und", "folders per volume"},
    {"(?i)drive folder|laufwerksordner", "the folder name per volume and what it makes of /"},
    {"(?i)\\badministrator|administratorrechte", "root (its rights, pkexec)"},
    {"(?i)taskbar|taskleiste", "the notification area"},
    {"(?i)\\*\\.exe\\b", "the file as the server names it"},
    // Logs are kept in the state folder, not with the settings.
    {"(?i)ini and log files|ini- und protokolldateien", "the settings files alone"},
};

// Every text the window shows or tells: "<object>.<what>" -> text.
QMap<QString, QString> WordsShownBy(QWidget* window)
{
    QMap<QString, QString> t;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren() gives only what lies below the window; without this the window's own title
    // and tips would go unread.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // A widget without a name goes under its class name, so the parts of compound controls are
        // read too and a failure still tells where the text stands.
        const QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (w == window) t[n + QStringLiteral(".title")] = w->windowTitle();
        // Empty texts are entered as they are: no pattern matches an empty string.
        t[n + QStringLiteral(".toolTip")] = w->toolTip();
        t[n + QStringLiteral(".whatsThis")] = w->whatsThis();
        t[n + QStringLiteral(".accessibleName")] = w->accessibleName();
        t[n + QStringLiteral(".accessibleDescription")] = w->accessibleDescription();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) t[n + QStringLiteral(".text")] = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) t[n + QStringLiteral(".text")] = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) t[n + QStringLiteral(".title")] = g->title();
        if (auto* e = qobject_cast<QLineEdit*>(w)) t[n + QStringLiteral(".placeholder")] = e->placeholderText();
        // Reads each choice of the box, not just the current one, so a word in a closed list is
        // found as well.
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) t[n + QStringLiteral(".item%1").arg(i)] = c->itemText(i);
        // The titles belong to the tab widget, not to its pages, so they are asked for by index.
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i) t[n + QStringLiteral(".tab%1").arg(i)] = tabs->tabText(i);
        // A view has no model until one is set, and the loops below would then follow a null
        // pointer.
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* m = view->model();
            // rowCount() without a parent counts the rows of the top level, so of a tree this
            // reads the first level.
            for (int row = 0; row < m->rowCount(); ++row)
                for (int column = 0; column < m->columnCount(); ++column) {
                    const QModelIndex i = m->index(row, column);
                    t[n + QStringLiteral(".cell%1,%2").arg(row).arg(column)] = i.data().toString();
                    t[n + QStringLiteral(".tip%1,%2").arg(row).arg(column)] = i.data(Qt::ToolTipRole).toString();
                }
            // Stands outside the row loop so that a list without rows still has its headings read.
            for (int column = 0; column < m->columnCount(); ++column)
                t[n + QStringLiteral(".header%1").arg(column)] = m->headerData(column, Qt::Horizontal).toString();
        }
    }
    // Actions are no widgets, so the walk above passes them by, and the texts of menu entries have
    // to be gathered here.
    for (QAction* a : window->findChildren<QAction*>()) {
        const QString n = a->objectName().isEmpty() ? QStringLiteral("action") : a->objectName();
        t[n + QStringLiteral(".text")] = a->text();
        // Qt derives this tip from the action's text where none was set, so a foreign word in the
        // text may be reported under both keys.
        t[n + QStringLiteral(".toolTip")] = a->toolTip();
        t[n + QStringLiteral(".statusTip")] = a->statusTip();
    }
    return t;
}

// Runs its test once for each registered window; the parameter holds the window's name and the
// function that makes it.
class LinuxWords : public ::testing::TestWithParam<TRegisteredWindow> {
protected:
    // Runs once before the first window of the suite, since the language switches in the test need
    // the catalogues in place.
    static void SetUpTestSuite()
    {
        corvasta::testing::UseProgramCatalogues();
    }
    // The chosen language outlives a test, so English is put back for the suites that follow in
    // the same process.
    static void TearDownTestSuite() { SwitchWindowLanguage(QStringLiteral("en")); }
};

// The window is made but never shown: its texts are properties that can be read without a screen.
// Expectations in the loops do not stop the test, so one run reports every offending text of a
// window.
TEST_P(LinuxWords, NoTextNamesAServiceThisSystemLacks)
{
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        SwitchWindowLanguage(QString::fromLatin1(language));
        // Runs what the switch left in the event queue before the window is made.
        QCoreApplication::processEvents();
        // Made anew in each pass, so the texts are those of a window built in that language, not
        // of one switched to it; it is deleted at the end of the pass.
        std::unique_ptr<QWidget> w(GetParam().make(nullptr));
        const QMap<QString, QString> texts = WordsShownBy(w.get());
        // With nothing gathered the loops below would pass without having looked at a text.
        ASSERT_FALSE(texts.isEmpty());
        for (const auto& word : ForeignWords) {
            const QRegularExpression foreign(QString::fromLatin1(word.pattern));
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                EXPECT_FALSE(foreign.match(it.value()).hasMatch())
                    << it.key().toStdString() << ": \"" << it.value().toStdString() << "\" should speak of "
                    << word.here;
        }
    }
    // A failed ASSERT above returns before this line; TearDownTestSuite() then puts English back.
    SwitchWindowLanguage(QStringLiteral("en"));
}

// Reads the catalogue files from the source folder, so it needs no window, no language switch and
// no fixture, and reaches texts that appear only in a log or a mail.
TEST(LinuxWordsInCatalogues, NoTranslatableTextNamesAServiceThisSystemLacks)
{
    const char* files[] = {"corvasta.pot", "Units.pot", "dialogs.pot", "de/corvasta.po", "de/Units.po", "de/dialogs.po"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // Starts as false, so the file counts as read only if PoEntries() says so.
        bool ok = false;
        const QList<corvasta::testing::PoEntry> entries = corvasta::testing::PoEntries(
            corvasta::testing::SourceDir() + QStringLiteral("/lang/") + QString::fromLatin1(file), &ok);
        ASSERT_TRUE(ok);
        // A file that yields next to nothing would pass unnoticed: 50 entries fail here, 51 go on
        // to the search.
        ASSERT_GT(entries.size(), 50);
        // Both the original text and its translation are searched, so one entry can fail twice; an
        // empty translation matches nothing.
        for (const auto& word : ForeignWords) {
            const QRegularExpression foreign(QString::fromLatin1(word.pattern));
            for (const auto& e : entries)
                for (const QString& text : {e.Id, e.Str})
                    EXPECT_FALSE(foreign.match(text).hasMatch())
                        << "\"" << text.toStdString() << "\" should speak of " << word.here;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, LinuxWords, ::testing::ValuesIn(corvasta::testing::AllWindows()),
                         [](const ::testing::TestParamInfo<TRegisteredWindow>& info) {
                             // GoogleTest makes this the last part of the test's name, so the
                             // registered names must be unique and consist of letters, digits and
                             // underscores.
                             return info.param.name.toStdString();
                         });

}  // namespace
