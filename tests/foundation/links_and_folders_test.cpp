/*
 * Checks links, junctions, recursive deletion, counting, access tests and the copying of extended
 * attributes against a real file system. The folder tests build small trees in a temporary folder
 * of their own and compare both the reported result and what is left on disk. Symbolic links and
 * mount points play the part of junctions, so much of the checking is about not following them out
 * of a tree. Cases that depend on permission bits run their calls as an ordinary user, because
 * root passes such checks.
 */
#include "foundation/links_and_folders.h"

#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/link_target.h"
#include "foundation/system_errors.h"
#include "platform/extended_attributes.h"

#include "support/file_fixtures.h"
#include "support/ordinary_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <optional>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Each test gets a new fixture and so an empty temporary folder, which is removed with it. The
// helpers take names relative to that folder. An ASSERT that fails inside a helper ends the
// helper, not the test.
class FolderTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Path(const char* name) const { return Path(QString::fromUtf8(name)); }
    void File(const char* name, const QByteArray& data = "x") { ASSERT_TRUE(WriteBytes(Path(name), data)) << name; }
    void Folder(const char* name) { ASSERT_TRUE(QDir().mkpath(Path(name))) << name; }
    void Link(const QString& target, const char* name)
    {
        // The target is stored as given and need not exist. A relative one is resolved from the
        // folder that holds the link.
        ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(Path(name)).constData()), 0) << name;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FolderTest, LinkTypesAndTargets)
{
    File("file");
    Folder("folder");
    Link(QStringLiteral("file"), "to-file");
    Link(QStringLiteral("folder"), "to-folder");
    Link(QStringLiteral("to-file"), "chain");
    Link(QStringLiteral("gone"), "broken");
    Link(QStringLiteral("loop-b"), "loop-a");
    Link(QStringLiteral("loop-a"), "loop-b");

    // Type 1 is a link to a folder and 2 a link to a file. A broken or looping link is also 2, but
    // has no target; 0 means no link.
    const struct {
        const char* name;
        int type;
        const char* target;  // nullptr: none
    } cases[] = {
        {"file", 0, nullptr},          {"folder", 0, nullptr},  {"to-file", 2, "file"}, {"to-folder", 1, "folder"},
        {"chain", 2, "file"},          {"broken", 2, nullptr},  {"loop-a", 2, nullptr}, {"missing", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetLinkType(Path(c.name)), c.type);
        // The junk value shows that a failed call clears the target instead of leaving the
        // caller's old text.
        QString target = QStringLiteral("junk");
        const bool resolved = GetLinkTargetPath(Path(c.name), target);
        EXPECT_EQ(resolved, c.target != nullptr);
        // A chain is followed to its end: "chain" yields "file", not "to-file".
        EXPECT_EQ(target, c.target ? QFileInfo(Path(c.target)).canonicalFilePath() : QString());
        EXPECT_FALSE(resolved && target.isEmpty());  // never "true" without a target

        QString checked = QStringLiteral("junk");
        int type = -1;
        const int attr = FileGetAttr(Path(c.name), false);
        EXPECT_EQ(CheckLink(Path(c.name), attr, checked, type), c.type != 0);
        EXPECT_EQ(type, c.type);
    }

    QString target = QStringLiteral("junk");
    int type = -1;
    // CheckLink relies on the attributes handed in. With -1, the mark of a failed query, even a
    // real link is reported as none, and both outputs are reset.
    EXPECT_FALSE(CheckLink(Path("to-file"), -1, target, type));
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(type, 0);
    EXPECT_FALSE(CheckLink(Path("to-file"), 0x20, target, type));
    // With a trailing slash the system would look at the folder behind the link, so the slash must
    // not get in the way of seeing the link itself.
    EXPECT_TRUE(IsLink(Path("to-folder") + QLatin1Char('/'), 0x430, target));
    EXPECT_EQ(GetLinkType(Path("to-folder") + QLatin1Char('/')), 1);
    EXPECT_EQ(target, QFileInfo(Path("folder")).canonicalFilePath());
}

