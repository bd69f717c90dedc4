// The list of scheduled tasks: what it shows and that its commands reach
// the task service's runner.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "scheduler/forms/select_sched_task_dialog.h"

#include "foundation/date_format.h"
#include "scheduler/fake_runner.h"
#include "scheduler/last_result_text.h"
#include "scheduler/scheduled_task_page.h"
#include "scheduler/task_gate.h"
#include "support/program_catalogues.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvasta::testing {
namespace {

// Registers scheduled tasks with a fake runner behind the real task service, opens the list window
// over them and compares its rows, details and hints with what the service and runner hold.
// Commands given to the window end up as text in runner->calls, while a test plays the system's
// part by changing runner->state and then calling Poll or LoadTasks, which make the window read it
// again. Task builds the common definition: one program call and one daily trigger at 03:00 from 1
// May 2024. With the clock at 10 May 2024, 09:00, run times can be worked out in advance.
TTaskDefinitionData Task(const QString& program, const QString& args)
{
    TTaskDefinitionData d;
    d.Author = d.UserId = QStringLiteral("ann");
    d.Date = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
    d.Description = QStringLiteral("made for the list");
    d.Actions << TActionData{taExec, QString(), program, args, QStringLiteral("/home/ann")};
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 1;
    t.StartTime = EncodeDateTime(2024, 5, 1, 3, 0, 0, 0);
    d.Triggers << t;
    return d;
}

// Gives each test its own store folder, runner and service, with three tasks registered. The first
// two run a program file named corvasta, one of them by a quoted path with a blank; the third runs
// xcorvasta, which merely ends in that name and must not be listed.
class SelectSchedTaskDialogTest : public ::testing::Test, public FakeScheduler {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // An ASSERT inside StartScheduler leaves that function alone, so without this wrapper
        // SetUp would go on and use a scheduler that was not created.
        ASSERT_NO_FATAL_FAILURE(StartScheduler());
        TTaskFolder& f = *scheduler->TaskFolder();
        ASSERT_GE(f.RegisterTask(QStringLiteral("Backup-a"), TTaskDefinition(Task(QStringLiteral("/opt/c/corvasta"), QStringLiteral("a.buj /force"))), {}, {}), 0);
        ASSERT_GE(f.RegisterTask(QStringLiteral("Backup-b"), TTaskDefinition(Task(QStringLiteral("\"/opt/my c/corvasta\""), QStringLiteral("b.buj"))), {}, {}), 0);
        ASSERT_GE(f.RegisterTask(QStringLiteral("Other"), TTaskDefinition(Task(QStringLiteral("/usr/bin/xcorvasta"), QString())), {}, {}), 0);
        // Drops what registering the tasks recorded, so that a test compares the calls of its own
        // commands.
        runner->calls.clear();
    }

    // Joins the first four columns of each row with a bar, in the order displayed, so that a whole
    // list can be compared at once.
    QStringList Rows(QTreeWidget* list)
    {
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < 4; ++c) cells << list->topLevelItem(i)->text(c);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

};

// Only the program's own tasks are listed, with status, last and next run,
// and the selected one's details.
TEST_F(SelectSchedTaskDialogTest, ListsTheProgramsTasksWithStatusRunsAndDetails)
{
    TSelectSchedTaskDialog d;
    EXPECT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 2);
    TTaskFolder& f = *scheduler->TaskFolder();
    QStringList expected;
    // The expected cells come from the service's own texts, so this comparison does not depend on
    // how dates are written; the checks further down pin the actual date.
    for (const char* name : {"Backup-a", "Backup-b"}) {
        TRegisteredTask& t = f.Tasks(f.IndexOfTask(QString::fromLatin1(name)));
        expected << QStringList{t.TaskName(), t.StatusAsString(), t.LastRunTimeAsString(), t.NextRunTimeAsString()}.join(
                        QLatin1Char('|'));
    }
    EXPECT_EQ(Rows(Child<QTreeWidget>(&d, "lvTasks")), expected);
    // Ready, never run, next at 03:00 of the day after the clock's.
    EXPECT_TRUE(expected[0].startsWith(QStringLiteral("Backup-a|") + TaskStatusText(tsReady) + QLatin1Char('|')));
    // Takes everything from the fourth cell on, the next run. At 09:00 on 10 May the 03:00 start
    // of that day has passed, so the daily trigger is next due on 11 May at 03:00.
    const QString next = expected[0].section(QLatin1Char('|'), 3);
    EXPECT_TRUE(next.contains(QStringLiteral("2024")) && next.contains(QStringLiteral("03:00")) &&
                next.contains(QStringLiteral("11")))
        << expected[0].toStdString();

    // SelectTask takes the task's index in the service's folder, not its row in the window, hence
    // the lookup by name.
    d.SelectTask(f.IndexOfTask(QStringLiteral("Backup-b")));
    EXPECT_EQ(Child<QLineEdit>(&d, "edApplication")->text(), QStringLiteral("\"/opt/my c/corvasta\""));
    EXPECT_EQ(Child<QLineEdit>(&d, "edParams")->text(), QStringLiteral("b.buj"));
    EXPECT_EQ(Child<QLineEdit>(&d, "edDescr")->text(), QStringLiteral("made for the list"));
    EXPECT_EQ(Child<QListWidget>(&d, "lbTriggers")->count(), 1);

    TSelectSchedTaskDialog none;
    int task = 0, trigger = 0;
    // No registered task runs a program of this name. Execute has to come back by itself with 7,
    // as no handler is set up here to close a window.
    EXPECT_EQ(none.Execute(QStringLiteral("Backup"), scheduler.get(), QStringLiteral("nothere"), task, trigger), 7);
}

