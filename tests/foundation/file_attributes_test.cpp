/*
 * Checks how Unix files, folders and links are expressed as a Windows-style attribute word, and
 * how changes to that word are applied to them. Reading is tested with links followed and not
 * followed, then existence, then changing. The fixture insists on a folder with user extended
 * attributes, and its tests are skipped where there is none.
 */
#include "foundation/file_attributes.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

class FileAttributesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = XattrTempDir();
        // Skipping in SetUp keeps the test body from running, so the helpers below may dereference
        // dir without checking it.
        if (!dir) GTEST_SKIP() << "no folder with user extended attributes (tried /dev/shm and /tmp)";
    }
    QString Path(const char* name) const { return dir->filePath(QString::fromUtf8(name)); }
    void Link(const char* target, const char* name)
    {
        // The target is stored as given and resolved from the link's own folder, so "gone" makes a
        // broken link. A failed ASSERT returns from this helper, not from the calling test.
        ASSERT_EQ(symlink(target, QFile::encodeName(Path(name)).constData()), 0);
    }
    std::unique_ptr<QTemporaryDir> dir;
};

}  // namespace

TEST(FileAttrToStr, LettersInFixedOrder)
{
    // Four places stand for r, a, h and s, and an L is added for a link. 0x426 is 0x400 + 0x20 +
    // 0x04 + 0x02 and gives "-ahsL"; 0x21 is 0x20 + 0x01 and gives "ra--".
    const struct {
        int attr;
        const char* text;
    } cases[] = {{0, "----"}, {0x21, "ra--"}, {0x426, "-ahsL"}, {0x400, "----L"}, {0x27, "rahs"}};
    for (const auto& c : cases) EXPECT_EQ(FileAttrToStr(c.attr), QString::fromLatin1(c.text)) << c.attr;
    // -1 has the 0x400 bit set like the rest of its bits, so the invalid value has to be ruled out
    // before the bit is tested.
    EXPECT_FALSE(IsReparseAttr(-1));
    EXPECT_TRUE(IsReparseAttr(0x410));
}

TEST_F(FileAttributesTest, TheAttributeWordOfEachKindOfEntry)
{
    ASSERT_TRUE(WriteBytes(Path("plain"), "x"));
    ASSERT_TRUE(WriteBytes(Path("ro"), "x"));
    chmod(QFile::encodeName(Path("ro")).constData(), 0444);
    ASSERT_TRUE(WriteBytes(Path(".hidden"), "x"));
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    ASSERT_TRUE(QDir().mkdir(Path("ro-folder")));
    chmod(QFile::encodeName(Path("ro-folder")).constData(), 0555);
    Link("plain", "link-file");
    Link("folder", "link-dir");
    Link("gone", "broken");

    // 0x20 is the archive bit, 0x01 read-only, 0x02 hidden by a leading dot, 0x10 a folder and
    // 0x400 a link. A link to a folder keeps 0x10 even when it is not followed: 0x430. A broken
    // link can't be followed and yields its own word, 0x420, both times. The folder with mode 0555
    // does not get 0x01.
    const struct {
        const char* name;
        int own;       // links not followed
        int followed;  // links followed
    } cases[] = {
        {"plain", 0x20, 0x20},         {"ro", 0x21, 0x21},           {".hidden", 0x22, 0x22},
        {"folder", 0x30, 0x30},        {"ro-folder", 0x30, 0x30},    {"link-file", 0x420, 0x20},
        {"link-dir", 0x430, 0x30},     {"broken", 0x420, 0x420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileGetAttr(Path(c.name), false), c.own);
        EXPECT_EQ(FileGetAttr(Path(c.name), true), c.followed);
    }
    EXPECT_EQ(FileGetAttr(Path("missing")), InvalidFileAttributes);

    EXPECT_TRUE(IsDirectory(Path("folder")));
    EXPECT_TRUE(IsDirectory(Path("link-dir")));  // like a junction
    EXPECT_FALSE(IsDirectory(Path("plain")));
    EXPECT_FALSE(IsDirectory(Path("missing")));
    EXPECT_TRUE(IsReparsePoint(Path("link-file")));
    EXPECT_FALSE(IsReparsePoint(Path("plain")));

    TFindData data;
    ASSERT_EQ(GetFindData(Path("link-dir"), data), ERROR_SUCCESS);
    // The tag depends on the target: a link to a folder is reported as a mount point, one without
    // a target as a symbolic link.
    EXPECT_EQ(data.Reserved0, IO_REPARSE_TAG_MOUNT_POINT);
    EXPECT_EQ(data.FileName, QStringLiteral("link-dir"));
    ASSERT_EQ(GetFindData(Path("broken"), data), ERROR_SUCCESS);
    EXPECT_EQ(data.Reserved0, IO_REPARSE_TAG_SYMLINK);
}

