// The tools pages' rules apart from the window: what a summary says of a
// restore, verify or clean-up task file, how a list is tidied when its page
// shows, which entry is current after a command, and what a tool task's
// desktop shortcut starts.
#include "app/tool_list_commands.h"
#include "app/tool_task_summary.h"
#include "foundation/date_format.h"
#include "foundation/program_vocabulary.h"
#include "foundation/settings_folder.h"

#include "support/task_folder.h"
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/qstring_print.h"

namespace corvasta {
namespace {

class ToolListTest : public ::testing::Test, public testing::TaskFolderFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseTaskFolder()); }
};

TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

TEST_F(ToolListTest, SummariesSayWhatEachTaskFileHolds)
{
    const TDateTime today = Day(2026, 3, 15);
    const QString yearBack = DateToStr(Day(2025, 3, 15));
    const QString stored = DateToStr(Day(2026, 1, 2));
    struct Case {
        TTaskListKind kind;
        QByteArray ini;
        QString from, to, mode, info;
    };
    const QString rest = QStringLiteral("Restore separated files from:");
    const Case cases[] = {
        // Every key missing: the defaults ("since" the date, no files overwritten).
        {tlRestore, "[Restore]\n", "", "", rest, "All files since " + yearBack + "\r\noverwrite no files"},
        {tlRestore, "[Restore]\nSource=/b/x.ZIP\nRestoreMode=1\nMode=0\nOverwrite=1\nOrigin=1\nDestDir=/o\n",
         "/b/x.ZIP", "Original source", "Restore from single zip archive:", "All files \r\noverwrite older files"},
        // The layout counts only for a zip archive.
        {tlRestore, "[Restore]\nSource=/b\nRestoreMode=1\nMode=11\nDate=2026-01-02\nOverwrite=0\nDestDir=/o\n",
         "/b", "/o", rest, "All files from " + stored + "\r\noverwrite all files"},
        {tlRestore, "[Restore]\nMode=1\nDate=garbage\nFilterMode=1\nFilter=*.txt\nRegular=1\n", "", "", rest,
         "All files older than " + yearBack + "\r\nmatching to \"*.txt\" (RE)\r\noverwrite no files"},
        {tlRestore, "[Restore]\nMode=4\nTimeCount=1\nFilterMode=2\n", "", "", rest,
         "All files not older than 1 day\r\nnot matching to \"*\"\r\noverwrite no files"},
        {tlRestore, "[Restore]\nFtpBackup=1\nSource=/ignored\n[Ftp]\nHost=example.org\nPort=2121\nSubDir=/bak\n",
         "ftp://example.org:2121/bak", "", rest, "All files since " + yearBack + "\r\noverwrite no files"},
        // Verify: no overwrite text and no line break after the filter; no age for 11.
        {tlVerify, "[Verify]\nSource=/b/a.zip\nRestoreMode=2\nMode=11\nDestDir=/src\nFilterMode=1\nFilter=a\n",
         "/b/a.zip", "/src", "Verify zip archives per directory:", "All files \r\nmatching to \"a\""},
        {tlVerify, "[Verify]\nMode=10\nTimeCount=12000\n", "", "", "Verify separated files from:",
         "All files not older than 12,000 years\r\n"},
        // Clean-up: subject, age and types.
        {tlCleanup, "[Cleanup]\nDirectory=/b\nSubject=1\nFilterMode=2\nFilter=tmp*\nRegular=1\nMode=3\nTimeCount=2\n"
                    "Types=2\nTypeList=log\n",
         "/b", "", "", "Only root directories not matching to \"tmp*\" (RE)\r\nolder than 2 months\r\nall except these file types: \"log\""},
        {tlCleanup, "[Cleanup]\nSubject=2\nMode=0\nTypes=1\nTypeList=bak;old\n", "", "", "",
         "Security backups\r\nonly these file types: \"bak;old\""},
        {tlCleanup, "[Cleanup]\nFilterMode=-1\nMode=6\nDate=2026-01-02\n", "", "", "",
         "Only files \r\nsince " + stored + "\r\n"},
    };
    for (const Case& c : cases) {
        const QString file = Put(QStringLiteral("t.") + QLatin1String(ToolKindInfo(c.kind).Ext), c.ini);
        const TToolSummary s = ToolTaskSummary(c.kind, QStringLiteral("t"), today);
        SCOPED_TRACE(c.ini.constData());
        EXPECT_TRUE(s.Found);
        EXPECT_EQ(s.TaskFile, file);
        EXPECT_EQ(s.Name, QStringLiteral("t"));
        EXPECT_EQ(s.From, c.from);
        EXPECT_EQ(s.To, c.to);
        EXPECT_EQ(s.ModeLabel, c.mode);
        EXPECT_EQ(s.Info, c.info);
        QFile::remove(file);
    }
}

