// The commands of the backup tasks page and the main window's rules, on
// plain lists: what each does to the list and which entry becomes current.
#include "app/main_window_rules.h"
#include "app/menu_commands.h"
#include "app/task_list_commands.h"
#include "foundation/program_vocabulary.h"

#include "support/task_folder.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvasta {
namespace {

TTaskList Make(std::initializer_list<const char*> texts)
{
    TTaskList list;
    for (const char* t : texts) {
        const QString s = QString::fromUtf8(t);
        // "#..." stands for a comment line.
        if (s.startsWith(QLatin1Char('#'))) list.push_back({s.mid(1), true, false});
        else list.push_back({s, false, false});
    }
    return list;
}

QStringList Texts(const TTaskList& list)
{
    QStringList out;
    for (const TTaskListEntry& e : list) out << (e.Comment ? QStringLiteral("#") + e.Text : e.Text);
    return out;
}

class TaskListTest : public ::testing::Test, public testing::TaskFolderFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseTaskFolder()); }
    QString File(const QString& name, bool create = true) const
    {
        return create ? Put(name) : dir_.filePath(name);
    }
};

TEST_F(TaskListTest, SortingKeepsCommentLinesInPlaceAndSortsEachBlock)
{
    TTaskList list = Make({"b", "A", "#note", "d", "C"});
    SortTaskBlocks(list);
    EXPECT_EQ(Texts(list), (QStringList{"A", "b", "#note", "C", "d"}));
}

// A comment line goes before the selected entry; with none selected (or
// an index past the list) it ends the list.
TEST_F(TaskListTest, ACommentLineGoesBeforeTheSelectedEntry)
{
    const struct {
        int before;
        int at;
        QStringList after;
    } cases[] = {
        {0, 0, {"#==> new", "a", "#note", "b"}},
        {2, 2, {"a", "#note", "#==> new", "b"}},
        {-1, 3, {"a", "#note", "b", "#==> new"}},
        {7, 3, {"a", "#note", "b", "#==> new"}},
    };
    for (const auto& c : cases) {
        TTaskList list = Make({"a", "#note", "b"});
        EXPECT_EQ(InsertCommentLine(list, QStringLiteral("==> new"), c.before), c.at) << c.before;
        EXPECT_EQ(Texts(list), c.after) << c.before;
    }
}

TEST_F(TaskListTest, MovingStopsAtTheEdgeAndClosesUp)
{
    struct Case {
        std::vector<int> selected;
        bool up;
        QStringList after;
        std::vector<int> moved;
    };
    const Case cases[] = {
        {{0, 2}, true, {"a", "c", "b", "d", "e"}, {0, 1}},
        {{0, 1, 3}, true, {"a", "b", "d", "c", "e"}, {0, 1, 2}},
        {{4, 2}, false, {"a", "b", "d", "c", "e"}, {4, 3}},
        {{3, 4}, false, {"a", "b", "c", "d", "e"}, {4, 3}},
        {{2}, true, {"a", "c", "b", "d", "e"}, {1}},
    };
    for (const Case& c : cases) {
        TTaskList list = Make({"a", "b", "c", "d", "e"});
        EXPECT_EQ(MoveEntries(list, c.selected, c.up), c.moved);
        EXPECT_EQ(Texts(list), c.after);
    }
}

TEST_F(TaskListTest, RemovingMakesTheNextOrTheLastEntryCurrent)
{
    TTaskList list = Make({"a", "b", "c", "d"});
    EXPECT_EQ(RemoveEntries(list, {3, 1}), 1);
    EXPECT_EQ(Texts(list), (QStringList{"a", "c"}));
    EXPECT_EQ(RemoveEntries(list, {1}), 0);  // the last one went: the new last
    EXPECT_EQ(RemoveEntries(list, {0}), -1);
    EXPECT_TRUE(list.empty());
}

