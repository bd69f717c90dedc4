// The rules of the main window's scheduled-tasks page: which tasks it
// lists and how, its sort order, the details and schedule views, and
// deleting one schedule of a task.
#include "scheduler/scheduled_task_page.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/program_vocabulary.h"
#include "scheduler/fake_runner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

TTriggerData Daily(int hour, bool enabled = true)
{
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 1;
    t.Enabled = enabled;
    t.StartTime = EncodeDateTime(2024, 5, 1, hour, 0, 0, 0);
    return t;
}

TTaskDefinitionData TaskOf(const QString& program, const QString& args, QList<TTriggerData> triggers = {Daily(3)})
{
    TTaskDefinitionData d;
    d.Author = QStringLiteral("ann");
    d.UserId = QStringLiteral("ann");
    d.Date = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
    d.Actions << TActionData{taExec, QString(), program, args, QStringLiteral("/home/ann")};
    d.Triggers = triggers;
    return d;
}

class ScheduledTaskPageTest : public ::testing::Test, public FakeScheduler {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(StartScheduler());
    }

    int Register(const QString& name, const TTaskDefinitionData& d)
    {
        const int i = Folder().RegisterTask(name, TTaskDefinition(d), {}, {});
        EXPECT_GE(i, 0) << Folder().ErrorMessage().toStdString();
        return i;
    }
    TTaskFolder& Folder() { return *scheduler->TaskFolder(); }
    int IndexOf(const QString& name) { return Folder().IndexOfTask(name); }

};

// Only tasks that start this program are listed, with the run times in the
// program's format; a run never made reads "Not yet run", a failure code
// marks the entry as failed.
TEST_F(ScheduledTaskPageTest, ListsOnlyTheProgramsTasksWithTheirRunTimes)
{
    Register(QStringLiteral("Backup-a"), TaskOf(QStringLiteral("/opt/c/corvasta"), QStringLiteral("a.buj /force")));
    Register(QStringLiteral("Backup-b"), TaskOf(QStringLiteral("\"/opt/my c/Corvasta\""), QStringLiteral("b.buj")));
    // Names a task file, but runs another program.
    Register(QStringLiteral("Other"), TaskOf(QStringLiteral("/usr/bin/xcorvasta"), QStringLiteral("a.buj")));
    ASSERT_EQ(ctx->Store->WriteState(QStringLiteral("Backup-b"),
                                     {EncodeDateTime(2024, 5, 9, 3, 0, 5, 0), int32_t(0x80070005), 0}),
              0);
    // A backup that ended with errors (the program's exit code 4) failed:
    // neither a success mark nor a system error's words.
    Register(QStringLiteral("Backup-c"), TaskOf(QStringLiteral("/opt/c/corvasta"), QStringLiteral("c.buj")));
    ASSERT_EQ(ctx->Store->WriteState(QStringLiteral("Backup-c"), {EncodeDateTime(2024, 5, 9, 4, 0, 0, 0), 4, 0}), 0);

    std::vector<TScheduledTaskRow> rows = ScheduledTaskRows(*scheduler, QStringLiteral("corvasta"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].Name, QStringLiteral("Backup-c"));
    EXPECT_TRUE(rows[2].Failed());
    EXPECT_EQ(rows[2].ResultText, BackupErrorText(4));
    rows.pop_back();
    EXPECT_EQ(rows[0].Name, QStringLiteral("Backup-a"));
    EXPECT_EQ(rows[0].LastRunText, QStringLiteral("Not yet run"));
    EXPECT_EQ(rows[0].NextRunText, RunTimeText(EncodeDateTime(2024, 5, 11, 3, 0, 0, 0)));
    EXPECT_FALSE(rows[0].Failed());
    EXPECT_EQ(rows[1].Name, QStringLiteral("Backup-b"));
    EXPECT_EQ(rows[1].LastRunText, RunTimeText(EncodeDateTime(2024, 5, 9, 3, 0, 5, 0)));
    EXPECT_NE(rows[1].LastRunText, QStringLiteral("Not yet run"));
    EXPECT_TRUE(rows[1].Failed());
    EXPECT_EQ(rows[1].TaskIndex, IndexOf(QStringLiteral("Backup-b")));
}

