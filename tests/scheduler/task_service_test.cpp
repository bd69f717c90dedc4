/*
 * Checks scheduled tasks from their XML form up to the folder that registers, lists, runs and
 * deletes them. The plain tests work on definitions and XML in memory, while the fixture tests
 * send a definition through the folder into a store of files on disk and on to a fake runner
 * standing in for the service manager. That runner logs what it is asked as text such as "apply
 * Backup-daily on", and a test steers it by setting its state, availability or refusal code before
 * the call under test. Expected list positions follow the names sorted without regard to case, not
 * the order of registration.
 */
#include "scheduler/scheduled_tasks.h"
#include "scheduler/task_xml.h"
#include "scheduler/task_service.h"

#include "foundation/date_format.h"
#include "scheduler/fake_runner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace corvasta;
using corvasta::testing::FakeRunner;
using corvasta::testing::FakeScheduler;

namespace {

// Gives the definition that most tests here start from and then alter. Several expectations rest
// on its values: the user "ann", the Data text "Backup", the quoted .buj path in the arguments and
// the trigger's dates. A different program changes just the action's path.
TTaskDefinitionData BackupTask(const QString& program = QStringLiteral("/opt/corvasta/corvasta"))
{
    TTaskDefinitionData d;
    d.Author = QStringLiteral("ann");
    d.UserId = QStringLiteral("ann");
    d.Date = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
    d.Description = QStringLiteral("This task was created by Corvasta");
    d.Data = QStringLiteral("Backup");
    TActionData a;
    // The path is stored in quotes, so code that compares the program's last path component has to
    // unquote it first.
    a.Path = QLatin1Char('"') + program + QLatin1Char('"');
    // The file path contains a space and two spaces follow its closing quote, so the round trip
    // test notices arguments that get split or normalised on the way through the XML.
    a.Arguments = QStringLiteral("\"/home/ann/my tasks/daily.buj\"  /force /startapp:scheduler /hide");
    a.WorkingDirectory = QStringLiteral("/home/ann");
    d.Actions << a;
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 2;
    // With the interval of two days the starts fall on 1, 3, 5, 7, 9 and 11 May. A later test
    // expects the 11th as the next run, so a new date or interval here changes that result.
    t.StartTime = EncodeDateTime(2024, 5, 1, 20, 30, 0, 0);
    d.Triggers << t;
    return d;
}

// Gives each test a fresh scheduler with its own folder, store and fake runner, so neither tasks
// nor a refusal set in one test reach the next.
class TaskServiceTest : public ::testing::Test, public FakeScheduler {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A fatal assertion inside StartScheduler() leaves only that function. The wrapper makes
        // SetUp() return as well, and GoogleTest then skips the test body instead of running it
        // without a scheduler.
        ASSERT_NO_FATAL_FAILURE(StartScheduler());
    }
    // Precondition: the scheduler's path names an existing folder. TaskFolder() gives null
    // otherwise, as the test that sets the path to "\missing" shows, and that test therefore calls
    // it directly.
    TTaskFolder& Folder() { return *scheduler->TaskFolder(); }

};

}  // namespace

