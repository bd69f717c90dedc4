// The page "Directories to be backed up", offscreen: a task shown and taken
// back is the same task, and each command changes the list as the user
// meant, with its questions answered here.
#include "task/forms/sources_page.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "foundation/unicode_ini_file.h"
#include "support/build_paths.h"
#include "support/not_applicable.h"
#include "support/own_mounts.h"
#include "task/forms/confirm_del_dir_dialog.h"
#include "task/forms/source_tree_panel.h"
#include "task/source_count.h"
#include "task/source_list.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// A count the page shows waits with the page disabled: a click lands
// once it is over.
void ClickAfterCount(TSourcesPage& page, QWidget* w, Qt::MouseButton button)
{
    ASSERT_TRUE(QTest::qWaitFor([&page] { return !page.Counting(); }, 30000));
    QTest::mouseClick(w, button);
}

// What the page asked, and how it is answered.
struct Answers {
    QStringList asked;
    bool yes = true;
    int removeAnswer = crdNo;
    QString folder;
    QStringList files;
};

class SourcesPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath();
        for (const char* d : {"src/a", "src/a/sub", "src/b", "src/c", "dest", "drop/one", "drop/files", "drop/more"})
            ASSERT_TRUE(QDir().mkpath(root + '/' + d));
        page.SetDialogs(Dialogs());
    }

    TSourcesPageDialogs Dialogs()
    {
        TSourcesPageDialogs d;
        d.Question = [this](const QString& t) {
            answers.asked << QStringLiteral("question: ") + t;
            return answers.yes;
        };
        d.Error = [this](const QString& t) { answers.asked << QStringLiteral("error: ") + t; };
        d.Info = [this](const QString& t) { answers.asked << QStringLiteral("info: ") + t; };
        d.ConfirmRemove = [this](const QString& s, const QString& b) {
            answers.asked << QStringLiteral("remove: ") + s + QStringLiteral(" -> ") + b;
            return answers.removeAnswer;
        };
        d.ChooseFolder = [this](const QString&, QString& f) {
            f = answers.folder;
            return !f.isEmpty();
        };
        d.ChooseFiles = [this](const QString&) { return answers.files; };
        d.ReplaceFolder = [this](const QString&, QString& f) {
            f = answers.folder;
            return !f.isEmpty();
        };
        d.SelectItems = [](const QString&, const QString&, QList<TDataEntry>&) { return true; };
        return d;
    }

    QString P(const char* rel) const { return root + '/' + QString::fromUtf8(rel); }

    TExtensionList Src(const char* rel) const
    {
        TExtensionList s;
        s.VPath = s.SPath = P(rel);
        s.IsAvailable = true;
        return s;
    }

    TTaskSettings Task(std::initializer_list<const char*> sources) const
    {
        TTaskSettings t = NewTaskSettings();
        t.Destination = P("dest");
        t.DestMode = dmRoot;
        t.DriveId = QStringLiteral("Drv?");
        for (const char* s : sources) t.Sources.push_back(Src(s));
        return t;
    }

    QStringList Paths() const
    {
        TTaskSettings t;
        page.TakeTask(t);
        QStringList r;
        for (const TExtensionList& s : t.Sources) r << s.SPath.mid(root.size() + 1);
        return r;
    }

    QListWidget* List() { return Child<QListWidget>(&page, "SelectedDirBox"); }

    QTemporaryDir tmp;
    QString root;
    Answers answers;
    TSourcesPage page;
};

}  // namespace

// A task read from a file with many sources and every selection rule, shown
// and taken back, is the same task and writes the same file.
TEST_F(SourcesPageTest, ShownAndTakenBackUnchanged)
{
    TTaskSettings task;
    const TTaskFileResult read = ReadTaskFile(SourceDir() + "/tests/task/fixtures/full.buj", task);
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    ASSERT_GE(task.Sources.size(), 2u);
    page.ShowTask(task, {});
    EXPECT_EQ(List()->count(), static_cast<int>(task.Sources.size()));
    TTaskSettings back = task;
    back.Sources.clear();
    page.TakeTask(back);
    EXPECT_TRUE(SameTaskSettings(back, task));
    TMemIniFile a, b;
    WriteTaskIni(a, task);
    WriteTaskIni(b, back);
    EXPECT_EQ(a.GetStrings(), b.GetStrings());
}