// A click on the sorted column turns the order round; another column sorts
// names ascending and times descending; a task that never ran is the
// earliest.
TEST_F(ScheduledTaskPageTest, SortsByTheClickedColumn)
{
    std::vector<TScheduledTaskRow> rows(3);
    rows[0].Name = QStringLiteral("beta");
    rows[0].LastRun = EncodeDateTime(2024, 5, 2, 0, 0, 0, 0);
    rows[1].Name = QStringLiteral("Alpha");
    rows[1].LastRun = 0;
    rows[2].Name = QStringLiteral("gamma");
    rows[2].LastRun = EncodeDateTime(2024, 5, 3, 0, 0, 0, 0);
    const auto names = [&rows] {
        QStringList n;
        for (const TScheduledTaskRow& r : rows) n << r.Name;
        return n.join(QLatin1Char(' '));
    };
    struct Case {
        int click;
        const char* order;
    };
    TScheduleSort sort;
    for (const Case& c : {Case{-1, "Alpha beta gamma"}, Case{scName, "gamma beta Alpha"},
                          Case{scLastRun, "gamma beta Alpha"}, Case{scLastRun, "Alpha beta gamma"},
                          Case{scName, "Alpha beta gamma"}}) {
        if (c.click >= 0) sort.Click(c.click);
        SortScheduledTaskRows(rows, sort);
        EXPECT_EQ(names(), QString::fromLatin1(c.order)) << "after a click on " << c.click;
    }
}

// The details: the schedule count, the task files below the task folder
// relative to it, the task kind from the first file; each schedule with
// the steps it allows.
TEST_F(ScheduledTaskPageTest, ShowsDetailsAndSchedules)
{
    Register(QStringLiteral("V"), TaskOf(QStringLiteral("/opt/corvasta"),
                                        QStringLiteral("/verify \"/jobs/my v.vfj\" /other/w.vfj /force"),
                                        {Daily(3), Daily(4, false), Daily(5)}));
    Register(QStringLiteral("None"), TaskOf(QStringLiteral("/opt/corvasta"), QStringLiteral("/force"), {}));
    Register(QStringLiteral("One"), TaskOf(QStringLiteral("/opt/corvasta"), QStringLiteral("x.buj")));

    TRegisteredTask& v = Folder().Tasks(IndexOf(QStringLiteral("V")));
    const TScheduledTaskView view = ScheduledTaskView(v, QStringLiteral("corvasta"), 7, QStringLiteral("/jobs/"));
    EXPECT_EQ(view.TriggerHeading, QStringLiteral("V: 3 schedules"));
    EXPECT_EQ(view.BuTask, QStringLiteral("my v.vfj,/other/w.vfj"));
    EXPECT_EQ(view.FirstTaskFile, QStringLiteral("/jobs/my v.vfj"));
    EXPECT_EQ(view.BuTaskLabel, QStringLiteral("Verify task:"));
    EXPECT_EQ(view.Creator, QStringLiteral("ann"));
    EXPECT_EQ(view.UserAccount, QStringLiteral("ann"));
    EXPECT_EQ(view.Status, QStringLiteral("Ready"));
    EXPECT_EQ(view.MaxTrigger, 3);
    EXPECT_EQ(view.CurrentTrigger, 0) << "an index beyond the schedules shows the first";

    struct Step {
        int index;
        bool previous, next, remove;
        const char* number;
    };
    for (const Step& s : {Step{0, false, true, true, "Schedule 1:"}, Step{1, true, true, true, "Schedule 2: (Disabled)"},
                          Step{2, true, false, true, "Schedule 3:"}, Step{3, false, false, false, ""}}) {
        const TTriggerPageView sv = ScheduleView(v.Definition(), s.index);
        EXPECT_EQ(sv.Number, QString::fromLatin1(s.number)) << s.index;
        EXPECT_EQ(sv.Previous, s.previous) << s.index;
        EXPECT_EQ(sv.Next, s.next) << s.index;
        EXPECT_EQ(sv.Remove, s.remove) << s.index;
        EXPECT_EQ(sv.Text.isEmpty(), s.index == 3) << s.index;
    }

    TRegisteredTask& none = Folder().Tasks(IndexOf(QStringLiteral("None")));
    const TScheduledTaskView empty = ScheduledTaskView(none, QStringLiteral("corvasta"), 0, QString());
    EXPECT_EQ(empty.TriggerHeading, QStringLiteral("None: No schedule"));
    EXPECT_TRUE(empty.BuTask.isEmpty());
    EXPECT_EQ(ScheduledTaskView(Folder().Tasks(IndexOf(QStringLiteral("One"))), QStringLiteral("corvasta"), 0, QString())
                  .TriggerHeading,
              QStringLiteral("One: 1 schedule"));
}

