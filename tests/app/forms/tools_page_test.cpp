// The tools page of the main window as a user drives it: each page shows
// its list and the selected task's summary, the buttons open the right
// window on the right file and put what it returns in the list, Start runs
// the tool, and the shortcut is a desktop entry that starts the task.
#include "app/forms/tools_page.h"

#include "foundation/forms/entry_delegate.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "support/pixels.h"
#include "foundation/settings_folder.h"
#include "foundation/shell_utils.h"
#include "tools/restore_task.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>

#include "support/task_folder.h"
#include "tools/forms/tool_window_fixtures.h"
#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// Drives the tools page through its real buttons and lists, then checks what the user sees against
// the shared window state. In the tests that call MakePage, the page's outside actions are
// replaced by recorders, so a click leaves a TCall, a question or an error text in the fixture,
// and the fixture's preset answers decide how the page goes on. Those answers are read at the
// moment of the click, so a test sets them first and may change them between clicks. The two tests
// that run a restore build the page without these recorders and answer the real windows through
// handlers registered before the click. Task files lie in the test's own folder, where a list
// entry's name is looked up.
struct TCall {
    // The word tells which service was called: new, edit, start, open, schedule or log, as
    // MakePage writes it.
    QString What;
    TTaskListKind Kind;
    // For "open" this is the folder handed to the file choice; for "new" it is the backup task to
    // prefill from, not a file of the page's own kind.
    QString File;
};

class ToolsPageTest : public ::testing::Test, public TaskFolderFixture {
protected:
    // A fatal failure while the folder is set up also fails SetUp, and GoogleTest then skips the
    // test body, so no test runs without its folder.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseTaskFolder()); }
    // A page whose windows and questions are recorded; Answer answers
    // every question.
    std::unique_ptr<TToolsPage> MakePage()
    {
        // The page works on the fixture's state_ itself, so tests can fill the lists before this
        // call and read the page's changes from state_ afterwards.
        auto page = std::make_unique<TToolsPage>(state_);
        TToolsPageServices s;
        // New and Edit return returned_, which plays the file the window saved. The empty default
        // plays a window left without a file. The lambdas hold the fixture's this, so the page
        // must not outlive the test.
        s.NewTask = [this](TTaskListKind kind, const QString& file) {
            calls_.push_back({QStringLiteral("new"), kind, file});
            return returned_;
        };
        s.EditTask = [this](TTaskListKind kind, const QString& file) {
            calls_.push_back({QStringLiteral("edit"), kind, file});
            return returned_;
        };
        // Reports success without running anything; a test sees from the recorded call alone that
        // a start was asked for.
        s.StartTask = [this](TTaskListKind kind, const QString& file) {
            calls_.push_back({QStringLiteral("start"), kind, file});
            return brOK;
        };
        // The folder is only recorded. The files "chosen" are whatever opened_ holds, in that
        // order, whether or not they exist.
        s.SelectTaskFiles = [this](TTaskListKind kind, const QString& folder) {
            calls_.push_back({QStringLiteral("open"), kind, folder});
            return opened_;
        };
        // The question is recorded before it is answered, so a refused question counts in
        // questions_ as well.
        s.Confirm = [this](const QString&, const QString& question) {
            questions_ << question;
            return answer_;
        };
        s.ShowError = [this](const QString& text) { errors_ << text; };
        s.Schedule = [this](TTaskListKind kind, const QString& file) {
            calls_.push_back({QStringLiteral("schedule"), kind, file});
        };
        // This service is given no kind, so the record carries tlRestore as a filler; it says
        // nothing about the page the call came from.
        s.ShowLog = [this](const QString& file) { calls_.push_back({QStringLiteral("log"), tlRestore, file}); };
        // Keeps the shortcuts inside the test's folder, away from the desktop of whoever runs the
        // tests.
        s.DesktopFolder = [this] { return dir_.filePath(QStringLiteral("Desktop")); };
        page->SetServices(std::move(s));
        return page;
    }
    // Reads the texts from the widget rather than from state_, so that a list not redrawn after a
    // change is noticed.
    static QStringList Items(QListWidget* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }

