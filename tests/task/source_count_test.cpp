// Counting a source's files by type: where each type lands, what the
// counters hold, and that a count that cannot finish leaves the source as
// it was.
#include "task/source_count.h"

#include "foundation/date_format.h"
#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvasta {
namespace {

using testing::WriteBytes;

class SourceCountTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    void File(const QString& name, qsizetype size)
    {
        QDir().mkpath(QFileInfo(Path(name)).path());
        ASSERT_TRUE(WriteBytes(Path(name), QByteArray(size, 'x')));
    }
    TExtensionList Source() const
    {
        TExtensionList s;
        s.VPath = s.SPath = Path(QStringLiteral("src"));
        return s;
    }
    static QStringList Names(const TExtList& list)
    {
        QStringList n = list.Names();
        n.sort();
        return n;
    }
    static int Count(const TExtList& list, const char* type)
    {
        const int i = list.IndexOf(QString::fromLatin1(type));
        return i < 0 ? -1 : list[i].Data.FileCount;
    }

    TSourceCountEnv env{EncodeDate(2026, 1, 2), false, {}};
    QTemporaryDir dir;
};

TEST_F(SourceCountTest, EachTypeLandsInTheListItsSelectionRuleGivesIt)
{
    File(QStringLiteral("src/a.jpg"), 10);
    File(QStringLiteral("src/sub/b.JPG"), 20);
    File(QStringLiteral("src/c.txt"), 5);
    File(QStringLiteral("src/README"), 1);
    File(QStringLiteral("src/d.doc"), 7);

    struct Case {
        const char* what;
        TIncludeMode mode;
        QStringList include, exclude;  // before the count
        const char* filter;            // type filter, null for none
        QStringList wantInclude, wantExclude;
        int iCount;
        int64_t iBytes;
    } cases[] = {
        {"all except: an excluded type stays out, new types go in", buExclude, {}, {"TXT"}, nullptr,
         {"<ohne>", "DOC", "JPG"}, {"TXT"}, 4, 38},
        {"only these: an included type stays in, new types stay out", buInclude, {"JPG"}, {}, nullptr,
         {"JPG"}, {"<ohne>", "DOC", "TXT"}, 2, 30},
        {"only these with nothing included selects nothing", buInclude, {}, {}, nullptr,
         {}, {"<ohne>", "DOC", "JPG", "TXT"}, 0, 0},
        {"a type filter makes both lists anew", buInclude, {"TXT"}, {"JPG"}, "JPG",
         {"JPG"}, {"<ohne>", "DOC", "TXT"}, 2, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExtensionList s = Source();
        s.InclMode = c.mode;
        s.Include.SetNames(c.include);
        s.Exclude.SetNames(c.exclude);
        if (c.filter) {
            s.EFilter.SetMode(fmInclude);
            s.EFilter.SetFilter(QString::fromLatin1(c.filter));
        }
        ASSERT_TRUE(ScanSourceDir(s, env));
        EXPECT_EQ(Names(s.Include), c.wantInclude);
        EXPECT_EQ(Names(s.Exclude), c.wantExclude);
        EXPECT_EQ(s.ICount, c.iCount);
        EXPECT_EQ(s.IBytes, c.iBytes);
        EXPECT_EQ(s.TCount, 5);
        EXPECT_EQ(s.ICount + s.ECount, 5);
        // The filter stays in force, and with it the lists decide as "all except".
        if (c.filter) {
            EXPECT_EQ(s.EFilter.Mode(), fmInclude);
            EXPECT_EQ(s.InclMode, buExclude);
        }
    }
}

TEST_F(SourceCountTest, AFileOutsideTheSelectionBringsItsTypeWithCountZero)
{
    File(QStringLiteral("src/big.iso"), 100);
    File(QStringLiteral("src/small.iso"), 3);
    File(QStringLiteral("src/note.txt"), 100);
    TExtensionList s = Source();
    s.SizeLimits.Mode = szSmaller;
    s.SizeLimits.MaxSize = 50;
    ASSERT_TRUE(ScanSourceDir(s, env));
    EXPECT_EQ(Count(s.Include, "ISO"), 1);
    EXPECT_EQ(Count(s.Include, "TXT"), 0);
    EXPECT_EQ(s.ICount, 1);
    EXPECT_EQ(s.IBytes, 3);
    EXPECT_EQ(s.TCount, 3);
}

TEST_F(SourceCountTest, SubfolderSelectionAndLinksDecideWhatIsCounted)
{
    File(QStringLiteral("src/a.txt"), 1);
    File(QStringLiteral("src/skip/b.txt"), 1);
    File(QStringLiteral("src/keep/c.txt"), 1);
    File(QStringLiteral("other/d.txt"), 1);
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("src")), Path(QStringLiteral("src/keep/loop"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("other")), Path(QStringLiteral("src/away"))));

    struct Case {
        const char* what;
        bool allowLinks;
        bool includeDirs;
        QString listed;
        int counted;
    } cases[] = {
        {"links ignored, one folder left out", false, false, Path(QStringLiteral("src/skip/")), 2},
        {"links followed, but never back into the source", true, false, Path(QStringLiteral("src/skip/")), 3},
        {"only the listed folder", false, true, Path(QStringLiteral("src/keep/")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TExtensionList s = Source();
        s.IncludeDirs = c.includeDirs;
        s.SubDirList.insert(c.listed, false);
        TSourceCountEnv e = env;
        e.AllowJunctions = c.allowLinks;
        ASSERT_TRUE(ScanSourceDir(s, e));
        EXPECT_EQ(s.TCount, c.counted);
    }
}

TEST_F(SourceCountTest, ACountThatCannotFinishLeavesTheSourceAsItWas)
{
    File(QStringLiteral("src/a.txt"), 4);
    File(QStringLiteral("src/sub/b.doc"), 4);
    TExtensionList counted = Source();
    ASSERT_TRUE(ScanSourceDir(counted, env));

    // Cancelled in its second folder.
    TExtensionList s = counted;
    File(QStringLiteral("src/c.pdf"), 4);
    int folders = 0;
    TSourceCountEnv cancel = env;
    cancel.Progress = [&folders](const QString&) { return ++folders < 2; };
    EXPECT_FALSE(ScanSourceDir(s, cancel));
    EXPECT_TRUE(SameSourceSettings(s, counted));

    // Its folder gone.
    TExtensionList gone = counted;
    gone.SPath = Path(QStringLiteral("nowhere"));
    EXPECT_FALSE(ScanSourceDir(gone, env));
    EXPECT_EQ(gone.Include, counted.Include);
    EXPECT_EQ(gone.ICount, counted.ICount);
}

TEST_F(SourceCountTest, ARescanTakesTheMarkedSourcesOrEveryTickedOneAndStopsAtAFailure)
{
    File(QStringLiteral("src/a.txt"), 1);
    std::vector<TExtensionList> sources(4, Source());
    for (TExtensionList& s : sources) {
        s.ICount = 77;
        s.SyncCount = 9;
    }
    sources[1].DoUpdate = true;
    sources[2].Selected = false;
    sources[3].SPath = Path(QStringLiteral("nowhere"));
    sources[3].DoUpdate = true;

    std::vector<TExtensionList> marked = sources;
    RescanDirs(marked, false, env);
    EXPECT_EQ(marked[0].ICount, 77);
    EXPECT_EQ(marked[1].ICount, 1);
    EXPECT_EQ(marked[1].SyncCount, 0u);
    EXPECT_FALSE(marked[1].DoUpdate);
    EXPECT_TRUE(marked[3].DoUpdate);  // its folder is missing: still to be counted

    std::vector<TExtensionList> all = sources;
    all.insert(all.begin() + 3, Source());
    all[3].Selected = true;
    all.push_back(Source());  // behind the failing one: not reached
    for (TExtensionList& s : all) s.ICount = s.ICount == 0 ? 77 : s.ICount;
    RescanDirs(all, true, env);
    EXPECT_EQ(all[0].ICount, 1);
    EXPECT_EQ(all[2].ICount, 77);  // not ticked
    EXPECT_EQ(all[3].ICount, 1);
    EXPECT_EQ(all[5].ICount, 77);
}

}  // namespace
}  // namespace corvasta