TEST_F(SourcesPageTest, AddingFolders)
{
    page.ShowTask(Task({"src/a", "src/c"}), {});
    QSignalSpy changed(&page, &TTaskPage::Changed);
    page.SelectIndex(0);

    // Behind the selected entry, and selected then.
    answers.folder = P("src/b");
    ClickAfterCount(page, Child<QPushButton>(&page, "btFolder"), Qt::LeftButton);
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/b", "src/c"}));
    EXPECT_EQ(page.SelectedIndex(), 1);
    EXPECT_EQ(changed.count(), 1);

    // Inside an existing source: asked, and No keeps the list.
    answers.yes = false;
    answers.folder = P("src/a/sub");
    ClickAfterCount(page, Child<QPushButton>(&page, "btFolder"), Qt::LeftButton);
    EXPECT_EQ(Paths().size(), 3);
    ASSERT_FALSE(answers.asked.isEmpty());
    EXPECT_TRUE(answers.asked.last().contains(QStringLiteral("overlaps existing entry 1:"))) << answers.asked.last().toStdString();

    // A folder that is not there is refused with its reason.
    answers.folder = P("nowhere");
    ClickAfterCount(page, Child<QPushButton>(&page, "btFolder"), Qt::LeftButton);
    EXPECT_EQ(answers.asked.last(), QStringLiteral("error: Directory \"%1\" not found!").arg(P("nowhere")));
    EXPECT_EQ(changed.count(), 1);
}

