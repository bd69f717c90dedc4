// Counting a source by type, moving types between the lists, and tagging
// subfolders by hand: what the editor's tabs change is what the run reads,
// so each case is checked against the folders on disk.
#include "task/dir_tags.h"
#include "task/source_count.h"
#include "task/type_lists.h"

#include "foundation/path_names.h"
#include "platform/archive_bit.h"
#include "platform/posix_file.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

using namespace corvasta;

namespace {

class SourceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = QDir(tmp.path()).canonicalPath() + QStringLiteral("/src");
        // Three levels, every folder with files of a few types.
        for (const char* f : {"top.txt", "a/one.txt", "a/two.jpg", "a/x/deep.txt", "a/y/deep.png", "b/three.jpg",
                              "b/README", "c/four.TXT"})
            Write(f, 10);
        Write("big.jpg", 5000);
    }
    void Write(const char* rel, int size)
    {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(rel);
        QDir().mkpath(ExtractFileDir(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    QString D(const char* rel) const { return root + QLatin1Char('/') + QString::fromUtf8(rel) + QLatin1Char('/'); }
    TExtensionList Source() const
    {
        TExtensionList s;
        s.SPath = s.VPath = root;
        s.IsAvailable = true;
        return s;
    }
    static QStringList Names(const TExtList& l) { return l.Names(); }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(SourceTree, CountFillsTheListThatDoesNotDecide)
{
    TExtensionList s = Source();
    ASSERT_TRUE(ScanSourceDir(s, {}));
    EXPECT_EQ(s.TCount, 9);
    // "All except": every type met is included until moved.
    EXPECT_EQ(s.ICount, 9);
    EXPECT_EQ(s.IBytes, 8 * 10 + 5000);
    EXPECT_TRUE(s.Exclude.IsEmpty());
    QStringList types = Names(s.Include);
    types.sort();
    EXPECT_EQ(types, (QStringList{"<ohne>", "JPG", "PNG", "TXT"}));
    const int jpg = s.Include.IndexOf(QStringLiteral("JPG"));
    EXPECT_EQ(s.Include[jpg].Data.FileCount, 3);
    EXPECT_EQ(s.Include[jpg].Data.SizeCount, 5020);

    // Excluding a type moves its counts; a recount keeps it where it was put.
    EXPECT_GE(MoveTypes(s, {QStringLiteral("JPG")}, false), 0);
    EXPECT_EQ(s.ICount, 6);
    EXPECT_EQ(s.ECount, 3);
    EXPECT_EQ(s.EBytes, 5020);
    ASSERT_TRUE(ScanSourceDir(s, {}));
    EXPECT_EQ(Names(s.Exclude), QStringList{"JPG"});
    EXPECT_EQ(s.ECount, 3);
    EXPECT_EQ(s.ICount, 6);

    // "Only these" with an empty include list: every type found is excluded.
    MoveAllTypes(s, false);
    EXPECT_EQ(s.ICount, 0);
    EXPECT_EQ(s.ECount, 9);
    s.InclMode = buInclude;
    MoveTypes(s, {QStringLiteral("PNG")}, true);
    ASSERT_TRUE(ScanSourceDir(s, {}));
    EXPECT_EQ(Names(s.Include), QStringList{"PNG"});
    EXPECT_EQ(s.ICount, 1);
    EXPECT_EQ(s.ECount, 8);
}

TEST_F(SourceTree, CountFollowsTheSubfolderSelectionAndTheFileRules)
{
    const struct {
        const char* name;
        bool includeDirs;
        QStringList listed;
        int selected;
    } cases[] = {
        // "Tagged only" leaves the source folder's own files out, as the
        // run does.
        {"tagged only a/x and b", true, {"a/x", "b"}, 1 + 2},
        {"all except a", false, {"a"}, 2 + 2 + 1},
        {"nothing tagged, tagged only", true, {}, 0},
    };
    for (const auto& c : cases) {
        TExtensionList s = Source();
        s.IncludeDirs = c.includeDirs;
        for (const QString& rel : c.listed) s.SubDirList.insert(D(rel.toUtf8().constData()), false);
        ASSERT_TRUE(ScanSourceDir(s, {})) << c.name;
        EXPECT_EQ(s.ICount, c.selected) << c.name;
    }
    // A file the size rule leaves out still brings its type, counted 0.
    TExtensionList s = Source();
    s.SizeLimits.Mode = szSmaller;
    s.SizeLimits.MaxSize = 100;
    ASSERT_TRUE(ScanSourceDir(s, {}));
    EXPECT_EQ(s.TCount, 9);
    EXPECT_EQ(s.ICount, 8);
    EXPECT_EQ(s.Include[s.Include.IndexOf(QStringLiteral("JPG"))].Data.FileCount, 2);
}

// The count reads the archive marks of files only for a selection that asks
// for them: each rule must still see every file's own mark.
TEST_F(SourceTree, TheArchiveRuleCountsByEachFilesOwnMark)
{
    for (const char* rel : {"a/one.txt", "b/three.jpg"}) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(rel);
        corvasta::testing::SetMtime(path, 1600000000);
        ASSERT_EQ(ClearArchiveBit(path, false), ERROR_SUCCESS) << rel;
        TPosixStat st;
        ASSERT_EQ(PosixStat(path, false, st), ERROR_SUCCESS) << rel;
        ASSERT_FALSE(ArchiveBitSet(path, st, false)) << rel;
    }
    const struct {
        TAttrMode mode;
        int selected;
        int64_t bytes;
    } cases[] = {{amIgnore, 9, 8 * 10 + 5000}, {amInclude, 7, 6 * 10 + 5000}, {amExclude, 2, 2 * 10}};
    for (const auto& c : cases) {
        TExtensionList s = Source();
        s.Attributes.Archive = c.mode;
        ASSERT_TRUE(ScanSourceDir(s, {}));
        EXPECT_EQ(s.TCount, 9) << int(c.mode);
        EXPECT_EQ(s.ICount, c.selected) << int(c.mode);
        EXPECT_EQ(s.IBytes, c.bytes) << int(c.mode);
    }
}

TEST_F(SourceTree, AnExtensionFilterRebuildsTheLists)
{
    TExtensionList s = Source();
    s.Exclude.Add(QStringLiteral("TXT"));
    s.EFilter.SetFilter(QStringLiteral("JPG|PNG"));
    s.EFilter.SetMode(fmInclude);
    ASSERT_TRUE(ScanSourceDir(s, {}));
    QStringList in = Names(s.Include);
    in.sort();
    EXPECT_EQ(in, (QStringList{"JPG", "PNG"}));
    EXPECT_EQ(s.InclMode, buExclude);
    EXPECT_EQ(s.EFilter.Mode(), fmInclude);
    EXPECT_FALSE(TypesMovable(s));

    // A type that came since the count is in neither list: the filter still
    // sorts it, and the next count puts it into the list the filter gives.
    Write("new.exe", 1);
    EXPECT_FALSE(IsExtSelected(QStringLiteral("setup.exe"), s));
    EXPECT_TRUE(IsExtSelected(QStringLiteral("shot.png"), s));
    std::vector<TExtensionList> sources{s};
    sources[0].DoUpdate = true;
    ASSERT_TRUE(RescanDirs(sources, false, {}));
    EXPECT_TRUE(sources[0].Exclude.Contains(QStringLiteral("EXE")));
    EXPECT_FALSE(IsExtSelected(QStringLiteral("setup.exe"), sources[0]));
}

TEST_F(SourceTree, AMissingFolderOrACancelKeepsThePreviousCounts)
{
    TExtensionList s = Source();
    ASSERT_TRUE(ScanSourceDir(s, {}));
    const TExtensionList counted = s;

    std::atomic<bool> cancel{true};
    TCountEnv env;
    env.Cancel = &cancel;
    Write("more.doc", 3);
    EXPECT_FALSE(ScanSourceDir(s, env));
    EXPECT_TRUE(SameSourceSettings(s, counted));

    TExtensionList gone = counted;
    gone.SPath = root + QStringLiteral("-gone");
    EXPECT_FALSE(ScanSourceDir(gone, {}));
    EXPECT_EQ(gone.ICount, counted.ICount);
    EXPECT_EQ(gone.Include, counted.Include);
}

TEST_F(SourceTree, LinksAreCountedOnlyWhenTheTaskFollowsThemAndNeverInACircle)
{
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/b/to-a")));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/c/up")));
    TExtensionList s = Source();
    ASSERT_TRUE(ScanSourceDir(s, {}));
    EXPECT_EQ(s.TCount, 9);
    TCountEnv follow;
    follow.AllowJunctions = true;
    ASSERT_TRUE(ScanSourceDir(s, follow));
    // a's four files once more through the link; the link back up is not
    // entered.
    EXPECT_EQ(s.TCount, 13);
}