TEST_F(TaskListTest, OpenedFilesGoBeforeTheSelectionOrToTheTopInTheDialogsOrder)
{
    const QString a = File(QStringLiteral("a.buj")), b = File(QStringLiteral("b.buj")),
                  c = File(QStringLiteral("sub/c.buj"), false), x = QStringLiteral("/elsewhere/x.buj");
    TTaskList list = Make({"a", "#note", "b"});
    // One new file before the selected entry, named relative to the task folder.
    EXPECT_EQ(AddOpenedTasks(list, {c}, 2), 2);
    EXPECT_EQ(Texts(list), (QStringList{"a", "#note", "sub/c.buj", "b"}));
    EXPECT_TRUE(list[2].Missing);  // not there: kept, marked
    // A known file stays where it is.
    EXPECT_EQ(AddOpenedTasks(list, {b}, 0), 3);
    // Several: at the top in the dialog's order, known ones moved up; a file
    // outside the task folder keeps its whole name.
    EXPECT_EQ(AddOpenedTasks(list, {x, b}, 2), 0);
    EXPECT_EQ(Texts(list), (QStringList{x, "b", "a", "#note", "sub/c.buj"}));
    EXPECT_EQ(IndexOfTaskFile(list, a), 2);
    EXPECT_EQ(EntryToSelect(list, b), 1);
    EXPECT_EQ(EntryToSelect(list, QStringLiteral("gone")), 0);
    EXPECT_EQ(EntryToSelect(Make({"#only comments"}), QString()), -1);
}

