// The selection tabs below the source list, offscreen: subfolders tagged
// in the tree, file types moved between the lists and the files chosen by
// size are saved as the keys the run reads, and the program, run with
// /force on the saved task, backs up exactly the files the selection names
// and the list's preview showed.
#include "e2e/e2e_support.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/unicode_ini_file.h"
#include "task/forms/file_selection_page.h"
#include "task/forms/sources_page.h"
#include "task/forms/sub_dir_panel.h"
#include "task/forms/type_lists_panel.h"
#include "task/forms/select_files_dialog.h"
#include "task/forms/show_files_dialog.h"
#include "task/forms/types_panel.h"

#include <QDirIterator>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace corvasta::testing {
namespace {

class SelectionTabs : public ::testing::Test, public ProgramFixture {
public:
    void SetUp() override
    {
        for (const char* f : {"top.txt", "a/one.txt", "a/two.jpg", "b/three.jpg", "b/x/four.txt", "c/five.png", "c/six"})
            WriteFile(QString::fromLatin1(f));
    }
    void WriteFile(const QString& rel)
    {
        const QString path = Src() + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rel.toUtf8());
    }
    QString Src() const { return Path(QStringLiteral("src")); }
    QString Dst() const { return Path(QStringLiteral("dst")); }
    QString Dir(const char* rel) const { return Src() + QLatin1Char('/') + QString::fromLatin1(rel) + QLatin1Char('/'); }

    TTaskSettings Task() const
    {
        TTaskSettings t = NewTaskSettings();
        t.Destination = Dst();
        t.DestMode = dmRoot;
        // The files as they are, so the destination names them plainly.
        t.Compress = false;
        TExtensionList s;
        s.VPath = s.SPath = Src();
        s.IsAvailable = true;
        t.Sources.push_back(s);
        return t;
    }

    void WaitForCount(TSourcesPage& page)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Counting(); }, 20000));
    }

    // The page shows the task and counts its source, as a click on it does.
    void Open(TSourcesPage& page, const TTaskSettings& task)
    {
        page.ShowTask(task, {});
        page.show();
        page.CountSelected();
        WaitForCount(page);
    }

    // The files in the destination, below the source's folder there.
    QStringList BackedUp() const
    {
        QStringList files;
        const QString base = Dst() + QStringLiteral("/src/");
        QDirIterator it(Dst(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            files << (f.startsWith(base) ? f.mid(base.size()) : f);
        }
        files.sort();
        return files;
    }

    QTreeWidget* Types(TSourcesPage& page, const char* name) { return Child<QTreeWidget>(&page, name); }
    void SelectType(TSourcesPage& page, const char* list, const char* type)
    {
        QTreeWidget* v = Types(page, list);
        v->clearSelection();
        for (int i = 0; i < v->topLevelItemCount(); ++i)
            if (v->topLevelItem(i)->text(0) == QLatin1String(type)) v->topLevelItem(i)->setSelected(true);
    }
    void Click(TSourcesPage& page, const char* name) { Child<QAbstractButton>(&page, name)->click(); }
};

// The files a preview lists, as paths below the source folder.
QStringList PreviewList(const std::vector<TScanLine>& lines)
{
    QStringList files;
    QString folder;
    for (const TScanLine& line : lines) {
        if (line.Text.startsWith(QLatin1Char('*'))) folder = line.Text.mid(3);
        if (!line.Text.startsWith(QLatin1Char(' '))) continue;
        const QString name = line.Text.mid(1).section(QLatin1Char('|'), 0, 0);
        files << (folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
    }
    files.sort();
    return files;
}

void TypeText(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& path)
{
    QTreeWidgetItem* node = nullptr;
    std::function<void(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* n) {
        if (n->data(0, Qt::UserRole).toString() == path) node = n;
        for (int i = 0; i < n->childCount() && !node; ++i) find(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) find(tree->topLevelItem(i));
    return node;
}

// Clicks the tag icon of a folder's node in the tree.
void ClickTag(QTreeWidget* tree, const QString& path)
{
    QTreeWidgetItem* node = FindNode(tree, path);
    ASSERT_NE(node, nullptr) << path.toStdString();
    tree->scrollToItem(node);
    const QRect r = tree->visualItemRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 6, r.center().y()));
}

