// The control panel open while the built program runs backups: once a run
// ends, the backup page's summary shows the task's last backup and the
// automatic page the slot's last run and its failure, without the window
// being brought up again.
#include "foundation/file_change_watch.h"
#include "app/forms/auto_backups_page.h"
#include "app/forms/backup_tasks_page.h"
#include "app/forms/main_form.h"
#include "app/program_settings.h"
#include "app/slot_runs.h"
#include "app/task_summary.h"
#include "app/forms/panel_settings_fixture.h"
#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/forms/gui_helpers.h"
#include "task/task_file.h"
#include "support/program_catalogues.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSaveFile>
#include <QTest>
#include <QToolButton>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class RunResultsTest : public PanelSettingsFixture {
protected:
    static QString Text(QWidget& w, const char* name)
    {
        auto* label = w.findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }
    static QString Today() { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), Now()); }
};

// A task run from the command line (as a scheduled task starts it) moves
// the summary's last backup on; a run that failed does not.
TEST_F(RunResultsTest, TheSummaryShowsTheLastBackupOfARunOfAnotherProgram)
{
    const QString task = SlotTask(QStringLiteral("A"));
    const QString broken = SlotTask(QStringLiteral("B"));
    QDir(Path(QStringLiteral("srcB"))).removeRecursively();
    WriteSettings({});
    ASSERT_TRUE(Load());
    MainWindowState().TaskLists[tlBackup] = {{task, false, false}, {broken, false, false}};
    MainWindowState().CurrentTask = task;
    TBuMainForm form(MainWindowState());
    form.SetFollowAutostart(false);
    ASSERT_TRUE(ShowActive(&form));
    EXPECT_EQ(Text(form, "laLastBuTime"), QString());

    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(form, "laLastBuTime").startsWith(QStringLiteral("Last backed up: ") + Today()); }, 30000))
        << Text(form, "laLastBuTime").toStdString();
    // The counters the run wrote: the one file it backed up.
    const QString hint = form.findChild<QLineEdit*>(QStringLiteral("edBuDest"))->toolTip();
    EXPECT_TRUE(hint.contains(QStringLiteral("1 file totaling"))) << hint.toStdString();

    form.BackupPage()->findChild<QListWidget*>(QStringLiteral("lbMyBackups"))->setCurrentRow(1);
    ASSERT_EQ(MainWindowState().CurrentTask, broken);
    const ProgramRun failed = RunProgram({QStringLiteral("/force"), broken});
    ASSERT_EQ(failed.ExitCode, 3) << failed.Output.toStdString();
    // The failed run itself is shown: its time and why, until a backup of
    // the task goes well.
    const QString failure = QStringLiteral("Last run time: ") + Today();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(form, "laLastRunStatus").startsWith(failure); }, 30000))
        << Text(form, "laLastRunStatus").toStdString();
    EXPECT_TRUE(Text(form, "laLastRunStatus").endsWith(QStringLiteral(" - ") + BackupErrorText(3)))
        << Text(form, "laLastRunStatus").toStdString();
    EXPECT_EQ(Text(form, "laLastBuTime"), QString()) << "a failed run counted as a backup";

    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("srcB"))));
    const ProgramRun mended = RunProgram({QStringLiteral("/force"), broken});
    ASSERT_EQ(mended.ExitCode, 0) << mended.Output.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(form, "laLastRunStatus").isEmpty(); }, 30000))
        << Text(form, "laLastRunStatus").toStdString();
    EXPECT_TRUE(Text(form, "laLastBuTime").startsWith(QStringLiteral("Last backed up: ") + Today()));
}

