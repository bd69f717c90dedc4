// The program settings file as batch starts use it: the automatic tasks it
// lists, the default task of a one-click backup, the slot state several
// processes write at once, and a settings file that cannot be read.
#include "slot_support.h"

#include "foundation/date_format.h"
#include "foundation/unicode_ini_file.h"
#include "task/type_list_file.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <memory>
#include <vector>
#include "support/build_paths.h"

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class ProgramSettingsE2E : public ::testing::Test, public SlotFixture {
protected:
    struct Slot {
        QString Task;
        int Mode;
    };
    void WriteSettings(const std::vector<Slot>& slotList, const QString& defaultTask = QString()) const
    {
        QDir().mkpath(QFileInfo(SettingsFile()).path());
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile(), true);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("DefaultTask"), defaultTask);
        ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 16);
        for (size_t i = 0; i < slotList.size(); ++i) {
            const QString sec = QStringLiteral("AutoTask") + QString::number(i);
            ini.WriteString(sec, QStringLiteral("Name"), slotList[i].Task);
            ini.WriteInteger(sec, QStringLiteral("Mode"), slotList[i].Mode);
            ini.WriteInteger(sec, QStringLiteral("AutoEnd"), 2);  // quiet
        }
        ini.UpdateFile();
    }
    static int SlotLastDay(const TMemIniFile& ini, int slot) { return Key(ini, slot, "LastDate"); }
};

// Without a task file /force runs every slot that has a start mode (a slot
// set to "never" stays), each slot's outcome goes into the settings file at
// once, and the exit code is that of all runs together.
TEST_F(ProgramSettingsE2E, ForceWithoutTaskRunsTheActiveSlots)
{
    WriteSettings({{SlotTask(QStringLiteral("A")), 1},
                   {SlotTask(QStringLiteral("B")), 0},
                   {Path(QStringLiteral("gone.buj")), 7},
                   {SlotTask(QStringLiteral("D")), 3}});
    const ProgramRun run = RunProgram({QStringLiteral("/force")});
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("A")));
    EXPECT_FALSE(BackedUp(QStringLiteral("B"))) << "a slot that never runs by itself ran";
    EXPECT_TRUE(BackedUp(QStringLiteral("D"))) << "the runs stopped at the missing task";

    const TUnicodeIniFile ini = Settings();
    EXPECT_EQ(SlotLastDay(ini, 0), TodayNumber());
    EXPECT_EQ(SlotLastDay(ini, 1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("AutoTask2"), QStringLiteral("ErrorStatus"), -1), 1);
    EXPECT_EQ(SlotLastDay(ini, 2), 0) << "a failed run moved its slot's schedule";
    EXPECT_EQ(SlotLastDay(ini, 3), TodayNumber());

    // One slot by number; with nothing to run the start says so.
    const ProgramRun one = RunProgram({QStringLiteral("/force"), QStringLiteral("#4")});
    EXPECT_EQ(one.ExitCode, 0) << one.Output.toStdString();
    WriteSettings({{SlotTask(QStringLiteral("E")), 0}});
    EXPECT_EQ(RunProgram({QStringLiteral("/force")}).ExitCode, 1);
    EXPECT_FALSE(BackedUp(QStringLiteral("E")));
    EXPECT_TRUE(DefaultLog().contains(QStringLiteral("No automatic backups configured"))) << DefaultLog().toStdString();
}

// /directory: backs up the folder with the settings of the default task.
TEST_F(ProgramSettingsE2E, DirectoryRunsTheDefaultTask)
{
    const QString task = SlotTask(QStringLiteral("A"));
    Write(QStringLiteral("other/g.txt"), "golf");
    WriteSettings({}, task);
    const ProgramRun run = RunProgram({QStringLiteral("/directory:") + Path(QStringLiteral("other"))});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << DefaultLog().toStdString();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("dstA")) + Path(QStringLiteral("other/g.txt"))), QByteArray("golf"));
    EXPECT_FALSE(BackedUp(QStringLiteral("A"))) << "the default task's own sources were backed up";
}

// The task and log folders of the settings: a task named without a folder
// is found in the task folder, and the default log is written to the log
// folder; a folder given on the command line goes before them.
TEST_F(ProgramSettingsE2E, TheSettingsFoldersAreUsed)
{
    Write(QStringLiteral("srcA/f.txt"), "A");
    TTaskSettings t = Task(Path(QStringLiteral("dstA")), {Path(QStringLiteral("srcA"))});
    t.LogName.clear();
    QDir().mkpath(Path(QStringLiteral("jobs")));
    WriteTaskFile(Path(QStringLiteral("jobs/weekly.buj")), t);
    WriteSettings({});
    {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(SettingsFile(), false);
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("JobDir"), Path(QStringLiteral("jobs/")));
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("ProtDir"), Path(QStringLiteral("logs/")));
        ini.UpdateFile();
    }
    const ProgramRun run = RunProgram({QStringLiteral("/force"), QStringLiteral("weekly")});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("A")));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("logs/corvasta.log"))));

    const ProgramRun other = RunProgram({QStringLiteral("/force"), QStringLiteral("/logdir:") + Path(QStringLiteral("cmdlogs")),
                                         QStringLiteral("weekly")});
    EXPECT_EQ(other.ExitCode, 0) << other.Output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("cmdlogs/corvasta.log"))));
    EXPECT_EQ(Settings().ReadString(QStringLiteral("Config"), QStringLiteral("ProtDir"), QString()),
              Path(QStringLiteral("logs/")))
        << "a folder of the command line went into the settings";
}