// Folders and files dropped on the page: each folder a source, the files of
// each folder one files source that takes exactly them.
TEST_F(SourcesPageTest, DroppedFoldersAndFiles)
{
    for (const char* f : {"drop/files/a.txt", "drop/files/b[1].txt", "drop/files/other.txt", "drop/more/c.txt"}) {
        QFile file(P(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    page.ShowTask(Task({}), {});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(P("drop/one")), QUrl::fromLocalFile(P("drop/files/a.txt")),
                  QUrl::fromLocalFile(P("drop/more/c.txt")), QUrl::fromLocalFile(P("drop/files/b[1].txt"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Delivered as the window system hands a drop to the page.
    static_cast<QObject&>(page).event(&drop);
    EXPECT_TRUE(drop.isAccepted());

    TTaskSettings t;
    page.TakeTask(t);
    ASSERT_EQ(t.Sources.size(), 3u);
    std::map<QString, const TExtensionList*> by;
    for (const TExtensionList& s : t.Sources) by[s.SPath] = &s;
    ASSERT_TRUE(by.count(P("drop/one")) && by.count(P("drop/files")) && by.count(P("drop/more")));
    EXPECT_EQ(by[P("drop/one")]->SubDirMode, sdmNormal);
    const TExtensionList& files = *by[P("drop/files")];
    EXPECT_EQ(files.SubDirMode, sdmFiles);
    EXPECT_EQ(files.DirMask, QStringList{"*"});
    EXPECT_TRUE(files.FFilter.MatchesFilter("a.txt"));
    EXPECT_TRUE(files.FFilter.MatchesFilter("b[1].txt"));
    EXPECT_FALSE(files.FFilter.MatchesFilter("other.txt"));
    EXPECT_FALSE(files.FFilter.MatchesFilter("b1.txt"));
    EXPECT_TRUE(by[P("drop/more")]->FFilter.MatchesFilter("c.txt"));
}

TEST_F(SourcesPageTest, OrderAndCheckMarks)
{
    page.ShowTask(Task({"src/a", "src/b", "src/c"}), {});
    auto* up = Child<QPushButton>(&page, "UpBtn");
    auto* down = Child<QPushButton>(&page, "DownBtn");
    page.SelectIndex(0);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(Paths(), (QStringList{"src/b", "src/a", "src/c"}));
    EXPECT_EQ(page.SelectedIndex(), 1);
    EXPECT_EQ(page.LastIndex(), 1);  // the shown source moved with its entry
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_FALSE(down->isEnabled());
    QTest::mouseClick(up, Qt::LeftButton);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/b", "src/c"}));

    page.SelectIndex(2);
    auto* sort = Child<QPushButton>(&page, "SortBtn");
    TTaskSettings reversed = Task({"src/c", "src/b", "src/a"});
    page.ShowTask(reversed, {});
    page.SelectIndex(0);
    QTest::mouseClick(sort, Qt::LeftButton);
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/b", "src/c"}));
    EXPECT_EQ(page.SelectedIndex(), 2);  // the entry selected before

    // The check mark is the source's part in the backup.
    List()->item(1)->setCheckState(Qt::Unchecked);
    TTaskSettings t;
    page.TakeTask(t);
    EXPECT_FALSE(t.Sources[1].Selected);
    EXPECT_TRUE(t.Sources[0].Selected);
}

// Above the details of the selected source, the files of all ticked
// sources: a tick taken off or put back changes the sum at once, and a
// source not yet counted adds nothing.
TEST_F(SourcesPageTest, TheSumCountsTheFilesOfEveryTickedSource)
{
    TTaskSettings t = Task({"src/a", "src/b", "src/c"});
    const struct {
        int32_t count;
        int64_t bytes;
    } counted[] = {{2, 1024}, {1, 2048}, {-1, -1}};
    for (size_t i = 0; i < t.Sources.size(); ++i) {
        t.Sources[i].ICount = counted[i].count;
        t.Sources[i].IBytes = counted[i].bytes;
        t.Sources[i].TCount = std::max(counted[i].count, 0);
    }
    page.ShowTask(t, {});
    auto* sum = Child<QLabel>(&page, "lblSum");
    EXPECT_EQ(sum->text(), QStringLiteral("3 files totaling 3.00 KiB"));
    List()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(sum->text(), QStringLiteral("1 file totaling 2.00 KiB"));
    List()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(sum->text(), QStringLiteral("No files"));
    List()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(sum->text(), QStringLiteral("2 files totaling 1.00 KiB"));
}

// The sort button sorts however it is turned (a screen reader's toggle is no
// click); showing a task changes neither its order nor its changed mark.
TEST_F(SourcesPageTest, TheSortButtonSortsHoweverItIsTurned)
{
    for (const TButtonAct& turn : ClickThenReader()) {
        TSourcesPage shown;
        shown.SetDialogs(Dialogs());
        int told = 0;
        QObject::connect(&shown, &TTaskPage::Changed, [&told] { ++told; });
        shown.ShowTask(Task({"src/c", "src/b", "src/a"}), {});
        auto* sort = Child<QPushButton>(&shown, "SortBtn");
        ASSERT_FALSE(sort->isChecked());
        EXPECT_EQ(told, 0);
        shown.SelectIndex(0);
        turn(sort);
        TTaskSettings t;
        shown.TakeTask(t);
        QStringList paths;
        for (const TExtensionList& src : t.Sources) paths << src.SPath.mid(root.size() + 1);
        EXPECT_EQ(paths, (QStringList{"src/a", "src/b", "src/c"}));
        EXPECT_EQ(shown.SelectedIndex(), 2) << "the entry selected before";
        EXPECT_TRUE(sort->isChecked());
        EXPECT_EQ(told, 1);
    }
}

// A folder that vanished stays, shown as missing, until the user removes it.
TEST_F(SourcesPageTest, VanishedFolderIsKeptUntilRemoved)
{
    TTaskSettings task = Task({"src/a", "src/b"});
    task.Sources[1].SPath = task.Sources[1].VPath = P("gone");
    task.Sources[1].IsAvailable = false;
    page.ShowTask(task, {});
    EXPECT_TRUE(List()->item(1)->text().endsWith(QStringLiteral(" (not available)")));
    EXPECT_TRUE(List()->item(0)->text().endsWith(QStringLiteral(" [all]")));
    page.UpdateDirAvailability();
    EXPECT_EQ(Paths(), (QStringList{"src/a", "gone"}));

    auto* removeGone = page.findChild<QAction*>(QStringLiteral("pmiRemove"));
    ASSERT_NE(removeGone, nullptr);
    EXPECT_TRUE(removeGone->isEnabled());
    page.SelectIndex(1);
    removeGone->trigger();
    EXPECT_EQ(Paths(), QStringList{"src/a"});
    EXPECT_EQ(page.SelectedIndex(), 0);
    EXPECT_FALSE(removeGone->isEnabled());
}

// A folder no longer there is replaced by one chosen; a choice that is not
// there either keeps the old entry as it was.
TEST_F(SourcesPageTest, ReplacingAFolderNoLongerThere)
{
    TTaskSettings task = Task({"src/a", "src/b"});
    task.Sources[1].SPath = task.Sources[1].VPath = P("gone");
    task.Sources[1].IsAvailable = false;
    task.Sources[1].Selected = false;
    page.ShowTask(task, {});
    auto* replace = page.findChild<QAction*>(QStringLiteral("pmiReplDir"));
    ASSERT_NE(replace, nullptr);

    answers.folder = P("nowhere");
    replace->trigger();
    EXPECT_EQ(Paths(), (QStringList{"src/a", "gone"}));
    EXPECT_EQ(answers.asked.last(), QStringLiteral("error: Directory \"%1\" not found!").arg(P("nowhere")));

    QSignalSpy changed(&page, &TTaskPage::Changed);
    answers.folder = P("src/c");
    replace->trigger();
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/c"}));
    TTaskSettings t;
    page.TakeTask(t);
    EXPECT_TRUE(t.Sources[1].IsAvailable);
    EXPECT_TRUE(t.Sources[1].Selected);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(replace->isEnabled());
}

// Removing a source offers its backup folder; only "Yes" with the box
// ticked deletes it, and only it.
TEST_F(SourcesPageTest, RemovingWithItsBackup)
{
    auto put = [this](const char* rel) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(P(rel)).path()));
        QFile f(P(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    put("dest/a/x.txt");
    put("dest/a/sub/y.txt");
    put("dest/b/z.txt");
    auto* rem = Child<QPushButton>(&page, "RemBtn");
    const struct {
        int answer;
        bool removed;
        bool deleted;
    } cases[] = {
        {crdNo, false, false},
        {crdKeepBackup, true, false},
        {crdKeepBackupChanged, true, false},
        {crdDeleteBackup, true, true},
    };
    for (const auto& c : cases) {
        page.ShowTask(Task({"src/a", "src/b"}), {});
        page.SelectIndex(0);
        answers.removeAnswer = c.answer;
        answers.asked.clear();
        ClickAfterCount(page, rem, Qt::LeftButton);
        ASSERT_FALSE(answers.asked.isEmpty());
        EXPECT_EQ(answers.asked.front(), QStringLiteral("remove: %1 -> %2").arg(P("src/a"), P("dest/a")));
        EXPECT_EQ(Paths(), c.removed ? QStringList{"src/b"} : (QStringList{"src/a", "src/b"})) << c.answer;
        EXPECT_EQ(QFileInfo::exists(P("dest/a/sub/y.txt")), !c.deleted) << c.answer;
        EXPECT_TRUE(QFileInfo::exists(P("dest/b/z.txt")));
        if (c.deleted) {
            EXPECT_EQ(answers.asked.last(),
                      QStringLiteral("info: Directory was deleted: \"%1\"\r\n2 files deleted").arg(P("dest/a")));
        }
    }

    // Archives hold every source together: only the plain question.
    TTaskSettings zip = Task({"src/a", "src/b"});
    zip.DestMode = dmOneZip;
    page.ShowTask(zip, {});
    page.SelectIndex(1);
    answers.asked.clear();
    ClickAfterCount(page, rem, Qt::LeftButton);
    EXPECT_EQ(answers.asked, QStringList{"question: Remove selected directory from task?"});
    EXPECT_EQ(Paths(), QStringList{"src/a"});
    EXPECT_EQ(page.SelectedIndex(), 0);
}

// Each answer of the confirmation as the user gives it.
TEST(ConfirmDelDirDialog, Answers)
{
    const struct {
        int clicks;  // on the box before Yes; -1: No
        int answer;
    } cases[] = {{0, crdKeepBackup}, {1, crdDeleteBackup}, {2, crdKeepBackupChanged}, {-1, crdNo}};
    for (const auto& c : cases) {
        TConfirmDelDirDialog dialog;
        dialog.Prepare(QStringLiteral("/home/u/docs"), QStringLiteral("/backup/docs"));
        ASSERT_TRUE(ShowActive(&dialog));
        auto* box = Child<QCheckBox>(&dialog, "cbConfirm");
        EXPECT_FALSE(box->isChecked());
        for (int i = 0; i < c.clicks; ++i) QTest::mouseClick(box, Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&dialog, c.clicks < 0 ? "btnNo" : "btnYes"), Qt::LeftButton);
        EXPECT_EQ(dialog.Answer(), c.answer) << c.clicks;
        EXPECT_EQ(Child<QLabel>(&dialog, "laDDir")->toolTip(), QStringLiteral("/backup/docs"));
    }
}

// A folder chosen in the tree is added by "Add to task"; the tree follows
// the source selected in the list.
TEST_F(SourcesPageTest, FolderTreeAddsToTheList)
{
    TSourceTreePanel panel;
    panel.Attach(&page);
    page.ShowTask(Task({"src/a"}), {});
    auto* tree = Child<QTreeView>(&panel, "ShellTreeView");
    auto* folder = Child<QLineEdit>(&panel, "edFolder");
    auto* add = Child<QPushButton>(&panel, "AddBtn");

    panel.SyncTo(P("src/b"));
    QTRY_VERIFY(tree->currentIndex().isValid());
    tree->selectionModel()->select(tree->currentIndex(), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(folder->text(), P("src/b"));
    ASSERT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/b"}));

    // A folder that is not there opens the tree at home.
    panel.OpenAt(P("src/gone"));
    EXPECT_EQ(static_cast<QFileSystemModel*>(tree->model())->filePath(tree->currentIndex()), QDir::homePath());

    // A typed folder, without a tree selection.
    tree->clearSelection();
    folder->clear();
    QTest::keyClicks(folder, P("src/c"));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/b", "src/c"}));
}

// A folder typed while the tree has one chosen stays as typed, keystroke by
// keystroke, and is what "Add to task" adds.
TEST_F(SourcesPageTest, AFolderTypedWhileTheTreeHasOneChosenStaysAsTyped)
{
    TSourceTreePanel panel;
    panel.Attach(&page);
    page.ShowTask(Task({"src/a"}), {});
    auto* tree = Child<QTreeView>(&panel, "ShellTreeView");
    auto* folder = Child<QLineEdit>(&panel, "edFolder");
    auto* add = Child<QPushButton>(&panel, "AddBtn");

    panel.SyncTo(P("src/b"));
    QTRY_VERIFY(tree->currentIndex().isValid());
    tree->selectionModel()->select(tree->currentIndex(), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(folder->text(), P("src/b"));

    folder->selectAll();
    QTest::keyClick(folder, Qt::Key_Backspace);
    EXPECT_EQ(folder->text(), QString());
    QTest::keyClicks(folder, P("src/c"));
    EXPECT_EQ(folder->text(), P("src/c"));
    ASSERT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/c"}));
}

// The tree's menu adds what its button adds, and updates the tree, also by
// its key while the focus is in the tree; with nothing chosen it adds
// nothing.
TEST_F(SourcesPageTest, TheTreesMenuAddsToTheTaskAndUpdates)
{
    TSourceTreePanel panel;
    panel.Attach(&page);
    page.ShowTask(Task({"src/a"}), {});
    auto* tree = Child<QTreeView>(&panel, "ShellTreeView");
    auto* add = panel.findChild<QAction*>(QStringLiteral("itmAdd"));
    auto* update = panel.findChild<QAction*>(QStringLiteral("itUpdateTree"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("Add to task"));
    EXPECT_EQ(update->text(), QStringLiteral("Update"));
    EXPECT_EQ(update->shortcut(), QKeySequence(Qt::Key_F6));

    // The menu offers both, in this order.
    QStringList offered;
    WhenShown(QStringLiteral("pmDir"), [&offered](QWidget* menu) {
        for (QAction* a : menu->actions()) offered << a->objectName();
        menu->close();
    });
    emit tree->customContextMenuRequested(QPoint(1, 1));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("itmAdd"), QStringLiteral("itUpdateTree")}));

    tree->clearSelection();
    auto* folder = Child<QLineEdit>(&panel, "edFolder");
    folder->selectAll();
    QTest::keyClick(folder, Qt::Key_Backspace);
    EXPECT_FALSE(add->isEnabled());
    panel.SyncTo(P("src/b"));
    ASSERT_TRUE(QTest::qWaitFor([tree] { return tree->currentIndex().isValid(); }));
    tree->selectionModel()->select(tree->currentIndex(), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/b"}));

    QSignalSpy updated(update, &QAction::triggered);
    ASSERT_TRUE(ShowActive(&panel));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F6);
    EXPECT_EQ(updated.count(), 1);
}

// "Update view" looks at every source again and counts the selected one
// afresh; without a selection it selects the first source that is there.
TEST_F(SourcesPageTest, UpdateViewLooksAgainAndCountsTheSelected)
{
    page.ShowTask(Task({"src/a", "src/b", "src/c"}), {});
    auto* update = page.findChild<QAction*>(QStringLiteral("UpdateItem"));
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(QDir(P("src/a")).removeRecursively());
    List()->setCurrentRow(-1);
    ASSERT_FALSE(page.Counting());
    update->trigger();
    EXPECT_TRUE(List()->item(0)->text().endsWith(QStringLiteral(" (not available)"))) << List()->item(0)->text().toStdString();
    EXPECT_EQ(page.SelectedIndex(), 1);
    EXPECT_TRUE(page.Counting());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page.Counting(); }, 30000));

    // A source that came back is there again; the selected one is counted.
    page.SelectIndex(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page.Counting(); }, 30000));
    ASSERT_TRUE(QDir().mkpath(P("src/a")));
    update->trigger();
    EXPECT_FALSE(List()->item(0)->text().endsWith(QStringLiteral(" (not available)")));
    EXPECT_EQ(page.SelectedIndex(), 2);
    EXPECT_TRUE(page.Counting());
}