TEST_F(SelectionTabs, WhatThePagesSaveIsWhatTheProgramBacksUp)
{
    using Act = std::function<void(SelectionTabs&, TSourcesPage&)>;
    const struct {
        const char* name;
        Act act;
        std::map<QString, QString> keys;  // in [Dir000]
        QStringList files;
    } rows[] = {
        {"tagged only: a, and b/x below b",
         [](SelectionTabs& t, TSourcesPage& p) {
             Child<QRadioButton>(&p, "rbIncludeDirs")->click();
             auto* tree = Child<QTreeWidget>(&p, "DirTreeView");
             ClickTag(tree, t.Dir("a"));
             t.WaitForCount(p);
             // The space key tags the selected folder as the click does; a
             // click on the name only selects it.
             p.findChild<TSubDirPanel*>()->ExpandTo(t.Dir("b/x"));
             QTreeWidgetItem* bx = FindNode(tree, t.Dir("b/x"));
             ASSERT_NE(bx, nullptr);
             tree->scrollToItem(bx);
             const QRect r = tree->visualItemRect(bx);
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 4, r.center().y()));
             EXPECT_EQ(tree->currentItem(), bx);
             EXPECT_EQ(p.findChild<TSubDirPanel*>()->NodeImage(t.Dir("b/x")), 0);
             tree->setFocus();
             QTest::keyClick(tree, Qt::Key_Space);
         },
         {{"IncludeDirs", "1"}, {"SubCount", "2"}, {"SubDir000", "a"}, {"SubDir001", "b/x"}},
         {"a/one.txt", "a/two.jpg", "b/x/four.txt"}},
        {"all except tagged: a",
         [](SelectionTabs& t, TSourcesPage& p) {
             ClickTag(Child<QTreeWidget>(&p, "DirTreeView"), t.Dir("a"));
             t.WaitForCount(p);
         },
         {{"IncludeDirs", "0"}, {"SubCount", "1"}, {"SubDir000", "a"}},
         {"b/three.jpg", "b/x/four.txt", "c/five.png", "c/six", "top.txt"}},
        {"JPG excluded after counting",
         [](SelectionTabs& t, TSourcesPage& p) {
             t.SelectType(p, "lvInclude", "JPG");
             t.Click(p, "AusBtn");
         },
         {{"BackupMode", "1"}, {"Exclude", "JPG"}},
         {"a/one.txt", "b/x/four.txt", "c/five.png", "c/six", "top.txt"}},
        {"only these: TXT and files without extension",
         [](SelectionTabs& t, TSourcesPage& p) {
             Child<QRadioButton>(&p, "IncludeRB")->click();
             t.Click(p, "AlleAusBtn");
             t.SelectType(p, "lvExclude", "TXT");
             t.Click(p, "AnBtn");
             t.SelectType(p, "lvExclude", "<none>");
             t.Click(p, "AnBtn");
         },
         {{"BackupMode", "0"}, {"Include", "TXT,<ohne>"}},
         {"a/one.txt", "b/x/four.txt", "c/six", "top.txt"}},
        {"Files tab: smaller than 10 bytes (c/five.png has 10)",
         [](SelectionTabs& t, TSourcesPage& p) {
             auto* tabs = Child<QTabWidget>(&p, "BUPageControl");
             tabs->setCurrentWidget(Child<QWidget>(&p, "tsFiles"));
             Child<QRadioButton>(&p, "rbSzSmaller")->click();
             // The choice alone is a change: the source is counted again.
             t.WaitForCount(p);
             TypeText(Child<QLineEdit>(&p, "edMax"), QStringLiteral("10"));
         },
         {{"SizeMode", "1"}, {"MaxSize", "10"}},
         {"a/one.txt", "a/two.jpg", "c/six", "top.txt"}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(Dst()).removeRecursively();
        QDir().mkpath(Dst());
        TSourcesPage page;
        Open(page, Task());
        row.act(*this, page);
        WaitForCount(page);
        // What the list's popup shows as the files to be backed up.
        std::vector<TScanLine> shown;
        page.SetPreviewShow([&](const QString&, const QString&, const QString&, int,
                                const std::vector<TScanLine>& lines) { shown = lines; });
        ASSERT_TRUE(page.PreviewSelected(pkToBackUp));
        QStringList expected = row.files;
        expected.sort();
        EXPECT_EQ(PreviewList(shown), expected);
        TTaskSettings task = Task();
        page.TakeTask(task);
        const QString file = Path(QStringLiteral("row%1.buj").arg(++n));
        ASSERT_TRUE(WriteTaskFile(file, task).Ok);
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file);
        for (const auto& [key, value] : row.keys)
            EXPECT_EQ(ini.ReadString(QStringLiteral("Dir000"), key, QStringLiteral("<none>")), value)
                << key.toStdString();

        const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        EXPECT_EQ(BackedUp(), expected);
    }
}