// Sets values that a lossy reader or writer would change, one trigger for each kind used here,
// then writes the definition, reads it back and compares.
TEST(TaskXmlTest, DefinitionRoundTrip)
{
    TTaskDefinitionData d = BackupTask();
    d.LogonType = ltPassword;
    d.HighestRunLevel = true;
    d.Settings.StartWhenAvailable = true;
    d.Settings.DeleteExpiredTaskAfter = 0;
    d.Settings.ExecutionTimeLimit = 30;
    d.Settings.Idle.IdleDuration = 900;
    d.Triggers[0].Interval = 3600;
    // 129600 seconds are 86400 + 43200, written as P1DT12H. The reader has to add the day part to
    // the hours; taking the hours alone would give 43200.
    d.Triggers[0].Duration = 129600;  // 36 hours survive
    d.Triggers[0].EndTime = EncodeDateTime(2025, 1, 1, 0, 0, 0, 0);
    d.Triggers[0].RandomDelay = 90;
    d.Triggers[0].StopAtDurationEnd = true;
    d.Triggers[0].ExecutionTimeLimit = 5400;
    TTriggerData weekly;
    weekly.Type = ttWeekly;
    weekly.WeeksInterval = 2;
    weekly.DaysOfWeek = 0x22;
    weekly.StartTime = EncodeDateTime(2024, 5, 6, 6, 0, 0, 0);
    TTriggerData monthly;
    monthly.Type = ttMonthly;
    // Sets bits 0, 14 and 31. The top bit is the delicate one: the mask has to travel as an
    // unsigned 32-bit value to come back equal.
    monthly.DaysOfMonth = 1u | (1u << 14) | 0x80000000u;
    monthly.MonthsOfYear = 0x801;
    monthly.StartTime = weekly.StartTime;
    TTriggerData dow;
    dow.Type = ttMonthlyDow;
    dow.WeeksOfMonth = 0x11;
    dow.DaysOfWeek = 1;
    dow.MonthsOfYear = 0xFFF;
    dow.StartTime = weekly.StartTime;
    TTriggerData logon;
    logon.Type = ttLogon;
    logon.LogonUserId = QStringLiteral("ann");
    logon.Delay = 120;
    TTriggerData wake;
    wake.Type = ttEvent;
    wake.Subscription = QString::fromLatin1(WakeUpQuery);
    TTriggerData once;
    once.Type = ttTime;
    once.StartTime = weekly.StartTime;
    once.Enabled = false;
    // The flag has to survive although Interval and Duration are not set here, so the XML cannot
    // make it depend on a repetition being present.
    once.StopAtDurationEnd = true;  // without a repetition
    // The order fixes the indexes checked below: daily is 0, weekly 1, monthly 2, dow 3, logon 4,
    // wake 5 and once 6.
    d.Triggers << weekly << monthly << dow << logon << wake << once;

    const QString xml = TaskDefinitionToXml(d);
    TTaskDefinitionData r;
    QString error;
    ASSERT_TRUE(TaskDefinitionFromXml(xml, r, error)) << error.toStdString();
    // Writing the result again and comparing the text covers the fields not named below. A field
    // the writer drops would be absent from both texts, which is why important values are also
    // compared one by one.
    EXPECT_EQ(TaskDefinitionToXml(r), xml);
    EXPECT_EQ(r.LogonType, ltPassword);
    EXPECT_TRUE(r.HighestRunLevel);
    EXPECT_EQ(r.Actions[0].Arguments, d.Actions[0].Arguments);
    EXPECT_EQ(r.Triggers[0].Duration, 129600u);
    EXPECT_EQ(r.Triggers[0].EndTime, d.Triggers[0].EndTime);
    EXPECT_EQ(r.Triggers[2].DaysOfMonth, monthly.DaysOfMonth);
    EXPECT_EQ(r.Triggers[3].WeeksOfMonth, 0x11u);
    EXPECT_EQ(r.Triggers[5].Subscription, wake.Subscription);
    EXPECT_FALSE(r.Triggers[6].Enabled);
    EXPECT_TRUE(r.Triggers[0].StopAtDurationEnd);
    EXPECT_EQ(r.Triggers[0].ExecutionTimeLimit, 5400u);
    EXPECT_TRUE(r.Triggers[6].StopAtDurationEnd);
    // The weekly trigger sets neither value, so these two checks show that trigger 0's flag and
    // limit do not spill over to its neighbour.
    EXPECT_FALSE(r.Triggers[1].StopAtDurationEnd);
    EXPECT_EQ(r.Triggers[1].ExecutionTimeLimit, 0u);
    EXPECT_EQ(r.Settings.DeleteExpiredTaskAfter, 0);
    EXPECT_EQ(r.Settings.ExecutionTimeLimit, 30u);
    EXPECT_TRUE(xml.contains(QStringLiteral("<Duration>P1DT12H</Duration>")));
}

