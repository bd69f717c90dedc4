/*
 * Checks file functions that answer with Windows-style error codes and attribute flags while they
 * work on POSIX paths: moving, deleting, searching, links, timestamps and property sets. Most
 * cases build real files in a temporary folder, call a wrapper, and then look at the disk as well
 * as at the returned code, since a right code with a wrong effect would lose data. Cases that need
 * a second file system or extended attributes look for a suitable folder first.
 */
#include "foundation/long_path.h"

#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/file_search.h"
#include "foundation/property_sets.h"
#include "platform/archive_bit.h"
#include "platform/extended_attributes.h"

#include "support/file_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// The framework makes a new fixture object for each test, so the folder starts empty. The checks
// that count its entries rely on that.
class LongPathTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

}  // namespace

TEST(AddLongPathPrefix, PathsOfThisSystemNeedNoPrefix)
{
    // 4000 characters lie far beyond the classic Windows limit of 260, and the path still comes
    // back unchanged, as do a relative, a root and an empty one.
    for (const QString& path : {QStringLiteral("/home/me/a.txt"), QString(4000, QLatin1Char('x')), QStringLiteral("rel/x"),
                                QStringLiteral("/"), QString()})
        EXPECT_EQ(AddLongPathPrefix(path), path);
}

TEST_F(LongPathTest, PathsBeyondTheSystemLimitFailCleanly)
{
    // Too long on two counts: Linux allows 255 bytes for one name and 4096 for a path.
    const QString tooLong = dir.path() + QLatin1Char('/') + QString(5000, QLatin1Char('a'));
    EXPECT_FALSE(XlFileExists(tooLong));
    // The same failure shows in four ways, depending on the wrapper: false, an error code, the
    // invalid attribute value, or an exception from the copy.
    EXPECT_EQ(XlDeleteFile(tooLong, false), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(XlFileGetAttr(tooLong), InvalidFileAttributes);
    EXPECT_THROW(XlCopyFile(tooLong, Path("x")), ECopyError);
}

TEST_F(LongPathTest, MovesNeverReplaceAnything)
{
    ASSERT_TRUE(WriteBytes(Path("a"), "A"));
    ASSERT_TRUE(WriteBytes(Path("b"), "B"));
    // A plain POSIX rename would silently replace "b", so the refusal has to come from the
    // wrapper, with both files left untouched.
    EXPECT_EQ(XlMoveFile(Path("a"), Path("b")), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadBytes(Path("a")), QByteArray("A"));
    EXPECT_EQ(ReadBytes(Path("b")), QByteArray("B"));
    EXPECT_EQ(XlMoveFile(Path("a"), Path("c")), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(Path("c")), QByteArray("A"));
    // "a" became "c" two steps earlier, so the source is missing now.
    EXPECT_EQ(XlMoveFile(Path("a"), Path("d")), ERROR_FILE_NOT_FOUND);

    // Moved, then the attributes could not be set: the code comes negated.
    ASSERT_EQ(symlink("gone", QFile::encodeName(Path("dangling")).constData()), 0);
    // The move renames the link itself and succeeds, but setting the attributes follows it to a
    // target that is not there. A negative code tells the caller that the file already has its new
    // name.
    EXPECT_EQ(XlMoveFileSetAttr(Path("dangling"), Path("moved"), faReadOnly), -static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Exists(Path("moved")));
    EXPECT_EQ(XlMoveFileSetAttr(Path("c"), Path("e"), faReadOnly | faArchive), 0);
    EXPECT_NE(XlFileGetAttr(Path("e")) & faReadOnly, 0);
    // A positive code means that the move itself failed and the source is still in its old place.
    EXPECT_EQ(XlMoveFileSetAttr(Path("e"), Path("b"), 0), static_cast<int>(ERROR_ALREADY_EXISTS));
}

TEST_F(LongPathTest, MovesToAnotherFileSystemCopyThenRemove)
{
    auto other = XattrTempDir();
    if (!other) GTEST_SKIP() << "no second folder with extended attributes";
    // On one file system the move would be a mere rename, and the copying this case is about would
    // not run.
    if (StatOf(other->path()).st_dev == StatOf(dir.path()).st_dev)
        GTEST_SKIP() << "the temporary folders lie on one file system";
    const QString src = other->filePath(QStringLiteral("report.txt"));
    ASSERT_TRUE(WriteBytes(src, "content of the report"));
    // The 500 nanoseconds would be lost if the copy kept times only to the second or microsecond.
    SetMtime(src, 1600000000, 500);
    chmod(QFile::encodeName(src).constData(), 0640);
    ASSERT_EQ(XattrSet(src, "user.comment", "moved along", true), ERROR_SUCCESS);

    ASSERT_TRUE(WriteBytes(Path("taken"), "keep"));
    // The refusal to replace holds on the copying path too, and the source must not be removed
    // after it.
    EXPECT_EQ(XlMoveFile(src, Path("taken")), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(Exists(src));
    EXPECT_EQ(ReadBytes(Path("taken")), QByteArray("keep"));

    ASSERT_EQ(XlMoveFile(src, Path("report.txt")), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(src));
    EXPECT_EQ(ReadBytes(Path("report.txt")), QByteArray("content of the report"));
    EXPECT_EQ(MtimeNs(Path("report.txt")), int64_t{1600000000} * 1000000000 + 500);
    EXPECT_EQ(StatOf(Path("report.txt")).st_mode & 0777, 0640u);
    QByteArray value;
    // The target's file system may not support user attributes; then there is no value to compare.
    if (XattrGet(Path("report.txt"), "user.comment", true, value) != ERROR_NOT_SUPPORTED) {
        EXPECT_EQ(value, QByteArray("moved along"));
    }
    // The two are "taken" and "report.txt". Hidden files are listed too, so that a temporary copy
    // with a leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left

    // A folder cannot be moved across.
    ASSERT_TRUE(QDir().mkdir(other->filePath(QStringLiteral("folder"))));
    EXPECT_EQ(XlMoveFile(other->filePath(QStringLiteral("folder")), Path("folder")), ERROR_NOT_SAME_DEVICE);
}

TEST_F(LongPathTest, WrapperQuirks)
{
    EXPECT_EQ(XlDeleteFile(Path("missing"), true), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(XlDeleteFile(Path("missing"), false), ERROR_FILE_NOT_FOUND);
    // The same missing file as above, but here its absence counts as success.
    EXPECT_EQ(XlDeleteFileIfExists(Path("missing"), true), ERROR_SUCCESS);
    ASSERT_TRUE(WriteBytes(Path("ro"), "x"));
    chmod(QFile::encodeName(Path("ro")).constData(), 0444);
    EXPECT_TRUE(XlDeleteFileOk(Path("ro"), true));
    EXPECT_FALSE(Exists(Path("ro")));
    // A folder handed to the file delete is refused with the Windows code for it and not removed.
    EXPECT_EQ(XlDeleteFile(dir.path(), false), ERROR_ACCESS_DENIED);

    TFileTimestamps ts;
    ts.Valid = true;
    // Unix time 0, turned into the Windows count that starts in 1601.
    ts.LastWriteTime = UnixNsToFileTime(0);
    const int64_t rootBefore = MtimeNs(QStringLiteral("/"));
    // For the root folder the call reports success but changes nothing, as the comparison with the
    // earlier time shows.
    EXPECT_EQ(XlSetDirTimestamps(QStringLiteral("/"), ts, false, true), ERROR_SUCCESS);
    EXPECT_EQ(MtimeNs(QStringLiteral("/")), rootBefore);
    ASSERT_TRUE(QDir().mkdir(Path("d")));
    EXPECT_EQ(XlSetDirTimestamps(Path("d"), ts, false, true), ERROR_SUCCESS);
    // Checked before anything is put into "d", because a new entry would change the folder's
    // modification time.
    EXPECT_EQ(MtimeNs(Path("d")), 0);

    SysError err = 0;
    EXPECT_FALSE(XlCanAccessDir(Path("missing"), err));
    // A missing folder gives the path code here, while deleting a missing file gave the file code.
    EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
    // The second argument comes back unchanged when there is no file to take a time from.
    EXPECT_EQ(XlFileAgeDef(Path("missing"), 42.0), 42.0);
    EXPECT_EQ(XlRemoveDirEx(Path("missing"), true), ERROR_FILE_NOT_FOUND);

    // Removing a junction removes the link, not the folder it points to.
    ASSERT_TRUE(WriteBytes(Path("d/inside"), "x"));
    ASSERT_EQ(XlCreateJunction(Path("j"), Path("d")), ERROR_SUCCESS);
    EXPECT_TRUE(XlIsReparsePoint(Path("j")));
    EXPECT_EQ(XlRemoveDir(Path("j")), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(Path("j")));
    EXPECT_TRUE(Exists(Path("d/inside")));
    // The file inside is still there, so the folder cannot go; removing the junction before was
    // possible because only the link was touched.
    EXPECT_EQ(XlRemoveDir(Path("d")), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(XlForceDirectories(Path("x/y/z")));
    EXPECT_FALSE(XlForceDirectories(QString()));
    EXPECT_EQ(XlRemoveDirEx(Path("x/y/z"), true), ERROR_SUCCESS);
}

TEST_F(LongPathTest, DirectorySearch)
{
    ASSERT_TRUE(WriteBytes(Path("a.log"), "1"));
    ASSERT_TRUE(WriteBytes(Path("b.LOG"), "22"));
    ASSERT_TRUE(WriteBytes(Path(".c.log"), "333"));
    ASSERT_TRUE(QDir().mkdir(Path("d.log")));
    ASSERT_EQ(symlink("a.log", QFile::encodeName(Path("l.log")).constData()), 0);
    // Put together as bytes, because 0xFF cannot occur in UTF-8 and the name has to reach the disk
    // exactly so.
    const QByteArray rawBad = QFile::encodeName(dir.path()) + "/bad-\xff.log";
    const int fd = open(rawBad.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);

    // Returns the names found and, on request, the code of the first call, which tells an empty
    // result from a missing folder.
    const auto search = [&](const QString& mask, int attr, SysError* first = nullptr) {
        QStringList names;
        TSearchRec sr;
        SysError err = XlFindFirst(dir.path() + QLatin1Char('/') + mask, attr, sr);
        if (first) *first = err;
        while (err == ERROR_SUCCESS) {
            names << (sr.NameError == ERROR_SUCCESS ? sr.Name : QStringLiteral("<invalid>"));
            err = FindNext(sr);
        }
        // A search that found something ends with the first code; the other two come from a first
        // call that found nothing.
        EXPECT_TRUE(err == ERROR_NO_MORE_FILES || err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) << err;
        FindClose(sr);
        // A folder is read in no promised order, so the names are sorted before they are compared.
        names.sort();
        return names;
    };
    // The byte that is not UTF-8 comes back as U+DCFF, which stands for it.
    const QString bad = QString::fromStdU16String(u"bad-\xdcff.log");
    const QStringList plain{QStringLiteral("a.log"), bad, QStringLiteral("l.log")};
    // Without attribute flags the hidden file and the folder are left out, yet the link to a file
    // is included. "b.LOG" is missing because the mask is compared with regard to case.
    EXPECT_EQ(search(QStringLiteral("*.log"), 0), plain);
    EXPECT_EQ(search(QStringLiteral("*.log"), faHidden),
              (QStringList{QStringLiteral(".c.log"), QStringLiteral("a.log"), bad, QStringLiteral("l.log")}));
    // The plain three plus ".c.log" and the folder "d.log". The mask "*" below adds "b.LOG" for
    // six, so "." and ".." are not reported.
    EXPECT_EQ(search(QStringLiteral("*.log"), faAnyFile).size(), 5);
    EXPECT_EQ(search(QStringLiteral("*"), faAnyFile).size(), 6);
    // The question mark stands for exactly one character, which rules out ".c.log" and the long
    // name.
    EXPECT_EQ(search(QStringLiteral("?.log"), faAnyFile),
              (QStringList{QStringLiteral("a.log"), QStringLiteral("d.log"), QStringLiteral("l.log")}));
    EXPECT_EQ(search(QStringLiteral("b.LOG"), 0), QStringList{QStringLiteral("b.LOG")});

    SysError first = 0;
    EXPECT_TRUE(search(QStringLiteral("*.zip"), faAnyFile, &first).isEmpty());
    EXPECT_EQ(first, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(search(QStringLiteral("missing/*"), faAnyFile, &first).isEmpty());
    EXPECT_EQ(first, ERROR_PATH_NOT_FOUND);

    TSearchRec sr;
    ASSERT_EQ(XlFindFirst(Path("l.log"), faAnyFile, sr), ERROR_SUCCESS);
    // The search describes the link itself, not the file it points to.
    EXPECT_EQ(sr.FindData.Reserved0, IO_REPARSE_TAG_SYMLINK);
    EXPECT_EQ(sr.Attr & faReparsePoint, static_cast<int>(faReparsePoint));
    EXPECT_EQ(FindNext(sr), ERROR_NO_MORE_FILES);
    ASSERT_EQ(XlFindFirst(Path("b.LOG"), 0, sr), ERROR_SUCCESS);
    EXPECT_EQ(sr.Size, 2);
    // The time from the search and the time asked for by path must agree, or comparing one with
    // the other would show false changes.
    EXPECT_EQ(sr.TimeStamp, XlFileAge(Path("b.LOG")));
}

// The search of a count reads each status through the folder: every field
// of every kind of entry must come out as the search by path gives it, the
// archive mark of a regular file apart when it is not asked for.
TEST(DirectorySearch, TheSearchInTheFolderGivesWhatTheSearchByPathGives)
{
    const auto dir = XattrTempDir();
    ASSERT_TRUE(dir) << "no file system with user extended attributes";
    const auto path = [&](const char* name) { return dir->filePath(QString::fromUtf8(name)); };
    ASSERT_TRUE(WriteBytes(path("marked.txt"), "1"));
    ASSERT_TRUE(WriteBytes(path("unmarked.txt"), "22"));
    ASSERT_TRUE(WriteBytes(path("readonly.txt"), "333"));
    ASSERT_TRUE(WriteBytes(path(".hidden"), "4444"));
    ASSERT_TRUE(QDir().mkdir(path("folder")));
    ASSERT_TRUE(QDir().mkdir(path("unmarked folder")));
    for (const char* name : {"marked.txt", "unmarked.txt", "readonly.txt", ".hidden", "folder", "unmarked folder"})
        SetMtime(path(name), 1600000000, 250000000);
    ASSERT_EQ(ClearArchiveBit(path("unmarked.txt"), false), ERROR_SUCCESS);
    ASSERT_EQ(ClearArchiveBit(path("unmarked folder"), false), ERROR_SUCCESS);
    ASSERT_EQ(chmod(QFile::encodeName(path("readonly.txt")).constData(), 0444), 0);
    ASSERT_EQ(symlink("marked.txt", QFile::encodeName(path("to file")).constData()), 0);
    ASSERT_EQ(symlink("folder", QFile::encodeName(path("to folder")).constData()), 0);
    ASSERT_EQ(symlink("missing", QFile::encodeName(path("dangling")).constData()), 0);
    // A fifo is neither file, folder nor link, and opening one can block, so it tests that a
    // search gets by with the status alone.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);

    // The results are keyed by name, so the two searches may deliver their entries in different
    // orders.
    const auto search = [&](bool inFolder, bool fileMarks) {
        std::map<QString, TSearchRec> found;
        TSearchRec sr;
        const QString mask = dir->path() + QStringLiteral("/*");
        SysError err = inFolder ? FindFirstInFolder(mask, faAnyFile, fileMarks, sr) : FindFirst(mask, faAnyFile, sr);
        while (err == ERROR_SUCCESS) {
            found[sr.Name] = sr;
            err = FindNext(sr);
        }
        EXPECT_EQ(err, ERROR_NO_MORE_FILES);
        FindClose(sr);
        return found;
    };
    const auto byPath = search(false, true);
    // Six files and folders, three links and the fifo.
    ASSERT_EQ(byPath.size(), 10u);
    // Makes sure that the marks really are cleared; otherwise the comparison without marks below
    // would have no difference to show.
    EXPECT_FALSE(byPath.at(QStringLiteral("unmarked.txt")).Attr & faArchive);
    EXPECT_FALSE(byPath.at(QStringLiteral("unmarked folder")).Attr & faArchive);
    for (const bool fileMarks : {true, false}) {
        const auto inFolder = search(true, fileMarks);
        // Together with the lookup by name below, equal sizes mean that neither search has an
        // entry the other lacks.
        ASSERT_EQ(inFolder.size(), byPath.size());
        for (const auto& [name, want] : byPath) {
            SCOPED_TRACE(name.toStdString() + (fileMarks ? " with marks" : " without marks"));
            const TSearchRec& got = inFolder.at(name);
            // A regular file's mark unread reads set; a folder's is always read.
            const int attr = !fileMarks && name == QLatin1String("unmarked.txt") ? want.Attr | faArchive : want.Attr;
            EXPECT_EQ(got.Attr, attr);
            // The flags are held twice in a record, and both copies must follow the same rule
            // about the mark.
            EXPECT_EQ(got.FindData.FileAttributes, static_cast<uint32_t>(attr));
            EXPECT_EQ(got.Size, want.Size);
            EXPECT_EQ(got.TimeStamp, want.TimeStamp);
            EXPECT_EQ(got.NameError, want.NameError);
            EXPECT_EQ(got.FindData.FileName, want.FindData.FileName);
            EXPECT_EQ(got.FindData.FileSize, want.FindData.FileSize);
            EXPECT_EQ(got.FindData.LastWriteTime, want.FindData.LastWriteTime);
            // Following a link to learn its kind reads it, which may move its
            // own access time between the searches.
            if (!(want.Attr & faReparsePoint)) {
                EXPECT_EQ(got.FindData.LastAccessTime, want.FindData.LastAccessTime);
            }
            EXPECT_EQ(got.FindData.CreationTime, want.FindData.CreationTime);
            EXPECT_EQ(got.FindData.Reserved0, want.FindData.Reserved0);
        }
    }
    // A link to a folder carries both flags, so a caller that descends into folders has to test
    // for the link as well.
    EXPECT_EQ(byPath.at(QStringLiteral("to folder")).Attr & (faReparsePoint | faDirectory),
              static_cast<int>(faReparsePoint | faDirectory));
    EXPECT_EQ(byPath.at(QStringLiteral("readonly.txt")).Attr & faReadOnly, static_cast<int>(faReadOnly));
    EXPECT_EQ(byPath.at(QStringLiteral(".hidden")).Attr & faHidden, static_cast<int>(faHidden));
}

TEST(PropertySets, NothingToReadAndNothingToWrite)
{
    // Starts with one set in it, so that a read which leaves the old content in place would be
    // noticed.
    TFileSummary summary{TFilePropertySet{QUuid::createUuid(), {}}};
    EXPECT_EQ(ReadFileSummary(QStringLiteral("/etc/hostname"), summary), ERROR_SUCCESS);
    EXPECT_TRUE(summary.isEmpty());
    // With nothing to write the file is not needed, so even a path that does not exist gives
    // success. The copy below succeeds for the same reason, as its source has no properties.
    EXPECT_EQ(WriteFileSummary(QStringLiteral("/nonexistent"), summary), ERROR_SUCCESS);
    EXPECT_EQ(CopyFileSummary(QStringLiteral("/etc/hostname"), QStringLiteral("/nonexistent")), ERROR_SUCCESS);
    summary.append(TFilePropertySet{QUuid::createUuid(), {TFileProperty{2, QStringLiteral("Title")}}});
    // Now there is a property to store, and the missing file becomes an error.
    EXPECT_NE(WriteFileSummary(QStringLiteral("/nonexistent"), summary), ERROR_SUCCESS);
}
