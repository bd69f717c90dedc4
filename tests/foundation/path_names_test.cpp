#include "foundation/path_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

TEST(PathNames, Extensions)
{
    const struct {
        const char* name;
        const char* ext;
        int mode;
        const char* expected;
    } addExt[] = {
        {"backup.zip", ".zip", 0, "backup.zip"},
        {"backup.zip", "zip", 0, "backup.zip"},
        {"backup.ZIP", "zip", 0, "backup.ZIP"},
        {"backup", ".zip", 0, "backup.zip"},
        {"backup.", "zip", 2, "backup.zip"},
        {"a.txt", "zip", 1, "a.zip"},
        {"a.txt", "zip", 0, "a.txt.zip"},
        {"a.txt", "zip", 7, "a.txt.zip"},
        {"", "zip", 0, ""},
        {"a", "", 2, "a"},
    };
    for (const auto& c : addExt)
        EXPECT_EQ(AddExt(S(c.name), S(c.ext), c.mode), S(c.expected)) << c.name << " + " << c.ext << " mode " << c.mode;

    EXPECT_EQ(ExtractExt(S(".profile")), S("profile"));
    EXPECT_EQ(ExtractExt(S("/home/my.dir/file")), QString());
    EXPECT_EQ(DeleteExt(S("/home/my.dir/file")), S("/home/my.dir/file"));
    EXPECT_EQ(ExtractExt(S("/a/b.tar.gz")), S("gz"));
    EXPECT_EQ(DeleteExt(S("/a/b.tar.gz")), S("/a/b.tar"));
    EXPECT_EQ(ChangeExt(S("a.txt"), S(".log")), S("a.log"));
    EXPECT_EQ(ChangeExt(S("a.txt"), QString()), S("a"));
    EXPECT_EQ(ChangeExt(QString(), S("log")), QString());
    EXPECT_EQ(AddNameSuffix(S("/d/report.txt"), S("_old")), S("/d/report_old.txt"));
    EXPECT_EQ(AddNameSuffix(S("/d/noext"), S("_1")), S("/d/noext_1"));
    EXPECT_EQ(AddNameSuffixExt(S("a.txt"), S("_s"), S("bak")), S("a_s.bak"));
}