// Run, stop, disable, enable and delete each reach the runner once, and
// the window follows the task's new state.
TEST_F(SelectSchedTaskDialogTest, CommandsReachTheService)
{
    TSelectSchedTaskDialog d;
    d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true);
    TTaskFolder& f = *scheduler->TaskFolder();
    d.SelectTask(f.IndexOfTask(QStringLiteral("Backup-a")));
    auto* run = Child<QPushButton>(&d, "btRun");
    auto* enabled = Child<QCheckBox>(&d, "cbTaskEnabled");

    ASSERT_TRUE(d.RunOrStopSelected()) << d.Message().toStdString();
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("run Backup-a")});
    // FakeRunner's Run just records the call and leaves the state alone, so the test sets the task
    // running itself and lets Poll notice it.
    runner->state.Running = true;
    d.Poll();
    EXPECT_EQ(run->text(), QStringLiteral("Stop task"));
    EXPECT_FALSE(enabled->isEnabled()) << "no switching a running task";
    // The same call as before now stops the task, because the window has seen it running.
    ASSERT_TRUE(d.RunOrStopSelected());
    EXPECT_EQ(runner->calls.last(), QStringLiteral("stop Backup-a"));
    runner->state.Running = false;
    d.Poll();
    EXPECT_EQ(run->text(), QStringLiteral("Run task"));

    runner->calls.clear();
    ASSERT_TRUE(d.SetSelectedEnabled(false));
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_FALSE(run->isEnabled());
    ASSERT_TRUE(d.SetSelectedEnabled(true));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_EQ(runner->calls, (QStringList{QStringLiteral("apply Backup-a off"), QStringLiteral("apply Backup-a on")}));

    runner->calls.clear();
    ASSERT_TRUE(d.DeleteSelected());
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("remove Backup-a")});
    // Deleting has to clear the service's store as well as the runner; otherwise the task would
    // still be on record with nothing to start it.
    EXPECT_FALSE(ctx->Store->Exists(QStringLiteral("Backup-a")));
    EXPECT_TRUE(d.Changed());
    EXPECT_EQ(Child<QTreeWidget>(&d, "lvTasks")->topLevelItemCount(), 1);
    // The selection has moved to the one task left, so the details are those of Backup-b and not
    // of the deleted task.
    EXPECT_EQ(Child<QLineEdit>(&d, "edParams")->text(), QStringLiteral("b.buj"));

    // A refusing runner is told, not swallowed.
    runner->refuse = 0x80070005;
    // Backup-b is selected and enabled, so the false comes from the runner's answer and not from a
    // missing selection.
    EXPECT_FALSE(d.RunOrStopSelected());
    EXPECT_FALSE(d.Message().isEmpty());
}

}  // namespace
}  // namespace corvasta::testing

