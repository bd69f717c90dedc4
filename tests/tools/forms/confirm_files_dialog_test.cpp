// The confirmation window, shown modally and answered as a user would: the
// choice it hands back, what Cancel leaves, the keys, search and a large
// list.
#include "tools/forms/confirm_files_dialog.h"

#include "foundation/forms/entry_delegate.h"
#include "foundation/forms/gui_helpers.h"
#include "support/pixels.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

QTreeView* TreeOf(QWidget* d)
{
    return Child<QTreeView>(d, "tvFiles");
}

// Both views are QTreeViews, so only the object name tells this one from the folder tree.
QTreeView* Rows(QWidget* d)
{
    return Child<QTreeView>(d, "lvFiles");
}

// Appends the folder and then its files, all selected. A file therefore always sits right behind
// its folder, and the tests count on these positions.
void AddFolder(TFileTransferList& l, const QString& path, const QStringList& files)
{
    l.AddAndSelectItem(path, ftDir, path, QStringLiteral("/dest") + path, 0, 0);
    for (const QString& f : files) {
        const int i = l.AddAndSelectItem(f, ftFile, path + QLatin1Char('/') + f, QStringLiteral("/dest/") + f, 0, 0);
        l.Entry(i)->USize = 1000;
    }
}

// Backup > p (report.txt, b.doc, c.doc) > x (x1, x2) and y (y1).
TFileTransferList Sample()
{
    // Positions in the result: 0 Backup, 1 p, 2 report.txt, 3 b.doc, 4 c.doc, 5 x, 6 x1, 7 x2, 8
    // y, 9 y1. The tests check flags by these numbers, so inserting or reordering entries here
    // means renumbering their expectations.
    TFileTransferList l;
    // The root is added without being selected, and the first test expects its flag to be false
    // still after a confirmed choice.
    l.AddItem(QStringLiteral("Backup"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
    AddFolder(l, QStringLiteral("/b/p"), {QStringLiteral("report.txt"), QStringLiteral("b.doc"), QStringLiteral("c.doc")});
    AddFolder(l, QStringLiteral("/b/p/x"), {QStringLiteral("x1"), QStringLiteral("x2")});
    AddFolder(l, QStringLiteral("/b/p/y"), {QStringLiteral("y1")});
    return l;
}

// The default of 6 is the number of files in Sample(), folders not counted: 3 in p, 2 in x and 1
// in y. The folder test passes 3 instead, and 0 stands for an empty result.
TConfirmCall Call(TConfMode mode, int anzahl = 6)
{
    TConfirmCall c;
    c.Mode = mode;
    c.Source = QStringLiteral("/b/");
    c.Dest = QStringLiteral("/restore");
    c.Anzahl = anzahl;
    return c;
}

// One flag per entry in list order, root and folders included, so comparing two results also
// reveals a change to a folder's own flag.
std::vector<bool> Flags(const TFileTransferList& l)
{
    std::vector<bool> f;
    for (int i = 0; i < l.Count(); ++i) f.push_back(l.GetSelected(i));
    return f;
}

// The tree index of the node whose text starts with name.
QModelIndex NodeNamed(QWidget* d, const QString& name)
{
    // Walks the model with an explicit stack that starts from the invalid index, the parent of the
    // top-level rows. Without a match it returns an invalid index, which the callers do not check.
    QAbstractItemModel* m = TreeOf(d)->model();
    std::vector<QModelIndex> stack{QModelIndex()};
    while (!stack.empty()) {
        const QModelIndex p = stack.back();
        stack.pop_back();
        for (int r = 0; r < m->rowCount(p); ++r) {
            const QModelIndex i = m->index(r, 0, p);
            // Node texts look like "x (2)". Including the " (" in the prefix keeps a search for
            // "x" from stopping at a longer name that merely starts with x.
            if (i.data().toString().startsWith(name + QStringLiteral(" ("))) return i;
            stack.push_back(i);
        }
    }
    return {};
}

// As a click on a check box does.
void Tick(QAbstractItemModel* m, const QModelIndex& i)
{
    // The value passed is always Unchecked, yet the folder test calls this twice on the same row
    // and expects it selected again. The tests thus rely on the model taking the write as a
    // toggle, not as a state to store.
    m->setData(i, Qt::Unchecked, Qt::CheckStateRole);
}

TEST(ConfirmFilesDialog, TheChosenSubsetComesBackExactly)
{
    TFileTransferList l = Sample();
    QString count, size, caption;
    // The answer has to be registered before ConfirmFileList is called, because that call blocks
    // until the window is closed. The lambda runs meanwhile and fills the locals it captured by
    // reference.
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        Tick(TreeOf(d)->model(), NodeNamed(d, QStringLiteral("x")));
        // Making p current fills the file view with p's own three files. Those of x and y, which
        // lie deeper, are not listed.
        TreeOf(d)->setCurrentIndex(NodeNamed(d, QStringLiteral("p")));
        QAbstractItemModel* rows = Rows(d)->model();
        EXPECT_EQ(rows->rowCount(), 3);
        Tick(rows, rows->index(1, 0));  // b.doc
        // The labels and the caption are read before the click on "Yes", while the window is
        // certain to be there. Of 6 files, x1, x2 and b.doc are now off, which leaves 3.
        count = Child<QLabel>(d, "lbCount")->text();
        size = Child<QLabel>(d, "lbSize")->text();
        caption = d->windowTitle();
        Child<QPushButton>(d, "btYes")->click();
    });
    TConfirmCall c = Call(cmRestore);
    c.TaskName = QStringLiteral("Daily");
    ASSERT_TRUE(ConfirmFileList(c, l));
    // root, p, report, b, c, x, x1, x2, y, y1
    EXPECT_EQ(Flags(l), (std::vector<bool>{false, true, true, false, true, false, false, false, true, true}));
    EXPECT_EQ(count, QStringLiteral("3 files selected"));
    EXPECT_TRUE(size.startsWith(QStringLiteral("Total: "))) << size.toStdString();
    EXPECT_EQ(caption, QStringLiteral("Restore files [Daily ]"));
}

