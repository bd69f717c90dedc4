// Every entry of the control panel's menus, of the notification area's menu
// and of the task editor's menu chosen once, as a new user tries them: none
// may end in an error box, and every window an entry opens is closed again
// (file choosers cancelled, questions answered No). Where no program opens
// web pages, every entry of the manual shows its page in the program.
#include "app/forms/desktop_open.h"
#include "app/forms/main_form.h"
#include "app/forms/main_menus.h"
#include "app/forms/main_tray.h"
#include "app/forms/main_window_start.h"
#include "app/forms/task_editor_start.h"
#include "app/menu_commands.h"
#include "app/program_settings.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/help_key.h"
#include "foundation/forms/manual_window.h"
#include "foundation/program_identity.h"
#include "foundation/program_vocabulary.h"
#include "foundation/settings_folder.h"
#include "platform/translation.h"
#include "support/build_paths.h"
#include "support/env_override.h"
#include "support/task_folder.h"
#include "support/url_recorder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace corvasta {

namespace {

// Closes every window that comes up besides those kept, the way a user
// who only looks does: a question gets "No", any other box Escape, a
// dialog Cancel. Error boxes are noted with their text.
class WindowSweeper {
public:
    explicit WindowSweeper(QSet<QWidget*> keep) : keep_(std::move(keep))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Sweep(); });
        timer_.start();
    }
    bool OthersOpen() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !keep_.contains(w) && !qobject_cast<QMenu*>(w)) return true;
        return false;
    }
    // The entry chosen next; every window from now on is a new one.
    void Next(const QString& what)
    {
        what_ = what;
        tries_.clear();
    }
    void Keep(QWidget* w) { keep_.insert(w); }
    QStringList Errors;
    QStringList Seen;
    QString what_;

private:
    void Sweep()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || keep_.contains(w) || qobject_cast<QMenu*>(w)) continue;
            const int tries = ++tries_[w];
            if (tries == 1) {
                QString text = w->objectName() + QStringLiteral(": ") + w->windowTitle();
                if (w->objectName() == QLatin1String("MessageForm")) {
                    if (auto* label = w->findChild<QWidget*>(QStringLiteral("Message")))
                        text += QStringLiteral(": ") + label->property("text").toString();
                    if (w->windowTitle() == Tr("Error")) Errors << what_ + QStringLiteral(" -> ") + text;
                }
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->icon() == QMessageBox::Critical)
                    Errors << what_ + QStringLiteral(" -> ") + text + QStringLiteral(": ") + box->text();
                Seen << what_ + QStringLiteral(" -> ") + text;
            }
            if (auto* no = w->findChild<QAbstractButton*>(QStringLiteral("No")); no && tries == 1) {
                no->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(w); dialog && tries > 1) {
                // Escape first, as a person would; a dialog that keeps it
                // for itself is cancelled.
                tries > 3 ? dialog->hide() : dialog->reject();
            } else if (tries == 1) {
                PressKey(FocusIn(w), Qt::Key_Escape);
            } else {
                w->close();
            }
        }
    }

    QSet<QWidget*> keep_;
    QHash<QWidget*, int> tries_;
    QTimer timer_;
};

// The names of a menu's entries a person can choose, depth first, with
// each submenu prepared as it is before it shows.
void Entries(QMenu* menu, const QSet<QString>& skip, QList<QAction*>& out)
{
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled() || skip.contains(a->objectName())) continue;
        if (a->menu() && skip.contains(a->menu()->objectName())) continue;
        if (a->menu()) Entries(a->menu(), skip, out);
        else out << a;
    }
}

