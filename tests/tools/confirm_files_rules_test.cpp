// The confirmation's rules on a real candidate list: the folder tree and
// its counts, the folder rule, branch and row choices, counting, sorting
// and searching.
#include "foundation/path_names.h"
#include "tools/confirm_files_rules.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

// Adds a selected folder with its files (names; sizes are index based).
void AddFolder(TFileTransferList& l, const QString& path, const QStringList& files, TFileType kind = ftDir)
{
    // The folder entry has to come before its files: a file belongs to the folder entry it follows
    // in the list.
    l.AddAndSelectItem(path, kind, path, QStringLiteral("/dest") + path, 0, 0);
    for (const QString& f : files) {
        const int i = l.AddAndSelectItem(f, ftFile, path + QLatin1Char('/') + f, QStringLiteral("/dest") + path + QLatin1Char('/') + f, 0, 0);
        // Two different sizes for each file let a test tell which of them a total was made from.
        l.Entry(i)->USize = 100 + i;
        l.Entry(i)->FSize = 10 + i;
    }
}

// A root with p (3 files) and its subfolders x (2) and y (4).
TFileTransferList Sample()
{
    TFileTransferList l;
    l.AddItem(QStringLiteral("Backup"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
    // The entries have fixed numbers that the tests rely on: root 0, p 1 with files 2 to 4, x 5
    // with files 6 and 7, y 8 with files 9 to 12. A file added here moves all that follow.
    AddFolder(l, QStringLiteral("/b/p"), {QStringLiteral("report.txt"), QStringLiteral("b.doc"), QStringLiteral("c.doc")});
    AddFolder(l, QStringLiteral("/b/p/x"), {QStringLiteral("x1"), QStringLiteral("x2")});
    AddFolder(l, QStringLiteral("/b/p/y"), {QStringLiteral("y1"), QStringLiteral("y2"), QStringLiteral("y3"), QStringLiteral("A.TXT")});
    return l;
}

QStringList Texts(const TConfirmTree& t)
{
    QStringList s;
    // Pre-order puts each folder in front of its subfolders, as the tree shows them from top to
    // bottom.
    for (int n : t.PreOrder()) s << t.NodeText(n);
    return s;
}

int NodeNamed(const TConfirmTree& t, const QString& name)
{
    // The first node with the name wins, so a test should look up only names that occur once in
    // its list. The name is compared without the counts that NodeText adds.
    for (int n = 0; n < t.NodeCount(); ++n)
        if (t.Node(n).Name == name) return n;
    return -1;
}

TEST(ConfirmFolderRule, StateFromOwnFilesAndSubfolders)
{
    const std::vector<TCheckState> none, on{csChecked, csChecked}, off{csUnchecked, csUnchecked},
        mixed{csChecked, csUnchecked}, partly{csPartly, csChecked};
    struct Case {
        // Points to one of the sets above, which hold the states of the direct subfolders.
        const std::vector<TCheckState>* children;
        TOwnFiles own;
        bool empty;
        TCheckState want;
    } cases[] = {
        {&none, ofAll, false, csChecked},   {&none, ofSome, false, csPartly},   {&none, ofNone, false, csUnchecked},
        {&none, ofNone, true, csPartly},    {&on, ofAll, false, csChecked},     {&on, ofSome, false, csPartly},
        {&on, ofNone, false, csPartly},     {&off, ofAll, false, csPartly},     {&off, ofSome, false, csPartly},
        {&off, ofNone, false, csUnchecked}, {&off, ofNone, true, csPartly},     {&mixed, ofAll, false, csPartly},
        {&mixed, ofNone, false, csPartly},  {&partly, ofAll, false, csPartly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderState(c.own, *c.children, c.empty), c.want)
            << c.children->size() << " own " << c.own << " empty " << c.empty;
}

TEST(ConfirmTree, CountsAndRowsOfEachFolder)
{
    TFileTransferList l = Sample();
    TConfirmTree t(l, false);
    EXPECT_TRUE(t.ShowCounts());
    // The first number counts the folder's own files, the second those in all folders below it: p
    // has 3, and 2 + 4 = 6 below. A folder without subfolders shows a single number.
    EXPECT_EQ(Texts(t), (QStringList{QStringLiteral("Backup (0+9)"), QStringLiteral("p (3+6)"), QStringLiteral("x (2)"),
                                     QStringLiteral("y (4)")}));
    EXPECT_EQ(t.RowsOf(NodeNamed(t, QStringLiteral("x"))), (std::vector<int>{6, 7}));
    // The root has no files of its own, so selecting it shows an empty list.
    EXPECT_TRUE(t.RowsOf(t.TopLevel()[0]).empty());

    // An error line right after a folder is its only row.
    TFileTransferList e;
    e.AddItem(QStringLiteral("R"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
    e.AddAndSelectItem(QStringLiteral("/b/q"), ftDir, QStringLiteral("/b/q"), QString(), 0, 0);
    e.AddError(QStringLiteral("cannot read"));
    e.AddAndSelectItem(QStringLiteral("f"), ftFile, QStringLiteral("/b/q/f"), QString(), 0, 0);
    TConfirmTree te(e, false);
    // Entry 2 is the error. The file after it, entry 3, is not shown although it follows the same
    // folder.
    EXPECT_EQ(te.RowsOf(NodeNamed(te, QStringLiteral("q"))), (std::vector<int>{2}));
}

TEST(ConfirmTree, ManyFoldersShowNoCountsAndRefuseBranches)
{
    TFileTransferList l;
    l.AddItem(QStringLiteral("R"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
    AddFolder(l, QStringLiteral("/b/top"), {QStringLiteral("f")});
    // Together with top this is more than MaxCountedFolders, which turns the counts off.
    for (int i = 0; i < MaxCountedFolders; ++i) AddFolder(l, QStringLiteral("/b/top/d%1").arg(i), {});
    TConfirmTree t(l, false);
    EXPECT_FALSE(t.ShowCounts());
    for (int n = 0; n < t.NodeCount(); ++n) ASSERT_FALSE(t.NodeText(n).contains(QLatin1Char('('))) << n;
    const int top = NodeNamed(t, QStringLiteral("top"));
    // Without counts, a folder with subfolders cannot be switched as a whole. The call has to
    // return false and change nothing, which entry 2, the file in top, shows.
    EXPECT_FALSE(t.SetBranch(top, false));
    EXPECT_TRUE(l.GetSelected(2));
    const int leaf = NodeNamed(t, QStringLiteral("d7"));
    // A folder without subfolders can still be switched, and its parent's state follows.
    EXPECT_TRUE(t.SetBranch(leaf, false));
    EXPECT_EQ(t.Node(leaf).State, csUnchecked);
    EXPECT_EQ(t.Node(top).State, csPartly);
}

TEST(ConfirmTree, BranchChoicesPropagateUpAndDown)
{
    TFileTransferList l = Sample();
    TConfirmTree t(l, false);
    const int p = NodeNamed(t, QStringLiteral("p")), x = NodeNamed(t, QStringLiteral("x")),
              y = NodeNamed(t, QStringLiteral("y"));
    ASSERT_TRUE(t.SetBranch(x, false));
    EXPECT_EQ(t.Node(p).State, csPartly);
    // The entry of p must stay selected while anything in or below it is, even though its
    // subfolder x is off.
    EXPECT_TRUE(l.GetSelected(t.Node(p).DirEntry));
    EXPECT_FALSE(l.GetSelected(t.Node(x).DirEntry));
    EXPECT_FALSE(l.GetSelected(6));

    // Both subfolders off and p's own files off: p is off and its entry too.
    ASSERT_TRUE(t.SetBranch(y, false));
    // Rows are switched one by one here, and each change has to update the state of p and of the
    // folders above it.
    for (int i : t.RowsOf(p)) t.ToggleRow(i, p);
    EXPECT_EQ(t.Node(p).State, csUnchecked);
    EXPECT_FALSE(l.GetSelected(t.Node(p).DirEntry));
    // The root remains partly checked although its only subfolder is off. SelectAll(false), tested
    // further down, does set it to unchecked.
    EXPECT_EQ(t.Node(t.TopLevel()[0]).State, csPartly);

    // A whole branch back on reaches every file below it.
    ASSERT_TRUE(t.SetBranch(p, true));
    // All 9 files are back, including those in x and y that were switched off through their own
    // folders.
    EXPECT_EQ(CountSelection(l, cmRestore, false).Count, 9);
    EXPECT_EQ(t.Node(t.TopLevel()[0]).State, csChecked);

    // Error lines never toggle.
    TFileTransferList e;
    e.AddError(QStringLiteral("x"));
    TConfirmTree te(e, false);
    // There is no folder in this list, so -1 stands for no node; the call has to cope with that as
    // well.
    te.ToggleRow(0, -1);
    EXPECT_FALSE(e.GetSelected(0));
}

TEST(ConfirmTree, EmptyFoldersStayPartlyWhenShown)
{
    TFileTransferList l;
    l.AddItem(QStringLiteral("R"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
    AddFolder(l, QStringLiteral("/b/p"), {QStringLiteral("f")});
    AddFolder(l, QStringLiteral("/b/p/e"), {}, ftEmpty);
    TConfirmTree t(l, true);
    const int p = NodeNamed(t, QStringLiteral("p"));
    ASSERT_TRUE(t.SetBranch(NodeNamed(t, QStringLiteral("e")), false));
    // Entry 2 is f, the only file in p. With it and the empty folder off, nothing is left selected
    // below p, yet p stays partly checked and its own entry selected because the tree was built to
    // show empty folders.
    t.ToggleRow(2, p);
    EXPECT_EQ(t.Node(p).State, csPartly);
    EXPECT_TRUE(l.GetSelected(1));
}

TEST(ConfirmSelection, SelectAllNoneAndCountsPerMode)
{
    TFileTransferList l = Sample();
    l.AddError(QStringLiteral("err"));
    TConfirmTree t(l, false);
    t.SelectAll(false);
    EXPECT_EQ(CountSelection(l, cmRestore, false).Count, 0);
    // The folder entries are cleared as well as the files; otherwise this count would still be 3.
    EXPECT_EQ(CountSelection(l, cmCleanUpDirs, false).Count, 0);
    for (int n = 0; n < t.NodeCount(); ++n) EXPECT_EQ(t.Node(n).State, csUnchecked);
    t.SelectAll(true);
    EXPECT_FALSE(l.GetSelected(l.Count() - 1));  // the error line keeps its flag

    const int x = NodeNamed(t, QStringLiteral("x"));
    t.ToggleRow(6, x);  // x1 off: index 6
    const TSelectionCount restore = CountSelection(l, cmRestore, false);
    const TSelectionCount clean = CountSelection(l, cmCleanupFiles, false);
    int64_t u = 0, f = 0;
    // The expected totals are added up from the list without the file just switched off. The
    // numbers of the other 8 files add up to 58, so the totals are 800 + 58 = 858 for USize and 80
    // + 58 = 138 for FSize. A restore reports the first, a clean-up of files the second.
    for (int i = 0; i < l.Count(); ++i)
        if (l.GetFileType(i) == ftFile && i != 6) u += l.GetFileTransferInfo(i).USize, f += l.GetFileTransferInfo(i).FSize;
    EXPECT_EQ(restore.Count, 8);
    EXPECT_EQ(restore.Total, u);
    EXPECT_EQ(clean.Count, 8);
    EXPECT_EQ(clean.Total, f);
    // p, x and y count, the root does not. x is included although one of its two files is off, and
    // folders add no size.
    EXPECT_EQ(CountSelection(l, cmCleanUpDirs, false).Count, 3);
    EXPECT_EQ(CountSelection(l, cmCleanUpDirs, false).Total, 0);
}

TEST(ConfirmSelection, CountTexts)
{
    // With nothing selected the text is empty and does not say "0 files".
    EXPECT_EQ(SelectionCountText(0, false), QString());
    EXPECT_EQ(SelectionCountText(1, false), QStringLiteral("1 file selected"));
    EXPECT_EQ(SelectionCountText(12, false), QStringLiteral("12 files selected"));
    EXPECT_EQ(SelectionCountText(1, true), QStringLiteral("1 directory selected"));
    EXPECT_EQ(SelectionCountText(3, true), QStringLiteral("3 directories selected"));
}

TEST(ConfirmSort, ColumnsToggleAndOrder)
{
    TFileTransferList l;
    const int a = l.AddAndSelectItem(QStringLiteral("beta"), ftFile, QString(), QString(), 2.0, 0);
    const int b = l.AddAndSelectItem(QStringLiteral("Alpha"), ftFile, QString(), QString(), 3.0, 0);
    const int c = l.AddAndSelectItem(QStringLiteral("gamma"), ftFile, QString(), QString(), 1.0, 0);
    // The two sizes give different orders, so the size column shows which one a mode sorts by.
    l.Entry(a)->USize = 5, l.Entry(b)->USize = 1, l.Entry(c)->USize = 9;
    l.Entry(a)->FSize = 1, l.Entry(b)->FSize = 9, l.Entry(c)->FSize = 5;
    TSortState s;
    struct Step {
        // The steps share one sort state and depend on their order. A second click on the same
        // column reverses it, while a click on another column starts forwards again, as the last
        // step does on column 2.
        int click;
        TConfMode mode;
        bool reverse;
        std::vector<int> want;
    } steps[] = {
        {2, cmRestore, false, {b, a, c}},      {2, cmRestore, true, {c, a, b}},
        {1, cmRestore, false, {c, a, b}},      {0, cmRestore, false, {b, a, c}},
        {0, cmRestore, true, {c, a, b}},       {2, cmCleanupFiles, false, {a, c, b}},
    };
    for (const Step& st : steps) {
        s.Click(st.click);
        EXPECT_EQ(s.Column, st.click);
        EXPECT_EQ(s.Reverse, st.reverse);
        std::vector<int> rows{a, b, c};
        SortRows(rows, l, s, st.mode);
        EXPECT_EQ(rows, st.want) << st.click;
    }
}

TEST(ConfirmSearch, MasksFilesAndFolders)
{
    // Plain text is searched for anywhere in a name. Text that already has * or ? is taken as a
    // complete mask and left as it is.
    EXPECT_EQ(SearchMask(QStringLiteral("rep")), QStringLiteral("*rep*"));
    EXPECT_EQ(SearchMask(QStringLiteral("*.TXT")), QStringLiteral("*.TXT"));
    EXPECT_EQ(SearchMask(QStringLiteral("a?c")), QStringLiteral("a?c"));

    TFileTransferList l = Sample();
    const QString txt = SearchMask(QStringLiteral("*.TXT"));
    // The mask is in capitals and the name is not, so the search ignores case.
    const int first = FindFileEntry(l, 0, txt, false);
    EXPECT_EQ(l.Text(first), QStringLiteral("report.txt"));
    const int second = FindFileEntry(l, first + 1, txt, false);
    EXPECT_EQ(l.Text(second), QStringLiteral("A.TXT"));
    ASSERT_EQ(second + 1, l.Count());
    EXPECT_EQ(FindFileEntry(l, second + 1, txt, false), first);  // past the end: from the top
    // Only a start beyond the last entry goes back to the top. From entry 3 there is no further
    // hit, and the search ends with -1 although entry 2 would match.
    EXPECT_EQ(FindFileEntry(l, first + 1, SearchMask(QStringLiteral("rep")), false), -1);
    EXPECT_EQ(l.Text(FolderEntryOf(l, second, false)), QStringLiteral("/b/p/y"));
    // An unclosed set is no valid mask. The exception reaches the caller, who has to be ready for
    // it when the mask was typed in.
    EXPECT_THROW(FindFileEntry(l, 0, QStringLiteral("[a"), false), EMaskException);

    // A file before any folder is no hit: there is no folder to show it in.
    TFileTransferList loose;
    loose.AddAndSelectItem(QStringLiteral("report.txt"), ftFile, QString(), QString(), 0, 0);
    EXPECT_EQ(FindFileEntry(loose, 0, SearchMask(QStringLiteral("rep")), false), -1);

    TConfirmTree t(l, false);
    const std::vector<int> order = t.PreOrder();
    // Folders are searched by their shown text including the counts, so "(2)" finds "x (2)".
    const int hit = FindFolderNode(t, order, 0, SearchMask(QStringLiteral("(2)")));
    ASSERT_GE(hit, 0);
    // The hit is a position in the pre-order list, not a node number, and has to be looked up
    // there first.
    EXPECT_EQ(t.Node(order[static_cast<size_t>(hit)]).Name, QStringLiteral("x"));
    EXPECT_EQ(FindFolderNode(t, order, hit + 1, SearchMask(QStringLiteral("(2)"))), -1);
}

TEST(ConfirmTree, LargeListBuildsOneNodePerFolder)
{
    TFileTransferList l;
    l.AddItem(QStringLiteral("R"), ftRoot, QStringLiteral("/b"), QString(), 0, 0);
    for (int d = 0; d < 1000; ++d) {
        // The folder /b/a has no entry of its own, so the tree has to create it from the paths.
        l.AddAndSelectItem(QStringLiteral("d"), ftDir, QStringLiteral("/b/a/d%1").arg(d), QString(), 0, 0);
        // The files carry no path; only their place after the folder entry ties them to it.
        for (int f = 0; f < 100; ++f) l.AddAndSelectItem(QStringLiteral("f%1").arg(f), ftFile, QString(), QString(), 0, 0);
    }
    TConfirmTree t(l, false);
    // 1000 folders, the root and the one created for /b/a. A node made twice for the shared parent
    // would raise the number.
    EXPECT_EQ(t.NodeCount(), 1002);
    EXPECT_EQ(t.NodeText(t.TopLevel()[0]), QStringLiteral("R (0+100000)"));
}

}  // namespace
