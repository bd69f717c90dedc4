// The scheduled-task wizard driven as a user would, registering with the
// task service over a runner that records what it was asked.
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "scheduler/forms/task_schedule_dialog.h"

#include "foundation/date_format.h"
#include "scheduler/fake_runner.h"
#include "scheduler/systemd_units.h"
#include "scheduler/task_xml.h"
#include "support/external_tool.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Drives the scheduled-task wizard through its own controls, found by object name, and then checks
// what reached the task store and the runner. The fixture starts a scheduler over a temporary
// folder, builds one wizard on it and fixes its clock. A test calls Prepare, sets controls, clicks
// through the pages and reads the task back by name, so the wizard's own state is not the proof.
// Tasks to be edited or refused are registered directly with the scheduler first. The runner's
// call list is cleared just before the step under test, because it also records earlier
// registrations.
const QString Program = QStringLiteral("/opt/corvasta/corvasta");

// Leaves exactly the given zero-based rows ticked. Everything is unticked first, so rows the
// wizard ticked by default cannot slip into the expected mask.
void Check(QListWidget* list, std::initializer_list<int> rows)
{
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
    for (int r : rows) list->item(r)->setCheckState(Qt::Checked);
}

// The scheduler, its runner, store and temporary directory are inherited, while the wizard is a
// member here. Members of a derived class are destroyed before its bases, so the wizard goes
// before the scheduler whose raw pointer it was given.
class TaskScheduleDialogTest : public ::testing::Test, public FakeScheduler {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("tasks"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // An empty file is enough: the tests need daily.buj to exist when the wizard checks its
        // task list, and nothing here runs the task.
        QFile f(folder + QStringLiteral("/daily.buj"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A fatal failure inside a helper returns from that helper alone. This wrapper stops SetUp
        // as well, before scheduler.get() is handed to the wizard below.
        ASSERT_NO_FATAL_FAILURE(StartScheduler());
        dialog = std::make_unique<TTaskScheduleDialog>();
        dialog->InitTaskScheduler(scheduler.get());
        dialog->SetRunningProgram(Program);
        // A fixed clock keeps whatever the wizard derives from the current time the same on each
        // run.
        dialog->SetClock([] { return Clock; });
    }

    // Goes through the pages with "Next" and ends with "Done".
    void ClickThrough()
    {
        auto* next = Child<QPushButton>(dialog.get(), "btNext");
        auto* pages = Child<QStackedWidget>(dialog.get(), "pcWizard");
        // The counter runs by itself and does not look at the page again. From page 0 it clicks
        // three times: to page 1, to page 2, and then "Done". If a page refuses to move on, the
        // clicks still end, and the caller notices because the result is not Accepted.
        for (int page = pages->currentIndex(); page < 3; ++page) next->click();
    }

    // Reads the task from the store rather than from the wizard. The check is an EXPECT because
    // ASSERT macros cannot be used in a function that returns a value, so after a failed read the
    // caller goes on with whatever d holds.
    TTaskDefinitionData Stored(const QString& name)
    {
        TTaskDefinitionData d;
        QString error;
        EXPECT_TRUE(ctx->Store->Read(name, d, error)) << error.toStdString();
        return d;
    }

    QString folder;
    std::unique_ptr<TTaskScheduleDialog> dialog;
};

// One row of the cycle test. The text in what serves as the trace message and as part of the task
// name, so it must differ between rows to give each its own task.
struct TriggerCase {
    const char* what;
    // Runs after Prepare and show, before the first "Next". It may set controls of later pages
    // too, since they are looked up by name and need not be visible.
    std::function<void(QWidget*)> choose;
    // Gets the definition read back from the store. An ASSERT in here leaves this function alone;
    // the loop goes on with its remaining checks.
    std::function<void(const TTaskDefinitionData&)> expect;
};

// For every cycle and its options, what the user picks is what the
// service's task holds, and the runner is told of the new task.
TEST_F(TaskScheduleDialogTest, EachCycleAndOptionWritesTheServicesTask)
{
    const std::vector<TriggerCase> cases = {
        {"daily at 03:00",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbDaily")->click();
             Child<QTimeEdit>(d, "tpTime")->setTime(QTime(3, 0));
             Child<QDateEdit>(d, "dpDate")->setDate(QDate(2024, 5, 11));
         },
         [](const TTaskDefinitionData& t) {
             ASSERT_EQ(t.Triggers.size(), 1);
             EXPECT_EQ(t.Triggers[0].Type, ttDaily);
             EXPECT_EQ(t.Triggers[0].DaysInterval, 1);
             EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), t.Triggers[0].StartTime),
                       QStringLiteral("2024-05-11 03:00"));
             EXPECT_TRUE(t.Triggers[0].Enabled);
         }},
        {"every third day",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbEveryNDays")->click();
             Child<QSpinBox>(d, "reDays")->setValue(3);
         },
         [](const TTaskDefinitionData& t) { EXPECT_EQ(t.Triggers[0].DaysInterval, 3); }},
        {"every second week on Monday and Friday",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbWeekly")->click();
             Child<QSpinBox>(d, "reWeeks")->setValue(2);
             // Only Friday is ticked here, yet the expected mask also holds Monday: a newly
             // prepared wizard already has Monday ticked.
             Child<QCheckBox>(d, "cbFriday")->setChecked(true);
         },
         [](const TTaskDefinitionData& t) {
             EXPECT_EQ(t.Triggers[0].Type, ttWeekly);
             EXPECT_EQ(t.Triggers[0].WeeksInterval, 2);
             // The weekday mask starts with Sunday as 1, so Monday is 2 and Friday is 32, together
             // 34.
             EXPECT_EQ(t.Triggers[0].DaysOfWeek, 2u | 32u);
         }},
        {"the last weekday unticked stays ticked",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbWeekly")->click();
             // Monday is the one day ticked after Prepare, so this would leave a weekly trigger
             // with no day. The mask must stay 2. That also shows that Friday, ticked in the case
             // before, did not survive the new Prepare.
             Child<QCheckBox>(d, "cbMonday")->setChecked(false);
         },
         [](const TTaskDefinitionData& t) { EXPECT_EQ(t.Triggers[0].DaysOfWeek, 2u); }},
        {"monthly on day 1 and the last day, January and July",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbMonthly")->click();
             Child<QRadioButton>(d, "rbDayOfMonth")->click();
             // Row 0 is day 1 and gives bit 0. Row 31, after the 31 numbered days, is the last day
             // of the month and gives bit 31, which is 0x80000000.
             Check(Child<QListWidget>(d, "lwDays"), {0, 31});
             for (const char* m : {"cbFeb", "cbMar", "cbApr", "cbMay", "cbJun", "cbAug", "cbSep", "cbOct", "cbNov", "cbDec"})
                 Child<QCheckBox>(d, m)->setChecked(false);
         },
         [](const TTaskDefinitionData& t) {
             EXPECT_EQ(t.Triggers[0].Type, ttMonthly);
             EXPECT_EQ(t.Triggers[0].DaysOfMonth, 1u | 0x80000000u);
             // All months start ticked and ten were unticked. January is bit 0 (1) and July is bit
             // 6 (64).
             EXPECT_EQ(t.Triggers[0].MonthsOfYear, 1u | 64u);
         }},
        {"monthly on the last Sunday",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbMonthly")->click();
             Child<QRadioButton>(d, "rbDow")->click();
             Check(Child<QListWidget>(d, "lwWeeks"), {4});
             // The list begins with Monday, so row 6 is Sunday, while the stored mask begins with
             // Sunday and holds 1. The list row is therefore not the bit number. For the weeks it
             // is: row 4, the last week, gives 16.
             Check(Child<QListWidget>(d, "lwWeekdays"), {6});
         },
         [](const TTaskDefinitionData& t) {
             EXPECT_EQ(t.Triggers[0].Type, ttMonthlyDow);
             EXPECT_EQ(t.Triggers[0].WeeksOfMonth, 16u);
             EXPECT_EQ(t.Triggers[0].DaysOfWeek, 1u);
             // No month was touched in this case, so all twelve bits are set.
             EXPECT_EQ(t.Triggers[0].MonthsOfYear, 0xFFFu);
         }},
        {"one time with a random delay of 90 minutes",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbOneTime")->click();
             Child<QCheckBox>(d, "cbRandom")->setChecked(true);
             // Unit index 1 counts in minutes, and the trigger stores seconds: 90 * 60 = 5400.
             Child<QComboBox>(d, "cbxRndUnit")->setCurrentIndex(1);
             Child<QSpinBox>(d, "reRandom")->setValue(90);
         },
         [](const TTaskDefinitionData& t) {
             EXPECT_EQ(t.Triggers[0].Type, ttTime);
             EXPECT_EQ(t.Triggers[0].RandomDelay, 5400u);
         }},
        {"on logon, two minutes later, as whoever is logged on",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbLogon")->click();
             Child<QCheckBox>(d, "cbDelay")->setChecked(true);
             Child<QComboBox>(d, "cbxDelUnit")->setCurrentIndex(1);
             Child<QSpinBox>(d, "reDelay")->setValue(2);
         },
         [](const TTaskDefinitionData& t) {
             EXPECT_EQ(t.Triggers[0].Type, ttLogon);
             EXPECT_EQ(t.Triggers[0].Delay, 120u);
             EXPECT_FALSE(t.Triggers[0].LogonUserId.isEmpty());
             // The trigger is bound to the same user the task runs as, so another user's logon is
             // not meant to start it.
             EXPECT_EQ(t.Triggers[0].LogonUserId, t.UserId);
             EXPECT_LT(t.Triggers[0].StartTime, 1.0) << "no start without Activate";
             EXPECT_EQ(t.LogonType, ltToken);
         }},
        {"on waking up, whether logged on or not",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbWakeUp")->click();
             Child<QRadioButton>(d, "rbAnyUser")->click();
         },
         [](const TTaskDefinitionData& t) {
             EXPECT_EQ(t.Triggers[0].Type, ttEvent);
             EXPECT_EQ(t.Triggers[0].Subscription, QString::fromLatin1(WakeUpQuery));
             EXPECT_EQ(t.LogonType, ltPassword);
         }},
        {"a disabled schedule with wait for prompt and shut down",
         [](QWidget* d) {
             Child<QCheckBox>(d, "cbEnabled")->setChecked(false);
             // The enum value is used directly as the row, so the order of the combo box entries
             // must match the enum. The same holds for the priority box below.
             Child<QComboBox>(d, "cbxPrompt")->setCurrentIndex(piWaitForPrompt);
             Child<QRadioButton>(d, "rbEndShutdown")->click();
             Child<QComboBox>(d, "cbxPriority")->setCurrentIndex(priLow);
         },
         [](const TTaskDefinitionData& t) {
             EXPECT_FALSE(t.Triggers[0].Enabled);
             // Checks the tail as one string, which fixes the order of the options as well as
             // their presence: /force and the start options first, the end action last.
             EXPECT_TRUE(t.Actions[0].Arguments.endsWith(
                 QStringLiteral("/force /startapp:scheduler /hide /prompt:wait /speed:slow /end:shutdown")))
                 << t.Actions[0].Arguments.toStdString();
         }},
        {"shutdown left out when the destination is not there",
         [](QWidget* d) {
             auto* errors = Child<QPushButton>(d, "bbErrorAction");
             EXPECT_FALSE(errors->isEnabled()) << "no action, nothing to leave out";
             Child<QRadioButton>(d, "rbEndShutdown")->click();
             ASSERT_TRUE(errors->isEnabled());
             // The answer has to be arranged before the click that opens the window, because the
             // line after the click already reads what the closed window left behind.
             WhenShown(QStringLiteral("ErrorActionDialog"), [](QWidget* w) {
                 Child<QCheckBox>(w, "cbErr2")->setChecked(true);
                 Child<QPushButton>(w, "OKBtn")->click();
             });
             errors->click();
             auto* fixed = Child<QLineEdit>(d, "edOptions");
             EXPECT_TRUE(fixed->text().contains(QStringLiteral("/erractions:2")));
             EXPECT_EQ(fixed->toolTip(), QStringLiteral("Fixed parameters"));
         },
         [](const TTaskDefinitionData& t) {
             // The blanks on both sides make this match a whole parameter, not the start of a
             // longer one such as /erractions:23, and show that another option follows it.
             EXPECT_TRUE(t.Actions[0].Arguments.contains(QStringLiteral(" /erractions:2 ")))
                 << t.Actions[0].Arguments.toStdString();
             EXPECT_TRUE(t.Actions[0].Arguments.endsWith(QStringLiteral("/end:shutdown")));
         }},
        {"repeated every 30 minutes for 2 hours until a day in June, at most 6 hours",
         [](QWidget* d) {
             Child<QRadioButton>(d, "rbDaily")->click();
             WhenShown(QStringLiteral("AdvancedScheduleDialog"), [](QWidget* w) {
                 Child<QCheckBox>(w, "cbRepeat")->setChecked(true);
                 auto* unit = Child<QComboBox>(w, "cbRepUnit");
                 unit->setCurrentIndex(1);
                 // Setting the index from code does not emit activated, which Qt sends for a
                 // user's choice. Emitting it by hand lets the window react as it would to the
                 // user, here by setting the interval to 30.
                 emit unit->activated(1);
                 EXPECT_EQ(Child<QSpinBox>(w, "edInterval")->value(), 30);
                 Child<QSpinBox>(w, "edDuration")->setValue(2);
                 Child<QCheckBox>(w, "cbExpire")->setChecked(true);
                 Child<QDateEdit>(w, "dpExpire")->setDate(QDate(2024, 6, 30));
                 Child<QTimeEdit>(w, "dtExpire")->setTime(QTime(18, 45, 30));
                 Child<QCheckBox>(w, "cbLimit")->setChecked(true);
                 auto* limit = Child<QComboBox>(w, "cbLimitUnit");
                 limit->setCurrentIndex(1);
                 // The limit's value is not set by the test. Choosing this unit as a user would is
                 // expected to fill in 6, which is checked below as 6 * 3600 seconds.
                 emit limit->activated(1);
                 Child<QPushButton>(w, "OKBtn")->click();
             });
             Child<QPushButton>(d, "btAdvanced")->click();
         },
         [](const TTaskDefinitionData& t) {
             // The trigger stores seconds: 30 minutes are 1800 and 2 hours are 7200.
             EXPECT_EQ(t.Triggers[0].Interval, 1800u);
             EXPECT_EQ(t.Triggers[0].Duration, 7200u);
             EXPECT_EQ(t.Triggers[0].ExecutionTimeLimit, 6u * 3600);
             // The expiry was entered as 18:45:30, but the stored time ends in :00, so the seconds
             // are dropped.
             EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t.Triggers[0].EndTime),
                       QStringLiteral("2024-06-30 18:45:00"));
         }},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Backup-") + QString::fromLatin1(c.what);
        // The same wizard serves all cases, so Prepare has to put every control back to its
        // starting state. A choice left over from one case would show up in the mask or arguments
        // of the next.
        ASSERT_TRUE(dialog->Prepare(-1, 0, paBackup, folder, QStringLiteral("daily.buj"), QString(), name))
            << dialog->Error().toStdString();
        dialog->show();
        c.choose(dialog.get());
        // Cleared after the choices, so that the list compared below holds just what finishing the
        // wizard caused.
        runner->calls.clear();
        ClickThrough();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->Error().toStdString();
        // Comparing the whole list also rules out a second or stray call. The call ends in "on"
        // even for the case with a disabled schedule, since there the trigger is off and not the
        // task.
        EXPECT_EQ(runner->calls,
                  QStringList{QStringLiteral("apply %1 on").arg(name)});
        const TTaskDefinitionData t = Stored(name);
        EXPECT_EQ(t.Data, QStringLiteral("Backup"));
        EXPECT_EQ(t.Description, QStringLiteral("This task was created by Corvasta"));
        ASSERT_EQ(t.Actions.size(), 1);
        EXPECT_EQ(t.Actions[0].Path, Program);
        // The bare name from Prepare is written with its full path. The blank at the end shows
        // that the name ends there and that options follow.
        EXPECT_TRUE(t.Actions[0].Arguments.startsWith(folder + QStringLiteral("/daily.buj ")))
            << t.Actions[0].Arguments.toStdString();
        c.expect(t);
        // TaskNr counts from 0, like IndexOfTask. Prepare takes the index plus one when a task is
        // edited.
        EXPECT_EQ(dialog->TaskNr(), scheduler->TaskFolder()->IndexOfTask(name));
        dialog->hide();
    }
}