// Each kind of action a task document holds is read as its kind and named
// by it; a kind this program does not know counts as starting a program.
TEST(TaskXmlTest, ActionsAreReadAndNamedByTheirKind)
{
    const struct {
        TTaskActionType type;
        const char* text;
    } kinds[] = {{taExec, "Start a program"}, {taCom, "File handler"}, {taMail, "Send an email"},
                 {taMessage, "Display a message"}};
    TTaskDefinitionData d = BackupTask();
    d.Actions.clear();
    for (const auto& k : kinds) d.Actions << TActionData{k.type, QString(), QStringLiteral("/bin/true"), {}, {}};
    QString xml = TaskDefinitionToXml(d);
    // QString::replace() changes nothing when the text is not found. This check makes sure that
    // the unknown RunScript element really gets into the document as the fifth action.
    ASSERT_TRUE(xml.contains(QStringLiteral("</Actions>")));
    xml.replace(QStringLiteral("</Actions>"), QStringLiteral("<RunScript><Text>x</Text></RunScript></Actions>"));
    TTaskDefinitionData r;
    QString error;
    ASSERT_TRUE(TaskDefinitionFromXml(xml, r, error)) << error.toStdString();
    const qsizetype count = std::ssize(kinds);
    ASSERT_EQ(r.Actions.size(), count + 1);
    for (qsizetype i = 0; i < count; ++i) {
        EXPECT_EQ(r.Actions[i].Type, kinds[i].type) << kinds[i].text;
        EXPECT_EQ(r.Actions[i].ActionTypeAsString(), QString::fromLatin1(kinds[i].text));
    }
    EXPECT_EQ(r.Actions.back().ActionTypeAsString(), QStringLiteral("Start a program"));
}

// Covers three kinds of damage: XML that ends before its elements are closed, a well-formed
// document with another root, and a proper structure with an impossible date. February 2024 has 29
// days, so the 30th must fail the whole reading and not just leave the trigger without a start.
TEST(TaskXmlTest, DamagedDocumentsAreRefused)
{
    TTaskDefinitionData r;
    QString error;
    EXPECT_FALSE(TaskDefinitionFromXml(QStringLiteral("<Task><Triggers><TimeTrigger>"), r, error));
    EXPECT_FALSE(TaskDefinitionFromXml(QStringLiteral("<Other/>"), r, error));
    EXPECT_FALSE(TaskDefinitionFromXml(
        QStringLiteral("<Task><Triggers><TimeTrigger><StartBoundary>2024-02-30T00:00:00</StartBoundary>"
                       "</TimeTrigger></Triggers></Task>"),
        r, error));
}

// RegisterTask() returns the task's list position or -1. Since -1 stands both for a refusal and
// for a hidden task that was registered, a caller has to look at ErrorCode() to tell them apart.
TEST_F(TaskServiceTest, RegisterCreatesOrUpdatesAndLooksUpWithoutCase)
{
    EXPECT_EQ(Folder().TaskCount(), 0);
    EXPECT_EQ(Folder().IndexOfTask(QStringLiteral("x")), -1);
    EXPECT_EQ(Folder().FolderName(), QString());
    EXPECT_EQ(Folder().FolderPath(), QStringLiteral("\\"));

    TTaskDefinition task(BackupTask());
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Backup-daily"), task, QString(), QString()), 0);
    TTaskDefinitionData hidden = BackupTask();
    hidden.Settings.Hidden = true;
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Secret"), TTaskDefinition(hidden), QString(), QString()), -1);
    EXPECT_EQ(Folder().ErrorCode(), 0u);  // registered, but never listed
    // A slash, a leading space, a line break and an empty name are each refused. Only the low 16
    // bits of the code are compared, so the upper half is left open here.
    for (const char* bad : {"Another/one", " lead", "line\nbreak", ""}) {
        EXPECT_EQ(Folder().RegisterTask(QString::fromLatin1(bad), task, QString(), QString()), -1) << bad;
        EXPECT_EQ(Folder().ErrorCode() & 0xFFFF, 87u);
    }
    EXPECT_EQ(Folder().ErrorCode() & 0xFFFF, 87u);
    EXPECT_FALSE(Folder().ErrorMessage().isEmpty());

    task.Data().Description = QStringLiteral("changed");
    // The name differs from the stored one in case alone, so this updates entry 0 and the count
    // stays at one.
    const int index = Folder().RegisterTask(QStringLiteral("BACKUP-DAILY"), task, QString(), QString());
    EXPECT_EQ(index, 0);
    ASSERT_EQ(Folder().TaskCount(), 1);
    EXPECT_EQ(Folder().Tasks(0).TaskName(), QStringLiteral("Backup-daily"));  // first spelling kept
    EXPECT_EQ(Folder().Tasks(0).Definition().Data().Description, QStringLiteral("changed"));
    EXPECT_EQ(Folder().IndexOfTask(QStringLiteral("backup-DAILY")), 0);
    EXPECT_TRUE(runner->calls.contains(QStringLiteral("apply Backup-daily on")));
    // The stored file is the task service's XML.
    EXPECT_TRUE(Folder().Tasks(0).Xml().contains(QStringLiteral("<Data>Backup</Data>")));
}

