/*
 * Checks the way between the settings page of a scheduled task and its command line. BuildOptions
 * and BuildArguments write a page as text in a fixed order, ParseArguments reads such text back
 * into a page and a kind, and a round trip must give the same string. The rest covers abbreviated
 * and broken options, the first arguments of each kind, and the check that listed task files
 * exist.
 */
#include "scheduler/task_command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

TEST(TaskCommandLineTest, OptionsInTheirFixedOrder)
{
    // An untouched page already hides the program and prompts with a delay of 3 seconds, which is
    // where the options below come from.
    TProgramPage page;
    // The result begins with a blank so it can be appended to the task list; the preview has none.
    EXPECT_EQ(BuildOptions(page, paBackup, true), QStringLiteral(" /force /startapp:scheduler /hide /prompt:delay /wait:3"));
    EXPECT_EQ(BuildOptions(page, paRestore, true), QStringLiteral(" /restore /hide /prompt:delay /wait:3"));
    EXPECT_EQ(OptionsPreview(page, paRestore), QStringLiteral("/restore /hide /prompt:delay /wait:3"));

    // Waiting for the user has no time limit, so /wait disappears although the page still holds
    // its 3.
    page.Prompt = piWaitForPrompt;
    EXPECT_EQ(BuildOptions(page, paVerify, true), QStringLiteral(" /verify /hide /prompt:wait"));
    page.Prompt = piWaitOnErrors;
    page.Wait = 12;
    page.Hide = false;
    page.ActErr = 9;
    page.Priority = priLow;
    page.IniFile = QStringLiteral("/home/me/my settings.ini");
    page.LogMode = 2;
    page.EndAction = eiShutdown;
    // The whole option is quoted because of the blank in the path, not just the path after the
    // colon. With Hide off, /hide is simply left out.
    EXPECT_EQ(BuildOptions(page, paCleanup, true),
              QStringLiteral(" /clean /prompt:error /wait:12 /erractions:9 /speed:slow \"/ini:/home/me/my settings.ini\""
                             " /logmode:2 /end:shutdown"));
    // The settings file never shows in the preview.
    EXPECT_EQ(OptionsPreview(page, paCleanup),
              QStringLiteral("/clean /prompt:error /wait:12 /erractions:9 /speed:slow /logmode:2 /end:shutdown"));
}

TEST(TaskCommandLineTest, ArgumentsRoundTrip)
{
    const QString folder = QStringLiteral("/home/me/tasks");
    TProgramPage page;
    // Entries are separated by commas and quoted if they hold a blank. The two relative names get
    // the folder in front, the absolute one stays as it is.
    page.Tasks = QStringLiteral("daily.buj,\"my week.buj\",/srv/other/x.buj");
    page.IniFile = QStringLiteral("/home/me/a b.ini");
    page.EndAction = eiStandby;
    page.Priority = priHigh;
    page.UserOptions = QStringLiteral("/mode:full");
    const QString args = BuildArguments(page, paBackup, folder);
    // The two blanks before /force are the one after the last task and the one that begins the
    // options.
    EXPECT_EQ(args, QStringLiteral("/home/me/tasks/daily.buj \"/home/me/tasks/my week.buj\" /srv/other/x.buj "
                                   " /force /startapp:scheduler /hide /prompt:delay /wait:3 /speed:fast"
                                   " \"/ini:/home/me/a b.ini\" /suspend:standby /mode:full"));

    TProgramPage read;
    // Hide and the kind start with the opposite of what the arguments say, so the checks below
    // pass only if the parser sets them.
    read.Hide = false;
    TQxAction kind = paRestore;
    ParseArguments(args, folder, read, kind);
    EXPECT_EQ(kind, paBackup);
    // Paths inside the folder become relative again, which gives back the original list.
    EXPECT_EQ(read.Tasks, page.Tasks);
    EXPECT_EQ(read.IniFile, page.IniFile);
    EXPECT_TRUE(read.Hide);
    EXPECT_EQ(read.EndAction, eiStandby);
    EXPECT_EQ(read.Priority, priHigh);
    // "mode" with a value is the backup mode option, not the kind.
    EXPECT_EQ(read.UserOptions, QStringLiteral("/mode:full"));
    EXPECT_EQ(BuildArguments(read, kind, folder), args);
}