// Whatever was changed, any answer but "Yes" hands back the flags as they
// came, so that nothing is restored or deleted by a cancelled window.
TEST(ConfirmFilesDialog, KeysAndCancelAnswers)
{
    // Each case gives a label for the trace, the action that answers the window and the result
    // expected from ConfirmFileList.
    const struct {
        const char* what;
        std::function<void(QWidget*)> answer;
        bool confirmed;
    } cases[] = {
        {"Escape", [](QWidget* d) { PressKey(FocusIn(d), Qt::Key_Escape); }, false},
        {"No", [](QWidget* d) { Child<QPushButton>(d, "btNo")->click(); }, false},
        {"Enter on the first focus (No)", [](QWidget* d) { QTest::keyClick(FocusIn(d), Qt::Key_Return); }, false},
        {"Enter in the tree",
         [](QWidget* d) {
             // Focus set before the window is active stays with the "No"
             // button, which then is the default one and takes the Enter.
             EXPECT_TRUE(QTest::qWaitForWindowActive(d));
             TreeOf(d)->setFocus();
             EXPECT_TRUE(TreeOf(d)->hasFocus());
             QTest::keyClick(TreeOf(d), Qt::Key_Return);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFileTransferList l = Sample();
        const std::vector<bool> before = Flags(l);
        // A window that never opened would also return false and leave the flags alone, so the
        // cancelling cases would pass without this check.
        bool shown = false;
        WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
            shown = true;
            // Every case changes something first. Otherwise unchanged flags after a cancel would
            // prove nothing.
            Tick(TreeOf(d)->model(), NodeNamed(d, QStringLiteral("y")));
            c.answer(d);
        });
        EXPECT_EQ(ConfirmFileList(Call(cmCleanupFiles), l), c.confirmed);
        EXPECT_TRUE(shown);
        // Position 9 is y1, the only file under y: clearing the folder has to clear the file as
        // well.
        if (c.confirmed)
            EXPECT_FALSE(l.GetSelected(9));
        else
            EXPECT_EQ(Flags(l), before);
    }
}