// A position holds only until the list changes. Registered as c, A, b, the tasks are listed as A,
// b, c; deleting b moves c from position 2 to 1, and TaskIndex() has to follow.
TEST_F(TaskServiceTest, ListPositionsAfterEveryReRead)
{
    for (const char* name : {"c", "A", "b"})
        Folder().RegisterTask(QString::fromLatin1(name), TTaskDefinition(BackupTask()), QString(), QString());
    ASSERT_EQ(Folder().TaskCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Folder().Tasks(i).TaskIndex(), i);
    EXPECT_TRUE(Folder().DeleteTask(QStringLiteral("B")));
    // The deletion asked for "B", but the runner is given the stored spelling "b", the one it was
    // told at registration.
    EXPECT_TRUE(runner->calls.contains(QStringLiteral("remove b")));
    ASSERT_EQ(Folder().TaskCount(), 2);
    EXPECT_EQ(Folder().Tasks(1).TaskName(), QStringLiteral("c"));
    EXPECT_EQ(Folder().Tasks(1).TaskIndex(), 1);
    EXPECT_FALSE(Folder().DeleteTask(QStringLiteral("missing")));
    EXPECT_EQ(Folder().ErrorCode() & 0xFFFF, 2u);
}

// The user passed to RegisterTask() replaces the definition's own for a password logon, giving
// "bob", but is ignored for a token logon, which keeps "ann".
TEST_F(TaskServiceTest, TokenLogonKeepsItsOwnUserAndNoPasswordIsStored)
{
    TTaskDefinitionData d = BackupTask();
    d.LogonType = ltToken;
    Folder().RegisterTask(QStringLiteral("t"), TTaskDefinition(d), QStringLiteral("other"), QStringLiteral("secret-pw"));
    d.LogonType = ltPassword;
    Folder().RegisterTask(QStringLiteral("p"), TTaskDefinition(d), QStringLiteral("bob"), QStringLiteral("secret-pw"));
    // The tasks are looked up by name because p, registered second, is sorted ahead of t.
    EXPECT_EQ(Folder().Tasks(Folder().IndexOfTask(QStringLiteral("t"))).Definition().Data().UserId, QStringLiteral("ann"));
    EXPECT_EQ(Folder().Tasks(Folder().IndexOfTask(QStringLiteral("p"))).Definition().Data().UserId, QStringLiteral("bob"));
    // Looks through each file of the store, not just the definitions, so a password written into
    // any side file would show. A file that cannot be opened fails the test rather than being
    // passed over.
    for (const QString& f : QDir(ctx->Store->Folder()).entryList(QDir::Files)) {
        QFile file(ctx->Store->Folder() + QLatin1Char('/') + f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("secret-pw")) << f.toStdString();
    }
}

TEST_F(TaskServiceTest, RunStopEnableAndStatus)
{
    Folder().RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(BackupTask()), QString(), QString());
    TRegisteredTask& t = Folder().Tasks(0);
    EXPECT_EQ(t.Status(), tsReady);
    EXPECT_EQ(t.LastRunTimeAsString(), QString());
    // Every second day from 1 May at 20:30: the next after 10 May 09:00 is the 11th.
    EXPECT_EQ(t.NextRunTime(), EncodeDateTime(2024, 5, 11, 20, 30, 0, 0));
    t.Run();
    t.Stop();
    // mid(1) skips the first logged call, the "apply" made by the registration.
    EXPECT_EQ(runner->calls.mid(1), (QStringList{QStringLiteral("run Backup-daily"), QStringLiteral("stop Backup-daily")}));
    runner->state.Running = true;
    EXPECT_EQ(t.Status(), tsRunning);
    t.SetEnabled(false);
    EXPECT_EQ(runner->calls.last(), QStringLiteral("apply Backup-daily off"));
    // The runner still reports the task as running here, so this also fixes the precedence:
    // disabled outranks running. A disabled task has no next run either, which is told as 0.
    EXPECT_EQ(t.Status(), tsDisabled);
    EXPECT_EQ(t.NextRunTime(), 0.0);
    // The same refusal reaches callers in two ways: the task's own Run() throws, while RunTask()
    // returns false and hands over the message. RunTask() counts tasks from one, so 1 is the
    // single task registered here.
    runner->refuse = 0x80070005;
    EXPECT_THROW(t.Run(), ETaskServiceError);
    QString error;
    EXPECT_FALSE(RunTask(*scheduler, 1, error));
    EXPECT_EQ(error, QStringLiteral("refused by the runner"));
}