TEST_F(TaskListTest, MissingFilesAreMarkedAndComeBackWhenThere)
{
    TTaskList list = Make({"a", "#note"});
    RefreshMissing(list);
    EXPECT_TRUE(list[0].Missing);
    EXPECT_FALSE(list[1].Missing);
    File(QStringLiteral("a.buj"));
    RefreshMissing(list);
    EXPECT_FALSE(list[0].Missing);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(TaskListTest, TheMenuOffersTheTasksWhoseFilesAreThere)
{
    const QString a = File(QStringLiteral("a.buj"));
    const QString c = File(QStringLiteral("c.buj"));
    TTaskList list = Make({"#note", "a", "b", "c.buj", "a.buj"});
    EXPECT_EQ(StartableTaskFiles(list), (QStringList{a, c}));
}

TEST_F(TaskListTest, StartKindAndBaseCommand)
{
    EXPECT_EQ(StartKindOf(false, 1, false), TStartKind::skNewTask);
    EXPECT_EQ(StartKindOf(true, 1, false), TStartKind::skHere);
    EXPECT_EQ(StartKindOf(true, 1, true), TStartKind::skAsk);
    EXPECT_EQ(StartKindOf(true, 0, false), TStartKind::skAsk);
    EXPECT_EQ(StartKindOf(true, 3, false), TStartKind::skAsk);
    // Each option one argument: a settings file with blanks stays whole.
    EXPECT_EQ(BaseStartArguments(true, QStringLiteral("/my files/c.ini")),
              (QStringList{"/force", "/noaction", "/prompt:delay", "/ini:/my files/c.ini", "/hide"}));
    EXPECT_EQ(BaseStartArguments(false, QStringLiteral("c.ini"))[2], QStringLiteral("/prompt:wait"));
}

TEST_F(TaskListTest, TheBackupPageButtonOpensOrMakesATaskOnlyForAnEmptyList)
{
    EXPECT_EQ(BackupPageEntry(Make({"a"}), TaskFolder), TBackupEntry::beShow);
    EXPECT_EQ(BackupPageEntry({}, TaskFolder), TBackupEntry::beNew);
    File(QStringLiteral("t.buj"));
    EXPECT_EQ(BackupPageEntry({}, TaskFolder), TBackupEntry::beOpen);
    EXPECT_EQ(BackupPageEntry({}, QString()), TBackupEntry::beNew);
}

TEST(MainWindowRules, ThePageInFrontTitlesThePanelAndTheHelpItem)
{
    const struct {
        TMainPage page;
        TTaskListKind tool;
        const char* title;
        const char* help;
        const char* topic;
    } cases[] = {
        {TMainPage::mpBackup, tlVerify, "Data backups", "Data backups", "qx-task.html"},
        {TMainPage::mpAuto, tlRestore, "Backup schedules (Automatic backups)", "Backup schedules", "qx-auto.html"},
        {TMainPage::mpScheduler, tlRestore, "Task Scheduler", "Task Scheduler", "qx-sched.html"},
        {TMainPage::mpTools, tlRestore, "Restore files", "Restore files", "qx-restore.html"},
        {TMainPage::mpTools, tlVerify, "Verify files", "Verify files", "qx-verify.html"},
        {TMainPage::mpTools, tlCleanup, "Delete files", "Delete files", "qx-clean.html"},
    };
    for (const auto& c : cases) {
        const TPageHeading heading = MainPageHeading(c.page, c.tool);
        EXPECT_EQ(heading.Title, QString::fromLatin1(c.title)) << c.title;
        EXPECT_EQ(heading.HelpCaption, QString::fromLatin1(c.help)) << c.title;
        EXPECT_EQ(HelpTopicFile(heading.HelpTopic), QString::fromLatin1(c.topic)) << c.title;
    }
}

TEST(MainWindowRules, KeysActOnThePageInFront)
{
    using C = TMainCommand;
    using P = TMainPage;
    constexpr bool y = true;
    constexpr bool n = false;
    struct Case {
        int key;
        bool ctrl, alt, shift, keypad;
        quint32 scan;  // XKB key code, 0: not known
        P page;
        TTaskListKind tool;  // the tool in front on the tools page
        bool tasksShown;
        TMainKey expected;
    };
    const Case cases[] = {
        {Qt::Key_Escape, n, n, n, n, 0, P::mpAuto, tlRestore, n, {C::mcClose}},
        {Qt::Key_Escape, y, n, n, n, 0, P::mpBackup, tlRestore, n, {}},
        {Qt::Key_F10, n, n, n, n, 0, P::mpTools, tlRestore, n, {C::mcOpenMenu}},
        {Qt::Key_F10, n, n, y, n, 0, P::mpTools, tlRestore, n, {}},
        {Qt::Key_F5, n, n, n, n, 0, P::mpScheduler, tlRestore, y, {C::mcRefreshTasks}},
        {Qt::Key_F5, n, n, n, n, 0, P::mpScheduler, tlRestore, n, {}},
        // Pages; Ctrl+R, V and C bring their tool to the front.
        {Qt::Key_B, y, n, n, n, 0, P::mpAuto, tlRestore, n, {C::mcShowBackup}},
        {Qt::Key_A, y, n, n, n, 0, P::mpBackup, tlRestore, n, {C::mcShowAuto}},
        {Qt::Key_P, y, n, n, n, 0, P::mpBackup, tlRestore, n, {C::mcShowScheduler}},
        {Qt::Key_R, y, n, n, n, 0, P::mpBackup, tlCleanup, n, {C::mcShowTools, 0, tlRestore}},
        {Qt::Key_V, y, n, n, n, 0, P::mpBackup, tlRestore, n, {C::mcShowTools, 0, tlVerify}},
        {Qt::Key_C, y, n, n, n, 0, P::mpTools, tlRestore, n, {C::mcShowTools, 0, tlCleanup}},
        // Alt+B and Alt+L belong to the backup page; elsewhere the letter is
        // left to the page's own buttons.
        {Qt::Key_B, n, y, n, n, 0, P::mpBackup, tlRestore, n, {C::mcStartBackup}},
        {Qt::Key_B, n, y, n, n, 0, P::mpAuto, tlRestore, n, {}},
        {Qt::Key_L, n, y, n, n, 0, P::mpBackup, tlRestore, n, {C::mcViewLog}},
        {Qt::Key_L, n, y, n, n, 0, P::mpTools, tlRestore, n, {}},
        // Alt+R, V, C start the tool in front; another tool's letter is
        // left to its page button.
        {Qt::Key_R, n, y, n, n, 0, P::mpTools, tlRestore, n, {C::mcStartTool, 0, tlRestore}},
        {Qt::Key_V, n, y, n, n, 0, P::mpTools, tlVerify, n, {C::mcStartTool, 0, tlVerify}},
        {Qt::Key_C, n, y, n, n, 0, P::mpTools, tlCleanup, n, {C::mcStartTool, 0, tlCleanup}},
        {Qt::Key_R, n, y, n, n, 0, P::mpTools, tlVerify, n, {}},
        {Qt::Key_C, n, y, n, n, 0, P::mpBackup, tlCleanup, n, {}},
        // Moving and editing act on the list in front.
        {Qt::Key_Up, n, y, n, n, 0, P::mpBackup, tlVerify, n, {C::mcMoveUp, 0, tlBackup}},
        {Qt::Key_Down, n, y, n, n, 0, P::mpTools, tlVerify, n, {C::mcMoveDown, 0, tlVerify}},
        {Qt::Key_Down, n, y, n, y, 0, P::mpTools, tlCleanup, n, {C::mcMoveDown, 0, tlCleanup}},
        {Qt::Key_Up, n, y, n, n, 0, P::mpAuto, tlRestore, n, {}},
        {Qt::Key_Up, y, y, n, n, 0, P::mpBackup, tlRestore, n, {}},
        {Qt::Key_E, y, n, n, n, 0, P::mpBackup, tlCleanup, n, {C::mcEdit, 0, tlBackup}},
        {Qt::Key_E, y, n, n, n, 0, P::mpTools, tlRestore, n, {C::mcEdit, 0, tlRestore}},
        {Qt::Key_E, y, n, n, n, 0, P::mpScheduler, tlRestore, n, {}},
        // Automatic slots: Ctrl with a digit 1 to 10, with Shift 11 to 16,
        // Alt with a keypad digit 11 to 16.
        {Qt::Key_1, y, n, n, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 1}},
        {Qt::Key_9, y, n, n, n, 0, P::mpTools, tlRestore, n, {C::mcShowSlot, 9}},
        {Qt::Key_0, y, n, n, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 10}},
        {Qt::Key_0, y, n, n, y, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 10}},
        {Qt::Key_4, y, n, n, y, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 4}},
        {Qt::Key_3, y, n, y, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 13}},
        {Qt::Key_7, y, n, y, n, 0, P::mpBackup, tlRestore, n, {}},
        {Qt::Key_6, n, y, n, y, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 16}},
        {Qt::Key_1, n, y, n, y, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 11}},
        {Qt::Key_7, n, y, n, y, 0, P::mpBackup, tlRestore, n, {}},
        {Qt::Key_6, n, y, n, n, 0, P::mpBackup, tlRestore, n, {}},
        // Shifted digits come as their layout's symbols: the key code of the
        // digit row tells the digit (US "#", German "§" and "&" on it) ...
        {Qt::Key_NumberSign, y, n, y, n, 12, P::mpBackup, tlRestore, n, {C::mcShowSlot, 13}},
        {Qt::Key_section, y, n, y, n, 12, P::mpBackup, tlRestore, n, {C::mcShowSlot, 13}},
        {Qt::Key_Ampersand, y, n, y, n, 15, P::mpBackup, tlRestore, n, {C::mcShowSlot, 16}},
        {Qt::Key_Ampersand, y, n, y, n, 16, P::mpBackup, tlRestore, n, {}},
        // ... and a layout with shifted digits (French) gives its symbols
        // also without Shift.
        {Qt::Key_Eacute, y, n, n, n, 11, P::mpBackup, tlRestore, n, {C::mcShowSlot, 2}},
        {Qt::Key_Agrave, y, n, n, n, 19, P::mpBackup, tlRestore, n, {C::mcShowSlot, 10}},
        // Without a key code the US and German symbols stand for the digits.
        {Qt::Key_Exclam, y, n, y, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 11}},
        {Qt::Key_QuoteDbl, y, n, y, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 12}},
        {Qt::Key_section, y, n, y, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 13}},
        {Qt::Key_Percent, y, n, y, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 15}},
        {Qt::Key_Ampersand, y, n, y, n, 0, P::mpBackup, tlRestore, n, {C::mcShowSlot, 16}},
        {Qt::Key_Exclam, y, n, n, n, 0, P::mpBackup, tlRestore, n, {}},
        // A letter's key code is no digit.
        {Qt::Key_A, y, n, n, n, 38, P::mpBackup, tlRestore, n, {C::mcShowAuto}},
        {Qt::Key_X, n, n, n, n, 0, P::mpBackup, tlRestore, n, {}},
        {Qt::Key_1, n, n, n, n, 10, P::mpBackup, tlRestore, n, {}},
    };
    for (const Case& c : cases) {
        const TMainKeyPress press{c.key, c.ctrl, c.alt, c.shift, c.keypad, c.scan};
        const TMainKey k = MainWindowKey(press, {c.page, c.tool, c.tasksShown});
        const auto trace = [&] {
            return ::testing::Message() << "key 0x" << std::hex << c.key << std::dec << " ctrl " << c.ctrl << " alt "
                                        << c.alt << " shift " << c.shift << " keypad " << c.keypad << " code "
                                        << c.scan << " page " << static_cast<int>(c.page);
        };
        EXPECT_EQ(k.Command, c.expected.Command) << trace();
        EXPECT_EQ(k.Slot, c.expected.Slot) << trace();
        EXPECT_EQ(k.List, c.expected.List) << trace();
    }
}