// The Files tab sits between the subfolders and the types and shows the
// selected source; an edit there marks the task changed, shows in the
// source's entry and counts it again.
TEST_F(SelectionTabs, TheFilesTabEditsTheSelectedSource)
{
    TTaskSettings task = Task();
    TExtensionList second = task.Sources[0];
    second.VPath = second.SPath = Dir("b");
    second.SizeLimits = {szLarger, 5000, TSizeLimits().MaxSize};
    task.Sources.push_back(second);
    TSourcesPage page;
    Open(page, task);
    auto* tabs = Child<QTabWidget>(&page, "BUPageControl");
    auto* files = Child<TFileSelectionPage>(&page, "tsFiles");
    EXPECT_EQ(tabs->indexOf(files), tabs->indexOf(Child<QWidget>(&page, "tsSubDir")) + 1);
    EXPECT_EQ(tabs->indexOf(Child<QWidget>(&page, "tsTypes")), tabs->indexOf(files) + 1);
    tabs->setCurrentWidget(files);
    EXPECT_TRUE(Child<QRadioButton>(&page, "rbSzAll")->isChecked());
    // The total of the count shows over the tab too.
    auto* total = Child<QLabel>(&page, "lblFilesTotal");
    EXPECT_TRUE(total->text().startsWith(QLatin1String("7 files"))) << total->text().toStdString();

    page.SelectIndex(1);
    WaitForCount(page);
    EXPECT_TRUE(Child<QRadioButton>(&page, "rbSzLarger")->isChecked());

    int changed = 0;
    QObject::connect(&page, &TTaskPage::Changed, &page, [&] { ++changed; });
    auto* list = Child<QListWidget>(&page, "SelectedDirBox");
    const QString before = list->item(1)->text();
    Child<QRadioButton>(&page, "rbSzAll")->click();
    EXPECT_GT(changed, 0);
    EXPECT_NE(list->item(1)->text(), before);
    WaitForCount(page);
    // b holds two small files, both taken now.
    EXPECT_TRUE(total->text().startsWith(QLatin1String("2 files"))) << total->text().toStdString();
    TTaskSettings back = task;
    page.TakeTask(back);
    EXPECT_EQ(back.Sources[1].SizeLimits.Mode, szAll);
    EXPECT_EQ(back.Sources[0].SizeLimits.Mode, szAll);
}

// The list made anew while a count is due (the Update entry, or a mount
// that changed a source) counts again: the totals follow the settings, not
// the count that was cut short.
TEST_F(SelectionTabs, AListMadeAnewDuringACountCountsAgain)
{
    TTaskSettings task = Task();
    task.Sources[0].SizeLimits = {szLarger, 5000, TSizeLimits().MaxSize};
    TSourcesPage page;
    Open(page, task);
    auto* total = Child<QLabel>(&page, "lblFilesTotal");
    ASSERT_EQ(total->text(), QStringLiteral("No files"));
    auto* update = page.findChild<QAction*>(QStringLiteral("UpdateItem"));
    ASSERT_NE(update, nullptr);
    for (const bool byRequest : {true, false}) {
        SCOPED_TRACE(byRequest ? "after the size mode" : "during the count itself");
        if (byRequest) {
            // The size mode waits a moment before its count.
            Child<QRadioButton>(&page, "rbSzAll")->click();
        } else {
            page.CountSelected();
        }
        ASSERT_TRUE(page.Counting());
        update->trigger();
        EXPECT_TRUE(page.Counting());
        WaitForCount(page);
        EXPECT_TRUE(total->text().startsWith(QLatin1String("7 files"))) << total->text().toStdString();
    }
}

