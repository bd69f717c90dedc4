// The candidate list: kinds, the look-ups the scans rely on, replacing a
// copy by a newer one, and the sorts.
#include "tools/file_transfer_list.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

TEST(FileTransferList, KindsLookUpsAndInvalidIndexes)
{
    TFileTransferList l;
    const int zip = l.AddItem(QStringLiteral("a"), TFileTransferInfo(ftZipFile, QStringLiteral("e"),
                                                                        QStringLiteral("/d/a.txt"), 1, 0));
    EXPECT_EQ(l.GetFileType(zip), ftFile);
    EXPECT_TRUE(l.GetFileTransferInfo(zip).FromZip);
    EXPECT_EQ(l.GetFileTransferInfo(zip).FName, QStringLiteral("a.txt"));
    l.AddAndSelectItem(QStringLiteral("A"), ftFile, QStringLiteral("s2"), QStringLiteral("/d/A.txt"), 2, 0);
    l.AddAndSelectItem(QStringLiteral("A2"), ftFile, QStringLiteral("s3"), QStringLiteral("/d/A.txt"), 3, 0);

    // Names that differ in case are different files; the first of equal
    // names wins.
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/a.txt")), 0);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/A.txt")), 1);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/b.txt")), -1);
    EXPECT_EQ(l.IndexOfSourceFile(QStringLiteral("s3"), -1), 2);
    EXPECT_EQ(l.IndexOfSourceFile(QStringLiteral("s3"), 2), -1);
    EXPECT_EQ(l.IndexOfSourceFile(QStringLiteral("e"), 0), -1);

    for (int bad : {-1, l.Count()}) {
        EXPECT_EQ(l.GetFileType(bad), ftNone);
        EXPECT_FALSE(l.GetSelected(bad));
        l.SetSelected(bad, true);
        EXPECT_FALSE(l.GetSelected(bad));
    }
    // The last entry taken back: an earlier one of the same name is still
    // found, one of its own name no more.
    l.RemoveEntry(l.Count() - 1);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/A.txt")), 1);
    const int last = l.AddItem(QStringLiteral("c"), TFileTransferInfo(ftDir, QStringLiteral("s4"),
                                                                        QStringLiteral("/d/c"), 4, 0));
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/c")), last);
    l.RemoveEntry(last);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/c")), -1);
    EXPECT_EQ(l.Count(), 2);
    l.RemoveEntry(0);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/a.txt")), -1);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/A.txt")), 0);
    EXPECT_TRUE(IsFileEntry(ftLink));
    EXPECT_FALSE(IsDirEntry(ftEmpty, false));
    EXPECT_TRUE(IsDirEntry(ftEmpty, true));
}

TEST(FileTransferList, UpdateTakesOnlyStrictlyNewerCopies)
{
    TFileTransferList l;
    const int i = l.AddAndSelectItem(QStringLiteral("x"), ftFile, QStringLiteral("old"), QStringLiteral("/d/x"), 10, 1);
    TFileTransferInfo same(ftFile, QStringLiteral("same"), QStringLiteral("/other"), 10, 2, 5, 6, 7, true);
    l.UpdateItem(i, same);
    EXPECT_EQ(l.GetFileTransferInfo(i).FSource, QStringLiteral("old"));
    TFileTransferInfo newer(ftFile, QStringLiteral("new"), QStringLiteral("/other"), 11, 2, 5, 6, 7, true, true, true);
    l.UpdateItem(i, newer);
    const TFileTransferInfo& e = l.GetFileTransferInfo(i);
    EXPECT_EQ(e.FSource, QStringLiteral("new"));
    EXPECT_EQ(e.DirIndex, 5);
    EXPECT_TRUE(e.Compressed && e.ZipCompressed && e.Encrypted);
    EXPECT_EQ(e.FDest, QStringLiteral("/d/x"));
    EXPECT_TRUE(e.IsSelected);
}