    TMainWindowState state_;
    std::vector<TCall> calls_;
    QStringList questions_, errors_, opened_;
    QString returned_;
    // Yes unless a test says otherwise. It answers each question alike, so a test that needs No
    // for one click must switch it around that click.
    bool answer_ = true;
};

// A page's button turned by a screen reader's toggle (no click) shows that
// page as a click does.
TEST_F(ToolsPageTest, APageChosenByAScreenReaderIsShownAsAfterAClick)
{
    Put(QStringLiteral("check.vfj"), "[Verify]\nSource=/media/b/all.zip\nRestoreMode=1\nMode=0\n");
    state_.TaskLists[tlVerify] = {{QStringLiteral("check"), false, false}};
    state_.CurrentVerify = dir_.filePath(QStringLiteral("check.vfj"));
    QStringList shown;
    // Each way of turning the button gets a new page on the same state, so the second starts from
    // page 0 again and its outcome can't come from the first. The title and control states of both
    // are kept for comparison below.
    for (const TButtonAct& turn : ClickThenReader()) {
        auto page = MakePage();
        page->show();
        auto* pages = Child<QStackedWidget>(page.get(), "pcTools");
        ASSERT_EQ(pages->currentIndex(), 0);
        turn(Child<QPushButton>(page.get(), "sbVerify"));
        // The page change may come after the act has returned, so it is waited for rather than
        // read at once.
        EXPECT_TRUE(WaitUntil([&] { return pages->currentIndex() == 1; })) << "the verify page is not shown";
        shown << page->Title() + QStringLiteral(" | ") + NamedControlStates(page.get());
    }
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Verify files | "))) << shown[0].toStdString();
    // Comparing the whole description catches a page that was switched but whose title, summary or
    // buttons were not brought up to date.
    EXPECT_EQ(shown[1].toStdString(), shown[0].toStdString());
}