TEST(PathNames, JoiningAndSplitting)
{
    EXPECT_EQ(MakeFullFileName(S("/home/me/Tasks"), S("daily"), S("buj")), S("/home/me/Tasks/daily.buj"));
    EXPECT_EQ(MakeFullFileName(S("/home/me/Tasks/"), S("daily"), S(".buj")), S("/home/me/Tasks/daily.buj"));
    EXPECT_EQ(MakeFullFileName(S("/home/me/Tasks"), S("/srv/x"), S("buj")), S("/srv/x.buj"));
    EXPECT_EQ(MakeFullFileName(S("/home/me/Tasks"), S("my.task"), S("buj")), S("/home/me/Tasks/my.task"));
    EXPECT_EQ(MakeFullFileName(QString(), S("daily"), S("buj")), S("daily.buj"));

    EXPECT_EQ(JoinPath(QString(), S("a")), S("a"));
    EXPECT_EQ(JoinPath(S("/"), S("a")), S("/a"));
    EXPECT_EQ(JoinPath(S("/x"), QString()), S("/x"));
    EXPECT_EQ(JoinPath(S("/x"), S("a")), S("/x/a"));
    EXPECT_EQ(AddPathDelimiter(QString()), QString());
    EXPECT_EQ(IncludeTrailingPathDelimiter(QString()), S("/"));

    const TextCase parents[] = {{"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"abc", "abc"}, {"a/b", "a"}};
    for (const auto& c : parents) EXPECT_EQ(GetParentDir(S(c.input)), S(c.expected)) << c.input;

    EXPECT_EQ(GetLastDirName(S("/a/b/")), S("b"));
    EXPECT_EQ(GetLastDirName(S("/")), QString());
    EXPECT_EQ(RemoveDrive(S("/a/b")), S("a/b"));
    EXPECT_EQ(RemoveDrive(S("/")), QString());
    EXPECT_EQ(RemoveDrive(S("rel/x")), S("rel/x"));
    EXPECT_EQ(ChangeDriveLetter(S("C:\\x"), S("D")), S("D:\\x"));
    EXPECT_EQ(ChangeDriveLetter(S("/home"), S("D")), S("/home"));
    EXPECT_EQ(ExtractFileDir(S("/a")), S("/"));
    EXPECT_EQ(ExtractFilePath(S("/a/b.txt")), S("/a/"));
}

TEST(PathNames, ComparisonsAreCaseSensitive)
{
    // "a.txt" and "A.txt" are two files here: treating them as one would
    // make a copy skip one of them as a copy onto itself.
    const struct {
        const char* dir;
        const char* path;
        bool in;
    } inDir[] = {
        {"/a", "/a/b", true},   {"/a", "/A/b", false}, {"/a", "/ab", false},
        {"", "/a", false},      {"/a", "/a", true},    {"/", "/x", true},
    };
    for (const auto& c : inDir) EXPECT_EQ(IsInDir(S(c.dir), S(c.path)), c.in) << c.dir << " / " << c.path;

    EXPECT_TRUE(SameDir(S("/a"), S("/a/")));
    EXPECT_TRUE(SameDir(QString(), QString()));
    EXPECT_FALSE(SameDir(S("/a"), S("/A")));
    EXPECT_FALSE(DirsEqual(QString(), QString()));
    EXPECT_TRUE(DirsEqual(S("/a/"), S("/a")));

    EXPECT_EQ(MakeRelativePath(S("/a"), S("/a/b/c.txt")), S("b/c.txt"));
    EXPECT_EQ(MakeRelativePath(S("/a"), S("/x")), S("/x"));
    EXPECT_EQ(MakeRelativePath(S("/a"), S("/a/")), QString());
    EXPECT_EQ(MakeRelativePath(S("/a"), S("/A/b")), S("/A/b"));

    EXPECT_EQ(GetCommonPath(S("/Data/x"), S("/Data/y")), S("/Data/"));
    EXPECT_EQ(GetCommonPath(S("/data/x"), S("/Data/y")), S("/"));
    EXPECT_EQ(GetCommonPath(S("/a/b/c"), S("/a/b/c")), S("/a/b/c/"));
    EXPECT_EQ(GetCommonPath(S("a/x"), S("b/x")), QString());
}

TEST(PathNames, RootsFullPathsAndValidNames)
{
    EXPECT_TRUE(IsRootDir(S("/")));
    EXPECT_TRUE(IsRootDir(QString()));
    EXPECT_FALSE(IsRootDir(S("/a")));
    EXPECT_TRUE(IsFullPath(S("/x")));
    EXPECT_FALSE(IsFullPath(S("x")));
    EXPECT_FALSE(IsFullPath(QString()));
    EXPECT_FALSE(IsFullPath(S("C:\\x")));

    const struct {
        const char* name;
        bool valid;
    } names[] = {{"a|b", false}, {"a:b", false}, {"a\\b", false}, {"tab\t", false}, {"q?", false},
                 {"a b.txt", true}, {"", true}, {"ünïcödé ✓", true}};
    for (const auto& c : names) EXPECT_EQ(IsValidFileName(S(c.name)), c.valid) << c.name;
    EXPECT_EQ(ReplaceInvalidChars(S("a:b?c"), QLatin1Char('_')), S("a_b_c"));

    EXPECT_FALSE(IsSubDirName(S("..")));
    EXPECT_TRUE(IsSubDirName(S("...")));
    EXPECT_FALSE(IsSubDirNameEx(S(".git"), S(".")));
    EXPECT_FALSE(IsSubDirNameEx(S("_x"), S("_")));
    EXPECT_TRUE(IsSubDirNameEx(S("abc"), S("_")));
}

TEST(PathNames, AbsoluteAndExpandedPaths)
{
    EXPECT_EQ(MakeAbsolutePath(S("/base"), S("x")), S("/base/x"));
    EXPECT_EQ(MakeAbsolutePath(S("/base"), S("/y")), S("/y"));
    EXPECT_EQ(ExpandRelativePath(S("/home/me/tasks"), S("../logs/x.log")), S("/home/me/logs/x.log"));
    EXPECT_EQ(ExpandRelativePath(S("/a"), S("./b/")), S("/a/b/"));
    EXPECT_EQ(ExpandRelativePath(S("/a"), S("/abs/../x")), S("/abs/../x"));
    EXPECT_EQ(ExpandRelativePath(S("/"), S("../../x")), S("/x"));
    EXPECT_EQ(ExpandRelativePath(QString(), S("x")), S("/x"));
    EXPECT_EQ(ExpandRelativePath(S("rel"), S("x")), QDir::currentPath() + S("/rel/x"));
}

TEST(PathNames, ShortenPath)
{
    const QString path = S("/home/me/Documents/Reports/2024/a.txt");  // 37 characters
    const struct {
        const QString input;
        int maxLen;
        const char* expected;
    } cases[] = {
        {path, 20, "/home/me/.../a.txt"},
        {path, 30, "/home/me/Documents/.../a.txt"},
        {path, 37, "/home/me/Documents/Reports/.../a.txt"},
        {path, 12, "/.../a.txt"},
        {path, 8, ".../a.txt"},  // one more than maxLen: nothing shorter can be made
        {path, 38, "/home/me/Documents/Reports/2024/a.txt"},
        {path, 3, "/home/me/Documents/Reports/2024/a.txt"},
        {S("averyveryverylongname.txt"), 12, "...ngname.txt"},
        {S("/averyveryverylongname.txt"), 12, "...ngname.txt"},
        {S("/home/me/Documents/"), 10, "...cuments/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenPath(c.input, c.maxLen), S(c.expected)) << c.input.toStdString() << " " << c.maxLen;
}

TEST(PathNames, FileMasks)
{
    const struct {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.TXT", "a.txt", true}, {"a?c", "abc", true},       {"a?c", "ac", false},   {"[a-c]*", "Bx", true},
        {"[!a-c]*", "bx", false}, {"[!a-c]*", "dx", true},    {"", "x", false},       {"*", "", true},
        {"*.*", "noext", false},  {"*x*y", "axbxcy", true},   {"*x*y", "axbxc", false}, {"a[-]b", "a-b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(S(c.mask), S(c.name)), c.matches) << c.mask << " ~ " << c.name;

    try {
        MatchesFileMask(S("[abc"), S("a"));
        FAIL() << "no exception";
    } catch (const EMaskException& e) {
        EXPECT_EQ(e.Message(), S("'[abc' is an invalid mask at (1)"));
    }
    EXPECT_THROW(MatchesFileMask(S("x[]"), S("x")), EMaskException);
}

TEST(PathNames, FindExistingDirWalksUpToAnExistingFolder)
{
    QTemporaryDir dir;
    const QString def = S("DEFAULT");
    EXPECT_EQ(FindExistingDir(dir.path() + S("/missing/deeper"), def), dir.path());
    EXPECT_EQ(FindExistingDir(dir.path(), def), dir.path());
    EXPECT_EQ(FindExistingDir(S("relative/x"), def), def);
    EXPECT_EQ(FindExistingDir(QString(), def), def);
    EXPECT_EQ(FindExistingDir(S("/nonexistent-corvasta-folder/x"), def), S("/"));
}

TEST(PathNames, PartNamesAreToldFromFiles)
{
    const QString part = PartNameFor(QStringLiteral("report.doc"));
    EXPECT_TRUE(IsPartNameOf(part, QStringLiteral("report.doc")));
    EXPECT_NE(PartNameFor(QStringLiteral("report.doc")), part) << "unique per upload";
    const struct {
        QString candidate;
        QString base;  // empty: no leftover of an upload
    } cases[] = {
        {part, QStringLiteral("report.doc")},
        {PartNameFor(part), QStringLiteral("report.doc")},  // staged under a part name of its own
        {QStringLiteral("report.doc"), QString()},
        {QStringLiteral("report.doc.tmp"), QString()},
        {QStringLiteral("report.doc.0123456789abcdeg.part"), QString()},  // not hexadecimal
        {QStringLiteral("report.doc.0123456789abcde.part"), QString()},   // too short
        {QStringLiteral("report.doc.0123456789ABCDEF.part"), QString()},  // not the written form
        {QStringLiteral(".0123456789abcdef.part"), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(PartNameBase(c.candidate), c.base) << c.candidate.toStdString();
}