TEST(ConfirmFilesDialog, NothingFoundOrNothingChosen)
{
    TFileTransferList l = Sample();
    const std::vector<bool> before = Flags(l);
    QString message;
    // The message is modal too, so its catcher must be in place before the call that raises it.
    TakeMessage(&message);
    // The list still holds six files, so it is the count of 0 in the call that brings up the
    // message and the false result.
    EXPECT_FALSE(ConfirmFileList(Call(cmRestore, 0), l));
    EXPECT_EQ(message, QStringLiteral("No matching files found!"));
    EXPECT_EQ(Flags(l), before);

    // "Yes" with nothing chosen keeps the window open.
    bool stillOpen = false;
    QString count;
    message.clear();
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        Child<QPushButton>(d, "btSelNone")->click();
        count = Child<QLabel>(d, "lbCount")->text();
        // Set up just before "Yes", since the click does not return until the message has been
        // answered.
        TakeMessage(&message);
        Child<QPushButton>(d, "btYes")->click();
        stillOpen = d->isVisible();
        // Selecting everything again lets the second "Yes" close the window. It must also restore
        // the exact starting flags, with the root still unselected.
        Child<QPushButton>(d, "btSelAll")->click();
        Child<QPushButton>(d, "btYes")->click();
    });
    EXPECT_TRUE(ConfirmFileList(Call(cmCleanupFiles), l));
    // With nothing chosen the label is blank and does not read "0 files selected".
    EXPECT_TRUE(count.isEmpty());
    EXPECT_EQ(message, QStringLiteral("No files selected!"));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Flags(l), before);
}

TEST(ConfirmFilesDialog, FolderCleanUpListsFoldersOnly)
{
    TFileTransferList l = Sample();
    // Starts as the opposite of what is expected, so the test fails if the lambda never runs.
    bool treeShown = true;
    int rowCount = 0;
    QString count, message;
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        treeShown = TreeOf(d)->isVisible();
        QAbstractItemModel* rows = Rows(d)->model();
        rowCount = rows->rowCount();
        // The rows are the folders p, x and y in list order, at positions 1, 5 and 8. All start
        // selected, so one pass turns them all off and "Yes" is refused.
        for (int r = 0; r < rowCount; ++r) Tick(rows, rows->index(r, 0));
        TakeMessage(&message);
        Child<QPushButton>(d, "btYes")->click();
        // The second tick on row 1 selects x again, which gives the count of 1 and the single true
        // flag at position 5.
        Tick(rows, rows->index(1, 0));
        count = Child<QLabel>(d, "lbCount")->text();
        Child<QPushButton>(d, "btYes")->click();
    });
    ASSERT_TRUE(ConfirmFileList(Call(cmCleanUpDirs, 3), l));
    EXPECT_FALSE(treeShown);
    EXPECT_EQ(rowCount, 3);
    EXPECT_EQ(message, QStringLiteral("No directories selected!"));
    EXPECT_EQ(count, QStringLiteral("1 directory selected"));
    EXPECT_FALSE(l.GetSelected(1));
    EXPECT_TRUE(l.GetSelected(5));
    EXPECT_FALSE(l.GetSelected(8));
}

TEST(ConfirmFilesDialog, SearchShowsTheHitAndTellsAMiss)
{
    TFileTransferList l = Sample();
    QString node, row, miss;
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        auto* edit = Child<QLineEdit>(d, "edSearch");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("x2"));
        // Return in the search field must start the search and leave the window open, as the steps
        // below still use it.
        QTest::keyClick(edit, Qt::Key_Return);
        // x2 lies in folder x, so the hit has to move the current node in the tree as well as the
        // current row in the file view. Both are read before the next search can move them.
        node = TreeOf(d)->currentIndex().data().toString();
        row = Rows(d)->currentIndex().data().toString();
        edit->setText(QStringLiteral("zzz"));
        TakeMessage(&miss);
        Child<QPushButton>(d, "btSearch")->click();
        PressKey(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ConfirmFileList(Call(cmRestore), l));
    EXPECT_EQ(node, QStringLiteral("x (2)"));
    EXPECT_EQ(row, QStringLiteral("x2"));
    EXPECT_EQ(miss, QStringLiteral("No matching files found!"));
}