// Walks one page object through all three kinds, so counts such as errors_ run on from step to
// step. Each list starts with something awkward: an entry without its file, or too many entries.
TEST_F(ToolsPageTest, EachPageShowsItsListAndTheSummaryOfTheSelectedTask)
{
    Put(QStringLiteral("weekly.rsj"), "[Restore]\nSource=/media/b\nDestDir=/home/me/back\nMode=0\nOverwrite=0\n");
    Put(QStringLiteral("check.vfj"), "[Verify]\nSource=/media/b/all.zip\nRestoreMode=1\nMode=0\n");
    state_.TaskLists[tlRestore] = {{QStringLiteral("gone"), false, false}, {QStringLiteral("weekly"), false, false}};
    state_.TaskLists[tlVerify] = {{QStringLiteral("vanished"), false, false}, {QStringLiteral("check"), false, false}};
    // c3 alone has the first flag set, which makes it the comment line that the clean-up list must
    // drop.
    for (int i = 0; i < 30; ++i) state_.TaskLists[tlCleanup].push_back({QStringLiteral("c%1").arg(i), i == 3, false});
    state_.CurrentRest = dir_.filePath(QStringLiteral("weekly.rsj"));
    auto page = MakePage();
    page->show();

    auto* restores = Child<QListWidget>(page.get(), "lbMyRestores");
    // "weekly" is row 1, after "gone". The row is found from CurrentRest, a full path with
    // extension, although the entry holds the bare name.
    EXPECT_EQ(restores->currentRow(), 1);
    EXPECT_EQ(Child<QLineEdit>(page.get(), "edRestTask")->text(), QStringLiteral("weekly"));
    EXPECT_EQ(Child<QLineEdit>(page.get(), "edRestFrom")->text(), QStringLiteral("/media/b"));
    EXPECT_EQ(Child<QLineEdit>(page.get(), "edRestTo")->text(), QStringLiteral("/home/me/back"));
    EXPECT_EQ(Child<QLabel>(page.get(), "laRestInfo")->text(), QStringLiteral("All files \r\noverwrite all files"));
    EXPECT_TRUE(Child<QPushButton>(page.get(), "bbRestStart")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(page.get(), "sbViewLog")->toolTip().startsWith(QStringLiteral("Show log file:")));

    // A restore entry whose file is gone is named and leaves the list.
    restores->setCurrentRow(0);
    // Gives work queued by the selection change its turn before the message and the list are
    // checked.
    QCoreApplication::processEvents();
    // One message in all: the missing file was not reported while the page merely listed it, only
    // when its entry was selected.
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_EQ(errors_[0], QStringLiteral("File\r\n\"%1\"\r\nnot found!").arg(dir_.filePath(QStringLiteral("gone.rsj"))));
    EXPECT_EQ(Items(restores), QStringList{QStringLiteral("weekly")});

    // On the verify page it stays, with an empty summary and nothing to start.
    Child<QPushButton>(page.get(), "sbVerify")->click();
    EXPECT_EQ(Child<QStackedWidget>(page.get(), "pcTools")->currentIndex(), 1);
    EXPECT_EQ(page->Title(), QStringLiteral("Verify files"));
    EXPECT_EQ(Child<QLabel>(page.get(), "laVerify")->text(), QStringLiteral("Verify separated files from:"));
    EXPECT_FALSE(Child<QPushButton>(page.get(), "bbVerifyStart")->isEnabled());
    Child<QListWidget>(page.get(), "lbMyVerify")->setCurrentRow(1);
    // The label follows the task's contents: check.vfj has RestoreMode=1 and gives the single zip
    // text, while the entry without a file showed the text for separated files.
    EXPECT_EQ(Child<QLabel>(page.get(), "laVerify")->text(), QStringLiteral("Verify single zip archive:"));
    EXPECT_TRUE(Child<QPushButton>(page.get(), "bbVerifyStart")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(page.get(), "bbVerifyShortcut")->isEnabled());
    EXPECT_EQ(state_.CurrentVerify, dir_.filePath(QStringLiteral("check.vfj")));
    Child<QListWidget>(page.get(), "lbMyVerify")->setCurrentRow(0);
    EXPECT_FALSE(Child<QPushButton>(page.get(), "bbVerifySchedule")->isEnabled());
    // Selecting an entry without a file clears the current task, so the path of check.vfj does not
    // linger behind an empty summary.
    EXPECT_TRUE(state_.CurrentVerify.isEmpty());
    EXPECT_EQ(state_.TaskLists[tlVerify].size(), 2u);
    // Still the one message from the restore page; the verify page shows the missing file by its
    // disabled buttons, without an error.
    EXPECT_EQ(errors_.size(), 1);

    // The clean-up list loses its comment line and is cut to 25 entries.
    Child<QPushButton>(page.get(), "sbCleanup")->click();
    const QStringList cleanups = Items(Child<QListWidget>(page.get(), "lbMyCleanup"));
    ASSERT_EQ(cleanups.size(), 25);
    EXPECT_FALSE(cleanups.contains(QStringLiteral("c3")));
    // Of c0 to c29, 29 remain once c3 is gone. The first 25 of these are c0 to c2 and c4 to c25,
    // so the last is c25. Cutting before dropping c3 would end at c24 with only 24 entries.
    EXPECT_EQ(cleanups.back(), QStringLiteral("c25"));
    EXPECT_EQ(state_.TaskLists[tlCleanup].size(), 25u);
}