TEST_F(FolderTest, CreateJunction)
{
    Folder("target");
    File("target/inside");
    Folder("busy");
    File("busy/keep");
    Folder("empty");

    // A folder with content is refused, since putting a link in its place would cost the files in
    // it.
    EXPECT_EQ(CreateJunction(Path("busy"), Path("target")), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(Exists(Path("busy/keep")));

    // A target that does not exist is an error, and nothing is made.
    EXPECT_EQ(CreateJunction(Path("new/deep/j"), Path("nowhere")), ERROR_PATH_NOT_FOUND);
    // Not even the parents "new/deep" were made, so the target has to be checked before anything
    // is created.
    EXPECT_FALSE(Exists(Path("new")));
    EXPECT_EQ(CreateJunction(Path("empty"), Path("nowhere")), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(QFileInfo(Path("empty")).isDir());

    // An empty folder may be replaced by the link.
    EXPECT_EQ(CreateJunction(Path("empty"), Path("target")), ERROR_SUCCESS);
    EXPECT_EQ(GetLinkType(Path("empty")), 1);
    EXPECT_EQ(GetLinkTarget(Path("empty")), QFileInfo(Path("target")).canonicalFilePath());
    EXPECT_TRUE(Exists(Path("empty/inside")));

    EXPECT_EQ(CreateJunction(Path("new/deep/j"), QStringLiteral("\\??\\") + Path("target")), ERROR_SUCCESS);
    EXPECT_EQ(GetLinkType(Path("new/deep/j")), 1);
    // A file in the way gives a different error from a folder that is not empty.
    EXPECT_EQ(CreateJunction(Path("target/inside"), Path("empty")), ERROR_ALREADY_EXISTS);
}

TEST_F(FolderTest, DeleteDirectoryNeverLeavesTheTree)
{
    QTemporaryDir outside;
    ASSERT_TRUE(WriteBytes(outside.filePath(QStringLiteral("precious.txt")), "keep"));
    ASSERT_TRUE(QDir().mkpath(outside.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(WriteBytes(outside.filePath(QStringLiteral("sub/also.txt")), "keep"));
    const QString outsideFile = outside.filePath(QStringLiteral("precious.txt"));

    Folder("tree/a/b");
    Folder("tree/empty");
    File("tree/a/b/deep.txt");
    File("tree/.hidden");
    File("tree/ro.txt");
    // Removing a file takes write permission on its folder, not on the file, but a read-only file
    // must not be passed over.
    chmod(QFile::encodeName(Path("tree/ro.txt")).constData(), 0444);
    Link(outside.path(), "tree/a/to-outside");
    Link(outsideFile, "tree/to-outside-file");
    // From tree/a/b this leads back to "tree" itself, so a deletion that followed links would go
    // round in circles.
    Link(QStringLiteral("../.."), "tree/a/b/up");
    Link(QStringLiteral("gone"), "tree/broken");
    // The byte FF is not valid UTF-8, so this name may not survive a trip through QString. It is
    // made with open(), and the deletion has to handle the raw bytes.
    const QByteArray rawBad = QFile::encodeName(Path("tree")) + "/bad-\xff";
    const int fd = open(rawBad.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);

    // With false the base folder is emptied but kept, and it is not counted: three folders below
    // it, not four.
    TTreeDeletion done = DeleteDirectory(Path("tree"), false);
    EXPECT_TRUE(done.Done()) << done.FirstFailure.toStdString();
    EXPECT_EQ(done.Folders, 3);  // a, b, empty
    EXPECT_EQ(done.Files, 8);    // deep.txt, .hidden, ro.txt, bad-\xff and the four links
    EXPECT_TRUE(QFileInfo(Path("tree")).isDir());
    EXPECT_TRUE(IsEmptyDir(Path("tree")));
    EXPECT_EQ(ReadBytes(outsideFile), QByteArray("keep"));
    EXPECT_EQ(ReadBytes(outside.filePath(QStringLiteral("sub/also.txt"))), QByteArray("keep"));

    File("tree/again");
    // With true the base goes as well and is counted. The trailing slash makes no difference.
    done = DeleteDirectory(Path("tree/"), true);
    EXPECT_TRUE(done.Done()) << done.FirstFailure.toStdString();
    EXPECT_EQ(done.Folders, 1);
    EXPECT_EQ(done.Files, 1);
    EXPECT_FALSE(Exists(Path("tree")));
    // Nothing there, or no folder: nothing failed, nothing went.
    File("plain");
    for (const char* name : {"tree", "plain"}) {
        done = DeleteDirectory(Path(name), true);
        EXPECT_TRUE(done.Done() && done.Folders == 0 && done.Files == 0) << name;
    }
    EXPECT_TRUE(Exists(Path("plain")));
}

// A folder of another mount inside the tree is another tree: a volume
// mounted there, and a folder of the same file system bound there from
// outside, which shares the device of the tree. Neither is entered; the
// failure names it with the cause, it keeps the folders above it, and the
// rest of the tree goes.
TEST_F(FolderTest, DeleteDirectoryLeavesMountedFoldersAlone)
{
    const QString why = WhyNoOwnMounts();
    // Where private mounts cannot be made the test fails with the reason instead of being skipped.
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    Folder("elsewhere");
    File("elsewhere/precious");
    // Both rounds are needed: comparing device numbers would detect the volume but not the bound
    // folder.
    for (const bool bind : {false, true}) {
        SCOPED_TRACE(bind ? "bound folder" : "volume");
        Folder("tree/holds/mnt");
        Folder("tree/other");
        File("tree/other/x");
        File("tree/top");
        std::optional<ScopedTmpfs> volume;
        if (bind) {
            ASSERT_TRUE(OwnMounts::Bind(Path("elsewhere"), Path("tree/holds/mnt")));
        } else {
            volume.emplace(Path("tree/holds/mnt"), 64);
            ASSERT_TRUE(volume->Mounted()) << volume->Reason();
            // Written after mounting, so the file lies on the volume and not in the folder beneath
            // it.
            File("tree/holds/mnt/on-volume");
        }
        const TTreeDeletion done = DeleteDirectory(Path("tree"), true);
        // The folders "holds" and "tree" stay too, but as a consequence of the mount they are not
        // counted as further failures.
        EXPECT_EQ(done.Failures, 1);
        // The message has the form "path: cause". The size test makes sure that some text follows
        // the colon and the space.
        EXPECT_TRUE(done.FirstFailure.startsWith(Path("tree/holds/mnt") + QStringLiteral(": ")) &&
                    done.FirstFailure.size() > Path("tree/holds/mnt").size() + 2)
            << done.FirstFailure.toStdString();
        EXPECT_EQ(done.Folders, 1);  // other
        // These are tree/other/x and tree/top.
        EXPECT_EQ(done.Files, 2);
        EXPECT_TRUE(Exists(bind ? Path("tree/holds/mnt/precious") : Path("tree/holds/mnt/on-volume")));
        EXPECT_FALSE(Exists(Path("tree/other")));
        if (bind) {
            ASSERT_TRUE(OwnMounts::Unmount(Path("tree/holds/mnt")));
        }
        // The volume must be gone before the final deletion, which can succeed only once "mnt" is
        // an ordinary folder again. That deletion also clears the tree for the next round.
        volume.reset();
        EXPECT_TRUE(Exists(Path("elsewhere/precious")));
        ASSERT_TRUE(DeleteDirectory(Path("tree"), true).Done());
    }
}

TEST_F(FolderTest, DeleteDirectoryOnALinkedBase)
{
    QTemporaryDir outside;
    ASSERT_TRUE(WriteBytes(outside.filePath(QStringLiteral("f")), "x"));
    Link(outside.path(), "base");
    // Removing the base removes the link only, which stands for the folder.
    TTreeDeletion done = DeleteDirectory(Path("base"), true);
    EXPECT_TRUE(done.Done());
    // A link given as the base counts as a folder, while a link found inside a tree counts as a
    // file.
    EXPECT_EQ(done.Folders, 1);
    EXPECT_EQ(done.Files, 0);
    EXPECT_FALSE(Exists(Path("base")));
    EXPECT_TRUE(Exists(outside.filePath(QStringLiteral("f"))));
    // Emptying it empties the folder it names.
    Link(outside.path(), "base");
    done = DeleteDirectory(Path("base"), false);
    EXPECT_TRUE(done.Done());
    EXPECT_EQ(done.Files, 1);
    EXPECT_FALSE(Exists(outside.filePath(QStringLiteral("f"))));
    EXPECT_TRUE(Exists(outside.path()));
}

// Files in a folder without write permission cannot be removed until the
// folder's owner (this user) gives it back; a folder of someone else's
// stays, and the failure names the entry that stayed and why.
TEST_F(FolderTest, DeleteDirectoryOpensUpFoldersOfItsOwnUserAndNamesWhatStayed)
{
    Folder("tree/locked");
    Folder("tree/read-only/sub");
    File("tree/locked/f");
    File("tree/read-only/sub/g");
    File("tree/other");
    chmod(QFile::encodeName(Path("tree/locked")).constData(), 0500);
    chmod(QFile::encodeName(Path("tree/read-only")).constData(), 0555);
    // Root could delete here regardless of the permission bits, so the call runs as an ordinary
    // user.
    AsOrdinaryUser([&] {
        const TTreeDeletion done = DeleteDirectory(Path("tree"), true);
        EXPECT_TRUE(done.Done()) << done.FirstFailure.toStdString();
        // The base counts as well: tree, locked, read-only and sub.
        EXPECT_EQ(done.Folders, 4);
        EXPECT_EQ(done.Files, 3);
    });
    EXPECT_FALSE(Exists(Path("tree")));

    // The part above has already run for either kind of user; only the rest needs root, because of
    // chown.
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    Folder("tree/theirs");
    File("tree/theirs/f");
    File("tree/mine");
    ASSERT_EQ(chown(QFile::encodeName(Path("tree/theirs")).constData(), 65534, 65534), 0);
    // The folder can be listed but not changed, and the ordinary user cannot alter its mode
    // because someone else owns it.
    chmod(QFile::encodeName(Path("tree/theirs")).constData(), 0555);
    AsOrdinaryUser([&] {
        const TTreeDeletion done = DeleteDirectory(Path("tree"), true);
        // Again one failure: "theirs" and "tree" stay because of the file, and the message names
        // the file, not the folders.
        EXPECT_EQ(done.Failures, 1);
        EXPECT_EQ(done.FirstFailure, Path("tree/theirs/f") + QStringLiteral(": ") + SystemErrorMessage(ERROR_ACCESS_DENIED));
        EXPECT_EQ(done.Files, 1);
    });
    EXPECT_TRUE(Exists(Path("tree/theirs/f")));
    EXPECT_FALSE(Exists(Path("tree/mine")));
}

TEST_F(FolderTest, CountingAndEmptinessTests)
{
    Folder("d/sub/deeper");
    File("d/a.buj");
    File("d/.hidden.buj");
    File("d/b.txt");
    File("d/sub/c.buj");
    File("d/sub/deeper/e.buj");
    Folder("elsewhere");
    File("elsewhere/x.buj");
    Link(Path("elsewhere"), "d/link-to-folder");
    Link(QStringLiteral("a.buj"), "d/link-to-file.buj");

    // An empty extension matches every file. The link to a folder is not counted, the link to a
    // file is.
    EXPECT_EQ(CountFiles(Path("d"), false, QString()), 4);  // a, .hidden, b, link-to-file
    EXPECT_EQ(CountFiles(Path("d"), false, QStringLiteral("buj")), 3);
    // The three direct matches plus c.buj and e.buj make 5. The extension may be given with or
    // without its dot.
    EXPECT_EQ(CountFiles(Path("d"), true, QStringLiteral(".buj")), 5);  // the linked folder is not entered
    // The extension is compared with regard to case.
    EXPECT_EQ(CountFiles(Path("d"), false, QStringLiteral("BUJ")), 0);
    EXPECT_EQ(CountFiles(Path("missing"), true, QString()), 0);

    EXPECT_FALSE(IsEmptyDir(Path("d")));
    // True means that no entries were found, not that an empty folder exists: a plain file and a
    // missing path give true as well.
    EXPECT_TRUE(IsEmptyDir(Path("d/sub/deeper/e.buj")));
    EXPECT_TRUE(IsEmptyDir(Path("missing")));
    Folder("empty");
    EXPECT_TRUE(IsEmptyDir(Path("empty")));
    EXPECT_FALSE(NoSubDirs(Path("d")));
    EXPECT_TRUE(NoSubDirs(Path("d/sub/deeper")));
    EXPECT_TRUE(NoSubDirs(Path("missing")));
    Folder("only-link");
    Link(Path("elsewhere"), "only-link/l");
    EXPECT_FALSE(NoSubDirs(Path("only-link")));  // a link to a folder counts, as a junction would
}

TEST_F(FolderTest, AccessAndNotFoundTests)
{
    File("file");
    // The starting value 99 shows that the call really sets the error.
    SysError err = 99;
    EXPECT_FALSE(CanAccessDirectoryEx(Path("missing"), err));
    EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CanAccessDirectoryEx(Path("file"), err));
    EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CanAccessDirectoryEx(dir.path(), err));
    EXPECT_EQ(err, ERROR_SUCCESS);

    EXPECT_TRUE(PathNotFound(Path("missing")));
    EXPECT_TRUE(PathNotFound(Path("missing/below")));
    // A path that runs through a plain file cannot exist, so it counts as not found.
    EXPECT_TRUE(PathNotFound(Path("file/below")));
    EXPECT_FALSE(PathNotFound(Path("file")));
    Link(QStringLiteral("gone"), "broken");
    EXPECT_FALSE(PathNotFound(Path("broken")));  // the link itself is there

    Folder("closed/inner");
    chmod(QFile::encodeName(Path("closed")).constData(), 0);
    AsOrdinaryUser([&] {
        // Behind a closed folder nothing can be known, and "not found" is reported only when it is
        // certain. A refusal therefore gives false, although "x" was never made.
        EXPECT_FALSE(PathNotFound(Path("closed/inner/x")));
        EXPECT_FALSE(CanAccessDirectoryEx(Path("closed"), err));
        EXPECT_EQ(err, ERROR_ACCESS_DENIED);
    });
    // Without its permissions back the folder could keep the temporary directory from being
    // cleaned up.
    chmod(QFile::encodeName(Path("closed")).constData(), 0700);
}

TEST_F(FolderTest, DeletingFilesByMaskAndAge)
{
    EXPECT_EQ(DeleteFiles(Path("missing"), QStringLiteral("*.log")), 0);
    // The folder's name matches the mask too, but DeleteFiles removes files and links, so it has
    // to stay.
    Folder("logs/sub.log");
    File("logs/a.log");
    File("logs/.b.log");
    File("logs/c.txt");
    File("logs/ro.log");
    chmod(QFile::encodeName(Path("logs/ro.log")).constData(), 0444);
    Link(QStringLiteral("gone"), "logs/broken.log");
    // The four are a.log, .b.log, ro.log and the broken link.
    EXPECT_EQ(DeleteFiles(Path("logs"), QStringLiteral("*.log")), 4);
    // Hidden and System are asked for so that a leftover .b.log or broken link would show up in
    // the listing.
    EXPECT_EQ(QDir(Path("logs")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("c.txt"), QStringLiteral("sub.log")}));

    Folder("old");
    File("old/1.log");
    File("old/2.log");
    File("old/3.log");
    SetMtime(Path("old/1.log"), 1000000000);
    SetMtime(Path("old/2.log"), 1500000000);
    // The cut lies between the two set times, and 3.log, just written, is newer still, so one file
    // goes. The cast makes the product 64 bits wide: 1.2e18 would overflow an int.
    const TDateTime cut = FileTimeToLocalDateTimeDef(UnixNsToFileTime(int64_t{1200000000} * 1000000000));
    EXPECT_EQ(DeleteOlderFiles(Path("old"), QStringLiteral("*.log"), cut), 1);
    EXPECT_FALSE(Exists(Path("old/1.log")));
    EXPECT_TRUE(Exists(Path("old/2.log")));

    // A file that is already gone counts as success, since the wanted state is reached.
    EXPECT_TRUE(ForceDeleteFile(Path("old/missing")));
    EXPECT_TRUE(ForceDeleteFile(Path("old/2.log")));
    EXPECT_FALSE(Exists(Path("old/2.log")));
    EXPECT_TRUE(DeleteFileIfExists(Path("old/3.log")));
    EXPECT_TRUE(DeleteFileIfExists(Path("old/3.log")));
}

TEST(AlternateStreams, UserAttributesAreCopiedButNotTheProgramsOwn)
{
    auto dir = XattrTempDir();
    // Not every file system stores user attributes, so a folder that does has to be found first.
    if (!dir) GTEST_SKIP() << "no folder with user extended attributes (tried /dev/shm and /tmp)";
    const QString src = dir->filePath(QStringLiteral("src"));
    const QString dst = dir->filePath(QStringLiteral("dst"));
    ASSERT_TRUE(WriteBytes(src, "data"));
    ASSERT_TRUE(WriteBytes(dst, "data"));

    // None to copy.
    EXPECT_EQ(CopyAlternateStreams(src, dst), ERROR_SUCCESS);
    QList<QByteArray> names;
    ASSERT_EQ(XattrList(dst, true, names), ERROR_SUCCESS);
    EXPECT_TRUE(names.isEmpty());

    // The length is given because the value starts and ends with a zero byte, where a plain C
    // string would stop. The copy must bring over all 9 bytes.
    const QByteArray binary("\x00\x01\xff zone\x00", 9);
    ASSERT_EQ(XattrSet(src, "user.Zone.Identifier", binary, true), ERROR_SUCCESS);
    ASSERT_EQ(XattrSet(src, "user.comment", "a note", true), ERROR_SUCCESS);
    ASSERT_EQ(XattrSet(src, "user.corvasta.archived", "1 2 3", true), ERROR_SUCCESS);
    EXPECT_EQ(CopyAlternateStreams(src, dst), ERROR_SUCCESS);
    QByteArray value;
    EXPECT_EQ(XattrGet(dst, "user.Zone.Identifier", true, value), ERROR_SUCCESS);
    EXPECT_EQ(value, binary);
    EXPECT_EQ(XattrGet(dst, "user.comment", true, value), ERROR_SUCCESS);
    EXPECT_EQ(value, QByteArray("a note"));
    // Attributes under "user.corvasta." hold the program's own marks for one file and must not
    // pass to its copy.
    EXPECT_EQ(XattrGet(dst, "user.corvasta.archived", true, value), ERROR_NOT_FOUND);

    // A read-only copy still gets them; it stays read-only.
    const QString ro = dir->filePath(QStringLiteral("ro"));
    ASSERT_TRUE(WriteBytes(ro, "data"));
    // Setting a user attribute needs write permission on the file, so an ordinary user could not
    // do it with this mode in place. The mode is checked afterwards to see that it is unchanged.
    chmod(QFile::encodeName(ro).constData(), 0444);
    EXPECT_EQ(CopyAlternateStreams(src, ro), ERROR_SUCCESS);
    EXPECT_EQ(XattrGet(ro, "user.comment", true, value), ERROR_SUCCESS);
    EXPECT_EQ(StatOf(ro).st_mode & 0777, 0444u);

    // Permissions come along with CopyFilePermissions.
    chmod(QFile::encodeName(src).constData(), 0640);
    EXPECT_EQ(CopyFilePermissions(src, dst), ERROR_SUCCESS);
    EXPECT_EQ(StatOf(dst).st_mode & 0777, 0640u);

    // A destination that keeps no extended attributes says so.
    EXPECT_EQ(CopyAlternateStreams(src, QStringLiteral("/proc/self/comm")), ERROR_NOT_SUPPORTED);
}

TEST(MountPoints, AMountPointBelowTheRootCountsAsAJunction)
{
    // /proc is a mount point wherever this runs; "/" is the root, never a link.
    const int attr = FileGetAttr(QStringLiteral("/proc"), false);
    ASSERT_NE(attr, InvalidFileAttributes);
    EXPECT_NE(attr & faDirectory, 0);
    // A mount point carries the directory and the reparse bit together, which is how the link
    // functions come to treat it as a junction.
    EXPECT_NE(attr & faReparsePoint, 0);
    EXPECT_EQ(GetLinkType(QStringLiteral("/proc")), 1);
    QString target = QStringLiteral("junk");
    int type = 0;
    EXPECT_TRUE(CheckLink(QStringLiteral("/proc"), attr, target, type));
    EXPECT_EQ(type, 1);
    // An empty target therefore does not mean "no link"; the return value and the type tell.
    EXPECT_TRUE(target.isEmpty());  // it stands for itself: no target to record
    EXPECT_EQ(FileGetAttr(QStringLiteral("/"), false) & faReparsePoint, 0);
    EXPECT_EQ(GetLinkType(QStringLiteral("/")), 0);
}