// Each order differs from the others and from the order of adding, so a
// sort that does nothing fails.
TEST(FileTransferList, Sorts)
{
    TFileTransferList l;
    // name: size, date (days)
    const struct {
        int size;
        double date;
    } files[] = {{10, 45002.5}, {30, 45003.0}, {20, 45001.25}};
    for (const auto& f : files) {
        TFileTransferInfo info(ftFile, QString(), QStringLiteral("/d/%1").arg(f.size), f.date, 0, 0, 0, f.size);
        l.AddItem(QString::number(f.size), info);
    }
    const auto order = [&l] {
        QStringList texts;
        for (int i = 0; i < l.Count(); ++i) texts << l.Text(i);
        return texts.join(QLatin1Char(' '));
    };
    l.SortBySize();
    EXPECT_EQ(order(), QStringLiteral("30 20 10"));
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/10")), 2);
    l.SortByDate();
    EXPECT_EQ(order(), QStringLiteral("20 10 30"));
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/10")), 1);
}

}  // namespace

// A list worked through while it grows lets go of the lines done with:
// every line keeps its index, the lines kept read as they were, the others
// as no entry, and lines added afterwards are found by their destination.
TEST(FileTransferList, LinesLetGoKeepTheIndexesOfTheOthers)
{
    TFileTransferList l;
    for (int i = 0; i < 6; ++i) {
        const TFileType kind = i == 2 ? ftDir : (i == 4 ? ftLink : ftFile);
        l.AddAndSelectItem(QString::number(i), kind, QStringLiteral("s%1").arg(i), QStringLiteral("/d/%1").arg(i), i, 0);
    }
    const auto keep = [](const TFileTransferInfo& e) { return e.FType == ftDir || e.FType == ftLink; };
    l.ReleaseBefore(5, keep);
    EXPECT_EQ(l.Count(), 6);
    EXPECT_EQ(l.Released(), 5);
    const struct {
        int index;
        TFileType kind;
        const char* source;
        int found;  // IndexOfDestFile of its destination
    } cases[] = {{0, ftNone, "", -1}, {1, ftNone, "", -1}, {2, ftDir, "s2", 2}, {3, ftNone, "", -1},
                 {4, ftLink, "s4", 4}, {5, ftFile, "s5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(l.GetFileType(c.index), c.kind);
        EXPECT_EQ(l.GetFileTransferInfo(c.index).FSource, QString::fromLatin1(c.source));
        EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/%1").arg(c.index)), c.found);
        EXPECT_EQ(l.Entry(c.index) != nullptr, c.kind != ftNone);
    }
    // A kept line may still be changed; a line let go is not there to change.
    l.SetSelected(2, false);
    EXPECT_FALSE(l.GetSelected(2));
    l.SetSelected(3, true);
    EXPECT_FALSE(l.GetSelected(3));
    // Letting go again of fewer lines than before changes nothing.
    l.ReleaseBefore(3, keep);
    EXPECT_EQ(l.Released(), 5);

    std::vector<TFileTransferList::Line> more(2);
    more[0].Info = TFileTransferInfo(ftFile, QStringLiteral("s6"), QStringLiteral("/d/6"), 6, 0);
    more[1].Info = TFileTransferInfo(ftFile, QStringLiteral("s0 again"), QStringLiteral("/d/0"), 7, 0);
    l.AppendLines(std::move(more));
    EXPECT_EQ(l.Count(), 8);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/6")), 6);
    EXPECT_EQ(l.IndexOfDestFile(QStringLiteral("/d/0")), 7);
    EXPECT_EQ(l.IndexOfSourceFile(QStringLiteral("s6"), -1), 6);
    l.ReleaseBefore(100, keep);
    EXPECT_EQ(l.Released(), 8);
    EXPECT_EQ(l.GetFileType(4), ftLink);
    EXPECT_EQ(l.GetFileType(7), ftNone);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.GetFileType(2), ftNone);
}