TEST(MainWindowRules, TheQuitButtonFollowsKeepRunning)
{
    const TExitButton standby = ExitButtonOf(true);
    EXPECT_EQ(standby.Caption, QStringLiteral("Standby"));
    EXPECT_EQ(standby.Hint, QStringLiteral("Move Corvasta to background"));
    EXPECT_EQ(standby.Glyph, TExitGlyph::egStandby);
    const TExitButton end = ExitButtonOf(false);
    EXPECT_EQ(end.Caption, QStringLiteral("End"));
    EXPECT_EQ(end.Hint, QStringLiteral("Close Corvasta"));
    EXPECT_EQ(end.Glyph, TExitGlyph::egEnd);
}

TEST(MainWindowRules, CloseEndsHidesOrMinimises)
{
    EXPECT_EQ(CloseActionOf(false, true, false), TCloseAction::caEnd);
    EXPECT_EQ(CloseActionOf(true, true, false), TCloseAction::caHideToTray);
    EXPECT_EQ(CloseActionOf(true, false, false), TCloseAction::caMinimize);
    EXPECT_EQ(CloseActionOf(true, true, true), TCloseAction::caEnd);
}

TEST(MainWindowRules, TaskInfoTextNamesSlotsAndCutsLongLists)
{
    const QString head = QStringLiteral("P\r\nBackup: ");
    EXPECT_EQ(TaskInfoText(QStringLiteral("P"), QStringLiteral("Backup"), QString()), head);
    EXPECT_EQ(TaskInfoText(QStringLiteral("P"), QStringLiteral("Backup"), QStringLiteral("#3")),
              head + QStringLiteral("\r\n- Automatic backup 3: "));
    EXPECT_EQ(TaskInfoText(QStringLiteral("P"), QStringLiteral("Backup"), QStringLiteral("#12,x")),
              head + QStringLiteral("\r\n- Automatic backup 12: "));
    EXPECT_EQ(TaskInfoText(QStringLiteral("P"), QStringLiteral("Backup"), QStringLiteral("#")),
              head + QStringLiteral("\r\n- all Automatic backups"));
    EXPECT_EQ(TaskInfoText(QStringLiteral("P"), QStringLiteral("Backup"), QStringLiteral("a.buj,\"b c.buj\"")),
              head + QStringLiteral("\r\n- a.buj\r\n- b c.buj"));
    const QString name(100, QLatin1Char('x'));
    const QString cut = TaskInfoText(QStringLiteral("P"), QStringLiteral("Backup"),
                                     QStringList{name, name, name, name}.join(QLatin1Char(',')));
    EXPECT_TRUE(cut.endsWith(QStringLiteral(" ff."))) << cut.toStdString();
    EXPECT_EQ(cut.count(name), 2);
    EXPECT_LT(cut.size(), 250);
}