// Deleting a schedule registers the task again without it and keeps the
// rest; the last one leaves a task without schedule.
TEST_F(ScheduledTaskPageTest, DeletingASchedulesKeepsTheRestOfTheTask)
{
    Register(QStringLiteral("T"), TaskOf(QStringLiteral("/opt/corvasta"), QStringLiteral("\"/t/a b.buj\" /force"),
                                        {Daily(3), Daily(4)}));
    runner->calls.clear();
    QString error;
    ASSERT_TRUE(DeleteScheduledTrigger(Folder(), IndexOf(QStringLiteral("T")), 0, error)) << error.toStdString();
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply T on")});
    TTaskDefinition& left = Folder().Tasks(IndexOf(QStringLiteral("T"))).Definition();
    ASSERT_EQ(left.TriggerCount(), 1);
    EXPECT_EQ(left.Data().Triggers[0].StartTime, EncodeDateTime(2024, 5, 1, 4, 0, 0, 0));
    EXPECT_EQ(left.Data().Actions[0].Arguments, QStringLiteral("\"/t/a b.buj\" /force"));

    ASSERT_TRUE(DeleteScheduledTrigger(Folder(), IndexOf(QStringLiteral("T")), 0, error));
    EXPECT_EQ(ScheduledTaskView(Folder().Tasks(IndexOf(QStringLiteral("T"))), QStringLiteral("corvasta"), 0, QString())
                  .TriggerHeading,
              QStringLiteral("T: No schedule"));
    // Nothing to delete: nothing asked of the service.
    runner->calls.clear();
    EXPECT_FALSE(DeleteScheduledTrigger(Folder(), IndexOf(QStringLiteral("T")), 0, error));
    EXPECT_TRUE(runner->calls.isEmpty());

    // A refusing service leaves the task registered as it was.
    Register(QStringLiteral("U"), TaskOf(QStringLiteral("/opt/corvasta"), QStringLiteral("u.buj"), {Daily(3)}));
    runner->refuse = 0x80070005;
    EXPECT_FALSE(DeleteScheduledTrigger(Folder(), IndexOf(QStringLiteral("U")), 0, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not create or modify scheduled task!"))) << error.toStdString();
    EXPECT_EQ(Folder().Tasks(IndexOf(QStringLiteral("U"))).Definition().TriggerCount(), 1);
}

// The popup offers the log of the task file at the caret of the task
// field: a backup task's, named with or without its extension, expanded
// below the task folder; none for another kind of task or an empty item.
TEST(ScheduledBackupTaskAt, TheBackupTaskAtTheCaret)
{
    const QString saved = TaskFolder;
    TaskFolder = QStringLiteral("/home/ann/tasks/");
    const QString field = QStringLiteral("daily,check.vfj,/srv/weekly.BUJ,back.rsj,,sub/x.buj");
    const struct {
        int caret;
        const char* task;
    } cases[] = {
        {0, "/home/ann/tasks/daily.buj"},
        {5, "/home/ann/tasks/daily.buj"},   // before the comma: still the first
        {6, ""},                            // after it: the verify task
        {20, "/srv/weekly.BUJ"},            // the extension in any case
        {36, ""},                           // a restore task
        {41, ""},                           // the empty item
        {42, "/home/ann/tasks/sub/x.buj"},
        {99, "/home/ann/tasks/sub/x.buj"},  // past the end: the last
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduledBackupTaskAt(field, c.caret), QString::fromLatin1(c.task)) << c.caret;
    EXPECT_EQ(ScheduledBackupTaskAt(QString(), 0), QString());
    TaskFolder = saved;
}

// "Edit backup task" opens the task file at the caret of the task field,
// expanded below the task folder as a backup task where it names no kind;
// a caret on an empty item takes the first task.
TEST(ScheduledTaskToEdit, TheTaskAtTheCaret)
{
    const QString saved = TaskFolder;
    TaskFolder = QStringLiteral("/home/ann/tasks/");
    const QString field = QStringLiteral("daily,check.vfj,/srv/weekly.BUJ,,sub/x.buj");
    const struct {
        int caret;
        const char* task;
    } cases[] = {
        {0, "/home/ann/tasks/daily.buj"},
        {5, "/home/ann/tasks/daily.buj"},  // before the comma: still the first
        {6, "/home/ann/tasks/check.vfj"},  // another kind keeps its extension
        {20, "/srv/weekly.BUJ"},
        {32, "/home/ann/tasks/daily.buj"},  // the empty item: the first
        {33, "/home/ann/tasks/sub/x.buj"},
        {99, "/home/ann/tasks/sub/x.buj"},  // past the end: the last
    };
    for (const auto& c : cases) EXPECT_EQ(ScheduledTaskToEdit(field, c.caret), QString::fromLatin1(c.task)) << c.caret;
    EXPECT_EQ(ScheduledTaskToEdit(QStringLiteral(",weekly"), 0), QStringLiteral("/home/ann/tasks/weekly.buj"));
    EXPECT_EQ(ScheduledTaskToEdit(QString(), 0), QString());
    EXPECT_EQ(ScheduledTaskToEdit(QStringLiteral(","), 1), QString());
    TaskFolder = saved;
}

}  // namespace
}  // namespace corvasta::testing