namespace corvasta::testing {
namespace {

// The run times sort as dates, whatever their text; a column clicked first
// puts the latest first ("Name" goes from A), a second click turns it.
// The box switches the selected task off and on however it is turned (a
// screen reader's toggle is no click); a task selected shows its state and
// switches nothing.
TEST_F(SelectSchedTaskDialogTest, TheEnabledBoxSwitchesTheTaskHoweverItIsTurned)
{
    TSelectSchedTaskDialog d;
    d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true);
    TTaskFolder& f = *scheduler->TaskFolder();
    auto* enabled = Child<QCheckBox>(&d, "cbTaskEnabled");
    auto* run = Child<QPushButton>(&d, "btRun");
    // Both ways of turning the box go through the same steps. A round ends with the task enabled
    // again, which is what the next one expects at its start.
    for (const TButtonAct& turn : {TButtonAct(ToggleByClick), TButtonAct(ToggleByReader)}) {
        d.SelectTask(f.IndexOfTask(QStringLiteral("Backup-a")));
        runner->calls.clear();
        ASSERT_TRUE(enabled->isChecked());
        turn(enabled);
        EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply Backup-a off")});
        EXPECT_FALSE(enabled->isChecked());
        EXPECT_FALSE(run->isEnabled());
        // Showing another task and this one again switches neither.
        d.SelectTask(f.IndexOfTask(QStringLiteral("Backup-b")));
        EXPECT_TRUE(enabled->isChecked());
        d.SelectTask(f.IndexOfTask(QStringLiteral("Backup-a")));
        EXPECT_FALSE(enabled->isChecked());
        // Still the one call from turning the box off: the box was set twice since then to show a
        // task's state, and neither change may be taken for a command.
        EXPECT_EQ(runner->calls.size(), 1);
        turn(enabled);
        EXPECT_EQ(runner->calls, (QStringList{QStringLiteral("apply Backup-a off"), QStringLiteral("apply Backup-a on")}));
        EXPECT_TRUE(run->isEnabled());
    }
}

TEST_F(SelectSchedTaskDialogTest, RunTimesSortAsDatesAndOtherColumnsStartDescending)
{
    TTaskFolder& f = *scheduler->TaskFolder();
    // Changes the first trigger's start date and keeps the time of 03:00. A start after the
    // clock's date makes that start the next run.
    const auto startingOn = [](int year, int month, int day) {
        TTaskDefinitionData d = Task(QStringLiteral("/opt/c/corvasta"), QStringLiteral("x.buj"));
        d.Triggers[0].StartTime = EncodeDateTime(year, month, day, 3, 0, 0, 0);
        return TTaskDefinition(d);
    };
    ASSERT_GE(f.RegisterTask(QStringLiteral("c-new-year"), startingOn(2025, 1, 1), {}, {}), 0);
    ASSERT_GE(f.RegisterTask(QStringLiteral("Backup-december"), startingOn(2024, 12, 1), {}, {}), 0);
    TSelectSchedTaskDialog d;
    // The two tasks of the fixture and the two registered here; "Other" stays out.
    ASSERT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 4);
    auto* list = Child<QTreeWidget>(&d, "lvTasks");
    const auto names = [list] {
        QStringList n;
        for (int i = 0; i < list->topLevelItemCount(); ++i) n << list->topLevelItem(i)->text(0);
        return n;
    };
    // Names without regard to case.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Backup-a"), QStringLiteral("Backup-b"),
                                    QStringLiteral("Backup-december"), QStringLiteral("c-new-year")}));
    // Column 3 holds the next run. Latest first gives 1 January 2025, then 1 December 2024; the
    // fixture's tasks are both due on 11 May 2024, and as their order is a tie they are not
    // compared.
    d.SortBy(3);
    QStringList byNext = names();
    EXPECT_EQ(byNext.mid(0, 2), (QStringList{QStringLiteral("c-new-year"), QStringLiteral("Backup-december")}));
    // The same column again turns the order, so the two tied tasks come first and the later dates
    // are at positions 2 and 3.
    d.SortBy(3);
    EXPECT_EQ(names().mid(2, 2), (QStringList{QStringLiteral("Backup-december"), QStringLiteral("c-new-year")}));
    d.SortBy(0);
    EXPECT_EQ(names().first(), QStringLiteral("Backup-a"));
    EXPECT_EQ(FirstSortOrder(1), Qt::DescendingOrder);
    EXPECT_EQ(FirstSortOrder(2), Qt::DescendingOrder);
    EXPECT_EQ(FirstSortOrder(0), Qt::AscendingOrder);
    // A refilled list keeps the order chosen.
    d.SortBy(3);
    d.Poll();
    // Gives the second Poll a changed state to show, so that the order is tested across a real
    // update of the rows.
    runner->state.Running = true;
    d.Poll();
    EXPECT_EQ(names().first(), QStringLiteral("c-new-year"));
}