// The source stands out in bold green, the destination in bold blue,
// whatever the desktop's colours are.
TEST(ConfirmFilesDialog, SourceAndDestinationShowInTheirOwnColours)
{
    TFileTransferList l = Sample();
    QImage base, dest;
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        // The images are independent copies, so they can be examined after the window has closed.
        base = Child<QLabel>(d, "lblBase")->grab().toImage();
        dest = Child<QLabel>(d, "lblDest")->grab().toImage();
        PressKey(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ConfirmFileList(Call(cmRestore), l));
    // Only exact matches count, and blended pixels at the edges of letters do not, so a small
    // minimum is enough. The zero checks make sure that neither label uses the other's colour.
    EXPECT_GT(CountPixels(base, Exactly(QColor(0, 128, 0))), 5);
    EXPECT_EQ(CountPixels(base, Exactly(QColor(0, 0, 255))), 0);
    EXPECT_GT(CountPixels(dest, Exactly(QColor(0, 0, 255))), 5);
    EXPECT_EQ(CountPixels(dest, Exactly(QColor(0, 128, 0))), 0);
}

// The files' rows are white and the selected one light blue, on any
// desktop palette and also when the window is not the active one.
TEST(ConfirmFilesDialog, TheSelectedFileRowIsLightBlueTheOthersWhite)
{
    TFileTransferList l = Sample();
    QImage active;
    QRect first, second;
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        TreeOf(d)->setCurrentIndex(NodeNamed(d, QStringLiteral("p")));
        QTreeView* rows = Rows(d);
        rows->setCurrentIndex(rows->model()->index(1, 0));
        // visualRect gives viewport coordinates, so the picture is taken of the viewport and not
        // of the whole view, where a frame or header would shift the rows.
        first = rows->visualRect(rows->model()->index(0, 0));
        second = rows->visualRect(rows->model()->index(1, 0));
        active = rows->viewport()->grab().toImage();
        PressKey(d, Qt::Key_Escape);
    });
    QPalette dark = QApplication::palette();
    // Black and dark red are far from the expected white and light blue, so colours taken from the
    // palette would fail the test.
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Highlight, Qt::darkRed);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark);
    EXPECT_FALSE(ConfirmFileList(Call(cmRestore), l));
    // The palette belongs to the whole application. It is put back before the ASSERT below, which
    // leaves the function on failure and would otherwise pass the dark colours on to later tests.
    QApplication::setPalette(before);
    ASSERT_FALSE(second.isEmpty());
    // Three pixels in from the right edge, to meet the row's background and not its text.
    EXPECT_EQ(active.pixelColor(second.right() - 3, second.center().y()), SelectedEntryColor);
    EXPECT_EQ(active.pixelColor(first.right() - 3, first.center().y()), QColor(Qt::white));
}

// A hundred thousand candidates: the window works from models over the
// list, with no item object per file, and opens with all of them counted.
TEST(ConfirmFilesDialog, LargeListOpensWithoutItemObjects)
{
    TFileTransferList l;
    l.AddItem(QStringLiteral("R"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
    // 1000 folders of 100 files each give 100000 files, and 101001 entries with the folders and
    // the root.
    for (int d = 0; d < 1000; ++d) {
        l.AddAndSelectItem(QStringLiteral("d"), ftDir, QStringLiteral("/b/d%1").arg(d), QString(), 0, 0);
        for (int f = 0; f < 100; ++f) l.AddAndSelectItem(QStringLiteral("f%1").arg(f), ftFile, QString(), QString(), 0, 0);
    }
    QString count;
    int topRows = -1, children = -1;
    bool itemWidgets = true;
    WhenShown(QStringLiteral("ConfirmFiles"), [&](QWidget* d) {
        count = Child<QLabel>(d, "lbCount")->text();
        topRows = TreeOf(d)->model()->rowCount();
        children = TreeOf(d)->model()->rowCount(TreeOf(d)->model()->index(0, 0));
        // QTreeWidget derives from QTreeView, so the lookup by type would accept one as well. Only
        // the cast shows whether a view keeps an item object per row.
        itemWidgets = qobject_cast<QTreeWidget*>(TreeOf(d)) || qobject_cast<QTreeWidget*>(Rows(d));
        PressKey(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ConfirmFileList(Call(cmRestore, 100000), l));
    EXPECT_EQ(count, QStringLiteral("100000 files selected"));
    EXPECT_EQ(topRows, 1);
    // The root has just its 1000 folders as children, so the files add no nodes at this level.
    EXPECT_EQ(children, 1000);
    EXPECT_FALSE(itemWidgets);
}

}  // namespace
}  // namespace corvasta::testing