class MenuSweepTest : public ::testing::Test, public testing::TaskFolderFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UseTaskFolder(QStringLiteral("tasks")));
        saved_ = {DefaultLogDir, SettingsFile};
        savedSettings_ = ProgramSettings;
        DefaultLogDir = dir_.filePath(QStringLiteral("logs"));
        ProgramSettings.Directories.LogDir.clear();
        SettingsFile = Put(QStringLiteral("home/corvasta.ini"), "[Config]\n");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls_, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls_, "Open");
        // A task that ran once: its log is there.
        log_ = Put(QStringLiteral("logs/daily.log"), "\xEF\xBB\xBF" "Corvasta - Data backup\r\nline\r\n");
        task_ = Put(QStringLiteral("tasks/daily.buj"),
                    QStringLiteral("[Global]\nDestination=%1\nDestMode=1\nLogName=%2\nDirCount=1\n[Dir000]\n"
                                   "Source=%3\nSelected=1\n")
                        .arg(dir_.filePath(QStringLiteral("dest")), log_, dir_.filePath(QStringLiteral("src")))
                        .toUtf8());
        QDir(dir_.path()).mkpath(QStringLiteral("dest"));
        QDir(dir_.path()).mkpath(QStringLiteral("src"));
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        DefaultLogDir = saved_[0];
        SettingsFile = saved_[1];
        ProgramSettings = savedSettings_;
    }

    // Chooses each entry once; the windows it opens are closed before the next.
    void Walk(const QList<QAction*>& entries, WindowSweeper& sweeper)
    {
        for (QAction* a : entries) {
            sweeper.Next(a->objectName() + QLatin1Char('=') + a->text());
            a->trigger();
            // Whatever the entry opened is closed by the sweeper; one it
            // cannot close fails here.
            QElapsedTimer waited;
            waited.start();
            while (sweeper.OthersOpen() && waited.elapsed() < 10000) QTest::qWait(20);
            EXPECT_FALSE(sweeper.OthersOpen()) << sweeper.what_.toStdString();
        }
    }

    QStringList saved_;
    TQxSettings savedSettings_;
    testing::UrlRecorder urls_;
    // The panel with a backup task in its list and sixteen empty slots.
    TMainWindowState PanelState() const
    {
        TMainWindowState state;
        state.AutoTasks.resize(16);
        state.TaskLists[tlBackup] = {{QStringLiteral("daily.buj"), false, false}};
        state.CurrentTask = task_;
        return state;
    }

    QString log_, task_;
};

TEST_F(MenuSweepTest, EveryEntryOfThePanelTheTrayAndTheEditorEndsWithoutAnErrorBox)
{
    TMainWindowState state = PanelState();
    TBuMainForm form(state);
    form.show();
    WindowSweeper sweeper({&form});

    // What ends the program or the session is not chosen here; nor is the
    // language, which has its own test.
    const QSet<QString> skip = {QStringLiteral("pmiLanguage"),    QStringLiteral("itStandby"),
                                QStringLiteral("itShutdown"),     QStringLiteral("itLogoff"),
                                QStringLiteral("itQuitProgram")};
    QList<QAction*> entries;
    Entries(form.Menus()->MainMenu(), skip, entries);
    Entries(form.Menus()->UtilsMenu(), skip, entries);
    Entries(form.Tray()->Menu(), skip, entries);
    QStringList names;
    for (QAction* a : entries) names << a->objectName();
    // No companion program is installed here and no update source is set:
    // their entries are not offered.
    for (const char* hidden : {"pmiSched", "pmiRestoreSingleFiles", "pmiDrelmor", "pmiQuillsave", "pmiTarnwick",
                               "pmiCheckUpdate", "pmiHomepage", "pmiDownload", "pmiCheckUpdate1"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(hidden))) << hidden;
    for (const char* shown : {"pmiHelpOverview", "pmiHelpContext", "pmiLicense", "pmiChangelog", "pmiShowFtpLog",
                              "itShowHelp", "itShowLicense"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(shown))) << shown;
    Walk(entries, sweeper);

    // The editor as the program opens it, on the task.
    TBackupForm editor;
    editor.SetServices(ProgramEditorServices([](const TEditorRun&) { return 0; }));
    ASSERT_TRUE(editor.OpenTask(task_));
    sweeper.Keep(&editor);
    editor.show();
    // Opening counts the task's source behind the status window; the editor
    // takes input again once that ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isEnabled(); }, 30000));
    // Runs and scheduled tasks are the editor's own tests.
    const QSet<QString> editorSkip = {QStringLiteral("itmStartBackup"), QStringLiteral("itmVerifyBackup"),
                                      QStringLiteral("itmScheduledTasks")};
    QList<QAction*> editorEntries;
    for (QMenu* menu : editor.findChildren<QMenu*>(QStringLiteral("pmMain"))) Entries(menu, editorSkip, editorEntries);
    EXPECT_FALSE(editorEntries.isEmpty());
    Walk(editorEntries, sweeper);

    EXPECT_TRUE(sweeper.Errors.isEmpty()) << sweeper.Errors.join(QLatin1Char('\n')).toStdString();
    // Help went to the manual's pages, where each names the page shown.
    QStringList pages;
    for (const QUrl& url : urls_.Urls) {
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
        pages << url.fileName() + (url.hasFragment() ? QLatin1Char('#') + url.fragment() : QString());
    }
    for (const char* page : {"index.html", "qx-task.html", "qx-info.html#license", "qx-editor.html"})
        EXPECT_TRUE(pages.contains(QString::fromLatin1(page))) << page << " in " << pages.join(' ').toStdString();
}