// The list's popup previews: the selection and what it leaves always, the
// files to be backed up or not only where the archive mark or a zip
// archive makes them differ; the tree offers the first two.
TEST_F(SelectionTabs, PreviewsOfTheListAndTheTree)
{
    TTaskSettings task = Task();
    task.Sources[0].IncludeDirs = true;
    task.Sources[0].SubDirList.insert(Dir("a"), false);
    TSourcesPage page;
    Open(page, task);
    auto* backup = page.findChild<QAction*>(QStringLiteral("pmiBackupPreview"));
    auto* noBackup = page.findChild<QAction*>(QStringLiteral("pmiNoBackupPreview"));
    ASSERT_TRUE(backup && noBackup);
    EXPECT_FALSE(backup->isVisible());
    EXPECT_FALSE(noBackup->isVisible());
    TTaskSettings zip = task;
    zip.DestMode = dmOneZip;
    page.Follow(zip);
    EXPECT_TRUE(backup->isVisible());
    EXPECT_TRUE(noBackup->isVisible());

    std::vector<TScanLine> shown;
    QString title;
    page.SetPreviewShow([&](const QString& t, const QString&, const QString&, int,
                            const std::vector<TScanLine>& lines) {
        title = t;
        shown = lines;
    });
    page.findChild<QAction*>(QStringLiteral("pmiPreview"))->trigger();
    EXPECT_EQ(PreviewList(shown), (QStringList{"a/one.txt", "a/two.jpg"}));
    shown.clear();
    page.findChild<QAction*>(QStringLiteral("itmExcludePreview2"))->trigger();
    // The folders it leaves whole are "#" lines; of those it enters, the
    // files: here only top.txt in the source's own folder.
    EXPECT_EQ(PreviewList(shown), QStringList{"top.txt"});
    shown.clear();
    page.findChild<QAction*>(QStringLiteral("itmPreview2"))->trigger();
    EXPECT_EQ(PreviewList(shown), (QStringList{"a/one.txt", "a/two.jpg"}));

    // The selection tabs open the list's menu where a control has none.
    auto* tabs = Child<QTabWidget>(&page, "BUPageControl");
    tabs->setCurrentWidget(Child<QWidget>(&page, "tsFiles"));
    QStringList offered;
    QTimer::singleShot(0, &page, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) offered << a->objectName();
        menu->close();
    });
    QWidget* label = Child<QWidget>(&page, "lblFilesTotal");
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &click);
    EXPECT_EQ(offered.mid(0, 4),
              (QStringList{"pmiPreview", "pmiExludePreview", "pmiBackupPreview", "pmiNoBackupPreview"}));

    // Without a source nothing is shown.
    TSourcesPage empty;
    empty.ShowTask(NewTaskSettings(), {});
    EXPECT_FALSE(empty.findChild<QAction*>(QStringLiteral("pmiPreview"))->isEnabled());
    EXPECT_FALSE(empty.PreviewSelected(pkSelection));
}

// On the Files tab of a source of single files, the filter button opens the
// picker of that folder's files.
TEST_F(SelectionTabs, TheFilesButtonOfAFilesSourceOpensThePicker)
{
    TTaskSettings task = Task();
    TExtensionList& s = task.Sources[0];
    s.VPath = s.SPath = Dir("c");
    s.SubDirMode = sdmFiles;
    s.FFilter.SetFilter(QStringLiteral("five.png"));
    s.FFilter.SetMode(fmInclude);
    TSourcesPage page;
    Open(page, task);
    Child<QTabWidget>(&page, "BUPageControl")->setCurrentWidget(Child<QWidget>(&page, "tsFiles"));
    QStringList chosen;
    QTimer::singleShot(0, &page, [&] {
        auto* picker = qobject_cast<TSelectFilesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        chosen = picker->Chosen();
        picker->reject();
    });
    Child<QPushButton>(&page, "FilterBtn")->click();
    EXPECT_EQ(chosen, QStringList{"five.png"});
}