// A source dragged from the list onto the folder tree leaves the task after
// the remove button's question; the tree refuses every other drop, and
// nothing dropped there touches the folders it shows.
TEST_F(SourcesPageTest, ASourceDraggedOntoTheTreeIsRemoved)
{
    TSourceTreePanel panel;
    panel.Attach(&page);
    page.ShowTask(Task({"src/a", "src/b", "src/c"}), {});
    QWidget* tree = Child<QTreeView>(&panel, "ShellTreeView")->viewport();
    const auto drop = [tree](const QMimeData* data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree, &dropped);
        return dropped.isAccepted();
    };
    // What the list itself hands to a drag of its second entry.
    QAbstractItemModel* model = List()->model();
    const std::unique_ptr<QMimeData> entry(model->mimeData({model->index(1, 0)}));
    ASSERT_NE(entry, nullptr);

    answers.removeAnswer = crdNo;
    EXPECT_TRUE(drop(entry.get()));
    EXPECT_EQ(answers.asked, QStringList{QStringLiteral("remove: ") + P("src/b") + QStringLiteral(" -> ") + P("dest/b")});
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/b", "src/c"}));
    answers.removeAnswer = crdKeepBackup;
    EXPECT_TRUE(drop(entry.get()));
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/c"}));

    // Folders from a file manager, or from the tree itself, are not taken.
    answers.asked.clear();
    QMimeData folders;
    folders.setUrls({QUrl::fromLocalFile(P("drop/one"))});
    const std::unique_ptr<QMimeData> own(
        Child<QTreeView>(&panel, "ShellTreeView")->model()->mimeData({Child<QTreeView>(&panel, "ShellTreeView")->currentIndex()}));
    for (const QMimeData* other : {static_cast<const QMimeData*>(&folders), static_cast<const QMimeData*>(own.get())}) {
        if (!other) continue;
        EXPECT_FALSE(drop(other));
    }
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_EQ(Paths(), (QStringList{"src/a", "src/c"}));
    EXPECT_TRUE(QFileInfo(P("drop/one")).isDir());
}