// The automatic page shows a run of a slot's task from the command line
// that failed, after the slot's own last run went well, as the backup page
// shows it; and the error of an earlier task in the same start is not
// counted against a later one.
TEST_F(RunResultsTest, TheAutomaticPageShowsAFailedRunOfTheSlotsTaskStartedOtherwise)
{
    const QString task = SlotTask(QStringLiteral("A"));
    const QString other = SlotTask(QStringLiteral("B"));
    WriteSettings({{task, asLogon}});
    const ProgramRun slot = RunProgram({QStringLiteral("/auto")});
    ASSERT_EQ(slot.ExitCode, 0) << slot.Output.toStdString();
    ASSERT_TRUE(Load());
    TBuMainForm form(MainWindowState());
    form.SetFollowAutostart(false);
    form.ShowPage(TMainPage::mpAuto);
    ASSERT_TRUE(ShowActive(&form));
    QWidget& page = *form.AutoPage();
    form.findChild<QToolButton*>(QStringLiteral("AutoTaskBtn0"))->click();
    ASSERT_TRUE(Text(page, "LastAutoBuTime").startsWith(Today())) << Text(page, "LastAutoBuTime").toStdString();
    ASSERT_EQ(Text(page, "LastBackupStatus"), QString());

    // B fails first, A after it fails on its own: both keep their own why.
    QDir(Path(QStringLiteral("srcB"))).removeRecursively();
    const ProgramRun both = RunProgram({QStringLiteral("/force"), other, task});
    ASSERT_NE(both.ExitCode, 0) << both.Output.toStdString();
    EXPECT_EQ(ReadTaskRunRecord(other).Result, 3);
    EXPECT_EQ(ReadTaskRunRecord(task).Result, 0) << "the error of the task before was recorded for this one";

    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("dstA"))) || QDir(Path(QStringLiteral("dstA"))).removeRecursively());
    ASSERT_TRUE(QFile(Path(QStringLiteral("dstA"))).open(QIODevice::WriteOnly)) << "a file where the folder was";
    const ProgramRun failed = RunProgram({QStringLiteral("/force"), task});
    ASSERT_NE(failed.ExitCode, 0) << failed.Output.toStdString();
    const TTaskRunRecord record = ReadTaskRunRecord(task);
    ASSERT_GT(record.Time, 0);
    ASSERT_NE(record.Result, 0);
    form.findChild<QToolButton*>(QStringLiteral("AutoTaskBtn1"))->click();
    form.findChild<QToolButton*>(QStringLiteral("AutoTaskBtn0"))->click();
    // The page says what the backup page says of the task, from the same
    // records: the last backup (the slot's run), then the failed run after
    // it and why, in the run's own words where it gave them.
    const TTaskSummary summary = ReadTaskSummary(task, {});
    ASSERT_TRUE(summary.LastBackup.startsWith(QStringLiteral("Last backed up: ") + Today()))
        << summary.LastBackup.toStdString();
    EXPECT_EQ(QStringLiteral("Last backed up: ") + Text(page, "LastAutoBuTime"), summary.LastBackup);
    EXPECT_EQ(Text(page, "LastBackupStatus"), summary.LastRunFailure);
    EXPECT_EQ(Text(page, "LastBackupStatus"),
              QStringLiteral("Last run time: ") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), record.Time) +
                  QStringLiteral(" - ") + (record.Text.isEmpty() ? BackupErrorText(record.Result) : record.Text));
}

// Logon runs of two slots by another program, one task gone, then a run
// of this program: the automatic page shows each slot's last run and
// failure; leaving the page writes none of them back.
TEST_F(RunResultsTest, TheAutomaticPageShowsTheSlotsLastRunsAndFailures)
{
    WriteSettings({{Path(QStringLiteral("gone.buj")), asLogon}, {SlotTask(QStringLiteral("A")), asLogon}});
    ASSERT_TRUE(Load());
    TBuMainForm form(MainWindowState());
    form.SetFollowAutostart(false);
    form.ShowPage(TMainPage::mpAuto);
    ASSERT_TRUE(ShowActive(&form));
    QWidget& page = *form.AutoPage();
    form.findChild<QToolButton*>(QStringLiteral("AutoTaskBtn1"))->click();
    EXPECT_EQ(Text(page, "LastAutoBuTime"), QStringLiteral("Not yet run"));

    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    ASSERT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    ASSERT_TRUE(BackedUp(QStringLiteral("A")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(page, "LastAutoBuTime").startsWith(Today()); }, 30000))
        << Text(page, "LastAutoBuTime").toStdString();
    EXPECT_EQ(Text(page, "LastBackupStatus"), QString());

    form.findChild<QToolButton*>(QStringLiteral("AutoTaskBtn0"))->click();
    EXPECT_EQ(Text(page, "LastAutoBuTime"), QStringLiteral("Not yet run"));
    EXPECT_EQ(Text(page, "LastBackupStatus"), BackupErrorText(1));

    // A run of this program (the slot on request, from the notification
    // area) that ended with warnings: shown as well.
    form.findChild<QToolButton*>(QStringLiteral("AutoTaskBtn1"))->click();
    int ran = 0;
    RunSlotsOnRequest(
        QStringLiteral("#2"), iaQuiet,
        [](int, TInteraction, TThreadPriority, const QString&, const TRunSlot&) {
            TBackupJobResult job;
            job.Result = brOK;
            job.Outcome.Status = bsOK;
            job.Outcome.StartTime = Now();
            job.ExitCode = ExitStatus = 4;
            return job;
        },
        ran);
    ASSERT_EQ(ran, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Text(page, "LastBackupStatus").endsWith(QStringLiteral(" - ") + BackupErrorText(4)); }, 30000))
        << Text(page, "LastBackupStatus").toStdString();
    ExitStatus = 0;

    // The page, left after these runs, keeps what they wrote.
    const QByteArray written = Read(QStringLiteral("home/.config/corvasta/corvasta.ini"));
    form.ShowPage(TMainPage::mpBackup);
    EXPECT_EQ(Key(Settings(), 1, "LastDate"), TodayNumber());
    EXPECT_EQ(Settings().ReadInteger(QStringLiteral("AutoTask0"), QStringLiteral("ErrorStatus"), -1), 1);
    EXPECT_EQ(Settings().ReadInteger(QStringLiteral("AutoTask1"), QStringLiteral("ErrorStatus"), -1), 4);
    EXPECT_EQ(Read(QStringLiteral("home/.config/corvasta/corvasta.ini")), written)
        << "leaving the page wrote back what the run wrote";
}