TEST_F(SourceTree, TaggingByHandKeepsTheRestOfTheSelection)
{
    TExtensionList s = Source();
    const TListSubDirs subDirs = DiskSubDirs(false);
    auto listed = [&s] {
        QStringList l = s.SubDirList.keys();
        return l;
    };
    EXPECT_EQ(DirTagImage(s, root), dtNone);

    // The source's own folder tags its first level one by one.
    ASSERT_TRUE(ToggleDirTag(s, root, subDirs));
    EXPECT_EQ(listed(), (QStringList{D("a"), D("b"), D("c")}));
    EXPECT_EQ(DirTagImage(s, root), dtExcludedBelow);
    EXPECT_EQ(DirTagImage(s, D("a/x")), dtExcluded);

    // Untagging a folder below a tagged one leaves its siblings tagged.
    ASSERT_TRUE(ToggleDirTag(s, D("a/x"), subDirs));
    EXPECT_EQ(listed(), (QStringList{D("a/y"), D("b"), D("c")}));
    EXPECT_EQ(DirTagImage(s, D("a")), dtExcludedBelow);
    EXPECT_EQ(DirTagImage(s, D("a/x")), dtNone);

    // A partial folder untags everything below it.
    ASSERT_TRUE(ToggleDirTag(s, D("a"), subDirs));
    EXPECT_EQ(listed(), (QStringList{D("b"), D("c")}));

    // With "tagged only" the same list shows as taken.
    s.IncludeDirs = true;
    EXPECT_EQ(DirTagImage(s, D("b")), dtIncluded);
    EXPECT_EQ(DirTagImage(s, root), dtIncludedBelow);

    // A hand change drops what the filters stood for.
    s.DirMask = QStringList{QStringLiteral("b")};
    s.SubDirList[D("b")] = true;
    ASSERT_TRUE(ToggleDirTag(s, D("a/x"), subDirs));
    EXPECT_TRUE(s.DirMask.isEmpty());
    EXPECT_FALSE(s.SubDirList.value(D("b")));

    // Untagging the whole partial root clears the list; files sources are
    // not tagged at all.
    ASSERT_TRUE(ToggleDirTag(s, root, subDirs));
    EXPECT_TRUE(s.SubDirList.isEmpty());
    TExtensionList files = Source();
    files.SubDirMode = sdmFiles;
    EXPECT_FALSE(ToggleDirTag(files, D("a"), subDirs));
    EXPECT_TRUE(files.SubDirList.isEmpty());
}

TEST_F(SourceTree, TheTreeShowsLinksOnlyWhenFollowedAndPointingOutside)
{
    QTemporaryDir other;
    ASSERT_TRUE(QFile::link(other.path(), root + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/in")));
    auto names = [&](bool follow) {
        QStringList n;
        for (const TTreeDir& d : TreeSubDirs(root, root, follow, root)) n << d.Name;
        return n;
    };
    EXPECT_EQ(names(false), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(names(true), (QStringList{"a", "b", "c", "out"}));
}

}  // namespace
