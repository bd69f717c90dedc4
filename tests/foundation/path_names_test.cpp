/*
 * Pins down how file names and paths are taken apart, joined, compared, shortened and matched,
 * with "/" as delimiter and root. Nearly everything here is pure text work; the exceptions are
 * FindExistingDir, which looks at the disk, and ExpandRelativePath, which resolves a relative base
 * against the current directory. Path comparisons respect case, whereas file masks and the
 * extension test of AddExt ignore it. The last test covers the temporary names of uploads, where
 * PartNameFor makes a name and IsPartNameOf and PartNameBase recognise it.
 */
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

// UTF-8 is needed for the names with accents and symbols below. An empty literal compares equal to
// a null QString, so the tables can use "" for both.
QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

}  // namespace

TEST(PathNames, Extensions)
{
    // Mode 0 appends unless the extension is already there in either case. Mode 1 replaces, so
    // "a.txt" becomes "a.zip". In mode 2 a trailing dot is reused, not doubled. The unknown mode 7
    // acts like 0. An empty name stays empty, so no file called just ".zip" can arise.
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
        EXPECT_EQ(AddExt(Text(c.name), Text(c.ext), c.mode), Text(c.expected)) << c.name << " + " << c.ext << " mode " << c.mode;

    // A leading dot counts as the start of an extension, so a dot file consists of nothing but its
    // extension.
    EXPECT_EQ(ExtractExt(Text(".profile")), Text("profile"));
    // Dots are looked for behind the last "/" alone; otherwise "my.dir" would supply an extension
    // and DeleteExt would cut the path in the middle.
    EXPECT_EQ(ExtractExt(Text("/home/my.dir/file")), QString());
    EXPECT_EQ(DeleteExt(Text("/home/my.dir/file")), Text("/home/my.dir/file"));
    EXPECT_EQ(ExtractExt(Text("/a/b.tar.gz")), Text("gz"));
    EXPECT_EQ(DeleteExt(Text("/a/b.tar.gz")), Text("/a/b.tar"));
    // Extensions are accepted with their dot here, but ExtractExt returns them without it. An
    // empty extension removes the dot as well.
    EXPECT_EQ(ChangeExt(Text("a.txt"), Text(".log")), Text("a.log"));
    EXPECT_EQ(ChangeExt(Text("a.txt"), QString()), Text("a"));
    EXPECT_EQ(ChangeExt(QString(), Text("log")), QString());
    EXPECT_EQ(AddNameSuffix(Text("/d/report.txt"), Text("_old")), Text("/d/report_old.txt"));
    EXPECT_EQ(AddNameSuffix(Text("/d/noext"), Text("_1")), Text("/d/noext_1"));
    EXPECT_EQ(AddNameSuffixExt(Text("a.txt"), Text("_s"), Text("bak")), Text("a_s.bak"));
}