// Follows the file each button hands over. What New returns must become the current task at once,
// because the buttons clicked next work on it.
TEST_F(ToolsPageTest, NewEditAndStartOpenTheKindsWindowOnTheRightFile)
{
    const QString buj = Put(QStringLiteral("daily.buj"), "[Global]\n");
    const QString v1 = Put(QStringLiteral("v1.vfj"), "[Verify]\n");
    const QString v2 = Put(QStringLiteral("v2.vfj"), "[Verify]\n");
    state_.CurrentTask = buj;
    state_.TaskLists[tlVerify] = {{QStringLiteral("v1.vfj"), false, false}};
    auto page = MakePage();
    page->ShowToolPage(tlVerify);

    // New: prefilled from the current backup task; what it saved goes on top.
    returned_ = v2;
    // New gets daily.buj and returns v2, so Edit and Schedule must already be given v2 and not v1,
    // which was in the list before.
    Child<QPushButton>(page.get(), "bbVerifyNew")->click();
    Child<QPushButton>(page.get(), "bbVerifyEdit")->click();
    Child<QPushButton>(page.get(), "bbVerifySchedule")->click();
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0].What, QStringLiteral("new"));
    EXPECT_EQ(calls_[0].Kind, tlVerify);
    EXPECT_EQ(calls_[0].File, buj);
    EXPECT_EQ(calls_[1].What, QStringLiteral("edit"));
    EXPECT_EQ(calls_[1].File, v2);
    EXPECT_EQ(calls_[2].What, QStringLiteral("schedule"));
    EXPECT_EQ(calls_[2].File, v2);
    // Edit returned v2 a second time, yet it is listed once: an entry that is already there is not
    // doubled.
    EXPECT_EQ(Items(Child<QListWidget>(page.get(), "lbMyVerify")),
              (QStringList{QStringLiteral("v2.vfj"), QStringLiteral("v1.vfj")}));
    EXPECT_EQ(state_.CurrentVerify, v2);

    // The verify page asks before it starts; No starts nothing.
    calls_.clear();
    // No comes first, then Yes. The single call found afterwards must therefore belong to the Yes.
    for (bool yes : {false, true}) {
        answer_ = yes;
        Child<QPushButton>(page.get(), "bbVerifyStart")->click();
    }
    EXPECT_EQ(questions_.back(), QStringLiteral("Start verify task \"v2.vfj\"?"));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].What, QStringLiteral("start"));
    EXPECT_EQ(calls_[0].File, v2);

    // The restore and clean-up pages start at once.
    const QString r = Put(QStringLiteral("r.rsj"), "[Restore]\n");
    calls_.clear();
    questions_.clear();
    // returned_ still held a verify task; it is replaced before New is clicked on the restore
    // page, which would otherwise take that file into its list.
    returned_ = r;
    page->ShowToolPage(tlRestore);
    Child<QPushButton>(page.get(), "bbRestNew")->click();
    Child<QPushButton>(page.get(), "bbRestStart")->click();
    EXPECT_TRUE(questions_.isEmpty());
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1].What, QStringLiteral("start"));
    EXPECT_EQ(calls_[1].Kind, tlRestore);
    EXPECT_EQ(calls_[1].File, r);
    // A window left without a file changes nothing.
    returned_.clear();
    // Edit now returns an empty name. The entry must stay and remain current, instead of being
    // replaced by a nameless one.
    Child<QPushButton>(page.get(), "bbRestEdit")->click();
    EXPECT_EQ(state_.TaskLists[tlRestore].size(), 1u);
    EXPECT_EQ(state_.CurrentRest, r);
    (void)v1;
}