// Processes that finish together each write their slot's state; none of
// them takes another's back.
TEST_F(ProgramSettingsE2E, ProcessesSavingSlotStateAtOnceLoseNothing)
{
    constexpr int count = 8;
    std::vector<Slot> slotList;
    for (int i = 0; i < count; ++i) slotList.push_back({SlotTask(QString(QChar(u'A' + i))), 1});
    WriteSettings(slotList);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(Environment());
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(ProgramFile(), {QStringLiteral("/force"), QStringLiteral("#") + QString::number(i + 1)});
            processes.push_back(std::move(p));
        }
        for (auto& p : processes) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        }
        const TUnicodeIniFile ini = Settings();
        for (int i = 0; i < count; ++i) EXPECT_EQ(SlotLastDay(ini, i), TodayNumber()) << "slot " << i + 1;
        WriteSettings(slotList);  // every slot back to "never run"
    }
}

// A settings file that is not text is reported (error output, default log)
// and left as it is; the start goes on with the defaults.
TEST_F(ProgramSettingsE2E, ADamagedSettingsFileIsKeptAndReported)
{
    QByteArray damaged("[Config]\r\nTaskCount=16\r\n");
    damaged += QByteArray(64, '\0') + "tail";
    Write(QStringLiteral("home/.config/corvasta/corvasta.ini"), damaged);
    const QString task = SlotTask(QStringLiteral("A"));
    const ProgramRun run = RunProgram({QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(BackedUp(QStringLiteral("A")));
    EXPECT_TRUE(run.Output.contains(SettingsFile())) << run.Output.toStdString();
    EXPECT_TRUE(DefaultLog().contains(SettingsFile())) << DefaultLog().toStdString();
    EXPECT_EQ(ReadFile(SettingsFile()), damaged);

    // A first start makes the file, with its defaults.
    QFile::remove(SettingsFile());
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0);
    EXPECT_EQ(Settings().ReadInteger(QStringLiteral("Config"), QStringLiteral("TaskCount"), 0), 16);
}

// A list whose count is damaged (far more entries than the file holds)
// is read as far as the file goes, and the damaged value is named on the
// error output: the start runs its task instead of counting to the end.
TEST_F(ProgramSettingsE2E, ADamagedListCountIsBoundedByTheFile)
{
    const QString task = SlotTask(QStringLiteral("A"));
    for (const char* count : {"2147483647", "-5"}) {
        SlotFixture::WriteSettings({}, [&](TUnicodeIniFile& ini) {
            ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Count"), QLatin1String(count));
            ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), task);
        });
        QFile::remove(Copy(QStringLiteral("A")));
        const SplitRun run = RunSplit({QStringLiteral("/force"), task});
        EXPECT_EQ(run.ExitCode, 0) << count << "\n" << Show(run);
        EXPECT_TRUE(BackedUp(QStringLiteral("A"))) << count;
        EXPECT_TRUE(run.Err.contains(QLatin1String(count)) && run.Err.contains(QStringLiteral("[MyBackup]")))
            << count << "\n" << Show(run);
        // The entry the file holds is kept when the list is written again.
        EXPECT_EQ(Settings().ReadString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), QString()), task) << count;
    }
}

// The file type lists that the editor keeps in the settings file are the
// program's own keys: a start names none of them as unknown, while a key
// of nobody's still is.
TEST_F(ProgramSettingsE2E, TheEditorsTypeListsAreKnownKeys)
{
    const QString task = SlotTask(QStringLiteral("A"));
    SlotFixture::WriteSettings({}, [&](TUnicodeIniFile& ini) {
        ini.WriteString(QStringLiteral("Backup"), QStringLiteral("LastFile"), task);
        ini.WriteString(QStringLiteral("Backup"), QStringLiteral("Bogus"), QStringLiteral("1"));
        TNamedTypeList list;
        list.Name = QStringLiteral("Pictures");
        list.Types = QStringList{QStringLiteral("jpg")};
        WriteTypeLists(ini, {list});
    });
    const SplitRun run = RunSplit({QStringLiteral("/force"), task});
    EXPECT_EQ(run.ExitCode, 0) << Show(run);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("FilterCount"))) << Show(run);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Unknown key \"Bogus\" in section [Backup]"))) << Show(run);
}

// A log that cannot be opened is said on the error output.
TEST_F(ProgramSettingsE2E, ALogThatCannotBeOpenedIsReported)
{
    Write(QStringLiteral("plain"), "not a folder");
    TTaskSettings t = Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("srcA"))});
    Write(QStringLiteral("srcA/f.txt"), "A");
    t.LogName = Path(QStringLiteral("plain/task.log"));
    const ProgramRun run = RunProgram({QStringLiteral("/force"), Save(t)});
    EXPECT_TRUE(run.Output.contains(Path(QStringLiteral("plain/task.log")))) << run.Output.toStdString();
}

}  // namespace
