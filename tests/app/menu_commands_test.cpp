// What the main window's menus decide without the window: the restore
// program's arguments, which task files a deletion may take and what it
// asks, the lists a deleted task leaves, and where help pages are found.
#include "app/menu_commands.h"
#include "foundation/settings_folder.h"

#include "support/task_folder.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvasta {
namespace {

// Tests the decisions behind the menus as plain functions, over task files on disk and a
// TMainWindowState filled by hand. Deletion is followed through its three steps: planning divides
// the chosen files into kept and deletable ones, deleting removes a single file, and forgetting
// takes its entries out of the state. The other tests compare returned arguments, names, page
// paths and menu items with fixed texts.
class MenuCommandsTest : public ::testing::Test, public testing::TaskFolderFixture {
protected:
    // A fatal failure inside UseTaskFolder leaves only that function. The macro carries it over
    // into SetUp, and GoogleTest then does not run the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseTaskFolder()); }

    // The tests use the result as the file's full path. A bare [Global] section is enough wherever
    // only the name and the extension matter.
    QString File(const QString& name, const QByteArray& data = "[Global]\n") const { return Put(name, data); }
};

TEST_F(MenuCommandsTest, RestoreProgramGetsTheDestinationUpToItsFirstPlaceholderFolder)
{
    // The cut falls behind the last slash before the placeholder, so that slash stays. A folder
    // without a placeholder is passed on unchanged, with no slash added.
    EXPECT_EQ(RestoreFilesArguments(QStringLiteral("/mnt/Backup/%date%/Data"), false),
              QStringList{QStringLiteral("/path:/mnt/Backup/")});
    EXPECT_EQ(RestoreFilesArguments(QStringLiteral("/mnt/Backup"), false),
              QStringList{QStringLiteral("/path:/mnt/Backup")});
    // With the flag set there are no arguments at all, even for a plain folder.
    EXPECT_TRUE(RestoreFilesArguments(QStringLiteral("/mnt/Backup"), true).isEmpty());

    struct Case {
        const char* task;
        // First the switch, then archive name and path in one string. Without a usable archive
        // name the second argument starts right at "/path:".
        QStringList args;
    };
    const Case cases[] = {
        // A zip mode names its archive, glued to "/path:" as the restore program reads it.
        {"[Global]\nDestMode=5\nZipName=Data\nDestination=/mnt/b/%date%/x\n", {"/zip", "Data/path:/mnt/b/"}},
        // An archive name with a placeholder names no one archive.
        {"[Global]\nDestMode=4\nZipName=QX-Zip-%date%\nDestination=/mnt/b\n", {"/zip", "/path:/mnt/b"}},
        // Copies to a folder have no archive, whatever a stale key says.
        {"[Global]\nDestMode=1\nZipName=Data\nDestination=/mnt/b\n", {"/zip", "/path:/mnt/b"}},
    };
    for (const Case& c : cases) {
        const QString task = File(QStringLiteral("t.buj"), c.task);
        EXPECT_EQ(RestoreFromZipArguments(task), c.args) << c.task;
    }
}

TEST_F(MenuCommandsTest, ProgramNamesAreTakenFromTheProgramFolderUnlessFull)
{
    // A bare name is put behind the folder, which is given with its trailing slash; a name that is
    // already a full path comes back untouched.
    EXPECT_EQ(ProgramFileFor(QStringLiteral("Tarnwick"), QStringLiteral("/opt/corvasta/")),
              QStringLiteral("/opt/corvasta/Tarnwick"));
    EXPECT_EQ(ProgramFileFor(QStringLiteral("/usr/bin/tool"), QStringLiteral("/opt/corvasta/")),
              QStringLiteral("/usr/bin/tool"));
    EXPECT_EQ(ProgramNotFoundText(QStringLiteral("Tarnwick")), QStringLiteral("Program \"Tarnwick\" not found!"));
}

TEST_F(MenuCommandsTest, DeletionKeepsTheTasksOfSlotsAndAsksForTheRestInOrder)
{
    TMainWindowState state;
    // The slots are made first because slot 3 is written by index below.
    state.AutoTasks.resize(16);
    const QString a = File(QStringLiteral("a.buj")), b = File(QStringLiteral("b.buj")),
                  c = File(QStringLiteral("c.buj"));
    // The slot names its task relative to the task folder and in other case.
    state.AutoTasks[3].TaskPath = QStringLiteral("B.buj");
    state.AutoTasks[3].TaskName = QStringLiteral("B");
    // Only a bare file name, while the plan receives the full path of r. The two must still be
    // matched, or r would get the ordinary question instead of the one for the currently opened
    // task.
    state.CurrentRest = QStringLiteral("r.rsj");
    // The capital extension must still count as a Verify task, while .txt belongs to no task kind.
    const QString r = File(QStringLiteral("r.rsj")), v = File(QStringLiteral("v.VFJ")), t = File(QStringLiteral("n.txt"));

    const TTaskDeletionPlan plan = PlanTaskDeletion({a, b, c, r, v, t}, state);
    EXPECT_EQ(plan.Kept, QStringList{b});
    EXPECT_TRUE(plan.KeptText.endsWith(QStringLiteral("cannot be deleted:\r\n") + b)) << plan.KeptText.toStdString();
    // Six files go in and one is kept, which leaves five. This has to be fatal, as the loop below
    // uses the plan's index on an array of exactly five rows.
    ASSERT_EQ(plan.Files.size(), 5u);
    const QString expected[][2] = {
        {a, QStringLiteral("Delete Backup task\r\n\"%1\"?").arg(a)},
        {c, QStringLiteral("Delete Backup task\r\n\"%1\"?").arg(c)},
        {r, QStringLiteral("Delete currently opened Restore task:\r\n\"%1\"?").arg(r)},
        {v, QStringLiteral("Delete Verify task\r\n\"%1\"?").arg(v)},
        {t, QStringLiteral("Delete File\r\n\"%1\"?").arg(t)},
    };
    for (size_t i = 0; i < plan.Files.size(); ++i) {
        EXPECT_EQ(plan.Files[i].File, expected[i][0]);
        EXPECT_EQ(plan.Files[i].Question, expected[i][1]);
    }
    EXPECT_EQ(plan.Files[3].Kind.List, tlVerify);
    // A file of no task kind is still offered for deletion, and its list is -1.
    EXPECT_EQ(plan.Files[4].Kind.List, -1);
    // No slot names a.buj, so nothing is kept and there is no text to show.
    EXPECT_TRUE(PlanTaskDeletion({a}, state).KeptText.isEmpty());
}

TEST_F(MenuCommandsTest, ADeletedTaskLeavesOnlyItsOwnListAndEntry)
{
    TMainWindowState state;
    const QString a = File(QStringLiteral("a.buj"));
    // The same task stands here twice, as a relative name and as a full path. Between them is an
    // entry with the same text whose second member is true, and at the end another task.
    state.TaskLists[tlBackup] = {{QStringLiteral("a.buj")}, {QStringLiteral("a.buj"), true}, {a}, {QStringLiteral("b.buj")}};
    // This entry shares only the base name with the deleted file. It must survive, because
    // forgetting touches just the list of the deleted file's kind.
    state.TaskLists[tlRestore] = {{QStringLiteral("a.rsj")}};
    // Planned while the file still exists; the plan's entry is needed again after the deletion to
    // forget the task.
    const TTaskDeletionPlan plan = PlanTaskDeletion({a}, state);
    ASSERT_EQ(plan.Files.size(), 1u);
    // The result is the error text, so empty means that the file was deleted.
    EXPECT_TRUE(DeleteTaskFile(a).isEmpty());
    EXPECT_FALSE(QFile::exists(a));
    ForgetDeletedTask(state, plan.Files[0]);
    // Both spellings of the task go; the comment of the same text stays.
    const std::vector<TTaskListEntry> rest{{QStringLiteral("a.buj"), true}, {QStringLiteral("b.buj")}};
    EXPECT_EQ(state.TaskLists[tlBackup], rest);
    EXPECT_EQ(state.TaskLists[tlRestore].size(), 1u);

    // A file that is gone is told, not taken for deleted.
    EXPECT_FALSE(DeleteTaskFile(a).isEmpty());
}

TEST_F(MenuCommandsTest, DeletionDialogPreselectsTheTypeOfThePageInFront)
{
    // Each row holds the page, the index within the tools page and the expected type. The types
    // line up with the filter below, counted from 1: tools index 1 gives 4, the Verify tasks, and
    // -1 gives 5, all files. On mpAuto an index of 0 still gives 1, so there it does not lead to
    // the Restore tasks.
    const std::tuple<TMainPage, int, int> cases[] = {
        {TMainPage::mpBackup, -1, 1}, {TMainPage::mpAuto, 0, 1}, {TMainPage::mpTools, 0, 2},
        {TMainPage::mpTools, 1, 4},   {TMainPage::mpTools, 2, 3}, {TMainPage::mpTools, -1, 5}};
    for (const auto& [page, tools, type] : cases)
        EXPECT_EQ(DeletionFileType(page, tools), type) << static_cast<int>(page) << " " << tools;
    EXPECT_EQ(DeletionFilter(), QStringLiteral("Backup tasks|*.buj|Restore tasks|*.rsj|Cleanup tasks|*.cuj|Verify "
                                               "tasks|*.vfj|all|*.*"));
}

TEST_F(MenuCommandsTest, HelpPagesAreFoundByTopicWithTheirAnchorApart)
{
    QDir(dir_.path()).mkpath(QStringLiteral("second"));
    File(QStringLiteral("second/qx-info.html"), "<html/>");
    // The folder "first" is never created, so the search has to pass over a missing folder and go
    // on to the next.
    const QStringList folders{dir_.filePath(QStringLiteral("first")), dir_.filePath(QStringLiteral("second"))};
    const THelpPage license = FindHelpPage(QString::fromLatin1(LicenseTopic), folders);
    EXPECT_EQ(license.File, dir_.filePath(QStringLiteral("second/qx-info.html")));
    EXPECT_EQ(license.Anchor, QStringLiteral("license"));
    // A page that lies in none of the folders gives an empty File.
    EXPECT_TRUE(FindHelpPage(HelpTopicFile(0), folders).File.isEmpty());

    EXPECT_EQ(HelpTopicFile(MainPageHeading(TMainPage::mpAuto).HelpTopic), QStringLiteral("qx-auto.html"));
    EXPECT_EQ(HelpTopicFile(5), QStringLiteral("qx-clean.html"));
    EXPECT_EQ(HelpTopicFile(6), QStringLiteral("qx-task.html"));
    // A negative topic still yields a page name, the same one as topic 6.
    EXPECT_EQ(HelpTopicFile(-1), QStringLiteral("qx-task.html"));
}

TEST_F(MenuCommandsTest, TheTrayOffersTheUsedSlotsNumberedInHexadecimal)
{
    std::vector<TAutoTask> autoTasks(16);
    // Without a used slot the menu is empty; even the entry for all tasks is left out.
    EXPECT_TRUE(TaskMenuItems(autoTasks).empty());
    autoTasks[0].TaskName = QStringLiteral("Daily");
    autoTasks[9].TaskName = QStringLiteral("Ten");
    autoTasks[15].TaskName = QStringLiteral("Last");
    const std::vector<TTaskMenuItem> items = TaskMenuItems(autoTasks);
    ASSERT_EQ(items.size(), 4u);
    // Slot index i gets number i + 1, decimal in name and selection but hexadecimal in the
    // caption. Index 9 gives "#10" with caption "A", and index 15 gives "#16" with caption "10". A
    // caption of 10 therefore belongs to selection 16, and the two must not be mixed up.
    const QString expected[][3] = {{"itmAll", "All \"By request\"", "#0"},
                                   {"itmAuto1", "1 - Daily", "#1"},
                                   {"itmAuto10", "A - Ten", "#10"},
                                   {"itmAuto16", "10 - Last", "#16"}};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Name, expected[i][0]);
        EXPECT_EQ(items[i].Caption, expected[i][1]);
        EXPECT_EQ(items[i].Selection, expected[i][2]);
    }
    EXPECT_EQ(items[2].TaskName, QStringLiteral("Ten"));
}

}  // namespace
}  // namespace corvasta