// The broken file is put straight into the store, past RegisterTask(). Refresh() still returns 0
// and lists the good task; the only sign of the other is an error message starting with its name.
// A zero code therefore does not mean that the message is empty.
TEST_F(TaskServiceTest, DamagedTaskFileIsLeftOutNotFatal)
{
    Folder().RegisterTask(QStringLiteral("good"), TTaskDefinition(BackupTask()), QString(), QString());
    QFile bad(ctx->Store->XmlPath(QStringLiteral("bad")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<Task><Triggers>");
    bad.close();
    EXPECT_EQ(Folder().Refresh(), 0u);
    EXPECT_EQ(Folder().TaskCount(), 1);
    EXPECT_TRUE(Folder().ErrorMessage().startsWith(QStringLiteral("bad: ")));
}

TEST_F(TaskServiceTest, UnreachableRunnerOrFolderGivesNoScheduler)
{
    runner->available = SCHED_E_SERVICE_NOT_RUNNING;
    std::unique_ptr<TTaskService> none;
    // Failure is told twice, by the returned code and by the pointer that stays null, so a caller
    // may test either one.
    EXPECT_EQ(InitTaskService(none, ctx), SCHED_E_SERVICE_NOT_RUNNING);
    EXPECT_EQ(none, nullptr);
    // Said in words of this system: what cannot be reached, and why.
    const QString told = GetTaskSchedulerErrorText(SCHED_E_SERVICE_NOT_RUNNING);
    EXPECT_TRUE(told.contains(QStringLiteral("systemd --user"))) << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("No service manager of the user is running."))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Windows"))) << told.toStdString();
    EXPECT_EQ(GetTaskSchedulerErrorText(SCHED_E_NOT_TASK_SCHEDULER_2),
              QStringLiteral("Scheduled tasks need a service manager of the user (systemd --user)"));
    scheduler->SetPath(QStringLiteral("\\missing"));
    EXPECT_EQ(scheduler->TaskFolder(), nullptr);
}

TEST_F(TaskServiceTest, ProgramTasksByLastPathComponent)
{
    Folder().RegisterTask(QStringLiteral("ours"), TTaskDefinition(BackupTask()), QString(), QString());
    // "xcorvasta" ends in "corvasta", so comparing by suffix would wrongly count this task as the
    // program's. The whole last component has to match.
    Folder().RegisterTask(QStringLiteral("foreign"), TTaskDefinition(BackupTask(QStringLiteral("/usr/bin/xcorvasta"))),
                          QString(), QString());
    // Differs from the path asked for below in both folder and case, and still counts as the same
    // program.
    TTaskDefinitionData restore = BackupTask(QStringLiteral("/usr/local/bin/Corvasta"));
    restore.Data = QStringLiteral("Restore-ann");
    Folder().RegisterTask(QStringLiteral("restore"), TTaskDefinition(restore), QString(), QString());
    QStringList names;
    QList<int> indexes;
    GetActiveTasks(*scheduler, QStringLiteral("/home/ann/bin/corvasta"), names, indexes);
    EXPECT_EQ(names, (QStringList{QStringLiteral("ours"), QStringLiteral("restore")}));
    // These are positions in the full list, counted from zero: foreign is 0, ours 1 and restore 2.
    // They are not positions within the filtered names.
    EXPECT_EQ(indexes, (QList<int>{1, 2}));

    // GetUserTask() and GetStatus() count from one instead, with 0 for no task, so restore is 3
    // here but 2 above. The user is matched without case against the "ann" in the Data text
    // "Restore-ann".
    EXPECT_EQ(GetUserTask(*scheduler, paRestore, QStringLiteral("ANN")), 3);
    EXPECT_EQ(GetUserTask(*scheduler, paVerify, QStringLiteral("ann")), 0);
    EXPECT_EQ(GetStatus(*scheduler, 0), QString());
    EXPECT_EQ(GetStatus(*scheduler, 4), QString());
    EXPECT_TRUE(GetStatus(*scheduler, 1).startsWith(QStringLiteral("Status: Ready\r\nLast run time: \r\nNext run time: ")));
    // Zero-based again, with -1 for no match. All three tasks carry this file in their arguments;
    // foreign at 0 is passed over for its program, which leaves ours at 1 as the first match.
    EXPECT_EQ(FindScheduledTask(*scheduler, QStringLiteral("corvasta"), QStringLiteral("/home/ann/my tasks/daily.buj")), 1);
    EXPECT_EQ(FindScheduledTask(*scheduler, QStringLiteral("corvasta"), QStringLiteral("/home/ann/other.buj")), -1);
    QString error;
    EXPECT_TRUE(DeleteTask(*scheduler, 1, error));
    EXPECT_EQ(scheduler->TaskFolder()->TaskCount(), 2);
}

TEST(TaskDefinitionTest, TriggerGuardsAndDeletes)
{
    TTaskDefinition task;
    // Has to come before NewTrigger(ttLogon), which takes the new trigger's user from the
    // definition.
    task.Data().UserId = QStringLiteral("ann");
    const int w = task.NewTrigger(ttWeekly, FakeScheduler::Clock);
    const int l = task.NewTrigger(ttLogon, FakeScheduler::Clock);
    EXPECT_EQ(task.Triggers(l).Data().LogonUserId, QStringLiteral("ann"));
    TTaskTrigger weekly = task.Triggers(w);
    weekly.SetDaysOfWeek(0x22);
    // Seven weekdays need seven bits, at most 127, so 128 is refused. That value and the 0 after
    // it both leave the 0x22 set before.
    weekly.SetDaysOfWeek(128);   // out of range: not written
    weekly.SetDaysOfWeek(0);
    weekly.SetDaysOfMonth(5);    // not a monthly trigger
    weekly.SetWeeksInterval(-1);
    weekly.SetDelay(10);         // weekly triggers have no delay
    EXPECT_EQ(weekly.Data().DaysOfWeek, 0x22u);
    EXPECT_EQ(weekly.Data().DaysOfMonth, 0u);
    EXPECT_EQ(weekly.Data().WeeksInterval, 0);
    EXPECT_EQ(weekly.Data().Delay, 0u);
    const int m = task.NewTrigger(ttMonthly, FakeScheduler::Clock);
    // The setter takes a signed number, so the top bit alone arrives as a negative value and is
    // ignored. A definition's mask itself can hold that bit, as the round trip test shows.
    task.Triggers(m).SetDaysOfMonth(static_cast<int32_t>(0x80000000u));  // negative: not written
    EXPECT_EQ(task.Triggers(m).Data().DaysOfMonth, 0u);
    EXPECT_EQ(task.Triggers(m).TriggerTypeAsString(), QStringLiteral("Monthly"));
    // Deleting a position that does not exist also returns true and leaves all three triggers, so
    // the result does not say that something was removed.
    EXPECT_TRUE(task.DeleteTrigger(7));
    EXPECT_EQ(task.TriggerCount(), 3);
    EXPECT_TRUE(task.DeleteTrigger(0));
    EXPECT_EQ(task.TriggerCount(), 2);
}

TEST(TaskDefinitionTest, QuotedPathsAndTheProgramsAction)
{
    // The enclosing quotes are taken off and a doubled quote inside them becomes one, so "a""b"
    // turns into a"b. A path without quotes is left as it is.
    const struct {
        const char* path;
        const char* unquoted;
    } paths[] = {{"\"/a b/corvasta\"", "/a b/corvasta"}, {"/a/corvasta", "/a/corvasta"},
                 {"\"a\"\"b\"", "a\"b"},                 {"\"\"", ""}};
    for (const auto& c : paths)
        EXPECT_EQ(TTaskDefinition::UnquotedPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.unquoted)) << c.path;

    TTaskDefinition task;
    // The mail action takes position 0, so the program's action is at 1 and a lookup that merely
    // returned the first action would fail.
    task.NewAction(taMail);
    const int exec = task.NewAction(taExec);
    task.Actions(exec).Path = QStringLiteral("\"/opt/x/CORVASTA\"");
    EXPECT_EQ(task.IndexOfApp(QStringLiteral("corvasta")), exec);
    // IndexOfApp() also moves the selection: a match selects the action, and a miss resets the
    // selection to -1 rather than keeping the earlier one.
    EXPECT_EQ(task.SelectedAction(), exec);
    EXPECT_EQ(task.IndexOfApp(QStringLiteral("vasta")), -1);
    EXPECT_EQ(task.SelectedAction(), -1);
    EXPECT_EQ(task.IndexOfApp(QString()), -1);
    EXPECT_EQ(task.IndexOfNextExecAction(0), exec);
}