// A task registered with awkward file names and every option comes back
// into the program page as written, and registering it again leaves it
// as it was.
TEST_F(TaskScheduleDialogTest, EditingReadsEveryArgumentBackAndRegistersItUnchanged)
{
    TTaskDefinitionData d;
    d.Author = d.UserId = QStringLiteral("ann");
    d.Date = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);
    d.Description = QStringLiteral("nightly");
    d.Data = QStringLiteral("Backup");
    // Set outside the wizard, which has no control for it: kept as it is.
    d.Settings.WakeToRun = true;
    TActionData a;
    a.Path = Program;
    // Covers the quoting rules: a doubled quote inside a quoted name stands for one quote, and a
    // blank or comma does not end it. The % in "100% " is followed by a blank and not a digit, so
    // arg leaves it alone and replaces just the two %1. The double blank before /force must
    // survive as well.
    a.Arguments = QStringLiteral("\"%1/my 100% \"\"best\"\".buj\" \"%1/other,x.buj\"  /force /startapp:scheduler /hide "
                                 "/prompt:error /wait:7 /erractions:3 /speed:fast \"/ini:/home/ann/my settings.ini\" "
                                 "/logmode:2 /suspend:hibernate /keep /user:x")
                      .arg(folder);
    a.WorkingDirectory = QStringLiteral("\"/home/ann/start here\"");
    d.Actions << a;
    TTriggerData t;
    t.Type = ttWeekly;
    t.WeeksInterval = 3;
    // Tuesday is 4 and Saturday is 64 in the mask that starts with Sunday as 1.
    t.DaysOfWeek = 4 | 64;
    t.StartTime = EncodeDateTime(2024, 5, 2, 21, 15, 0, 0);
    d.Triggers << t;
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Nightly"), TTaskDefinition(d), QString(), QString()), 0);
    scheduler->TaskFolder()->Refresh();
    const int index = scheduler->TaskFolder()->IndexOfTask(QStringLiteral("Nightly"));
    const QString before = ctx->Store->ReadXml(QStringLiteral("Nightly"));
    // The files must exist before "Next" is clicked, because the program page refuses to go on
    // when a listed task file is missing.
    for (const char* file : {"my 100% \"best\".buj", "other,x.buj"}) {
        QFile f(folder + QLatin1Char('/') + QString::fromUtf8(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    ASSERT_TRUE(dialog->Prepare(index + 1, 0, paBackup, folder, QString(), QString(), QString()))
        << dialog->Error().toStdString();
    QWidget* w = dialog.get();
    // Files in the task folder are shown by name alone, separated by commas. Both names are
    // quoted: one holds blanks and quotes, the other a comma that would otherwise split it in two.
    EXPECT_EQ(Child<QLineEdit>(w, "edTasks")->text(), QStringLiteral("\"my 100% \"\"best\"\".buj\",\"other,x.buj\""));
    EXPECT_EQ(Child<QLineEdit>(w, "edIniFile")->text(), QStringLiteral("/home/ann/my settings.ini"));
    EXPECT_EQ(Child<QLineEdit>(w, "edWorkDir")->text(), QStringLiteral("/home/ann/start here"));
    EXPECT_TRUE(Child<QRadioButton>(w, "rbLogLong")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(w, "rbEndHibernate")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbHide")->isChecked());
    EXPECT_EQ(Child<QComboBox>(w, "cbxPrompt")->currentIndex(), int(piWaitOnErrors));
    EXPECT_EQ(Child<QSpinBox>(w, "reWait")->value(), 7);
    EXPECT_EQ(Child<QComboBox>(w, "cbxPriority")->currentIndex(), int(priHigh));
    // Options that have no control of their own are gathered here in their original order, so that
    // they can be written back.
    EXPECT_EQ(Child<QLineEdit>(w, "edUserOptions")->text(), QStringLiteral("/keep /user:x"));
    EXPECT_TRUE(Child<QRadioButton>(w, "rbWeekly")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(w, "reWeeks")->value(), 3);
    EXPECT_TRUE(Child<QCheckBox>(w, "cbTuesday")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbSaturday")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(w, "cbMonday")->isChecked());
    EXPECT_EQ(Child<QTimeEdit>(w, "tpTime")->time(), QTime(21, 15));
    EXPECT_EQ(Child<QLineEdit>(w, "edName")->text(), QStringLiteral("Nightly"));
    EXPECT_EQ(Child<QLineEdit>(w, "edDescription")->text(), QStringLiteral("nightly"));

    dialog->show();
    runner->calls.clear();
    ClickThrough();
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->Error().toStdString();
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply Nightly on")});
    // Comparing the stored text covers what no control above was checked for, such as the author,
    // the date, WakeToRun and /erractions:3.
    EXPECT_EQ(ctx->Store->ReadXml(QStringLiteral("Nightly")).toStdString(), before.toStdString());
}

// "Back up daily at 03:00" made in the wizard becomes a timer whose
// calendar the service manager reads as 03:00 every day, and a service
// that starts the task file.
TEST_F(TaskScheduleDialogTest, DailyAtThreeBecomesATimerTheManagerAccepts)
{
    CORVASTA_REQUIRE_TOOL("systemd-analyze");
    ASSERT_TRUE(dialog->Prepare(-1, 0, paBackup, folder, QStringLiteral("daily.buj"), QString(),
                                QStringLiteral("Backup-daily")));
    Child<QRadioButton>(dialog.get(), "rbDaily")->click();
    // The start lies on the day of the base time used below, six hours before it, so the first run
    // still to come is the one on May 11.
    Child<QDateEdit>(dialog.get(), "dpDate")->setDate(QDate(2024, 5, 10));
    Child<QTimeEdit>(dialog.get(), "tpTime")->setTime(QTime(3, 0));
    dialog->show();
    ClickThrough();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->Error().toStdString();

    const TUnitFiles units = MakeTaskUnits(QStringLiteral("Backup-daily"), Stored(QStringLiteral("Backup-daily")), Program);
    QStringList calendars;
    // "OnCalendar=" has 11 characters, so mid(11) leaves the bare expression that systemd-analyze
    // takes as its argument.
    for (const QString& line : units.Timer.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("OnCalendar="))) calendars << line.mid(11);
    ASSERT_FALSE(calendars.isEmpty()) << units.Timer.toStdString();
    for (const QString& expr : calendars) {
        QProcess p;
        // Two iterations are needed to see that the timer repeats: from 09:00 on May 10 they must
        // be 03:00 on May 11 and on May 12. A single run would also fit a timer that fires once.
        p.start(QStringLiteral("systemd-analyze"),
                {QStringLiteral("calendar"), QStringLiteral("--iterations=2"),
                 QStringLiteral("--base-time=2024-05-10 09:00:00"), expr});
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << expr.toStdString() << QString::fromUtf8(p.readAllStandardError()).toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("2024-05-11 03:00:00"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("2024-05-12 03:00:00"))) << out.toStdString();
    }
    // The newline in the separator ties the match to the start of a line. The second section cuts
    // at the end of that line. If the key is missing the result is empty and the check below
    // fails.
    const QString exec = units.Service.section(QStringLiteral("\nExecStart="), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(exec.contains(folder + QStringLiteral("/daily.buj"))) << exec.toStdString();
}

// Editing from the list: the user picks the task in the list window and
// goes through the wizard; the task is registered again under its name.
TEST_F(TaskScheduleDialogTest, PickingATaskFromTheListEditsIt)
{
    TTaskDefinitionData d = NewScheduleDefinition(paBackup, folder, QStringLiteral("daily.buj"), QString(), Program,
                                                  QStringLiteral("ann"), Clock);
    TTriggerData t;
    t.Type = ttDaily;
    t.DaysInterval = 1;
    t.StartTime = EncodeDateTime(2024, 5, 1, 3, 0, 0, 0);
    d.Triggers << t;
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Backup-daily"), TTaskDefinition(d), QString(), QString()), 0);
    // Registering the task above was also recorded by the runner; the list must hold just the call
    // made by the edit.
    runner->calls.clear();
    // Answers each modal window as it comes: the list with "Edit task",
    // the wizard page by page.
    QTimer answer;
    // Execute does not return until its windows are closed, so the clicks have to come from a
    // timer running in their event loops. It is started before the call for that reason.
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* m = QApplication::activeModalWidget();
        // Between two windows there may be no modal one; the next tick tries again.
        if (!m) return;
        const char* button = m->objectName() == QLatin1String("SelectSchedTaskDialog") ? "btEdit" : "btNext";
        if (auto* b = m->findChild<QPushButton*>(QString::fromLatin1(button))) b->click();
    });
    answer.start();
    // The first argument is 0 here, neither the -1 used for a new task nor an index plus one, and
    // leads to the list window where the task is picked.
    EXPECT_EQ(dialog->Execute(0, 0, paBackup, folder, QString(), QString()), 1) << dialog->Error().toStdString();
    answer.stop();
    EXPECT_EQ(runner->calls, QStringList{QStringLiteral("apply Backup-daily on")});
    EXPECT_EQ(dialog->TaskName(), QStringLiteral("Backup-daily"));
}

// "Next" on the program page checks the task files: an empty list or a
// missing file keeps the page and says which.
TEST_F(TaskScheduleDialogTest, NextStopsOnMissingTaskFiles)
{
    ASSERT_TRUE(dialog->Prepare(-1, 0, paBackup, folder, QStringLiteral("daily.buj"), QString(), QStringLiteral("x")));
    auto* tasks = Child<QLineEdit>(dialog.get(), "edTasks");
    auto* pages = Child<QStackedWidget>(dialog.get(), "pcWizard");
    auto* message = Child<QLabel>(dialog.get(), "laNotAvailable");
    // The second field mixes a file that exists with one that does not, so a single missing entry
    // is enough to hold the page.
    for (const QString& field : {QString(), QStringLiteral("daily.buj,\"gone away\"")}) {
        tasks->setText(field);
        Child<QPushButton>(dialog.get(), "btNext")->click();
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_EQ(message->text(), CheckTaskList(field, paBackup, folder));
        EXPECT_FALSE(message->text().isEmpty());
    }
    // Still the message for the last field of the loop. The name was typed without an extension
    // and is reported with .buj added.
    EXPECT_TRUE(message->text().contains(QStringLiteral("gone away.buj")));
    // The same completion on a name that exists: "daily" is found as daily.buj, the page moves on
    // and the old message is cleared.
    tasks->setText(QStringLiteral("daily"));
    Child<QPushButton>(dialog.get(), "btNext")->click();
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_TRUE(message->text().isEmpty());
}

// The task-file button adds the files picked in its chooser (opened in the
// task folder) to the list, the folder button sets the start folder, and
// the registered task runs both; a cancelled chooser changes nothing.
TEST_F(TaskScheduleDialogTest, TheTaskAndFolderButtonsPutTheirChoiceIntoTheTask)
{
    const QString blank = folder + QStringLiteral("/weekly run.buj");
    const QString other = dir.filePath(QStringLiteral("other/x.buj"));
    const QString run = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(other).path()));
    ASSERT_TRUE(QDir().mkpath(run));
    for (const QString& f : {blank, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.toStdString();
    }
    const QString name = QStringLiteral("Backup-buttons");
    ASSERT_TRUE(dialog->Prepare(-1, 0, paBackup, folder, QStringLiteral("daily.buj"), QString(), name))
        << dialog->Error().toStdString();
    dialog->show();
    auto* tasks = Child<QLineEdit>(dialog.get(), "edTasks");
    auto* workDir = Child<QLineEdit>(dialog.get(), "edWorkDir");

    // The cancelled round comes first, while the field still holds its starting value, so any
    // change it made would be visible.
    WhenShown(QStringLiteral("SelectTaskFiles"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
    Child<QPushButton>(dialog.get(), "btnTask")->click();
    EXPECT_EQ(tasks->text(), QStringLiteral("daily.buj"));

    QString openedIn;
    WhenShown(QStringLiteral("SelectTaskFiles"), [&](QWidget* w) {
        openedIn = static_cast<QFileDialog*>(w)->directory().absolutePath();
        // One name is relative to the folder the chooser opened in, the other is a full path
        // outside it. Both are quoted and separated by a blank, so the blank inside "weekly
        // run.buj" does not split it.
        AnswerFileChooser(w, QStringLiteral("\"weekly run.buj\" \"%1\"").arg(other));
    });
    Child<QPushButton>(dialog.get(), "btnTask")->click();
    EXPECT_EQ(openedIn, folder);
    // The picked files are appended to daily.buj. A file in the task folder is listed by name, one
    // from elsewhere by its full path, and quotes appear just where the name holds a blank.
    EXPECT_EQ(tasks->text(), QStringLiteral("daily.buj,\"weekly run.buj\",") + other);

    WhenShown(QStringLiteral("ShellDirDialog"), [&](QWidget* w) {
        auto* combo = Child<QComboBox>(w, "cbxSelectedDir");
        combo->setFocus();
        // Typing replaces selected text; without the selection the path would be added to the
        // directory already shown.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), run);
        PressKey(combo->lineEdit(), Qt::Key_Return);
    });
    Child<QPushButton>(dialog.get(), "btWorkDir")->click();
    EXPECT_EQ(workDir->text(), run + QLatin1Char('/'));

    runner->calls.clear();
    ClickThrough();
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->Error().toStdString();
    const TTaskDefinitionData t = Stored(name);
    ASSERT_EQ(t.Actions.size(), 1);
    // In the command line all three files have full paths and are separated by blanks instead of
    // commas. The arg call with three strings replaces in one pass, so a % within a path cannot be
    // taken for a place marker.
    EXPECT_TRUE(t.Actions[0].Arguments.startsWith(QStringLiteral("%1/daily.buj \"%2\" %3 ").arg(folder, blank, other)))
        << t.Actions[0].Arguments.toStdString();
    // The field ends in a slash, as checked above; cleanPath removes it before the comparison.
    EXPECT_EQ(QDir::cleanPath(t.Actions[0].WorkingDirectory), run);
    dialog->hide();
}

// A trigger the pages cannot show is refused before anything is shown or
// written; without the service the wizard says why and writes nothing.
TEST_F(TaskScheduleDialogTest, RefusesWhatItCannotShowAndSaysWhenNotAvailable)
{
    TTaskDefinitionData d;
    d.Actions << TActionData{taExec, QString(), Program, QStringLiteral("a.buj /force"), QString()};
    TTriggerData boot;
    boot.Type = ttBoot;
    d.Triggers << boot;
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Boot"), TTaskDefinition(d), QString(), QString()), 0);
    // Taken before Prepare, so the comparison below shows that the refusal left the stored task as
    // it was.
    const QString before = ctx->Store->ReadXml(QStringLiteral("Boot"));
    scheduler->TaskFolder()->Refresh();
    EXPECT_FALSE(dialog->Prepare(scheduler->TaskFolder()->IndexOfTask(QStringLiteral("Boot")) + 1, 0, paBackup, folder,
                                 QString(), QString(), QString()));
    EXPECT_FALSE(dialog->Error().isEmpty());
    EXPECT_EQ(ctx->Store->ReadXml(QStringLiteral("Boot")), before);

    // A separate wizard that never gets a scheduler, just the reason why there is none.
    TTaskScheduleDialog none;
    none.SetNotAvailable(QStringLiteral("no user service manager"));
    EXPECT_FALSE(none.Prepare(-1, 0, paBackup, folder, QStringLiteral("daily.buj"), QString(), QStringLiteral("x")));
    EXPECT_TRUE(none.Error().contains(QStringLiteral("no user service manager")));
    Child<QPushButton>(&none, "btNext")->click();
    EXPECT_EQ(Child<QStackedWidget>(&none, "pcWizard")->currentIndex(), 0);
    EXPECT_TRUE(Child<QLabel>(&none, "laNotAvailable")->text().contains(QStringLiteral("no user service manager")));
    // Called directly, past the pages: finishing must fail by itself and not rely on "Next" having
    // stopped the user.
    EXPECT_FALSE(none.Finish());
}

// A screen reader chooses an option through its accessible "Toggle" action,
// which Qt carries out without a click: the wizard shows the chosen cycle's
// page, the end action's error classes and the options' preview as it does
// after a click.
TEST_F(TaskScheduleDialogTest, OptionsChosenByAScreenReaderActAsAClickDoes)
{
    for (const char* option : {"rbWeekly", "rbMonthly", "rbLogon", "rbWakeUp", "rbLogShort", "rbEndShutdown"}) {
        SCOPED_TRACE(option);
        // Builds a new wizard on each call, so runs with different actions start from the same
        // state and differ just by how the option was chosen. With an empty turn it returns the
        // untouched state.
        const auto run = [this, option](const TButtonAct& turn) {
            TTaskScheduleDialog d;
            d.InitTaskScheduler(scheduler.get());
            d.SetRunningProgram(Program);
            d.SetClock([] { return Clock; });
            EXPECT_TRUE(d.Prepare(-1, 0, paBackup, folder, QStringLiteral("daily.buj"), QString(), QStringLiteral("x")));
            auto* b = Child<QAbstractButton>(&d, option);
            // The option must start unchecked. Choosing a radio button that is already on changes
            // nothing, and the comparison would then pass without testing anything.
            EXPECT_TRUE(b && b->isEnabled() && !b->isChecked()) << option << " cannot be chosen here";
            if (b && turn) turn(b);
            return NamedControlStates(&d);
        };
        ExpectReaderActsAsAClick(run);
    }
}

}  // namespace
}  // namespace corvasta::testing