// Files that are no task of the page's kind are refused when opened, each
// named with its cause, and stay out of the list; a task opened with them
// goes in.
TEST_F(ToolsPageTest, AFileThatIsNoTaskOfTheKindIsRefusedWhenOpenedAndNotListed)
{
    Put(QStringLiteral("notes.txt"), "shopping list\nmilk\n");
    Put(QStringLiteral("daily.buj"), "[Global]\nDestination=/media/b\n");
    // The length is given because the data holds zero bytes; without it QByteArray would stop at
    // the first one. The extension is that of a restore task, so on the restore page the contents,
    // not the name, must cause the refusal.
    Put(QStringLiteral("photo.rsj"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const struct {
        TTaskListKind kind;
        const char* open;   // the page's Open button
        const char* list;
        const char* task;   // a task of the kind
        const char* section;
    } kinds[] = {
        {tlRestore, "bbRestOpen", "lbMyRestores", "weekly.rsj", "Restore"},
        {tlVerify, "bbVerifyOpen", "lbMyVerify", "check.vfj", "Verify"},
        {tlCleanup, "bbCleanOpen", "lbMyCleanup", "old.cuj", "Cleanup"},
    };
    // The same steps run for each kind, with only button, list, file and section changed; the
    // trace names the section in a failure message.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.section);
        const QString task = Put(QString::fromLatin1(k.task), QByteArray("[") + k.section + "]\nSource=/media/b\n");
        // The files the page must refuse, in the order in which they are opened. The photo's row
        // gives no cause, so for that file only its name in the message is really tested.
        const struct {
            QString file;
            QString cause;
        } refused[] = {
            {dir_.filePath(QStringLiteral("notes.txt")), QStringLiteral("no [%1] section").arg(QLatin1String(k.section))},
            // A task of another kind is no task of this one.
            {dir_.filePath(QStringLiteral("daily.buj")), QStringLiteral("no [%1] section").arg(QLatin1String(k.section))},
            {dir_.filePath(QStringLiteral("photo.rsj")), QString()},
            {dir_.filePath(QStringLiteral("gone.rsj")), QStringLiteral("not found")},
        };
        opened_.clear();
        for (const auto& r : refused) opened_ << r.file;
        // The proper task comes last, so it is reached only if the four refusals before it don't
        // end the opening.
        opened_ << task;
        errors_.clear();
        // Empties the lists left by the kind before. This has to happen before MakePage, since the
        // page is built on this state.
        state_ = TMainWindowState{};
        auto page = MakePage();
        page->ShowToolPage(k.kind);
        Child<QPushButton>(page.get(), k.open)->click();

        EXPECT_EQ(Items(Child<QListWidget>(page.get(), k.list)), QStringList{QString::fromLatin1(k.task)});
        ASSERT_EQ(errors_.size(), 1);
        const QStringList lines = errors_.front().split(QLatin1Char('\n'));
        // One message covers all refusals, with a line for each file in the order opened. A cause
        // containing a line break would upset this count.
        ASSERT_EQ(lines.size(), 4) << errors_.front().toStdString();
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(lines[i].contains(refused[i].file)) << lines[i].toStdString();
            EXPECT_TRUE(lines[i].contains(refused[i].cause)) << lines[i].toStdString();
        }

        // Only refused files: the list stays as it was.
        opened_ = opened_.mid(0, 2);
        errors_.clear();
        Child<QPushButton>(page.get(), k.open)->click();
        EXPECT_EQ(Items(Child<QListWidget>(page.get(), k.list)), QStringList{QString::fromLatin1(k.task)});
        EXPECT_EQ(errors_.size(), 1);
    }
}

// Goes through the clean-up list's buttons in one run, each step starting from the order the last
// one left. Opening and moving ask nothing; sorting and removing do.
TEST_F(ToolsPageTest, ListButtonsChangeOnlyTheListAndAskFirst)
{
    QStringList files;
    // Created as b, a, c, so that neither keeping the opened order nor sorting can be mistaken for
    // the other. files[0] is therefore b.cuj.
    for (const char* n : {"b", "a", "c"}) files << Put(QLatin1String(n) + QStringLiteral(".cuj"), "[Cleanup]\n");
    auto page = MakePage();
    page->ShowToolPage(tlCleanup);
    auto* list = Child<QListWidget>(page.get(), "lbMyCleanup");

    // Three files opened at once: the first on top and current.
    opened_ = files;
    Child<QPushButton>(page.get(), "bbCleanOpen")->click();
    EXPECT_EQ(calls_.back().File, dir_.path() + QLatin1Char('/'));
    EXPECT_EQ(Items(list), (QStringList{QStringLiteral("b.cuj"), QStringLiteral("a.cuj"), QStringLiteral("c.cuj")}));
    EXPECT_EQ(state_.CurrentClean, files[0]);

    // Moves b from row 0 to row 1. The selection goes with the entry, so the current row becomes 1
    // and a second click would move b again.
    Child<QPushButton>(page.get(), "bbCleanDown")->click();
    EXPECT_EQ(Items(list), (QStringList{QStringLiteral("a.cuj"), QStringLiteral("b.cuj"), QStringLiteral("c.cuj")}));
    EXPECT_EQ(list->currentRow(), 1);
    list->setCurrentRow(2);
    // c goes from row 2 to row 1, giving a, c, b: an unsorted list with c selected, which the sort
    // below needs.
    Child<QPushButton>(page.get(), "bbCleanUp")->click();
    EXPECT_EQ(Items(list), (QStringList{QStringLiteral("a.cuj"), QStringLiteral("c.cuj"), QStringLiteral("b.cuj")}));

    answer_ = false;
    for (const char* b : {"bbCleanSort", "bbCleanRemove", "bbCleanRemAll"}) Child<QPushButton>(page.get(), b)->click();
    // The comparison is with the whole list of questions, so it also shows that opening, Down and
    // Up asked none.
    EXPECT_EQ(questions_, (QStringList{QStringLiteral("Sort tasks alphabetically?"),
                                       QStringLiteral("Remove selected items from list?"),
                                       QStringLiteral("Remove all items from list?")}));
    EXPECT_EQ(list->count(), 3);

    answer_ = true;
    Child<QPushButton>(page.get(), "bbCleanSort")->click();
    EXPECT_EQ(Items(list), (QStringList{QStringLiteral("a.cuj"), QStringLiteral("b.cuj"), QStringLiteral("c.cuj")}));
    // Sorting moves c from row 1 back to row 2, and the selection stays with the task, not with
    // the row number.
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("c.cuj"));
    // Removing the last entry makes the new last one current.
    Child<QPushButton>(page.get(), "bbCleanRemove")->click();
    EXPECT_EQ(Items(list), (QStringList{QStringLiteral("a.cuj"), QStringLiteral("b.cuj")}));
    // With c removed from row 2, b at row 1 is last and becomes current; b.cuj is files[0].
    EXPECT_EQ(state_.CurrentClean, files[0]);
    Child<QPushButton>(page.get(), "bbCleanRemAll")->click();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(state_.CurrentClean.isEmpty());
    EXPECT_FALSE(Child<QPushButton>(page.get(), "bbCleanStart")->isEnabled());
    // Removing takes entries off the list only; the task files must survive both Remove and Remove
    // all.
    for (const QString& f : files) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
}