TEST_F(TaskServiceTest, RefusedRegistrationLeavesWhatWasBefore)
{
    Folder().RegisterTask(QStringLiteral("kept"), TTaskDefinition(BackupTask()), QString(), QString());
    // Set after the first registration, so "kept" is accepted and both later calls are refused.
    // The update must leave the old description in place, and the new task must not stay in the
    // list.
    runner->refuse = 0x8007052E;
    TTaskDefinitionData changed = BackupTask();
    changed.Description = QStringLiteral("changed");
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("kept"), TTaskDefinition(changed), QString(), QString()), -1);
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("new"), TTaskDefinition(changed), QString(), QString()), -1);
    EXPECT_EQ(Folder().ErrorCode(), 0x8007052Eu);
    EXPECT_EQ(Folder().ErrorMessage(), QStringLiteral("refused by the runner"));
    ASSERT_EQ(Folder().TaskCount(), 1);
    EXPECT_EQ(Folder().Tasks(0).Definition().Data().Description, QStringLiteral("This task was created by Corvasta"));
}

// Names as long as the schedule wizard makes them from a task file whose
// name fills a file name (255 bytes): in scripts of two and three bytes a
// character their encoded form would be far too long for an entry's file.
// Each is stored, listed by a store that reads the folder anew, updated in
// place, given run state and removed without a trace; two that differ only
// past the kept beginning stay two tasks.
TEST_F(TaskServiceTest, NamesOfAnyLengthAndScriptAreStoredListedAndRemoved)
{
    // Adds whole phrases while they fit, then single characters. For the nine Chinese characters
    // of 27 bytes each phrase, nine rounds give 243 bytes, a tenth would give 270, and two more
    // characters make 249. The byte count matters, not the length: that name has just 83
    // characters before the prefix.
    const auto filled = [](const char* phrase, int bytes) {
        const QString p = QString::fromUtf8(phrase);
        QString name;
        while ((name + p).toUtf8().size() <= bytes) name += p;
        for (const QChar c : p)
            if ((name + c).toUtf8().size() <= bytes) name += c;
        return QStringLiteral("Backup-") + name.trimmed();
    };
    const QString cyrillic = filled("Ежедневное резервное копирование документов и фото ", 251);
    const QString cjk = filled("每日备份文档和照片", 251);
    const QString greek = filled("Ημερήσιο αντίγραφο ασφαλείας εγγράφων ", 251);
    // The fourth name differs from the first in its last character only, so a shortened entry name
    // made from the beginning alone would make the two collide.
    const QStringList names = {cyrillic, cjk, greek, cyrillic.chopped(1) + QStringLiteral("Ъ"),
                               QStringLiteral("Backup-my daily")};
    const QString folder = dir.filePath(QStringLiteral("scheduler"));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_GE(Folder().RegisterTask(name, TTaskDefinition(BackupTask()), QString(), QString()), 0)
            << Folder().ErrorMessage().toStdString();
    }
    EXPECT_GE(cyrillic.size(), 120);
    EXPECT_GE(cjk.size(), 80);

    // A second store on the same folder knows only what the files tell it, so its list shows what
    // was really written and not what the scheduler holds in memory.
    TTaskStore fresh(folder);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(fresh.Names(), sorted);
    for (const QString& f : QDir(folder).entryList(QDir::Files)) {
        EXPECT_LE(QFile::encodeName(f).size(), 255 - 7) << f.toStdString();
        // A shortened entry keeps a readable beginning of the name, never
        // half a character.
        const QString kept = TTaskStore::DecodeName(f.section(QLatin1Char('~'), 0, 0).section(QLatin1Char('.'), 0, 0));
        // The kept part ends at the first "~", or at the dot before the extension where the entry
        // was not shortened. A character cut in the middle would not decode to the beginning of
        // any of the names.
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(kept); }))
            << f.toStdString();
    }
    // The short name keeps the file it always had.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Backup-my daily.xml")));

    const qsizetype files = QDir(folder).entryList(QDir::Files).size();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TTaskDefinitionData changed = BackupTask();
        changed.Description = name;
        // Registering in upper case has to find the existing entry in Cyrillic and Greek too. A
        // miss would store a second entry, which the file count after the loop would show.
        ASSERT_GE(Folder().RegisterTask(name.toUpper(), TTaskDefinition(changed), QString(), QString()), 0);
        TTaskRunState state;
        state.RunRequested = true;
        ASSERT_EQ(fresh.WriteState(name, state), 0u);
        EXPECT_TRUE(fresh.ReadState(name).RunRequested);
        TTaskDefinitionData read;
        QString error;
        ASSERT_TRUE(fresh.Read(name, read, error)) << error.toStdString();
        EXPECT_EQ(read.Description, name);
        EXPECT_EQ(fresh.Find(name.toLower()), name);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), files + names.size()) << "one state file more per task";

    // Each task now has a definition and a state file. The state was written through the other
    // store, and deletion has to remove it as well for the folder to end up empty.
    for (const QString& name : names) ASSERT_TRUE(Folder().DeleteTask(name)) << Folder().ErrorMessage().toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    EXPECT_EQ(Folder().TaskCount(), 0);
}