TEST(TaskCommandLineTest, ParseReadsAbbreviationsAndFallsBack)
{
    // Each row gives the arguments, the kind before parsing and the expected outcome. Unreadable
    // values have their own fallbacks: "/wait:abc" gives 5, though a missing /wait leaves 3, an
    // empty "/e:" means log off, and "/erractions:x" gives 0. A dash works like a slash, so
    // "-unknown" is kept as "/unknown".
    const struct {
        const char* args;
        TQxAction start, kind;
        int prompt, wait, actErr, end, logMode;
        const char* extra;
    } cases[] = {
        {"x.rsj /restore /p:s", paBackup, paRestore, piSilent, 3, 0, eiNone, 0, ""},
        {"x.buj -hide /e: /wait:abc /erractions:x", paSchedule, paSchedule, piCloseAutomatically, 5, 0, eiLogoff, 0, ""},
        {"x /m /q /logmode:zz", paBackup, paSchedule, piNotVisible, 3, 0, eiNone, 0, ""},
        {"x /sched /startapp:scheduler -unknown /e:po", paCleanup, paCleanup, piCloseAutomatically, 3, 0, eiShutdown, 0,
         "/unknown"},
        {"x /c /end:restart /erractions:17 /logmode:3", paBackup, paCleanup, piCloseAutomatically, 3, 17, eiRestart, 3, ""},
    };
    for (const auto& c : cases) {
        TProgramPage p;
        // The kind goes in and comes out: without an option that names one, as in the second row,
        // the starting value stays.
        TQxAction kind = c.start;
        ParseArguments(QString::fromLatin1(c.args), QStringLiteral("/t"), p, kind);
        EXPECT_EQ(kind, c.kind) << c.args;
        EXPECT_EQ(p.Prompt, c.prompt) << c.args;
        EXPECT_EQ(p.Wait, c.wait) << c.args;
        EXPECT_EQ(p.ActErr, c.actErr) << c.args;
        EXPECT_EQ(p.EndAction, c.end) << c.args;
        EXPECT_EQ(p.LogMode, c.logMode) << c.args;
        EXPECT_EQ(p.UserOptions, QString::fromLatin1(c.extra)) << c.args;
    }
}

TEST(TaskCommandLineTest, InitialArgumentsPerKind)
{
    const QString folder = QStringLiteral("/t");
    // Tasks inside the folder lose its path, and the comma list becomes a list separated by
    // blanks, quoted again where needed.
    EXPECT_EQ(InitialArguments(paBackup, QStringLiteral("/t/a.buj,\"/t/b c.buj\""), QStringLiteral("/x"), folder),
              QStringLiteral("a.buj \"b c.buj\" /x"));
    // A group name is one name and not a list, so it is quoted as a whole.
    EXPECT_EQ(InitialArguments(paSchedule, QStringLiteral("my group"), QStringLiteral("/mode"), folder),
              QStringLiteral("\"my group\" /mode"));
    // This kind takes no tasks, so the list is dropped and the options stand alone.
    EXPECT_EQ(InitialArguments(paStarter, QStringLiteral("ignored"), QStringLiteral("/force a"), folder),
              QStringLiteral("/force a"));
}

TEST(TaskCommandLineTest, TaskListCheck)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("daily.buj")));
    // Opening the file for writing creates it; an empty file is enough, as the check asks whether
    // it exists.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString folder = dir.path();
    EXPECT_EQ(CheckTaskList(QStringLiteral("  "), paBackup, folder), QStringLiteral("No tasks specified!"));
    // An empty result means no objection. The entry has no extension and is found as daily.buj.
    EXPECT_EQ(CheckTaskList(QStringLiteral("daily"), paBackup, folder), QString());
    EXPECT_EQ(CheckTaskList(QStringLiteral("daily,weekly"), paBackup, folder),
              QStringLiteral("File not found:\r\n") + folder + QStringLiteral("/weekly.buj"));
    // A schedule names a group, so no file is looked for and an unknown name passes.
    EXPECT_EQ(CheckTaskList(QStringLiteral("anything"), paSchedule, folder), QString());
    // The extension is only for the check: the arguments keep the entry.
    TProgramPage page;
    page.Tasks = QStringLiteral("daily");
    EXPECT_TRUE(BuildArguments(page, paBackup, folder).startsWith(folder + QStringLiteral("/daily  /force")));
}
