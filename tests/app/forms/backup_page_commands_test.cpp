// The backup tasks page's commands on comment lines, desktop shortcuts and
// scheduled tasks, offscreen: a comment line enters the list and the
// settings file, a shortcut lands in the desktop folder and starts the
// task, and a scheduled task made from the page is what its summary then
// shows as the task's scheduled start.
#include "app/forms/backup_page_fixture.h"
#include "app/forms/backup_tasks_page.h"
#include "app/forms/main_form.h"
#include "app/forms/scheduler_page.h"
#include "app/forms/schedule_wizard_answer.h"
#include "app/forms/task_summary_panel.h"
#include "app/forms/tools_page.h"
#include "app/program_settings.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/program_vocabulary.h"
#include "scheduler/fake_runner.h"
#include "support/desktop_exec_split.h"
#include "support/temporary_home.h"
#include "support/task_folder.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

class BackupPageCommandsTest : public BackupPageFixture {};

// "Insert comments" asks for the line (starting from "==> ") and puts it
// before the selected entry; a double click edits it; the settings file
// keeps it as a comment, and a new program reads it back as one.
TEST_F(BackupPageCommandsTest, ACommentLineIsInsertedEditedAndKeptInTheSettingsFile)
{
    Task(QStringLiteral("a.buj"));
    Task(QStringLiteral("b.buj"));
    Records records;
    Load(records);
    TMainWindowState& state = records.state;
    TProgramSettingsFile& store = records.store;
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj"), false, false}, {QStringLiteral("b.buj"), false, false}};

    TBackupTasksPage page(state);
    QStringList asked;
    QString answer;
    bool ok = true;
    TBackupPageServices services;
    services.InputText = [&](const QString& caption, const QString& prompt, QString& text) {
        asked << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + text;
        text = answer;
        return ok;
    };
    services.ListChanged = [&] { EXPECT_TRUE(store.SaveToIni()); };
    page.SetServices(services);

    Select(&page, 1);
    answer = QStringLiteral("==> weekly");
    Child<QPushButton>(&page, "bbComment")->click();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Insert comment line|Description:|==> ")});
    EXPECT_EQ(Rows(&page), (QStringList{"a.buj", "==> weekly", "b.buj"}));
    // A comment line is no task: nothing to start.
    EXPECT_FALSE(Child<QPushButton>(&page, "bbBuStart")->isEnabled());

    // Cancelled: the list stays.
    ok = false;
    Child<QPushButton>(&page, "bbComment")->click();
    EXPECT_EQ(Rows(&page), (QStringList{"a.buj", "==> weekly", "b.buj"}));

    ok = true;
    answer = QStringLiteral("==> weekly, on Sundays");
    auto* lb = Child<QListWidget>(&page, "lbMyBackups");
    emit lb->itemDoubleClicked(lb->item(1));
    EXPECT_EQ(asked.last(), QStringLiteral("Edit comment|Description:|==> weekly"));
    EXPECT_EQ(Rows(&page), (QStringList{"a.buj", "==> weekly, on Sundays", "b.buj"}));

    Records again;
    ASSERT_TRUE(Load(again));
    const TTaskList& list = again.state.TaskLists[tlBackup];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[1].Comment);
    EXPECT_EQ(list[1].Text, QStringLiteral("==> weekly, on Sundays"));
    EXPECT_FALSE(list[0].Comment || list[2].Comment);
}

// "Shortcut" writes a desktop entry that starts the selected task; with
// several selected, one entry named after the current task starts them all.
TEST_F(BackupPageCommandsTest, TheShortcutOnTheDesktopStartsTheSelectedTasks)
{
    const TemporaryHome home;
    const QString a = Task(QStringLiteral("a.buj")), b = Task(QStringLiteral("b.buj"));
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj"), false, false},
                                 {QStringLiteral("==> note"), true, false},
                                 {QStringLiteral("b.buj"), false, false}};
    state.CurrentTask = b;
    TBackupTasksPage page(state);
    page.SetServices({});
    ASSERT_TRUE(Child<QPushButton>(&page, "bbBuShortcut")->isEnabled());

    WhenShown(QStringLiteral("DesktopIconDialog"), [](QWidget* d) { Child<QPushButton>(d, "OKBtn")->click(); });
    Child<QPushButton>(&page, "bbBuShortcut")->click();
    QStringList exec = ExecOf(home.filePath(QStringLiteral("Desktop/Qx-Bu-b.desktop")));
    ASSERT_GE(exec.size(), 2);
    EXPECT_EQ(exec[1], b);

    // a, the comment and b selected, b current: the comment is no task.
    auto* lb = Child<QListWidget>(&page, "lbMyBackups");
    for (int row = 0; row < 3; ++row) lb->item(row)->setSelected(true);
    lb->setCurrentRow(2, QItemSelectionModel::Select);
    ASSERT_EQ(state.CurrentTask, b);
    QString description;
    WhenShown(QStringLiteral("DesktopIconDialog"), [&](QWidget* d) {
        description = Child<QLineEdit>(d, "edDescription")->text();
        Child<QLineEdit>(d, "edShortcut")->setText(QStringLiteral("Both"));
        Child<QPushButton>(d, "OKBtn")->click();
    });
    Child<QPushButton>(&page, "bbBuShortcut")->click();
    EXPECT_EQ(description, QStringLiteral("Backup: b, a"));
    exec = ExecOf(home.filePath(QStringLiteral("Desktop/Both.desktop")));
    ASSERT_GE(exec.size(), 3);
    EXPECT_EQ(exec.mid(1, 2), (QStringList{b, a}));
}