// Clicks the same button four times under changing conditions: folder blocked, answer No, nothing
// there yet, and shortcut already there. The questions and errors of all four are counted together
// at the end.
TEST_F(ToolsPageTest, TheShortcutIsADesktopEntryStartingTheTaskHidden)
{
    const QString task = Put(QStringLiteral("Weekly.rsj"), "[Restore]\n");
    state_.TaskLists[tlRestore] = {{QStringLiteral("Weekly.rsj"), false, false}};
    auto page = MakePage();
    page->ShowToolPage(tlRestore);
    // A file where the desktop folder belongs: told, naming the folder.
    const QString desktop = dir_.filePath(QStringLiteral("Desktop"));
    {
        // Opening for writing creates the file, and the end of the block closes it. With a file of
        // that name in place, no folder Desktop can be made.
        QFile blocker(desktop);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    answer_ = true;
    Child<QPushButton>(page.get(), "bbRestShortcut")->click();
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].startsWith(QStringLiteral("Error creating desktop shortcut!"))) << errors_[0].toStdString();
    EXPECT_TRUE(errors_[0].contains(QLatin1Char('"') + desktop + QLatin1Char('"'))) << errors_[0].toStdString();

    // A home without a desktop folder gets it with the shortcut.
    ASSERT_TRUE(QFile::remove(desktop));
    const QString link = dir_.filePath(QStringLiteral("Desktop/Qx-Rest-Weekly.desktop"));
    answer_ = false;
    // Answered No, so neither the shortcut nor a message may result.
    Child<QPushButton>(page.get(), "bbRestShortcut")->click();
    EXPECT_FALSE(QFile::exists(link));
    answer_ = true;
    // The first of these clicks creates the shortcut, the second finds it there and asks about
    // replacing it.
    Child<QPushButton>(page.get(), "bbRestShortcut")->click();
    Child<QPushButton>(page.get(), "bbRestShortcut")->click();
    // Four clicks, four questions: an existing shortcut changes the question instead of adding a
    // second one. The names lose the task's extension, so Weekly.rsj becomes "Weekly".
    EXPECT_EQ(questions_, (QStringList{QStringLiteral("Create desktop shortcut for \"Weekly\"?"),
                                       QStringLiteral("Create desktop shortcut for \"Weekly\"?"),
                                       QStringLiteral("Create desktop shortcut for \"Weekly\"?"),
                                       QStringLiteral("Replace existing desktop shortcut \"Qx-Rest-Weekly\"?")}));
    QString target, args, workDir, description;
    // Starts as true so that the false expected below must come from reading the entry and not
    // from the initial value.
    bool admin = true;
    ASSERT_EQ(ReadShellLinkEx(link, target, args, workDir, description, admin), 0);
    // Compared after splitting, so the test depends on the arguments and their order, not on how
    // the path is quoted.
    EXPECT_EQ(SplitCommandLine(args), (QStringList{task, QStringLiteral("/r"), QStringLiteral("/h")}));
    EXPECT_EQ(description, QStringLiteral("Restore: Weekly"));
    EXPECT_FALSE(admin);
    // The only error is still the one from the blocked folder; creating and replacing added none.
    EXPECT_EQ(errors_.size(), 1);
}