TEST_F(MenuSweepTest, WithoutABrowserEveryEntryOfTheManualShowsItsPageInTheProgram)
{
    // The desktop's opener as it answers where no program takes web pages.
    QDir(dir_.path()).mkpath(QStringLiteral("bin"));
    QFile opener(dir_.filePath(QStringLiteral("bin/xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const testing::EnvOverride path("PATH", dir_.filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                                                QString::fromLocal8Bit(qgetenv("PATH")));
    InstallDesktopOpener();
    InstallHelpKey(OpenHelpTopic);

    TMainWindowState state = PanelState();
    TBuMainForm form(state);
    form.show();
    TBackupForm editor;
    editor.SetServices(ProgramEditorServices([](const TEditorRun&) { return 0; }));
    ASSERT_TRUE(editor.OpenTask(task_));
    editor.show();
    QDialog restore;
    restore.setObjectName(QStringLiteral("RestoreDialog"));
    restore.show();

    const auto entry = [](QObject* owner, const char* name) {
        return [owner, name] {
            auto* action = owner->findChild<QAction*>(QString::fromLatin1(name));
            ASSERT_TRUE(action) << name;
            action->trigger();
        };
    };
    const struct {
        const char* What;
        std::function<void()> Choose;
        const char* Page;
    } entries[] = {
        {"panel: Help > Overview", entry(form.Menus()->MainMenu(), "pmiHelpOverview"), "index.html"},
        {"panel: Help > the page in front", entry(form.Menus()->MainMenu(), "pmiHelpContext"), "qx-task.html"},
        {"panel: Help > License", entry(form.Menus()->MainMenu(), "pmiLicense"), "qx-info.html#license"},
        {"notification menu: Help", entry(form.Tray()->Menu(), "itShowHelp"), "qx-task.html"},
        {"notification menu: License", entry(form.Tray()->Menu(), "itShowLicense"), "qx-info.html#license"},
        {"editor: Help > Overview", entry(&editor, "itmHelpOverview"), "index.html"},
        {"editor: Help > Data backups", entry(&editor, "itmHelpBackup"), "qx-editor.html"},
        {"F1 in the restore window", [&restore] { QTest::keyClick(&restore, Qt::Key_F1); }, "qx-restore.html"},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.What);
        e.Choose();
        TManualWindow* manual = nullptr;
        const auto shown = [&] {
            manual = static_cast<TManualWindow*>(ShownWindow(QStringLiteral("ManualWindow")));
            if (!manual) return QString();
            const QUrl page = manual->Page();
            return page.fileName() + (page.hasFragment() ? QLatin1Char('#') + page.fragment() : QString());
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QLatin1String(e.Page); }, 20000))
            << "shown: " << shown().toStdString();
        EXPECT_FALSE(ShownWindow(QStringLiteral("MessageForm")));
        if (manual) {
            EXPECT_EQ(QFileInfo(manual->Page().toLocalFile()).absolutePath(),
                      QFileInfo(ProgramFolder() + QStringLiteral("/help/index.html")).absolutePath());
            manual->close();
        }
    }
    InstallHelpKey({});
}

}  // namespace
}  // namespace corvasta