TEST(MainWindowRules, AnimationRunsThroughSixFrames)
{
    int frame = 0;
    QList<int> seen;
    for (int i = 0; i < 7; ++i) seen << (frame = NextAnimationFrame(frame));
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4, 5, 0, 1}));
}

// The left button on the icon: a run's window comes first; the window
// itself goes to the notification area only when it is in front and meant
// to keep running there; hidden, the pending backups are listed.
TEST(MainWindowRules, ALeftClickOnTheIcon)
{
    using C = TTrayClick;
    const struct {
        TTrayClickState state;
        TTrayClick action;
    } cases[] = {
        {{true, false, true, true, true, true, false}, C::tcToggleProgress},
        {{false, true, true, true, true, true, false}, C::tcRestoreProgress},
        {{false, false, true, true, true, true, false}, C::tcRaiseProgress},
        {{false, false, false, true, true, true, false}, C::tcHideWindow},
        {{false, false, false, true, true, false, false}, C::tcRaiseWindow},  // not kept running
        {{false, false, false, true, false, true, false}, C::tcRaiseWindow},  // behind another window
        {{false, false, false, true, true, true, true}, C::tcRaiseWindow},    // a run's window is active
        {{false, false, false, false, false, true, false}, C::tcShowSchedules},
        {{false, false, false, false, false, false, false}, C::tcShowSchedules},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(TrayLeftClick(cases[i].state), cases[i].action) << "case " << i;
}

// The lamp of administrator rights: shown to a user who may administer
// the machine (root always may), lit only while running as root.
TEST(MainWindowRules, TheAdministratorLamp)
{
    EXPECT_FALSE(AdminLampOf(false, false).Visible);
    EXPECT_TRUE(AdminLampOf(true, false).Visible);
    EXPECT_FALSE(AdminLampOf(true, false).Lit);
    EXPECT_TRUE(AdminLampOf(false, true).Visible && AdminLampOf(false, true).Lit);
    // A red lamp does not claim the rights it stands for.
    EXPECT_EQ(AdminLampOf(true, false).Tip, QStringLiteral("The program runs without root rights"));
    EXPECT_EQ(AdminLampOf(false, true).Tip, QStringLiteral("The program runs with root rights"));
}

// The right button: a run's window first; with a window of the program
// shown the question about their positions, else the menu (none for a
// batch start's icon).
TEST(MainWindowRules, ARightClickOnTheIcon)
{
    using R = TTrayRightClick;
    const struct {
        TTrayRightClickState state;
        TTrayRightClick action;
    } cases[] = {
        {{true, true, false, true}, R::trToggleProgress},
        {{false, true, false, true}, R::trRaiseProgress},
        {{false, false, false, true}, R::trAskReset},
        {{false, false, true, true}, R::trAskReset},
        {{false, false, false, false}, R::trMenu},
        {{false, false, true, false}, R::trNothing},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(TrayRightClick(cases[i].state), cases[i].action) << "case " << i;
}

// The list of pending backups opens by the panel that holds the icon.
TEST(MainWindowRules, TheScheduleListOpensByThePanel)
{
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(SchedulesInfoAnchor(screen, QRect(0, 0, 1920, 1040)), QPoint(1869, 989));   // at the bottom
    EXPECT_EQ(SchedulesInfoAnchor(screen, QRect(0, 0, 1920, 1080)), QPoint(1869, 1029));  // none
    EXPECT_EQ(SchedulesInfoAnchor(screen, QRect(0, 0, 1860, 1080)), QPoint(1809, 1029));  // at the right
    EXPECT_EQ(SchedulesInfoAnchor(screen, QRect(0, 30, 1920, 1050)), QPoint(1969, 80));   // at the top
    EXPECT_EQ(SchedulesInfoAnchor(screen, QRect(60, 0, 1860, 1080)), QPoint(110, 1029));  // at the left
    // A second monitor to the right of the first.
    EXPECT_EQ(SchedulesInfoAnchor(QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 990)), QPoint(3149, 939));
}

// The main window activated while a run's window is up: the run's window
// comes to the front, and a click that came from the other monitor is told
// what runs there. Two monitors side by side, the second smaller.
TEST(MainWindowRules, ActivatingTheMainWindowOnAnotherMonitorThanTheRun)
{
    const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect left(100, 100, 800, 600), right(2100, 100, 800, 600);
    // Mostly on the second monitor, though its corner lies on the first.
    const QRect straddling(1800, 100, 800, 600);
    const QString running = QStringLiteral("daily\r\nis currently running!");
    const QString finished = QStringLiteral("daily\r\nhas finished!\r\nPlease close the status window!");
    struct TCase {
        const char* What;
        QList<QRect> Screens;
        QRect Main, Progress;
        bool Mouse, Shown, Updates;
        bool Raise;
        QString Message;
    };
    const TCase cases[] = {
        {"no run shown", two, left, right, true, false, true, false, {}},
        {"same monitor", two, left, QRect(900, 500, 400, 300), true, true, true, true, {}},
        {"other monitor, running", two, left, right, true, true, true, true, running},
        {"other monitor, finished", two, right, left, true, true, false, true, finished},
        {"other monitor, no mouse inside", two, left, right, false, true, true, true, {}},
        {"straddling, with the run", two, straddling, right, true, true, true, true, {}},
        {"straddling, away from the run", two, straddling, left, true, true, true, true, running},
        {"one monitor", {QRect(0, 0, 1920, 1080)}, left, QRect(1000, 400, 800, 600), true, true, true, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TActivationState s;
        s.Screens = c.Screens;
        s.MainWindow = c.Main;
        s.ProgressWindow = c.Progress;
        s.MouseInside = c.Mouse;
        s.ProgressShown = c.Shown;
        s.ProgressUpdates = c.Updates;
        s.TaskDescription = QStringLiteral("daily");
        const TActivationAnswer a = MainWindowActivated(s);
        EXPECT_EQ(a.RaiseProgress, c.Raise);
        EXPECT_EQ(a.Message, c.Message);
    }
    // A window off every monitor counts on the nearest; none without monitors.
    EXPECT_EQ(ScreenOfWindow(two, QRect(3300, 200, 100, 100)), 1);
    EXPECT_EQ(ScreenOfWindow(two, QRect(-500, 900, 100, 100)), 0);
    EXPECT_EQ(ScreenOfWindow(two, QRect(1000, 1100, 100, 100)), 0);
    EXPECT_EQ(ScreenOfWindow({}, left), -1);
}

// A language switch: longer texts grow the control panel, and what they
// took goes back with them, also where the layout widened the window before
// the panel fitted itself; a size the user set stays, side by side.
TEST(MainWindowRules, ThePanelsSizeAfterALanguageSwitch)
{
    struct TCase {
        const char* What;
        QSize Before, Floor, NewMinimum, Chosen, Size, ChosenAfter;
    };
    const TCase cases[] = {
        {"longer texts", {1239, 560}, {1239, 504}, {1273, 504}, {1239, 560}, {1273, 560}, {1239, 560}},
        {"back from them", {1273, 560}, {1273, 504}, {1239, 504}, {1239, 560}, {1239, 560}, {1239, 560}},
        {"widened by the user", {1400, 600}, {1273, 504}, {1239, 504}, {1239, 560}, {1400, 600}, {1400, 600}},
        {"shrunk by the user", {1239, 504}, {1239, 504}, {1273, 504}, {1300, 560}, {1273, 504}, {1239, 504}},
        {"width pushed, height set", {1273, 700}, {1273, 504}, {1239, 504}, {1239, 560}, {1239, 700}, {1239, 700}},
    };
    for (const TCase& c : cases) {
        QSize chosen = c.Chosen;
        EXPECT_EQ(PanelSizeAfterLanguageSwitch(c.Before, c.Floor, c.NewMinimum, chosen), c.Size) << c.What;
        EXPECT_EQ(chosen, c.ChosenAfter) << c.What;
    }
}

}  // namespace
}  // namespace corvasta