TEST_F(ToolListTest, AMissingTaskFileGivesAnEmptySummaryThatStartsNothing)
{
    for (TTaskListKind kind : {tlRestore, tlVerify, tlCleanup}) {
        const TToolSummary s = ToolTaskSummary(kind, QStringLiteral("gone"), Day(2026, 1, 1));
        EXPECT_FALSE(s.Found);
        EXPECT_TRUE(s.TaskFile.isEmpty());
        EXPECT_TRUE(s.From.isEmpty());
        EXPECT_TRUE(s.Info.isEmpty());
    }
    EXPECT_EQ(ToolTaskSummary(tlRestore, QString(), 0).ModeLabel, QStringLiteral("Restore separated files from:"));
}

TEST_F(ToolListTest, ShowingAPageDropsCommentsCutsTheListAndSelectsTheCurrentTask)
{
    TTaskList list;
    list.push_back({QStringLiteral("note"), true, false});
    for (int i = 0; i < 30; ++i) list.push_back({QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), false, false});
    const QString t07 = Put(QStringLiteral("t07.vfj"));
    EXPECT_EQ(TidyToolList(list, tlVerify, t07), 7);
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list.front().Text, QStringLiteral("t00"));
    EXPECT_EQ(list.back().Text, QStringLiteral("t24"));
    // A current task that is not listed (or none): the first entry.
    EXPECT_EQ(TidyToolList(list, tlVerify, dir_.filePath(QStringLiteral("t29.vfj"))), 0);
    EXPECT_EQ(TidyToolList(list, tlVerify, QString()), 0);
    // The extension tells the kinds apart: t07.vfj is no restore task.
    EXPECT_EQ(TidyToolList(list, tlRestore, t07), 0);
    TTaskList empty;
    EXPECT_EQ(TidyToolList(empty, tlRestore, t07), -1);
}

TEST_F(ToolListTest, EntriesNameTaskFilesOfTheirKindAndCommandsKeepTheRightOneCurrent)
{
    const QString a = Put(QStringLiteral("a.rsj")), b = Put(QStringLiteral("b.rsj")), c = Put(QStringLiteral("c.rsj"));
    // A task file outside the task folder is listed by its full name.
    const QString outside = QStringLiteral("/elsewhere-than-the-task-folder/x.rsj");
    EXPECT_EQ(ToolTaskFileOfEntry(tlRestore, QStringLiteral("a")), a);
    EXPECT_EQ(ToolTaskFileOfEntry(tlCleanup, QStringLiteral("a")), dir_.filePath(QStringLiteral("a.cuj")));
    EXPECT_EQ(ToolTaskFileOfEntry(tlRestore, outside), outside);

    // Three files opened at once: the first on top, and current.
    TTaskList list{{QStringLiteral("b.rsj"), false, false}};
    EXPECT_EQ(AddOpenedTasks(list, {a, b, outside}, 0, QStringLiteral("rsj")), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Text, QStringLiteral("a.rsj"));
    EXPECT_EQ(list[1].Text, QStringLiteral("b.rsj"));
    EXPECT_EQ(list[2].Text, outside);
    // A file put in as New or Edit does: a listed one (written without its
    // extension) stays where it is.
    TTaskList named{{QStringLiteral("a"), false, false}, {QStringLiteral("b"), false, false}};
    EXPECT_EQ(AddOpenedTasks(named, {b}, 0, QStringLiteral("rsj")), 1);
    EXPECT_EQ(named.size(), 2u);

    // Removing the last of three makes the new last current; the only one, none.
    TTaskList three{{QStringLiteral("a.rsj"), false, false}, {QStringLiteral("b.rsj"), false, false},
                    {QStringLiteral("c.rsj"), false, false}};
    EXPECT_EQ(ToolFileAt(three, tlRestore, RemoveEntries(three, {2})), b);
    EXPECT_EQ(ToolFileAt(three, tlRestore, RemoveEntries(three, {0})), b);
    EXPECT_EQ(ToolFileAt(three, tlRestore, RemoveEntries(three, {0})), QString());
    (void)c;
}