// A click on "Last run time" puts the latest run first across months and
// years, whatever the date's text; a task never run goes last, and the
// second click turns the order.
TEST_F(SelectSchedTaskDialogTest, AClickOnLastRunTimePutsTheLatestFirst)
{
    TTaskFolder& f = *scheduler->TaskFolder();
    // The dates are chosen so that sorting their text goes wrong: 31 December 2023 would come
    // above 5 November 2024 whether the day or the month is written first. A time of 0 stands for
    // a task that has not run.
    const struct {
        const char* name;
        TDateTime lastRun;
    } runs[] = {
        {"new-year-eve", EncodeDateTime(2023, 12, 31, 23, 0, 0, 0)},
        {"january", EncodeDateTime(2024, 1, 2, 3, 0, 0, 0)},
        {"february", EncodeDateTime(2024, 2, 10, 3, 0, 0, 0)},
        {"november", EncodeDateTime(2024, 11, 5, 3, 0, 0, 0)},
        {"twelfth", EncodeDateTime(2024, 1, 12, 3, 0, 0, 0)},
        {"never", 0},
    };
    for (const auto& r : runs) {
        const QString name = QLatin1String(r.name);
        ASSERT_GE(f.RegisterTask(name, TTaskDefinition(Task(QStringLiteral("/opt/c/corvasta"), QStringLiteral("x.buj"))), {}, {}), 0);
        // An entry in states takes the place of the runner's common state for that task; the one
        // without a run also gets no result.
        runner->states[name] = TRunnerState{true, false, r.lastRun, 0, r.lastRun > 0};
    }
    runner->state.Known = true;
    // Older than the five dates above yet still a run, so these two tasks belong between the
    // oldest of the five and the task without a run.
    runner->state.LastRunTime = EncodeDateTime(2022, 6, 1, 3, 0, 0, 0);  // Backup-a and Backup-b
    TSelectSchedTaskDialog d;
    ASSERT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 8);
    d.show();
    auto* list = Child<QTreeWidget>(&d, "lvTasks");
    // The click positions below are computed from the header's sections, so the window has to be
    // on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QHeaderView* header = list->header();
    // Clicks the middle of a column's heading with the mouse instead of calling SortBy, so that
    // the link from the header to the sorting is tested too.
    const auto clickHeader = [header](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    };
    const auto names = [list] {
        QStringList n;
        for (int i = 0; i < list->topLevelItemCount(); ++i) n << list->topLevelItem(i)->text(0);
        return n;
    };
    clickHeader(2);
    const QStringList newestFirst{QStringLiteral("november"), QStringLiteral("february"), QStringLiteral("twelfth"),
                                  QStringLiteral("january"), QStringLiteral("new-year-eve")};
    QStringList got = names();
    EXPECT_EQ(got.mid(0, 5), newestFirst);
    EXPECT_EQ(got.last(), QStringLiteral("never"));
    clickHeader(2);
    got = names();
    EXPECT_EQ(got.first(), QStringLiteral("never"));
    QStringList oldestFirst = newestFirst;
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    // Of the eight rows, position 0 is the task without a run and 1 and 2 are the fixture's tasks
    // from 2022, so the five dated runs start at position 3.
    EXPECT_EQ(got.mid(3, 5), oldestFirst);
    // Names start from A whatever came before.
    clickHeader(0);
    EXPECT_EQ(names().first(), QStringLiteral("Backup-a"));
    d.hide();
}

