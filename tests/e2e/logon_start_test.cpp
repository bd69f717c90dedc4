// The logon start /auto of the built program without a display: the slots
// due at logon run, the others wait, what ran is recorded in the settings
// file, and a program that stays for a slot later in the day runs it when
// its time comes and ends on SIGTERM.
#include "slot_support.h"

#include "foundation/date_format.h"
#include "foundation/unicode_ini_file.h"

#include "support/not_applicable.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <csignal>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class LogonStartE2E : public ::testing::Test, public SlotFixture {};

// Two slots due at logon (every logon; once a day) and one first-logon
// slot whose day has not come: exactly the two run, their last run is
// today, and the program ends since nothing waits for later. A second logon
// the same day runs only the every-logon slot.
TEST_F(LogonStartE2E, RunsTheDueSlotsRecordsThemAndEnds)
{
    WriteSettings({{SlotTask(QStringLiteral("A")), 1},
                   {SlotTask(QStringLiteral("B")), 2},
                   {SlotTask(QStringLiteral("C")), 5, TodayNumber() + 3}});
    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("no more pending backups"))) << run.Output.toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("A")));
    EXPECT_TRUE(BackedUp(QStringLiteral("B")));
    EXPECT_FALSE(BackedUp(QStringLiteral("C"))) << "a slot not yet due ran";
    // Each task's log tells which schedule started its run.
    const QString logA = QString::fromUtf8(ReadFile(Path(QStringLiteral("taskA.log"))));
    const QString logB = QString::fromUtf8(ReadFile(Path(QStringLiteral("taskB.log"))));
    EXPECT_TRUE(logA.contains(QStringLiteral("Time schedule: Always on logon"))) << logA.toStdString();
    EXPECT_TRUE(logB.contains(QStringLiteral("Time schedule: Once per day on logon"))) << logB.toStdString();
    {
        const TUnicodeIniFile ini = Settings();
        EXPECT_EQ(Key(ini, 0, "LastDate"), TodayNumber());
        EXPECT_EQ(Key(ini, 1, "LastDate"), TodayNumber());
        EXPECT_EQ(Key(ini, 2, "LastDate"), 0);
        EXPECT_EQ(Key(ini, 2, "BackupDate"), TodayNumber() + 3) << "a slot that did not run moved";
    }

    QFile::remove(Copy(QStringLiteral("A")));
    QFile::remove(Copy(QStringLiteral("B")));
    const ProgramRun again = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(again.ExitCode, 0) << again.Output.toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("A")));
    EXPECT_FALSE(BackedUp(QStringLiteral("B"))) << "the once-a-day slot ran twice on one day";
}

// A slot whose task file is gone is reported in the log and the others
// still run; the exit code says that one failed.
TEST_F(LogonStartE2E, AMissingTaskFileIsReportedAndTheOthersRun)
{
    WriteSettings({{Path(QStringLiteral("gone.buj")), 1}, {SlotTask(QStringLiteral("B")), 1}});
    const ProgramRun run = RunProgram({QStringLiteral("/auto")});
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("B")));
    EXPECT_TRUE(DefaultLog().contains(Path(QStringLiteral("gone.buj")))) << DefaultLog().toStdString();
    const TUnicodeIniFile ini = Settings();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("AutoTask0"), QStringLiteral("ErrorStatus"), -1), 1);
    EXPECT_EQ(Key(ini, 1, "LastDate"), TodayNumber());
}

// A "daily at" slot a few seconds ahead keeps the program running without a
// display; it runs when its time comes, not before, and SIGTERM ends the
// waiting program.
TEST_F(LogonStartE2E, StaysForADailySlotRunsItWhenDueAndEndsOnSigterm)
{
    const TDateTime now = Now();
    const int msOfDay = static_cast<int>(std::llround((now - std::floor(now)) * 86400000.0));
    if (msOfDay > 86400000 - 60000) CORVASTA_SKIP_NOT_APPLICABLE("too close to midnight");
    const int dueMs = msOfDay + 10000;  // far enough for a start on a busy machine
    const TDateTime due = std::floor(now) + dueMs / 86400000.0;
    WriteSettings({{SlotTask(QStringLiteral("A")), 3, TodayNumber(), dueMs, 127 + 256 + 512}});

    QProcess p;
    p.setProcessEnvironment(Environment());
    p.setWorkingDirectory(Path(QString()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ProgramFile(), {QStringLiteral("/auto")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains("will remain active") && p.state() == QProcess::Running && clock.elapsed() < 20000) {
        p.waitForReadyRead(100);
        output += p.readAll();
    }
    ASSERT_TRUE(output.contains("will remain active")) << "the program did not stay for the slot: "
                                                       << output.toStdString();
    // Its time has not come at logon (unless the machine is very slow).
    if (Now() < due - 0.5 / 86400) {
        EXPECT_FALSE(BackedUp(QStringLiteral("A"))) << "the slot ran at logon";
    }
    while (!BackedUp(QStringLiteral("A")) && clock.elapsed() < 30000) QThread::msleep(50);
    ASSERT_TRUE(BackedUp(QStringLiteral("A"))) << "the slot did not run when its time came";
    EXPECT_GE(Now(), due) << "the slot ran before its time";
    // The run is over once the slot's state is written; a signal before
    // that would cancel it.
    while (Key(Settings(), 0, "LastDate") != TodayNumber() && clock.elapsed() < 60000) QThread::msleep(50);
    EXPECT_EQ(p.state(), QProcess::Running) << "the program ended after the run";

    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000)) << "SIGTERM did not end the waiting program";
    output += p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();

    const TUnicodeIniFile ini = Settings();
    EXPECT_EQ(Key(ini, 0, "LastDate"), TodayNumber());
    EXPECT_EQ(Key(ini, 0, "BackupDate"), TodayNumber() + 1) << "the next time did not advance to tomorrow";
    EXPECT_EQ(Key(ini, 0, "BackupTime"), dueMs);
}

}  // namespace