// The reason of a failed run is said in the language the panel shows,
// whichever the run had: a run in English read in a German panel, on the
// backup page and the automatic page. A task file of an older program
// keeps only the words, and those are shown as they stand.
TEST_F(RunResultsTest, TheLastRunsReasonIsSaidInThePanelsLanguage)
{
    UseProgramCatalogues();
    const QString task = SlotTask(QStringLiteral("A"));
    const QString older = SlotTask(QStringLiteral("B"));
    WriteSettings({{task, asLogon}});
    // A file where the destination folder was: the run fails, in English.
    ASSERT_TRUE(QDir(Path(QStringLiteral("dstA"))).removeRecursively());
    ASSERT_TRUE(QFile(Path(QStringLiteral("dstA"))).open(QIODevice::WriteOnly));
    const ProgramRun failed = RunProgram({QStringLiteral("/force"), task});
    ASSERT_EQ(failed.ExitCode, 2) << failed.Output.toStdString();
    const QString english = ReadTaskRunRecord(task).Text;
    ASSERT_TRUE(english.contains(QStringLiteral("not available for backup!"))) << english.toStdString();
    const QString olderWords = QStringLiteral("3 errors during backup (1.00 KiB)");
    ASSERT_TRUE(RecordTaskRun(older, Now(), 4, olderWords).Ok);

    ASSERT_TRUE(Load());
    MainWindowState().TaskLists[tlBackup] = {{task, false, false}, {older, false, false}};
    MainWindowState().CurrentTask = task;
    TBuMainForm form(MainWindowState());
    form.SetFollowAutostart(false);
    ASSERT_TRUE(ShowActive(&form));
    EXPECT_TRUE(Text(form, "laLastRunStatus").endsWith(QStringLiteral(" - ") + english))
        << Text(form, "laLastRunStatus").toStdString();

    SwitchWindowLanguage(QStringLiteral("de"));
    QCoreApplication::processEvents();
    const QString german = QStringLiteral("Verzeichnis \"%1\" ist für die Sicherung nicht verfügbar!")
                               .arg(english.section(QLatin1Char('"'), 1, 1));
    const QString shown = Text(form, "laLastRunStatus");
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Letzte Ausführung: ")) && shown.endsWith(QStringLiteral(" - ") + german))
        << shown.toStdString();
    form.ShowPage(TMainPage::mpAuto);
    form.findChild<QToolButton*>(QStringLiteral("AutoTaskBtn0"))->click();
    EXPECT_TRUE(Text(*form.AutoPage(), "LastBackupStatus").endsWith(QStringLiteral(" - ") + german))
        << Text(*form.AutoPage(), "LastBackupStatus").toStdString();

    form.ShowPage(TMainPage::mpBackup);
    form.BackupPage()->findChild<QListWidget*>(QStringLiteral("lbMyBackups"))->setCurrentRow(1);
    EXPECT_TRUE(Text(form, "laLastRunStatus").endsWith(QStringLiteral(" - ") + olderWords))
        << Text(form, "laLastRunStatus").toStdString();
    SwitchWindowLanguage(QStringLiteral("en"));
    QCoreApplication::processEvents();
}

// A file replaced whole is seen each time; other files of its folder call
// nothing.
TEST(FileChangeWatchTest, SeesAFileReplacedWholeAndNotItsNeighbours)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    const auto replace = [](const QString& name, const QByteArray& data) {
        QSaveFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
    };
    ASSERT_TRUE(replace(file, "a"));
    int calls = 0;
    TFileChangeWatch watch([&] { ++calls; });
    watch.Watch(file);
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(replace(dir.filePath(QStringLiteral("other.log")), QByteArray(i, 'x')));
        ASSERT_TRUE(replace(file, QByteArray(i + 1, 'b')));
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls == i; }, 10000)) << calls;
    }
    // A file that comes back after it was gone.
    QFile::remove(file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 3; }, 10000)) << calls;
    ASSERT_TRUE(replace(file, "c"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 4; }, 10000)) << calls;
}

}  // namespace