// The service keeps the program's own exit code: the hint says what the
// program means by it, in the language the window shows; a code of the
// service or the system is its system text.
TEST_F(SelectSchedTaskDialogTest, TheLastResultHintSaysWhatTheProgramsExitCodeMeans)
{
    UseProgramCatalogues();
    const struct {
        // Signed, like the result the runner reports; 0x80070005 is larger than an int32_t can
        // hold as a positive number, hence the cast in the table.
        int32_t result;
        const char* english;
        const char* german;
    } cases[] = {
        {1, "Task not found!", "Auftrag nicht gefunden!"},
        {3, "Source directory not found!", "Quellverzeichnis nicht gefunden!"},
        {4, "Errors during backup!", "Fehler während der Sicherung!"},
        {5, "Canceled by user!", "Vom Benutzer abgebrochen!"},
        {7, "Task already running!", "Auftrag läuft bereits!"},
        {static_cast<int32_t>(0x80070005), "Permission denied. (0x80070005)", "Keine Berechtigung. (0x80070005)"},
    };
    TSelectSchedTaskDialog d;
    runner->state.HasResult = true;
    runner->state.LastRunTime = EncodeDateTime(2024, 5, 9, 3, 0, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        runner->state.LastResult = c.result;
        ASSERT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 2);
        auto* list = Child<QTreeWidget>(&d, "lvTasks");
        EXPECT_EQ(list->topLevelItem(0)->toolTip(0), QString::fromUtf8(c.english));
        SwitchWindowLanguage(QStringLiteral("de"));
        // Lets events posted by the change of language be handled before the list is filled again
        // and its hints are read.
        QCoreApplication::processEvents();
        ASSERT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 2);
        EXPECT_EQ(list->topLevelItem(0)->toolTip(0), QString::fromUtf8(c.german));
        // Back to English, since the next case starts by checking the English text.
        SwitchWindowLanguage(QStringLiteral("en"));
        QCoreApplication::processEvents();
    }
}

// Errors of a restore, verify or clean-up are told as that tool's, in the
// language the window shows, not as a backup's.
TEST_F(SelectSchedTaskDialogTest, ErrorsOfAToolsRunAreToldInTheToolsWords)
{
    UseProgramCatalogues();
    // The four tasks differ in their arguments and share the program and the result code, so a
    // difference in the hint can come from the arguments alone.
    const struct {
        const char* name;
        const char* args;
        const char* english;
        const char* german;
    } cases[] = {
        {"Tool-restore", "r.rsj /restore", "Errors during restore!", "Fehler während der Wiederherstellung!"},
        {"Tool-verify", "v.vfj /verify", "Errors during verification!", "Fehler während der Überprüfung!"},
        {"Tool-clean", "c.cuj /clean", "Errors during cleanup!", "Fehler während der Bereinigung!"},
        {"Tool-backup", "a.buj /force", "Errors during backup!", "Fehler während der Sicherung!"},
    };
    TTaskFolder& f = *scheduler->TaskFolder();
    for (const auto& c : cases)
        ASSERT_GE(f.RegisterTask(QString::fromLatin1(c.name),
                                 TTaskDefinition(Task(QStringLiteral("/opt/c/corvasta"), QString::fromLatin1(c.args))), {},
                                 {}),
                  0);
    runner->state.HasResult = true;
    runner->state.LastRunTime = EncodeDateTime(2024, 5, 9, 3, 0, 0, 0);
    // Set in the state common to the tasks, so each of them reports code 4.
    runner->state.LastResult = 4;
    TSelectSchedTaskDialog d;
    auto* list = Child<QTreeWidget>(&d, "lvTasks");
    // Looks the row up by its name because its position depends on the sorting. A missing row
    // gives the text "no row", which matches no expected hint and shows up in the failure message.
    const auto hint = [list](const char* name) {
        const QList<QTreeWidgetItem*> rows = list->findItems(QString::fromLatin1(name), Qt::MatchExactly, 0);
        return rows.isEmpty() ? QStringLiteral("no row") : rows.first()->toolTip(0);
    };
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        SwitchWindowLanguage(QString::fromLatin1(language));
        QCoreApplication::processEvents();
        ASSERT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 6);
        for (const auto& c : cases)
            EXPECT_EQ(hint(c.name), QString::fromUtf8(QLatin1String(language) == QLatin1String("en") ? c.english : c.german))
                << c.name;
    }
    SwitchWindowLanguage(QStringLiteral("en"));
    QCoreApplication::processEvents();
}