// The real start: the restore runs behind the progress window, asks with
// its list of files, and ends with the progress window's closing display,
// which waits for the person; no message follows it.
TEST_F(ToolsPageTest, StartRunsTheRestoreTheTaskDescribes)
{
    for (const char* p : {"backup/d1/x.txt", "backup/z.txt"}) Put(QLatin1String(p), QByteArray(p));
    TRestoreTask t = NewRestoreTask();
    t.Source = dir_.filePath(QStringLiteral("backup"));
    t.Dest = dir_.filePath(QStringLiteral("out"));
    t.Overwrite = roAll;
    t.CreationTime = false;
    const QString task = dir_.filePath(QStringLiteral("r.rsj"));
    ASSERT_TRUE(WriteRestoreTaskFile(task, t).Ok);
    // The test sets no current task; the page has to select this single entry itself for the start
    // button to work.
    state_.TaskLists[tlRestore] = {{QStringLiteral("r"), false, false}};
    TToolsPage page(state_);
    page.show();
    // The handlers are set up before the click, because the click returns only after the run has
    // ended and nothing after it could answer the list of files.
    WhenShown(QStringLiteral("ConfirmFiles"), [](QWidget* d) { Child<QPushButton>(d, "btYes")->click(); });
    TProgressWatch end;
    QString said;
    // Takes the text of a message should one appear and presses Escape, so that the test fails at
    // the check of said instead of waiting for a person.
    IfShown(QStringLiteral("MessageForm"), [&said](QWidget* w) {
        if (auto* label = w->findChild<QWidget*>(QStringLiteral("Message"))) said = label->property("text").toString();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    Child<QPushButton>(&page, "bbRestStart")->click();
    QStringList files;
    QDirIterator it(t.Dest, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(t.Dest).relativeFilePath(it.next());
    // QDirIterator promises no order, so the paths are sorted before they are compared.
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("d1/x.txt"), QStringLiteral("z.txt")}));
    EXPECT_TRUE(end.Ended);
    EXPECT_EQ(end.Heading, QStringLiteral("Restore finished"));
    EXPECT_EQ(end.Line1, QStringLiteral("2 files restored"));
    // said is filled only by the message handler; empty means that no message with a text came up.
    EXPECT_EQ(said, QString());
}