// Entries stored under the full encoded name stay found, are updated in
// their own file and removed, also where a new entry of that name would
// be shortened now.
TEST_F(TaskServiceTest, EntriesOfTheEarlierNamingAreFoundUpdatedAndRemoved)
{
    const QString folder = dir.filePath(QStringLiteral("scheduler"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString umlaut = QStringLiteral("Sicherung Büro.daily");
    // As long as an entry's definition could be saved under the earlier naming.
    const QString longer = QStringLiteral("Backup-") + QString(236, QLatin1Char('x'));
    // In the encoded form each UTF-8 byte of "ü" becomes a percent code, %C3%BC, and the dot in
    // the name becomes %2E. The second name is plain ASCII of 7 + 236 = 243 characters, so it
    // encodes to itself.
    for (const QString& file : {QStringLiteral("Sicherung B%C3%BCro%2Edaily"), longer}) {
        QFile f(folder + QLatin1Char('/') + file + QStringLiteral(".xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TaskDefinitionToXml(BackupTask()).toUtf8());
    }
    ASSERT_EQ(Folder().Refresh(), 0u);
    ASSERT_EQ(Folder().TaskCount(), 2);
    // Makes sure that the long name would get another entry name today. Without that difference
    // the test would not reach the lookup under the full encoded name.
    EXPECT_NE(TTaskStore::EntryName(longer), TTaskStore::EncodeName(longer));
    for (const QString& name : {umlaut, longer}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GE(Folder().IndexOfTask(name), 0);
        TTaskDefinitionData changed = BackupTask();
        changed.Description = QStringLiteral("changed");
        ASSERT_GE(Folder().RegisterTask(name, TTaskDefinition(changed), QString(), QString()), 0);
        EXPECT_EQ(Folder().Tasks(Folder().IndexOfTask(name)).Definition().Data().Description, QStringLiteral("changed"));
    }
    // An update that looked only under today's entry name would have written a third file beside
    // the old one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2) << "updated in place";
    for (const QString& name : {umlaut, longer}) ASSERT_TRUE(Folder().DeleteTask(name));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}