// The hint over an entry: the count of the source, after the whole entry
// where the entry shows less (a placeholder, or cut to the list's width);
// "not available" for a folder that is not there.
TEST_F(SourcesPageTest, HintsOfTheEntries)
{
    TTaskFileEnv env = TTaskFileEnv::Default();
    env.ExpandPath = [this](const QString& p) { return QString(p).replace(QStringLiteral("%profile%"), root); };
    page.SetEnvironment(env, DefaultDestinationEnv());
    TTaskSettings t = Task({"src/a", "src/b"});
    t.Sources[0].ICount = 3;
    t.Sources[0].IBytes = 2048;
    t.Sources[1].VPath = QStringLiteral("%profile%/src/b");
    t.Sources[1].ICount = 1;
    t.Sources[1].IBytes = 10;
    TExtensionList gone = Src("gone");
    gone.IsAvailable = false;
    t.Sources.push_back(gone);
    page.ShowTask(t, {});
    page.resize(1400, 500);
    ASSERT_TRUE(ShowActive(&page));
    QListWidget* list = List();
    const auto hint = [list](int row) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 3000));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::text();
    };
    const QString countA = CountPhrase(3, 2048);
    EXPECT_EQ(hint(0), countA);
    EXPECT_TRUE(hint(1).startsWith(P("src/b"))) << hint(1).toStdString();
    EXPECT_TRUE(hint(1).endsWith(QLatin1Char('\n') + CountPhrase(1, 10))) << hint(1).toStdString();
    EXPECT_EQ(hint(2), QStringLiteral("not available"));
    // With hints switched off in the program's settings, none shows.
    SetShowHintsEverywhere(false);
    EXPECT_EQ(hint(0), QString());
    SetShowHintsEverywhere(true);

    // Too narrow for its text, the entry is told whole in its hint.
    page.resize(page.minimumSizeHint().width(), 500);
    list->setFixedWidth(120);
    QApplication::processEvents();
    EXPECT_EQ(hint(0), P("src/a") + SourceItemTail(t.Sources[0]) + QLatin1Char('\n') + countA);
}

}  // namespace corvasta::testing