TEST_F(ToolListTest, ADesktopShortcutStartsItsTaskFileWithTheKindsOptionHidden)
{
    struct Case {
        TTaskListKind kind;
        const char *file, *link, *option, *description;
    };
    const Case cases[] = {
        {tlRestore, "/tasks/Weekly.rsj", "Qx-Rest-Weekly", "/r", "Restore: Weekly"},
        {tlVerify, "/tasks/Check it.vfj", "Qx-Ver-Check it", "/v", "Verify: Check it"},
        {tlCleanup, "/tasks/Old \"logs\".cuj", "Qx-Clean-Old \"logs\"", "/c", "Cleanup: Old \"logs\""},
    };
    for (const Case& c : cases) {
        const TShortcutRequest r = ToolShortcutRequest(c.kind, QString::fromUtf8(c.file), QStringLiteral("/bin/corvasta"));
        EXPECT_EQ(r.LinkName, QString::fromUtf8(c.link));
        EXPECT_EQ(r.Description, QString::fromUtf8(c.description));
        EXPECT_EQ(r.WorkDir, TaskFolder);
        EXPECT_EQ(ShortcutCommand(r), (QStringList{QStringLiteral("/bin/corvasta"), QString::fromUtf8(c.file),
                                                   QLatin1String(c.option), QStringLiteral("/h")}));
    }
    EXPECT_EQ(ToolShortcutQuestion(tlRestore, QStringLiteral("/t/Weekly.rsj"), false),
              QStringLiteral("Create desktop shortcut for \"Weekly\"?"));
    EXPECT_EQ(ToolShortcutQuestion(tlRestore, QStringLiteral("/t/Weekly.rsj"), true),
              QStringLiteral("Replace existing desktop shortcut \"Qx-Rest-Weekly\"?"));
    EXPECT_EQ(StartVerifyQuestion(QStringLiteral("/t/v.vfj")), QStringLiteral("Start verify task \"v.vfj\"?"));
}

TEST_F(ToolListTest, TheMenuOffersTheListsTasksAndAGoneTaskLeavesTheListWhenChosen)
{
    TTaskList list;
    for (int i = 0; i < 30; ++i) list.push_back({QStringLiteral("t%1").arg(i), i == 1, false});
    const QStringList offered = ToolMenuEntries(list);
    ASSERT_EQ(offered.size(), ToolListMaxLen);
    EXPECT_EQ(offered.front(), QStringLiteral("t0"));
    EXPECT_EQ(offered[1], QStringLiteral("t2"));  // the comment is no task
    EXPECT_EQ(offered.back(), QStringLiteral("t25"));

    const QString weekly = Put(QStringLiteral("weekly.vfj"), "[Verify]\n");
    const QString gone = dir_.filePath(QStringLiteral("gone.vfj"));
    const TTaskList before{{QStringLiteral("weekly"), false, false},
                           {QStringLiteral("gone"), false, false},
                           {QStringLiteral("gone"), true, false},
                           {gone, false, false},
                           {QStringLiteral("other"), false, false}};
    struct Case {
        const char* entry;
        bool found;
        QString file;
        QStringList left;
    } cases[] = {
        {"weekly", true, weekly, {"weekly", "gone", "gone", gone, "other"}},
        {"weekly.vfj", true, weekly, {"weekly", "gone", "gone", gone, "other"}},
        // Every entry naming the gone file goes, whatever form it has; the
        // comment of the same text stays.
        {"gone", false, gone, {"weekly", "gone", "other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TTaskList changed = before;
        const TToolEntryChoice choice = ChooseToolEntry(changed, tlVerify, QLatin1String(c.entry));
        EXPECT_EQ(choice.Found, c.found);
        EXPECT_EQ(choice.File, c.file);
        EXPECT_EQ(choice.Error, c.found ? QString() : QStringLiteral("File\r\n\"%1\"\r\nnot found!").arg(gone));
        QStringList left;
        for (const TTaskListEntry& e : changed) left << e.Text;
        EXPECT_EQ(left, c.left);
    }
}

// A scheduled task's file is opened by the tool it is for, told by its
// extension in any case; anything else is a backup task.
TEST(ToolKindOfTaskFile, TheExtensionTellsTheTool)
{
    const struct {
        const char* file;
        TTaskListKind kind;
    } cases[] = {
        {"/home/ann/tasks/photos.rsj", tlRestore}, {"/home/ann/tasks/photos.VFJ", tlVerify},
        {"/home/ann/tasks/old.cuj", tlCleanup},    {"/home/ann/tasks/daily.buj", tlBackup},
        {"/home/ann/tasks/daily", tlBackup},       {"/home/ann/tasks.rsj/daily.buj", tlBackup},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolKindOfTaskFile(QString::fromLatin1(c.file)), c.kind) << c.file;
}

}  // namespace
}  // namespace corvasta