TEST_F(FileAttributesTest, ExistenceTests)
{
    ASSERT_TRUE(WriteBytes(Path("plain"), "x"));
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    Link("plain", "link-file");
    Link("folder", "link-dir");
    Link("gone", "broken");
    // A broken link exists just when links are not followed. A link to a folder is not a file in
    // either mode, and it counts as a folder in both.
    const struct {
        const char* name;
        bool file, fileNoFollow, folder;
    } cases[] = {
        {"plain", true, true, false},      {"folder", false, false, true}, {"link-file", true, true, false},
        {"link-dir", false, false, true},  {"broken", false, true, false}, {"missing", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(Path(c.name)), c.file);
        EXPECT_EQ(FileExists(Path(c.name), false), c.fileNoFollow);
        EXPECT_EQ(DirectoryExists(Path(c.name)), c.folder);
        EXPECT_EQ(DirectoryExists(Path(c.name), false), c.folder);
    }
}

TEST_F(FileAttributesTest, ChangingAttributes)
{
    const QString file = Path("f");
    ASSERT_TRUE(WriteBytes(file, "x"));
    // The third argument removes the attribute when true and sets it when false. Setting read-only
    // turns 0664 into 0444; removing it gives 0644, because the group's write bit is not restored.
    chmod(QFile::encodeName(file).constData(), 0664);

    EXPECT_EQ(ChangeFileAttr(file, faReadOnly, false, true), ERROR_SUCCESS);
    EXPECT_EQ(StatOf(file).st_mode & 0777, 0444u);  // nobody may write
    EXPECT_EQ(ChangeFileAttr(file, faReadOnly, true, true), ERROR_SUCCESS);
    EXPECT_EQ(StatOf(file).st_mode & 0777, 0644u);  // the owner may write again

    // Hidden and system are accepted and change nothing.
    EXPECT_EQ(ChangeFileAttr(file, faHidden | faSysFile, false, true), ERROR_SUCCESS);
    EXPECT_EQ(FileGetAttr(file), 0x20);
    EXPECT_EQ(ChangeFileAttr(Path("missing"), faReadOnly, true, true), ERROR_FILE_NOT_FOUND);

    // Folders never become read-only.
    EXPECT_EQ(FileSetAttr(dir->path(), faReadOnly | faDirectory), ERROR_SUCCESS);
    // The call reports success, yet the owner keeps the write bit, without which an ordinary user
    // could not create or remove entries in the folder.
    EXPECT_NE(StatOf(dir->path()).st_mode & S_IWUSR, 0u);
}

TEST_F(FileAttributesTest, AModifiedFileReadsArchiveSetAfterAReset)
{
    const QString file = Path("report.txt");
    ASSERT_TRUE(WriteBytes(file, "version 1"));
    // An old, fixed time makes sure that the rewrite below changes the modification time, however
    // coarse the file system's clock is.
    SetMtime(file, 1600000000);
    EXPECT_NE(FileGetAttr(file) & faArchive, 0);

    ASSERT_EQ(ChangeFileAttr(file, faArchive, true, true), ERROR_SUCCESS);
    EXPECT_EQ(FileGetAttr(file) & faArchive, 0);
    EXPECT_EQ(FileAttrToStr(FileGetAttr(file)), QStringLiteral("----"));

    // Both texts have nine bytes, so the size can't give the change away.
    ASSERT_TRUE(WriteBytes(file, "version 2"));  // same size
    EXPECT_NE(FileGetAttr(file) & faArchive, 0);

    // Through a link the target's bit is read and set.
    Link("report.txt", "link");
    SetMtime(file, 1600000000);
    // The file was last rewritten, so its bit reads as set; clearing it through the link must show
    // on the file itself.
    ASSERT_EQ(FileSetAttr(Path("link"), 0, true), ERROR_SUCCESS);
    EXPECT_EQ(FileGetAttr(file) & faArchive, 0);
    EXPECT_EQ(FileGetAttr(Path("link"), true) & faArchive, 0);
    ASSERT_EQ(FileSetAttr(Path("link"), faArchive, true), ERROR_SUCCESS);
    EXPECT_NE(FileGetAttr(file) & faArchive, 0);
}