TEST(PathNames, JoiningAndSplitting)
{
    EXPECT_EQ(MakeFullFileName(Text("/home/me/Tasks"), Text("daily"), Text("buj")), Text("/home/me/Tasks/daily.buj"));
    EXPECT_EQ(MakeFullFileName(Text("/home/me/Tasks/"), Text("daily"), Text(".buj")), Text("/home/me/Tasks/daily.buj"));
    // An absolute name overrides the folder but still receives the default extension.
    EXPECT_EQ(MakeFullFileName(Text("/home/me/Tasks"), Text("/srv/x"), Text("buj")), Text("/srv/x.buj"));
    // A name that already has an extension keeps it, and the default is not added.
    EXPECT_EQ(MakeFullFileName(Text("/home/me/Tasks"), Text("my.task"), Text("buj")), Text("/home/me/Tasks/my.task"));
    EXPECT_EQ(MakeFullFileName(QString(), Text("daily"), Text("buj")), Text("daily.buj"));

    EXPECT_EQ(JoinPath(QString(), Text("a")), Text("a"));
    EXPECT_EQ(JoinPath(Text("/"), Text("a")), Text("/a"));
    EXPECT_EQ(JoinPath(Text("/x"), QString()), Text("/x"));
    EXPECT_EQ(JoinPath(Text("/x"), Text("a")), Text("/x/a"));
    // The two functions part on empty input: AddPathDelimiter keeps it empty, while
    // IncludeTrailingPathDelimiter turns it into the root folder.
    EXPECT_EQ(AddPathDelimiter(QString()), QString());
    EXPECT_EQ(IncludeTrailingPathDelimiter(QString()), Text("/"));

    // The root and a bare name are their own parents, so a loop that climbs upwards has to stop
    // when the result no longer changes.
    const TextCase parents[] = {{"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"abc", "abc"}, {"a/b", "a"}};
    for (const auto& c : parents) EXPECT_EQ(GetParentDir(Text(c.input)), Text(c.expected)) << c.input;

    EXPECT_EQ(GetLastDirName(Text("/a/b/")), Text("b"));
    EXPECT_EQ(GetLastDirName(Text("/")), QString());
    EXPECT_EQ(RemoveDrive(Text("/a/b")), Text("a/b"));
    EXPECT_EQ(RemoveDrive(Text("/")), QString());
    EXPECT_EQ(RemoveDrive(Text("rel/x")), Text("rel/x"));
    // A drive letter is replaced where the path has one; "/home" comes back untouched.
    EXPECT_EQ(ChangeDriveLetter(Text("C:\\x"), Text("D")), Text("D:\\x"));
    EXPECT_EQ(ChangeDriveLetter(Text("/home"), Text("D")), Text("/home"));
    // The folder of a file directly in the root must stay "/", since an empty result would read as
    // a relative path. ExtractFilePath differs by keeping the trailing delimiter.
    EXPECT_EQ(ExtractFileDir(Text("/a")), Text("/"));
    EXPECT_EQ(ExtractFilePath(Text("/a/b.txt")), Text("/a/"));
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
    for (const auto& c : inDir) EXPECT_EQ(IsInDir(Text(c.dir), Text(c.path)), c.in) << c.dir << " / " << c.path;

    // A trailing "/" makes no difference. Two empty paths are the same for SameDir but not equal
    // for DirsEqual, so the two are not interchangeable where a path may be unset.
    EXPECT_TRUE(SameDir(Text("/a"), Text("/a/")));
    EXPECT_TRUE(SameDir(QString(), QString()));
    EXPECT_FALSE(SameDir(Text("/a"), Text("/A")));
    EXPECT_FALSE(DirsEqual(QString(), QString()));
    EXPECT_TRUE(DirsEqual(Text("/a/"), Text("/a")));

    EXPECT_EQ(MakeRelativePath(Text("/a"), Text("/a/b/c.txt")), Text("b/c.txt"));
    // A path outside the base comes back whole, so callers can get an absolute result.
    EXPECT_EQ(MakeRelativePath(Text("/a"), Text("/x")), Text("/x"));
    EXPECT_EQ(MakeRelativePath(Text("/a"), Text("/a/")), QString());
    EXPECT_EQ(MakeRelativePath(Text("/a"), Text("/A/b")), Text("/A/b"));

    EXPECT_EQ(GetCommonPath(Text("/Data/x"), Text("/Data/y")), Text("/Data/"));
    EXPECT_EQ(GetCommonPath(Text("/data/x"), Text("/Data/y")), Text("/"));
    // Both paths are taken as folders: equal inputs are common to their full length, and the
    // result ends with "/".
    EXPECT_EQ(GetCommonPath(Text("/a/b/c"), Text("/a/b/c")), Text("/a/b/c/"));
    EXPECT_EQ(GetCommonPath(Text("a/x"), Text("b/x")), QString());
}

TEST(PathNames, RootsFullPathsAndValidNames)
{
    EXPECT_TRUE(IsRootDir(Text("/")));
    // An empty path counts as a root folder but not as a full path.
    EXPECT_TRUE(IsRootDir(QString()));
    EXPECT_FALSE(IsRootDir(Text("/a")));
    EXPECT_TRUE(IsFullPath(Text("/x")));
    EXPECT_FALSE(IsFullPath(Text("x")));
    EXPECT_FALSE(IsFullPath(QString()));
    EXPECT_FALSE(IsFullPath(Text("C:\\x")));

    // Characters such as ":" and "?" and control characters are refused although Linux file
    // systems allow them. An empty name passes, so a caller that needs a name must test for that
    // itself.
    const struct {
        const char* name;
        bool valid;
    } names[] = {{"a|b", false}, {"a:b", false}, {"a\\b", false}, {"tab\t", false}, {"q?", false},
                 {"a b.txt", true}, {"", true}, {"ünïcödé ✓", true}};
    for (const auto& c : names) EXPECT_EQ(IsValidFileName(Text(c.name)), c.valid) << c.name;
    EXPECT_EQ(ReplaceInvalidChars(Text("a:b?c"), QLatin1Char('_')), Text("a_b_c"));

    EXPECT_FALSE(IsSubDirName(Text("..")));
    EXPECT_TRUE(IsSubDirName(Text("...")));
    // Names that start with the second argument are left out, in addition to the rules of
    // IsSubDirName.
    EXPECT_FALSE(IsSubDirNameEx(Text(".git"), Text(".")));
    EXPECT_FALSE(IsSubDirNameEx(Text("_x"), Text("_")));
    EXPECT_TRUE(IsSubDirNameEx(Text("abc"), Text("_")));
}

TEST(PathNames, AbsoluteAndExpandedPaths)
{
    EXPECT_EQ(MakeAbsolutePath(Text("/base"), Text("x")), Text("/base/x"));
    EXPECT_EQ(MakeAbsolutePath(Text("/base"), Text("/y")), Text("/y"));
    EXPECT_EQ(ExpandRelativePath(Text("/home/me/tasks"), Text("../logs/x.log")), Text("/home/me/logs/x.log"));
    EXPECT_EQ(ExpandRelativePath(Text("/a"), Text("./b/")), Text("/a/b/"));
    // An absolute path is returned as it stands, with its ".." unresolved.
    EXPECT_EQ(ExpandRelativePath(Text("/a"), Text("/abs/../x")), Text("/abs/../x"));
    // Surplus ".." steps stop at the root.
    EXPECT_EQ(ExpandRelativePath(Text("/"), Text("../../x")), Text("/x"));
    EXPECT_EQ(ExpandRelativePath(QString(), Text("x")), Text("/x"));
    EXPECT_EQ(ExpandRelativePath(Text("rel"), Text("x")), QDir::currentPath() + Text("/rel/x"));
}

TEST(PathNames, ShortenPath)
{
    const QString path = Text("/home/me/Documents/Reports/2024/a.txt");  // 37 characters
    // The middle folders give way to "...", and the result is kept below maxLen, not equal to it:
    // the 37 characters are shortened at 37 and left alone at 38. At 20 the result has 18
    // characters, since keeping Documents too would make 28. A limit of 3 has no room for anything
    // and returns the path unchanged. A single long name keeps its last maxLen - 2 characters
    // behind the dots, so 12 gives 13 characters in all.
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
        {Text("averyveryverylongname.txt"), 12, "...ngname.txt"},
        {Text("/averyveryverylongname.txt"), 12, "...ngname.txt"},
        {Text("/home/me/Documents/"), 10, "...cuments/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenPath(c.input, c.maxLen), Text(c.expected)) << c.input.toStdString() << " " << c.maxLen;
}

TEST(PathNames, FileMasks)
{
    // Case is ignored, so "[a-c]*" takes "Bx". "?" needs exactly one character, while "*" also
    // takes none. "*.*" demands a real dot, so "noext" fails. A "-" alone in brackets stands for
    // itself.
    const struct {
        const char* mask;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.TXT", "a.txt", true}, {"a?c", "abc", true},       {"a?c", "ac", false},   {"[a-c]*", "Bx", true},
        {"[!a-c]*", "bx", false}, {"[!a-c]*", "dx", true},    {"", "x", false},       {"*", "", true},
        {"*.*", "noext", false},  {"*x*y", "axbxcy", true},   {"*x*y", "axbxc", false}, {"a[-]b", "a-b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(Text(c.mask), Text(c.name)), c.matches) << c.mask << " ~ " << c.name;

    try {
        MatchesFileMask(Text("[abc"), Text("a"));
        FAIL() << "no exception";
    } catch (const EMaskException& e) {
        // The position counts from 1 and points at the bracket that is not closed.
        EXPECT_EQ(e.Message(), Text("'[abc' is an invalid mask at (1)"));
    }
    EXPECT_THROW(MatchesFileMask(Text("x[]"), Text("x")), EMaskException);
}

TEST(PathNames, FindExistingDirWalksUpToAnExistingFolder)
{
    QTemporaryDir dir;
    const QString def = Text("DEFAULT");
    EXPECT_EQ(FindExistingDir(dir.path() + Text("/missing/deeper"), def), dir.path());
    EXPECT_EQ(FindExistingDir(dir.path(), def), dir.path());
    EXPECT_EQ(FindExistingDir(Text("relative/x"), def), def);
    EXPECT_EQ(FindExistingDir(QString(), def), def);
    // Climbing an absolute path ends at "/", which exists, so the default is used for relative and
    // empty paths.
    EXPECT_EQ(FindExistingDir(Text("/nonexistent-corvasta-folder/x"), def), Text("/"));
}

TEST(PathNames, PartNamesAreToldFromFiles)
{
    const QString part = PartNameFor(QStringLiteral("report.doc"));
    EXPECT_TRUE(IsPartNameOf(part, QStringLiteral("report.doc")));
    EXPECT_NE(PartNameFor(QStringLiteral("report.doc")), part) << "unique per upload";
    // The written form is the base name, a dot, sixteen lowercase hex digits and ".part". The form
    // alone is not enough: the digits must also carry the mark PartNameFor makes, and a mark made
    // with a different second argument is not recognised. Nested part names are peeled down to the
    // innermost base. A changed first character does not spoil the mark, and the base is then
    // reported with that character.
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
        // The written form, but not marked by this user's uploads: a file.
        {QStringLiteral("report.doc.0123456789abcdef.part"), QString()},
        {PartNameFor(QStringLiteral("report.doc"), QByteArray(32, 'k')), QString()},
        // A leftover the server stored under a name of its own is still one.
        {QStringLiteral("_") + part.mid(1), QStringLiteral("_") + QStringLiteral("report.doc").mid(1)},
    };
    for (const auto& c : cases) EXPECT_EQ(PartNameBase(c.candidate), c.base) << c.candidate.toStdString();
}