// "Task Scheduler" makes a scheduled task through the wizard for the
// selected task; the main window then shows the scheduler page, and the
// task's summary marks it as started by a scheduled task. Without a task
// service the button does not act.
class BackupPageSchedulerTest : public BackupPageCommandsTest, public FakeScheduler {};

TEST_F(BackupPageSchedulerTest, TheScheduledTaskOfTheSelectedTaskIsMadeAndShownInTheSummary)
{
    const QString task = Task(QStringLiteral("daily.buj"));
    TMainWindowState state;
    state.TaskLists[tlBackup] = {{QStringLiteral("daily.buj"), false, false}};
    state.CurrentTask = task;
    TBuMainForm form(state);
    form.SetBackupServices({});
    auto* button = Child<QPushButton>(&form, "bbBuScheduler");
    auto* mark = Child<QLabel>(&form, "imgSched");
    EXPECT_FALSE(button->isEnabled()) << "no task service yet";

    ASSERT_NO_FATAL_FAILURE(StartScheduler());
    form.SchedulerPage()->SetRunningProgram(QStringLiteral("/opt/corvasta/corvasta"));
    form.SchedulerPage()->SetScheduler(scheduler.get());
    form.BackupPage()->RefreshSummary();
    ASSERT_TRUE(button->isEnabled());
    EXPECT_TRUE(mark->isHidden());

    TScheduleWizardAnswer answer;
    button->click();
    answer.Stop();
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply Backup-daily on")});
    EXPECT_EQ(form.CurrentPage(), TMainPage::mpScheduler);

    form.ShowPage(TMainPage::mpBackup);
    form.BackupPage()->RefreshSummary();
    EXPECT_FALSE(mark->isHidden());
    EXPECT_GE(form.BackupPage()->SummaryPanel()->ScheduledTask(), 0);
}

// Without a task service the tools' schedule buttons are not offered, their
// tips saying why, and the scheduler's page stays in reach to say it there;
// with one they are offered.
TEST_F(BackupPageSchedulerTest, WithoutATaskServiceTheToolsScheduleButtonsAreNotOffered)
{
    Put(QStringLiteral("tasks/check.vfj"), "[Verify]\n");
    ASSERT_NO_FATAL_FAILURE(StartScheduler());
    for (const bool service : {false, true}) {
        SCOPED_TRACE(service);
        TMainWindowState state;
        state.TaskLists[tlVerify] = {{QStringLiteral("check.vfj"), false, false}};
        TBuMainForm form(state);
        if (service) form.SchedulerPage()->SetScheduler(scheduler.get());
        else form.SchedulerPage()->SetNotAvailable(QStringLiteral("no user service manager"));
        form.ShowPage(TMainPage::mpTools);
        form.ToolsPage()->ShowToolPage(tlVerify);
        auto* page = Child<QPushButton>(&form, "sbScheduler");
        auto* schedule = Child<QPushButton>(&form, "bbVerifySchedule");
        ASSERT_TRUE(Child<QPushButton>(&form, "bbVerifyStart")->isEnabled()) << "the task is shown";
        form.show();
        if (!service) {
            ASSERT_TRUE(QTest::qWaitFor([schedule] { return !schedule->toolTip().isEmpty(); }));
            EXPECT_FALSE(schedule->isEnabled());
            EXPECT_TRUE(schedule->toolTip().contains(QStringLiteral("no user service manager")))
                << schedule->toolTip().toStdString();
            EXPECT_TRUE(page->isEnabled());
            // Another task shown keeps the button where it cannot act.
            form.ToolsPage()->ShowToolTask(tlVerify, QStringLiteral("check.vfj"));
            EXPECT_FALSE(schedule->isEnabled());
        } else {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            QCoreApplication::processEvents();
            EXPECT_TRUE(page->isEnabled());
            EXPECT_TRUE(schedule->isEnabled());
            EXPECT_TRUE(schedule->toolTip().isEmpty());
        }
    }
}

}  // namespace
}  // namespace corvasta::testing