// Every key of the tabs away from its default: opened and saved again, the
// file is the same, byte for byte.
TEST_F(SelectionTabs, ATaskWithEverySelectionKeySetSavesUnchanged)
{
    TTaskSettings task = Task();
    task.MaskExprs = QStringList{QStringLiteral("x"), QStringLiteral("#^c$")};
    TExtensionList& s = task.Sources[0];
    s.IncludeDirs = true;
    s.SubDirList.insert(Dir("a"), false);
    s.SubDirList.insert(Dir("b/x"), false);
    s.DirMask = QStringList{QStringLiteral("#^c$")};
    s.InclMode = buInclude;
    s.Include.SetNames({QStringLiteral("TXT"), QStringLiteral("PNG")});
    s.EFilter.SetFilter(QStringLiteral("TXT|PNG"));
    s.EFilter.SetMode(fmInclude);
    const QString file = Path(QStringLiteral("full.buj"));
    ASSERT_TRUE(WriteTaskFile(file, task).Ok);
    TTaskSettings read;
    ASSERT_TRUE(ReadTaskFile(file, read).Ok);

    TSourcesPage page;
    page.ShowTask(read, {});
    page.show();
    // What the tabs show of it.
    EXPECT_TRUE(Child<QRadioButton>(&page, "rbIncludeDirs")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(&page, "IncludeRB")->isChecked());
    auto* panel = page.findChild<TSubDirPanel*>();
    EXPECT_EQ(panel->NodeImage(Dir("a")), 3);
    EXPECT_EQ(panel->NodeImage(Dir("c")), 3);  // by the filter
    EXPECT_EQ(panel->NodeImage(Dir("b")), 4);
    EXPECT_EQ(Child<QListWidget>(&page, "DirFilterList")->selectedItems().size(), 1);

    TTaskSettings back = read;
    page.TakeTask(back);
    const QString again = Path(QStringLiteral("again.buj"));
    ASSERT_TRUE(WriteTaskFile(again, back).Ok);
    QFile a(file), b(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

// A source whose folder vanished while its subfolders were tagged stays in
// the list, shown as not available, with its tags, until it is removed.
TEST_F(SelectionTabs, AVanishedTaggedSourceIsKeptUntilRemoved)
{
    TTaskSettings task = Task();
    TSourcesPage page;
    Open(page, task);
    auto* panel = page.findChild<TSubDirPanel*>();
    panel->ToggleTag(Dir("a"));
    WaitForCount(page);
    panel->ToggleTag(Dir("c"));
    WaitForCount(page);
    ASSERT_TRUE(QDir(Src()).removeRecursively());
    page.UpdateDirAvailability();
    auto* list = Child<QListWidget>(&page, "SelectedDirBox");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("not available")));
    EXPECT_FALSE(Child<QTabWidget>(&page, "BUPageControl")->isEnabled());

    page.TakeTask(task);
    const QString file = Path(QStringLiteral("gone.buj"));
    ASSERT_TRUE(WriteTaskFile(file, task).Ok);
    TTaskSettings read;
    ASSERT_TRUE(ReadTaskFile(file, read).Ok);
    ASSERT_EQ(read.Sources.size(), 1u);
    EXPECT_EQ(read.Sources[0].SubDirList.keys(), (QStringList{Dir("a"), Dir("c")}));
}

// A count runs on a thread of its own behind the status window, and a
// count cancelled there leaves the counts shown before.
TEST_F(SelectionTabs, CountingRunsBesideTheWindowAndCanBeCancelled)
{
    for (int i = 0; i < 600; ++i) WriteFile(QStringLiteral("many/d%1/f%2.dat").arg(i % 60).arg(i));
    TSourcesPage page;
    Open(page, Task());
    TTaskSettings counted = Task();
    page.TakeTask(counted);
    EXPECT_EQ(counted.Sources[0].ICount, 7 + 600);

    WriteFile(QStringLiteral("later.doc"));
    page.CountSelected();
    ASSERT_TRUE(page.Counting());
    QWidget* status = ShownWindow(QStringLiteral("StatusWindow"));
    ASSERT_NE(status, nullptr);
    Child<QPushButton>(status, "btnCancel")->click();
    EXPECT_FALSE(page.Counting());
    EXPECT_EQ(ShownWindow(QStringLiteral("StatusWindow")), nullptr);
    TTaskSettings after = Task();
    page.TakeTask(after);
    EXPECT_EQ(after.Sources[0].ICount, counted.Sources[0].ICount);
    EXPECT_TRUE(Child<QTabWidget>(&page, "BUPageControl")->isEnabled());
}

