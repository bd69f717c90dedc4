// F1 in a window opens the manual at the page that tells of that window;
// each of those pages ships with the program.
#include "foundation/forms/help_key.h"

#include "app/forms/settings_dialog.h"
#include "foundation/forms/gui_helpers.h"
#include "run/forms/progress_window.h"
#include "scheduler/forms/advanced_schedule_dialog.h"
#include "scheduler/forms/error_action_dialog.h"
#include "scheduler/forms/select_sched_task_dialog.h"
#include "scheduler/forms/shortcut_dialog.h"
#include "scheduler/forms/task_schedule_dialog.h"
#include "support/build_paths.h"
#include "task/forms/wizard_dialog.h"
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/verify_dialog.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Checks that F1 in a window opens the manual page meant for it, from a table pairing a way to
// make the window with its page. The first test looks up the page by the window's object name,
// checks that its file is in the source tree, then presses F1 and compares what the installed
// function received. The second lets that function refuse, then takes it away. A guard object
// removes the function when its block ends, so it does not reach into later tests.
struct THelpedWindow {
    const char* Window;
    std::function<std::unique_ptr<QWidget>()> Make;
    const char* Page;  // empty: the manual tells nothing of it
};

// The table holds functions, not windows, because it is filled before main runs, when no
// QApplication exists and a QWidget may not be made.
template <typename T>
std::unique_ptr<QWidget> MadeWindow()
{
    return std::make_unique<T>();
}

const THelpedWindow HelpedWindows[] = {
    {"restore", MadeWindow<TRestoreDialog>, "qx-restore.html"},
    {"verify", MadeWindow<TVerifyDialog>, "qx-verify.html"},
    {"clean-up", MadeWindow<TCleanUpDialog>, "qx-clean.html"},
    {"wizard", MadeWindow<TWizardDialog>, "qx-wizard.html"},
    {"progress", MadeWindow<TZeigFortschritt>, "qx-progress.html"},
    {"settings", MadeWindow<TPrefsDialog>, "qx-info.html#folders"},
    {"scheduled task", MadeWindow<TTaskScheduleDialog>, "qx-sched.html"},
    {"advanced schedule", MadeWindow<TAdvancedScheduleDialog>, "qx-sched.html"},
    {"schedule's error handling", MadeWindow<TErrorActionDialog>, "qx-sched.html"},
    {"scheduled task choice", MadeWindow<TSelectSchedTaskDialog>, "qx-sched.html"},
    {"desktop shortcut", MadeWindow<TShortcutDialog>, ""},
};

// Gives the key back as the program had it when the test began.
struct THelpKeyInstalled {
    explicit THelpKeyInstalled(std::function<bool(const QString&)> open) { InstallHelpKey(std::move(open)); }
    // An empty function takes the key away, also when an assertion leaves the test early.
    ~THelpKeyInstalled() { InstallHelpKey({}); }
};

TEST(HelpKey, F1InEachWindowOpensItsOwnPageOfTheManual)
{
    QStringList opened;
    // Declared after opened and so destroyed before it: the key cannot call into a list that is
    // gone.
    const THelpKeyInstalled key([&opened](const QString& page) {
        opened << page;
        return true;
    });
    for (const THelpedWindow& w : HelpedWindows) {
        SCOPED_TRACE(w.Window);
        std::unique_ptr<QWidget> window = w.Make();
        const QString page = QString::fromLatin1(w.Page);
        EXPECT_EQ(HelpPageOfWindow(window->objectName()), page) << window->objectName().toStdString();
        if (!page.isEmpty()) {
            // qx-info.html#folders names a place within a page; the file to look for is the part
            // before the mark, qx-info.html.
            const QString file = page.section(QLatin1Char('#'), 0, 0);
            EXPECT_TRUE(QFileInfo(SourceDir() + QStringLiteral("/docs/help/") + file).isFile()) << file.toStdString();
        }
        ASSERT_TRUE(ShowActive(window.get()));
        opened.clear();
        QTest::keyClick(FocusIn(window.get()), Qt::Key_F1);
        EXPECT_EQ(opened, page.isEmpty() ? QStringList() : QStringList{page});
    }
}

TEST(HelpKey, AManualThatCannotBeOpenedIsToldAndTheKeyCanBeTakenBack)
{
    TRestoreDialog window;
    ASSERT_TRUE(ShowActive(&window));
    int asked = 0;
    {
        // This block ends the guard while the window stays open, so the second key press finds no
        // installed function.
        const THelpKeyInstalled key([&asked](const QString&) {
            ++asked;
            return false;
        });
        QString told;
        TakeMessage(&told);
        QTest::keyClick(FocusIn(&window), Qt::Key_F1);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(told, QStringLiteral("Help is not available on this system!"));
    }
    QTest::keyClick(FocusIn(&window), Qt::Key_F1);
    EXPECT_EQ(asked, 1) << "the key stays with the window once taken back";
}

}  // namespace
}  // namespace corvasta::testing