namespace corvasta::testing {
namespace {

// A source on a file system that comes and goes: the list marks it as there
// once it is mounted and as "not available" once it is unmounted, by
// itself, as often as it happens.
TEST(SourcesPageMounts, TheListFollowsAFolderMountedAndUnmounted)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = QDir(tmp.path()).canonicalPath();
    const QString disk = root + QStringLiteral("/disk"), mountPoint = root + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/data")));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    OwnMounts mounts;
    CORVASTA_REQUIRE(mounts.Valid(), "a mount namespace of the test's own (the test runs as root)");

    // The page watches the mount table it sees when it is made.
    TSourcesPage page;
    TTaskSettings task = NewTaskSettings();
    task.Destination = root + QStringLiteral("/dest");
    TExtensionList source;
    source.VPath = source.SPath = mountPoint + QStringLiteral("/data");
    source.IsAvailable = false;
    task.Sources.push_back(source);
    page.ShowTask(task, {});
    auto* list = Child<QListWidget>(&page, "SelectedDirBox");
    const auto shownThere = [list] {
        return list->count() == 1 && !list->item(0)->text().endsWith(QStringLiteral(" (not available)")) &&
               (list->item(0)->flags() & Qt::ItemIsEnabled);
    };
    ASSERT_FALSE(shownThere());

