#include "task/dir_filters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

TEST(DirFilterSyntax, TextsMatchNamesOrFullPaths)
{
    const struct {
        const char* text;
        const char* folder;
        bool matches;
    } cases[] = {
        // Masks against the folder's name, case ignored.
        {"cache", "/s/a/cache/", true},
        {"cache", "/s/a/CACHE", true},
        {"cache", "/s/a/cache2/", false},
        {"cache", "/s/cache/a/", false},
        {"*.tmp|temp", "/s/x.tmp/", true},
        {"*.tmp|temp", "/s/temp/", true},
        {"*.tmp|temp", "/s/tempo/", false},
        {"|temp", "/s/temp/", true},
        // A leading "+": every mask must match.
        {"+a*|*z", "/s/abz/", true},
        {"+a*|*z", "/s/ab/", false},
        // "#": a regular expression; "##": a mask that begins with "#".
        {"#^ca.he$", "/s/cache/", true},
        {"#^ca.he$", "/s/caches/", false},
        {"#^\\d+$", "/s/2024/", true},
        {"##x*", "/s/#xy/", true},
        {"##x*", "/s/xy/", false},
        // A "/" in the pattern: the full path with its trailing "/".
        {"*/build/", "/s/p/build", true},
        {"*/build/", "/s/p/build2/", false},
        {"*/p/*", "/s/p/q/", true},
        {"#/old/[^/]+/$", "/s/old/x/", true},
        {"#/old/[^/]+/$", "/s/old/", false},
    };
    for (const auto& c : cases) {
        TDirFilter f;
        ASSERT_TRUE(MakeDirFilter(QString::fromUtf8(c.text), f)) << c.text;
        EXPECT_EQ(DirFilterMatches(f, QString::fromUtf8(c.folder)), c.matches) << c.text << " on " << c.folder;
    }
}

TEST(DirFilterSyntax, EmptyOrInvalidPatternsAreSkipped)
{
    for (const char* text : {"", "#", "#[unclosed", "#(a"}) {
        TDirFilter f;
        EXPECT_FALSE(MakeDirFilter(QString::fromUtf8(text), f)) << text;
    }
}

class DirFilterTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"src/a/cache/inner/cache", "src/b/Cache", "src/c/d/cache", "src/keep", "src/.hidden/cache",
                              "outside/cache"})
            ASSERT_TRUE(QDir().mkpath(Path(d)));
        // A link out of the source is not walked.
        ASSERT_TRUE(QFile::link(Path("outside"), Path("src/out")));
        source.SPath = Path("src");
        source.SubDirList.insert(Path("src/keep/"), false);
        source.SubDirList.insert(Path("src/b/Cache/"), false);
        source.DirMask = {QStringLiteral("cache"), QStringLiteral("#[bad")};
    }
    QString Path(const char* rel) const { return dir.filePath(QString::fromUtf8(rel)); }

    QTemporaryDir dir;
    TExtensionList source;
};

TEST_F(DirFilterTree, MatchesAreTaggedWithTheMarkAndUndoneAgain)
{
    ApplyDirFilters(source, true);
    const TSubDirList expected = {
        {Path("src/.hidden/cache/"), true}, {Path("src/a/cache/"), true}, {Path("src/b/Cache/"), true},
        {Path("src/c/d/cache/"), true},     {Path("src/keep/"), false},
    };
    EXPECT_EQ(source.SubDirList, expected);

    // Undoing removes what matches, hand tags of other folders stay.
    ApplyDirFilters(source, false);
    EXPECT_EQ(source.SubDirList, (TSubDirList{{Path("src/keep/"), false}}));
}

TEST_F(DirFilterTree, AMovedSourceTakesItsHandTagsAndFindsItsFilterMatchesAnew)
{
    ApplyDirFilters(source, true);
    ASSERT_TRUE(QDir().mkpath(Path("moved/keep")));
    ASSERT_TRUE(QDir().mkpath(Path("moved/new/cache")));
    MoveSourceFolder(source, Path("moved/"));
    EXPECT_EQ(source.SPath, Path("moved"));
    // b/Cache took the filter's mark when the filter matched it: it is the
    // filter's now and, missing at the new place, is not carried over.
    const TSubDirList expected = {{Path("moved/keep/"), false}, {Path("moved/new/cache/"), true}};
    EXPECT_EQ(source.SubDirList, expected);
}

}  // namespace
