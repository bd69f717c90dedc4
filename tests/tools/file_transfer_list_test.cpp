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