    for (const char* name : {"one", "two", "three"}) {
        QFile f(disk + QStringLiteral("/data/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    page.SelectIndex(0);
    const auto counted = [&page] {
        TTaskSettings taken;
        page.TakeTask(taken);
        return !page.Counting() && taken.Sources.size() == 1 ? taken.Sources[0].ICount : -1;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(OwnMounts::Bind(disk, mountPoint));
        EXPECT_TRUE(QTest::qWaitFor(shownThere, 10000)) << list->item(0)->text().toStdString();
        // The selected source that came back is counted as one just added.
        EXPECT_TRUE(QTest::qWaitFor([&] { return counted() == 3; }, 30000)) << counted();
        ASSERT_TRUE(OwnMounts::Unmount(mountPoint));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shownThere(); }, 10000)) << list->item(0)->text().toStdString();
        EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral(" (not available)")));
    }
}

// The tree's "Update" reads the disk again: a folder of a volume unmounted
// while the tree showed it goes from the tree, which opens at the nearest
// folder still there, and a folder mounted meanwhile shows its own.
TEST(SourcesPageMounts, TheTreesUpdateForgetsAFolderOfAVolumeUnmounted)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = QDir(tmp.path()).canonicalPath();
    const QString disk = root + QStringLiteral("/disk"), mountPoint = root + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/data/inner")));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    OwnMounts mounts;
    CORVASTA_REQUIRE(mounts.Valid(), "a mount namespace of the test's own (the test runs as root)");
    ASSERT_TRUE(OwnMounts::Bind(disk, mountPoint));

    TSourceTreePanel panel;
    auto* tree = Child<QTreeView>(&panel, "ShellTreeView");
    auto* update = panel.findChild<QAction*>(QStringLiteral("itUpdateTree"));
    auto* folder = Child<QLineEdit>(&panel, "edFolder");
    const QString data = mountPoint + QStringLiteral("/data");
    panel.SyncTo(data);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentIndex().data(QFileSystemModel::FilePathRole) == data; }, 10000));
    tree->selectionModel()->select(tree->currentIndex(), QItemSelectionModel::ClearAndSelect);
    // The model answers for a folder it read before from what it keeps,
    // and looks at the disk only for one it never read.
    const auto inTree = [tree](const QString& path) {
        return qobject_cast<QFileSystemModel*>(tree->model())->index(path).isValid();
    };
    ASSERT_TRUE(inTree(data));

    // F6 in the tree, as a person updates it.
    ASSERT_TRUE(ShowActive(&panel));
    QSignalSpy updated(update, &QAction::triggered);
    const auto pressUpdate = [&] {
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_F6);
    };
    ASSERT_TRUE(OwnMounts::Unmount(mountPoint));
    ASSERT_TRUE(inTree(data)) << "the model forgets by itself: the test shows nothing";
    pressUpdate();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(tree->currentIndex().data(QFileSystemModel::FilePathRole).toString(), mountPoint);
    EXPECT_EQ(folder->text(), mountPoint);
    EXPECT_FALSE(inTree(data)) << "the unmounted volume's folder is still in the tree";

    ASSERT_TRUE(OwnMounts::Bind(disk, mountPoint));
    pressUpdate();
    ASSERT_EQ(updated.count(), 2);
    EXPECT_TRUE(inTree(data + QStringLiteral("/inner")));
}

}  // namespace
}  // namespace corvasta::testing