// A start the gate refused is the task's last run: its hint says what the
// refusal said, in the words it was recorded with, and then what the code
// means, in the language the window shows. The list of the control panel
// says the same.
TEST_F(SelectSchedTaskDialogTest, ARefusedStartShowsItsCauseBeforeTheMeaningOfItsCode)
{
    UseProgramCatalogues();
    runner->state.HasResult = true;
    // The runner itself reports success, so the refusal in the hint can only come from the record
    // written below.
    runner->state.LastResult = 0;
    const QString cause = QStringLiteral("Scheduled task \"Backup-a\" does not run: its time limit could not be set "
                                         "(systemd-run: Unit already exists)");
    // Its backup task file is not there to take the record too: the list
    // reads the scheduled task's own.
    RecordRefusedStart(*ctx->Store, QStringLiteral("Backup-a"), QStringLiteral("/opt/c/corvasta"),
                       EncodeDateTime(2024, 5, 10, 8, 0, 0, 0), cause);
    // The cause is broken at blanks into lines of at most 50 characters: the first has 48, and "
    // limit" would make it 54; the second has 49.
    const QString causeLines = QStringLiteral("Scheduled task \"Backup-a\" does not run: its time\n"
                                              "limit could not be set (systemd-run: Unit already\n"
                                              "exists)");
    TSelectSchedTaskDialog d;
    auto* list = Child<QTreeWidget>(&d, "lvTasks");
    const auto hintOf = [&](const char* name) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == QLatin1String(name)) return list->topLevelItem(i)->toolTip(0);
        // The empty string returned next is also the right hint for Backup-b, so a row that is
        // missing has to be reported here to be told from a row without a hint.
        ADD_FAILURE() << name << " is not listed";
        return QString();
    };
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        SwitchWindowLanguage(QString::fromLatin1(language));
        QCoreApplication::processEvents();
        ASSERT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 2);
        // The meaning changes with the language while the cause stays as recorded; the code in
        // brackets is the same in both.
        const QString meaning = QString::fromLatin1(language) == QLatin1String("de")
                                    ? QStringLiteral("Die Anforderung wurde abgelehnt. (0x800710E0)")
                                    : QStringLiteral("The request was refused. (0x800710E0)");
        EXPECT_EQ(hintOf("Backup-a"), causeLines + QLatin1Char('\n') + meaning);
        // The other task's last run went well: no hint.
        EXPECT_EQ(hintOf("Backup-b"), QString());
        const std::vector<TScheduledTaskRow> rows = ScheduledTaskRows(*scheduler, QStringLiteral("corvasta"));
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [](const TScheduledTaskRow& r) { return r.Name == QLatin1String("Backup-a"); });
        // Stops the test before row is dereferenced if the task is not among the rows.
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->ResultText, hintOf("Backup-a"));
    }
    SwitchWindowLanguage(QStringLiteral("en"));
    QCoreApplication::processEvents();
}

// A task whose last run failed shows it and says why; "Edit task" with no
// task selected asks whether to pick one.
TEST_F(SelectSchedTaskDialogTest, AFailedLastRunIsToldAndEditWithoutATaskAsksFirst)
{
    runner->state.LastResult = 2;
    runner->state.HasResult = true;
    runner->state.LastRunTime = EncodeDateTime(2024, 5, 9, 3, 0, 0, 0);
    TSelectSchedTaskDialog d;
    ASSERT_EQ(d.LoadTasks(scheduler.get(), QStringLiteral("corvasta"), true), 2);
    auto* list = Child<QTreeWidget>(&d, "lvTasks");
    EXPECT_EQ(list->topLevelItem(0)->toolTip(0), QStringLiteral("Destination path not found!"));
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    const QString longText = ResultHint(static_cast<int32_t>(0x80070005));
    // The hint is split into lines of at most 50 characters, so a long system text does not make
    // one wide tooltip.
    for (const QString& line : longText.split(QLatin1Char('\n'))) EXPECT_LE(line.size(), 50) << longText.toStdString();

    // No task has the index -1, so this clears the selection that loading the list may have made.
    d.SelectTask(-1);
    d.show();
    QString asked;
    WhenShown(QStringLiteral("MessageForm"), [&asked](QWidget* w) {
        // Reads the text as a Qt property, so the test need not know which widget class shows the
        // message.
        if (auto* label = w->findChild<QWidget*>(QStringLiteral("Message"))) asked = label->property("text").toString();
        // "Yes": the user picks a task first.
        if (auto* yes = w->findChild<QPushButton*>(QStringLiteral("Yes"))) yes->click();
    });
    // The click returns after the question has been answered by the handler above, so asked is
    // filled by then; had no question come up, it would still be empty and the comparison would
    // fail.
    Child<QPushButton>(&d, "btEdit")->click();
    EXPECT_EQ(asked, QStringLiteral("No task selected - rectify?"));
    EXPECT_TRUE(d.isVisible());
    d.SelectTask(scheduler->TaskFolder()->IndexOfTask(QStringLiteral("Backup-b")));
    // With a task selected no question is expected, and the button closes the window as accepted.
    Child<QPushButton>(&d, "btEdit")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace corvasta::testing