// Edits on the Files tab in quick succession are counted once, after the
// last of them, and the tabs stay usable meanwhile; the count is the one a
// single edit to the same choice gives. Leaving the tab counts at once.
TEST_F(SelectionTabs, QuickEditsOnTheFilesTabAreCountedOnce)
{
    struct LockCounter : QObject {
        int locks = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::EnabledChange && !static_cast<QWidget*>(o)->isEnabled()) ++locks;
            return false;
        }
    } counter;
    const auto total = [](TSourcesPage& p) {
        TTaskSettings t = NewTaskSettings();
        p.TakeTask(t);
        return std::pair{t.Sources[0].ICount, t.Sources[0].IBytes};
    };

    TSourcesPage page;
    Open(page, Task());
    auto* tabs = Child<QTabWidget>(&page, "BUPageControl");
    tabs->setCurrentWidget(Child<QWidget>(&page, "tsFiles"));
    tabs->installEventFilter(&counter);
    Child<QRadioButton>(&page, "rbSzLarger")->click();
    Child<QRadioButton>(&page, "rbSzSmaller")->click();
    TypeText(Child<QLineEdit>(&page, "edMax"), QStringLiteral("20"));
    Child<QRadioButton>(&page, "rbSzAll")->click();
    Child<QRadioButton>(&page, "rbSzSmaller")->click();
    TypeText(Child<QLineEdit>(&page, "edMax"), QStringLiteral("10"));
    EXPECT_EQ(counter.locks, 0) << "no count before the edits are over";
    EXPECT_TRUE(tabs->isEnabled());
    EXPECT_TRUE(page.Counting()) << "the count is due";
    WaitForCount(page);
    EXPECT_EQ(counter.locks, 1);
    const auto quick = total(page);

    // The same choice made in the task and counted once gives the same.
    TTaskSettings task = Task();
    task.Sources[0].SizeLimits = {szSmaller, 0, 10};
    TSourcesPage fresh;
    Open(fresh, task);
    EXPECT_EQ(quick, total(fresh));
    EXPECT_EQ(quick.first, 4) << "four files are smaller than 10 bytes";

    // An edit and then another tab: the count starts then, not later.
    Child<QRadioButton>(&page, "rbSzAll")->click();
    EXPECT_EQ(counter.locks, 1);
    tabs->setCurrentWidget(Child<QWidget>(&page, "tsSubDir"));
    EXPECT_EQ(counter.locks, 2);
    WaitForCount(page);
    EXPECT_EQ(total(page).first, 7);
    tabs->removeEventFilter(&counter);
}

// "Rescan selected directory ...": a subfolder made since the source was
// shown appears in the tree and its file in the count; a folder gone since
// shows as missing and stays in the task.
TEST_F(SelectionTabs, RescanReadsTheSourceAgain)
{
    TSourcesPage page;
    Open(page, Task());
    auto* tree = Child<QTreeWidget>(&page, "DirTreeView");
    EXPECT_EQ(FindNode(tree, Dir("d")), nullptr);
    WriteFile(QStringLiteral("d/new.txt"));
    auto* rescan = page.findChild<QAction*>(QStringLiteral("pmiRescan"));
    ASSERT_NE(rescan, nullptr);
    ASSERT_TRUE(rescan->isEnabled());
    rescan->trigger();
    WaitForCount(page);
    tree = Child<QTreeWidget>(&page, "DirTreeView");
    EXPECT_NE(FindNode(tree, Dir("d")), nullptr);
    TTaskSettings task = NewTaskSettings();
    page.TakeTask(task);
    EXPECT_EQ(task.Sources[0].ICount, 8);

    ASSERT_TRUE(QDir(Src()).removeRecursively());
    rescan->trigger();
    WaitForCount(page);
    EXPECT_TRUE(Child<QListWidget>(&page, "SelectedDirBox")->item(0)->text().endsWith(QStringLiteral("(not available)")));
    page.TakeTask(task);
    ASSERT_EQ(task.Sources.size(), 1u);
    EXPECT_FALSE(task.Sources[0].IsAvailable);
    EXPECT_EQ(task.Sources[0].ICount, 8) << "the last counts stay";
}