// "View log" opens the log the selected task's last run wrote; before any
// run it names the log it looked for and offers another, never nothing.
TEST_F(ToolsPageTest, ViewLogOpensTheLogTheLastRunWrote)
{
    Put(QStringLiteral("backup/z.txt"), QByteArray("z"));
    TRestoreTask t = NewRestoreTask();
    t.Source = dir_.filePath(QStringLiteral("backup"));
    t.Dest = dir_.filePath(QStringLiteral("out"));
    t.Overwrite = roAll;
    t.ProtMode = 2;
    // The log gets a fixed name in the test's folder, so the tip, the question and the written
    // file can all be compared with one known path.
    t.TaskLogName = dir_.filePath(QStringLiteral("r.log"));
    const QString task = dir_.filePath(QStringLiteral("r.rsj"));
    ASSERT_TRUE(WriteRestoreTaskFile(task, t).Ok);
    state_.TaskLists[tlRestore] = {{QStringLiteral("r"), false, false}};
    TToolsPage page(state_);
    page.show();
    auto* view = Child<QPushButton>(&page, "sbViewLog");
    const QString tip = view->toolTip();
    const QString prefix = QStringLiteral("Show log file:\n");
    ASSERT_TRUE(tip.startsWith(prefix)) << tip.toStdString();
    // What follows the heading in the tip is the path itself; here r.log, though the file does not
    // exist yet.
    const QString log = tip.mid(prefix.size());
    ASSERT_EQ(log, t.TaskLogName);

    QString asked;
    // Registered before the click, as the question has to be answered while it is open. Cancel
    // declines the other log, so no file choice follows.
    WhenShown(QStringLiteral("OptionForm"), [&asked](QWidget* w) {
        asked = Child(w, "Message")->property("text").toString();
        Child<QPushButton>(w, "Cancel")->click();
    });
    view->click();
    EXPECT_TRUE(asked.startsWith(QStringLiteral("Log file not found: \r\n") + log)) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("Show other log file?"))) << asked.toStdString();

    WhenShown(QStringLiteral("ConfirmFiles"), [](QWidget* d) { Child<QPushButton>(d, "btYes")->click(); });
    TProgressWatch end;
    // A message is merely closed here, since this test is about the log and not about how the run
    // ends.
    IfShown(QStringLiteral("MessageForm"), [](QWidget* w) { PressKey(FocusIn(w), Qt::Key_Escape); });
    Child<QPushButton>(&page, "bbRestStart")->click();
    ASSERT_TRUE(end.Ended);
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the run wrote no log at " << log.toStdString();
    // Trimming first drops line ends after the text, so the last piece is a real line; the second
    // trim removes a carriage return or spaces around it.
    const QString lastLine = QString::fromUtf8(written.readAll()).trimmed().split(QLatin1Char('\n')).last().trimmed();
    // Needed for the check at the end: each text contains an empty string, so an empty last line
    // would let it pass whatever was shown.
    ASSERT_FALSE(lastLine.isEmpty());

    QString shown;
    // Copies the text while the window is open, then closes it with Escape.
    WhenShown(QStringLiteral("ShowTextDialog"), [&shown](QWidget* w) {
        shown = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo"))->toPlainText();
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    view->click();
    // The window may open only after the click has returned, so the wait keeps events running
    // until the handler has stored the text.
    ASSERT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.contains(lastLine)) << shown.toStdString();
}

// The lists draw their rows in the program's colours: the selected task
// light blue with navy text, the others on the list's own background.
TEST_F(ToolsPageTest, TheListsShowTheSelectedTaskInTheProgramsColours)
{
    state_.TaskLists[tlVerify] = {{QStringLiteral("first"), false, false}, {QStringLiteral("second"), false, false}};
    auto page = MakePage();
    page->show();
    Child<QPushButton>(page.get(), "sbVerify")->click();
    auto* list = Child<QListWidget>(page.get(), "lbMyVerify");
    list->setCurrentRow(1);
    // The viewport is grabbed, not the whole list, because visualItemRect gives its rectangles in
    // viewport coordinates.
    const QImage image = list->viewport()->grab().toImage();
    const QRect first = list->visualItemRect(list->item(0));
    const QRect second = list->visualItemRect(list->item(1));
    ASSERT_GE(second.height(), 13);
    const QColor base = list->palette().color(QPalette::Base);
    // One pixel in from the left lies before the text, so this point shows the row's background
    // and not a letter.
    EXPECT_EQ(image.pixelColor(second.left() + 1, second.center().y()), SelectedEntryColor);
    EXPECT_EQ(image.pixelColor(first.left() + 1, first.center().y()), base);
    // The range allows for smoothed letter edges. It asks for little red and green and a middling
    // blue, which keeps out the light row colour as well as black or grey text.
    const auto navy = [](const QColor& c) { return c.red() < 60 && c.green() < 60 && c.blue() > 100 && c.blue() < 160; };
    EXPECT_GT(CountPixels(image, navy, second), 5);
    // No navy in the first row shows that the text colour belongs to the selection and not to the
    // whole list.
    EXPECT_EQ(CountPixels(image, navy, first), 0);
    // The text begins 5 pixels in.
    const auto ink = [&](const QColor& c) { return c != base; };
    // The strip covers offsets 0 to 4 from the row's left edge. Only the unselected row can be
    // tested this way, since in the selected one the background itself differs from base.
    EXPECT_EQ(CountPixels(image, ink, QRect(first.left(), first.top(), 5, first.height())), 0);
    // Shows that the first row has text at all; a blank row would pass the check of the strip too.
    EXPECT_GT(CountPixels(image, ink, first), 5);
}

}  // namespace
}  // namespace corvasta::testing