// A choice of types kept under a name goes to a file and back, and onto
// a source, where it is what the run reads; a damaged file is refused with
// its line and changes nothing.
TEST_F(SelectionTabs, NamedTypeListsKeepLoadAndApplyAChoice)
{
    TSourcesPage page;
    TTypeListsPanel lists;
    lists.Attach(&page);
    QStringList asked;
    QString name = QStringLiteral("Pictures"), openFile, saveFile;
    TTypeListsDialogs d;
    d.AskName = [&](QString& n) { n = name; return true; };
    d.Confirm = [&](const QString& q) { asked << q; return true; };
    d.OpenFile = [&] { return openFile; };
    d.SaveFile = [&](const QString& n) { asked << QStringLiteral("save ") + n; return saveFile; };
    d.Error = [&](const QString& e) { asked << e; };
    lists.SetDialogs(d);
    Open(page, Task());

    // The source's choice: everything but pictures.
    SelectType(page, "lvInclude", "JPG");
    Click(page, "AusBtn");
    SelectType(page, "lvInclude", "PNG");
    Click(page, "AusBtn");
    Child<QPushButton>(&lists, "NeuFilterBtn")->click();
    EXPECT_EQ(lists.Lists(), (QList<TNamedTypeList>{{QStringLiteral("Pictures"), buExclude, {"JPG", "PNG"}}}));
    EXPECT_EQ(Child<QComboBox>(&lists, "FilterListe")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>(&lists, "FilterListe")->count(), 1);
    EXPECT_EQ(Child<QLabel>(&lists, "FilterTyp")->text(), QStringLiteral("all except these file types"));
    saveFile = Path(QStringLiteral("pictures.but"));
    Child<QPushButton>(&lists, "SaveFilterBtn")->click();
    ASSERT_TRUE(QFile::exists(saveFile));

    // Loading the file under a name in another case asks first, and takes
    // the file's choice under the name it had.
    TNamedTypeList office{QStringLiteral("OFFICE"), buInclude, {"DOC", "TXT"}};
    ASSERT_EQ(WriteTypeListFile(Path(QStringLiteral("office.but")), office), QString());
    name = QStringLiteral("Office");
    Child<QPushButton>(&lists, "NeuFilterBtn")->click();
    ASSERT_EQ(lists.Lists().size(), 2);
    openFile = Path(QStringLiteral("office.but"));
    Child<QPushButton>(&lists, "LoadFilterBtn")->click();
    ASSERT_EQ(lists.Lists().size(), 2);
    EXPECT_TRUE(asked.contains(QStringLiteral("Overwrite existing type list?")));
    EXPECT_EQ(lists.Lists()[0], (TNamedTypeList{QStringLiteral("Office"), buInclude, {"DOC", "TXT"}}));

    // A damaged file: refused, the lists as they were.
    QFile bad(Path(QStringLiteral("bad.but")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[Filter]\nName=Broken\nMode=1\nExclude=JPG,a/b\n");
    bad.close();
    openFile = bad.fileName();
    Child<QPushButton>(&lists, "LoadFilterBtn")->click();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.back().contains(QStringLiteral("line 4"))) << asked.back().toStdString();
    EXPECT_EQ(lists.Lists().size(), 2);

    // "Office" applied to the source: only its types are backed up.
    auto* combo = Child<QComboBox>(&lists, "FilterListe");
    combo->setCurrentIndex(0);
    Child<QPushButton>(&lists, "UseFilterBtn")->click();
    WaitForCount(page);
    TTaskSettings task = Task();
    page.TakeTask(task);
    EXPECT_EQ(task.Sources[0].InclMode, buInclude);
    EXPECT_EQ(task.Sources[0].Include.Names(), (QStringList{"DOC", "TXT"}));
    EXPECT_EQ(task.Sources[0].ICount, 3);

    // Removing the first of two lists leaves none selected.
    Child<QPushButton>(&lists, "DelFilterBtn")->click();
    EXPECT_EQ(lists.Lists().size(), 1);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(Child<QListWidget>(&lists, "TypenListe")->count(), 0);
}

// A filter on the type decides through the lists a count makes: the run
// counts such a source first, so a type that came after the task was saved
// is sorted by the filter too, not backed up because no list names it.
TEST_F(SelectionTabs, ATypeFilterAlsoDecidesForTypesThatCameLater)
{
    TTaskSettings task = Task();
    TExtensionList& s = task.Sources[0];
    s.EFilter.SetFilter(QStringLiteral("TXT"));
    s.EFilter.SetMode(fmInclude);
    TSourcesPage page;
    Open(page, task);
    page.TakeTask(task);
    ASSERT_TRUE(task.Sources[0].Exclude.Contains(QStringLiteral("JPG")));
    const QString file = Path(QStringLiteral("filtered.buj"));
    ASSERT_TRUE(WriteTaskFile(file, task).Ok);

    WriteFile(QStringLiteral("a/setup.exe"));
    QDir().mkpath(Dst());
    const ProgramRun run = RunProgram({QStringLiteral("/force"), file});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(BackedUp(), (QStringList{"a/one.txt", "b/x/four.txt", "top.txt"}));
}

// The picker of single files writes the chosen names into the filter, and
// the browser never leaves the folder it was given.
TEST_F(SelectionTabs, FilePickerAndBrowser)
{
    WriteFile(QStringLiteral("c/My File.txt"));
    WriteFile(QStringLiteral("c/a[1].txt"));
    TSelectFilesDialog picker;
    TTextFilter filter(true);
    filter.SetFilter(QStringLiteral("five.png"));
    filter.SetMode(fmInclude);
    picker.Prepare(Dir("c"), filter);
    auto* chosen = Child<QListWidget>(&picker, "lbFiles");
    EXPECT_EQ(chosen->count(), 1);
    auto* existing = Child<QListWidget>(&picker, "FileListBox");
    for (int i = 0; i < existing->count(); ++i) existing->item(i)->setSelected(true);
    Child<QPushButton>(&picker, "btnAdd")->click();
    // Names already chosen are not added twice.
    EXPECT_EQ(chosen->count(), 4);
    Child<QCheckBox>(&picker, "cbInvert")->click();
    const TTextFilter result = picker.Result(filter);
    // "All except the selected": the chosen names are the ones left out,
    // each exactly (a mask character in a name is no mask).
    EXPECT_EQ(result.Mode(), fmExclude);
    for (const char* name : {"six", "five.png", "My File.txt", "a[1].txt"})
        EXPECT_FALSE(result.MatchesFilter(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(result.MatchesFilter(QStringLiteral("a1.txt")));
    // Shown again, the same four names.
    TSelectFilesDialog again;
    again.Prepare(Dir("c"), result);
    EXPECT_EQ(Child<QListWidget>(&again, "lbFiles")->count(), 4);

    TShowFilesDialog browser;
    ASSERT_TRUE(browser.Prepare(QString(), Dir("b")));
    auto* up = Child<QPushButton>(&browser, "btnDirUp");
    EXPECT_FALSE(up->isEnabled());
    browser.Open(QStringLiteral("x"));
    EXPECT_EQ(browser.CurrentDir(), Dir("b/x"));
    EXPECT_TRUE(up->isEnabled());
    up->click();
    up->click();
    EXPECT_EQ(browser.CurrentDir(), Dir("b"));
    browser.Open(QStringLiteral(".."));
    EXPECT_EQ(browser.CurrentDir(), Dir("b"));
    TShowFilesDialog missing;
    EXPECT_FALSE(missing.Prepare(QString(), Dir("nowhere")));
}

}  // namespace
}  // namespace corvasta::testing
