// Records, names and the archive-level file routines of zip archives.
#include "engine/zip_archive_files.h"
#include "engine/zip_format.h"
#include "foundation/ext_file_stream.h"
#include "foundation/qstring_print.h"
#include "support/file_fixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

TEST(ZipNames, EntryNamesFromPathsUseSlashesAndKeepBackslashesInsideNames)
{
    // The second argument says whether the entry is a folder, and a folder's name ends in a slash.
    EXPECT_EQ(ZipEntryNameFromPath(QStringLiteral("sub/file.txt"), false), QStringLiteral("sub/file.txt"));
    // The leading slash goes and the doubled one shrinks to one, while the closing slash is kept
    // once for a folder.
    EXPECT_EQ(ZipEntryNameFromPath(QStringLiteral("/sub//dir/"), true), QStringLiteral("sub/dir/"));
    // A backslash is a legal character in a file name here, so it is stored as U+F05C. Stored
    // plainly, it would be read back as a separator, as the next test shows with sub\file.txt.
    EXPECT_EQ(ZipEntryNameFromPath(QStringLiteral("a\\b.txt"), false), QString::fromUtf16(u"a\uF05Cb.txt"));
}

TEST(ZipNames, StoredNamesBecomeSafeRelativePaths)
{
    // A refused name still yields a path, so both results are checked in each case. Parts made of
    // two dots are dropped, not resolved: a/../../x gives a/x and false, and a/.. gives a and
    // false. A drive or a server with its share is removed without a refusal, but a name with
    // nothing left, such as C:, is refused.
    struct Case {
        const char16_t* stored;
        const char16_t* path;
        bool ok;
    } cases[] = {
        {u"sub/file.txt", u"sub/file.txt", true},
        {u"sub\\file.txt", u"sub/file.txt", true},  // the other platform's archives
        {u"sub\\dir\\", u"sub/dir/", true},
        {u"a\uF05Cb.txt", u"a\\b.txt", true},  // a backslash inside a name stays in the name
        {u"/abs/file", u"abs/file", true},
        {u"\\abs\\file", u"abs/file", true},
        {u"C:\\x\\y.txt", u"x/y.txt", true},
        {u"c:/x", u"x", true},
        {u"\\\\server\\share\\dir\\f", u"dir/f", true},
        {u"//server/share/f", u"f", true},
        {u"./a/./b", u"a/b", true},
        {u"../x", u"x", false},
        {u"a/../../x", u"a/x", false},
        {u"..\\x", u"x", false},
        {u"a/..", u"a", false},
        {u"", u"", false},
        {u"/", u"", false},
        {u"C:", u"", false},
    };
    for (const Case& c : cases) {
        QString path;
        const bool ok = ZipNameToPath(QString::fromUtf16(c.stored), path);
        EXPECT_EQ(ok, c.ok) << QString::fromUtf16(c.stored).toStdString();
        EXPECT_EQ(path, QString::fromUtf16(c.path)) << QString::fromUtf16(c.stored).toStdString();
    }
    QString path;
    // The explicit length of 3 carries the null character into the string; without it the
    // conversion would stop after the a, and a valid name would be tested.
    EXPECT_FALSE(ZipNameToPath(QString::fromUtf16(u"a\u0000b", 3), path));
}

TEST(ZipRecords, EntryRecordDerivesFolderAndZip64)
{
    // Only the name, the attributes and the last three values (offset, packed size, unpacked size)
    // vary, as the folder and Zip64 marks are derived from these.
    auto make = [](const char* name, uint16_t attr, int64_t ofs, int64_t csize, int64_t usize) {
        return TPkHeader(name, {}, 0, 0, 0, 0, attr, 20, 0, 0, 0, 0, 0, 0, ofs, csize, usize);
    };
    EXPECT_FALSE(make("empty.txt", 0x20, 0, 0, 0).IsDir);  // an empty file is a file
    EXPECT_TRUE(make("dir/", 0x10, 0, 0, 0).IsDir);
    // The closing backslash alone makes this a folder, as the attributes are 0.
    EXPECT_TRUE(make("dir\\", 0, 0, 0, 0).IsDir);
    EXPECT_TRUE(make("00000001", 0x10, 0, 0, 0).IsDir);  // encrypted folder name
    // The largest 32-bit value in all three fields still needs no Zip64; one more in the offset or
    // the unpacked size, as in the next two lines, does.
    EXPECT_FALSE(make("a", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF).Zip64);
    EXPECT_TRUE(make("a", 0, 0x100000000, 0, 0).Zip64);
    EXPECT_TRUE(make("a", 0, 0, 0, 0x100000000).Zip64);
    // The source has offset 10 and sizes 5 and 6, so it needs no Zip64 itself. The copy takes the
    // new offset, and its Zip64 mark has to follow from that offset instead of being copied. The
    // buffer "enc" is left behind, while the CRC and the encryption mode come along.
    const TPkHeader copy = TPkHeader::Assign(TPkHeader("x", "enc", 0, 0, 7, 9, 0x20, 51, 1, 99, 1, 3, 8, 2, 10, 5, 6), 0x1FFFFFFFF);
    EXPECT_EQ(copy.Offset, 0x1FFFFFFFF);
    EXPECT_TRUE(copy.EBuffer.isEmpty());
    EXPECT_TRUE(copy.Zip64);
    EXPECT_EQ(copy.CRC, 9u);
    EXPECT_EQ(copy.EncMode, 3);
}

TEST(ZipRecords, ZipErrorCarriesTheZipAction)
{
    const EZipError e(QStringLiteral("Error verifying"), 0x10C, QStringLiteral("detail"));
    // The action is added as 0x4000 to the code passed in: 0x10C becomes 0x410C.
    EXPECT_EQ(e.ZipError, 0x410C);
    EXPECT_EQ(e.SysErrorMsg, QStringLiteral("detail"));
    EXPECT_EQ(e.Message(), QStringLiteral("Error verifying"));
}

// An archive of nothing but a central directory of n empty headers and the
// end records as given.
QByteArray DirectoryOnly(int n, QByteArray end)
{
    QByteArray b;
    // Each header is 46 fixed bytes and a name of one byte, so 47 in all; the directory sizes in
    // the tests below, such as 94 for two entries, rest on this.
    for (int i = 0; i < n; ++i) b += ZipCentralHeaderBytes({}, "a", {}, 0, 0, 0);
    return b + end;
}

TEST(ZipRecords, EndRecordsOfForgedArchivesAreRefused)
{
    // Builds the 22 bytes of a plain end record. The entry count goes in twice, for this disk and
    // for the whole archive, and the final zero is the comment length.
    const auto endRecord = [](uint16_t disk, uint16_t dirDisk, uint16_t entries, uint32_t dirSize, uint32_t dirOffset) {
        QByteArray b;
        PutLE32(b, ZipEndRecordSig);
        PutLE16(b, disk);
        PutLE16(b, dirDisk);
        PutLE16(b, entries);
        PutLE16(b, entries);
        PutLE32(b, dirSize);
        PutLE32(b, dirOffset);
        PutLE16(b, 0);
        return b;
    };
    // The sizes decide most cases. Two headers take 94 bytes, so a directory of 94 bytes at offset
    // 10 would end at 104, past the start of the end record, and three entries need at least 3 *
    // 46 = 138 bytes. In the "comment" case five bytes follow a record that declares a comment of
    // length 0.
    struct Case {
        const char* what;
        QByteArray data;
        int rc;
    } cases[] = {
        {"empty file", QByteArray(), errZipSignature},
        {"good", DirectoryOnly(2, endRecord(0, 0, 2, 94, 0)), 0},
        {"comment", DirectoryOnly(2, endRecord(0, 0, 2, 94, 0) + "hello"), errZipSignature},
        {"directory beyond the end", DirectoryOnly(2, endRecord(0, 0, 2, 94, 10)), errRead},
        {"more entries than fit", DirectoryOnly(2, endRecord(0, 0, 3, 94, 0)), errRead},
        {"directory on a later disk", DirectoryOnly(0, endRecord(1, 2, 0, 0, 0)), errRead},
        {"offset says Zip64 without locator", DirectoryOnly(0, endRecord(0, 0, 0, 0, 0xFFFFFFFF)), errZipSignature},
        {"Zip64 record out of range",
         DirectoryOnly(0, QByteArray::fromHex("504b0607000000000000000001000000000000") + QByteArray(1, '\x80')
                              + endRecord(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)),
         errZipSignature},
    };
    for (Case& c : cases) {
        TMemoryStream s(c.data);
        TZipEndInfo info;
        EXPECT_EQ(ReadZipEndRecords(s, info), c.rc) << c.what;
    }

    // Exactly 65,535 entries: 0xFFFF is the true count when no locator follows.
    TMemoryStream many(DirectoryOnly(65535, endRecord(0, 0, 0xFFFF, 65535 * 47, 0)));
    TZipEndInfo info;
    ASSERT_EQ(ReadZipEndRecords(many, info), 0);
    EXPECT_EQ(info.TotalEntries, 65535);
    // The stream is not rewound after the read above, so the count must not depend on where that
    // read left the position.
    EXPECT_EQ(GetZipEntryCount(many), 65535);

    // 65,536 entries go through the Zip64 records.
    const QByteArray dir = DirectoryOnly(65536, {});
    // The plain record counts entries in 16 bits, where 65,536 would wrap to 0; the true count has
    // to come from the Zip64 record.
    TMemoryStream big(dir + ZipEndRecordBytes(0, 0, 65536, 65536, dir.size(), 0, dir.size()));
    ASSERT_EQ(ReadZipEndRecords(big, info), 0);
    EXPECT_TRUE(info.Zip64);
    EXPECT_EQ(info.TotalEntries, 65536);
    EXPECT_EQ(info.DirSize, dir.size());
}

TEST(ZipRecords, LocalHeaderWithZip64AndAesRecords)
{
    TZipHeaderFields h;
    h.Version = ZipVersionAes;
    h.Flags = zfEncrypted;
    h.Method = zmAes;
    h.Crc = 0x12345678;
    // Both 32-bit sizes at their maximum tell the reader to take the real ones from the Zip64
    // extra record.
    h.CSize = 0xFFFFFFFF;
    h.USize = 0xFFFFFFFF;
    TPKExtraEncField aes;
    aes.Mode = 3;
    // The Zip64 record holds the unpacked size first and the packed size second; swapping them
    // would swap USize and CSize below.
    const QByteArray extra = Zip64Extra({0x123456789, 0x100000001}) + aes.Bytes();
    QByteArray bytes = ZipLocalHeaderBytes(h, "dir\\name.bin", extra) + "DATA";
    TMemoryStream s(bytes);
    TZipFileInfo info;
    ASSERT_TRUE(ReadZipLocalHeader(s, info));
    EXPECT_EQ(info.Filename, QStringLiteral("dir/name.bin"));
    EXPECT_EQ(info.USize, 0x123456789);
    EXPECT_EQ(info.CSize, 0x100000001);
    EXPECT_EQ(info.KeyMode, 3);
    EXPECT_EQ(info.Crc, 0x12345678u);
    // The reader stops at the first byte of the entry's data, here the four bytes of DATA.
    EXPECT_EQ(s.Position(), bytes.size() - 4);

    // Every truncation of the header fails without an exception.
    for (int cut = 0; cut < bytes.size() - 4; ++cut) {
        TMemoryStream t(bytes.left(cut));
        EXPECT_FALSE(ReadZipLocalHeader(t, info)) << cut;
    }
    // An extra record that claims more than there is ends the walk.
    QByteArray lying = ZipLocalHeaderBytes({}, "n", QByteArray::fromHex("0100ff00") + QByteArray(8, 1));
    TMemoryStream l(lying);
    ASSERT_TRUE(ReadZipLocalHeader(l, info));
    EXPECT_EQ(info.USize, 0);
}

TEST(ZipArchiveFiles, SegmentNames)
{
    // The index counts from 0 and the suffix from 1, with at least two digits, so index 98 gives
    // z99 and index 99 grows to z100.
    EXPECT_EQ(ZipSegmentName(QStringLiteral("/b/Data.zip"), 0), QStringLiteral("/b/Data.z01"));
    EXPECT_EQ(ZipSegmentName(QStringLiteral("/b/Data.zip"), 98), QStringLiteral("/b/Data.z99"));
    EXPECT_EQ(ZipSegmentName(QStringLiteral("/b/Data.zip"), 99), QStringLiteral("/b/Data.z100"));
    // The dot in the folder name is not the start of an extension, so the suffix is appended to
    // the whole path.
    EXPECT_EQ(ZipSegmentName(QStringLiteral("/b.x/Data"), 1), QStringLiteral("/b.x/Data.z02"));
}

TEST(ZipArchiveFiles, RenameRetriesWithOneCounterPerCall)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.zip"));
    ASSERT_TRUE(WriteBytes(src, "not a zip"));
    std::vector<int> sleeps;
    int calls = 0;
    // Stands in for the real rename and fails each time, so the call ends only when its retries
    // run out.
    const auto failing = [&](const QString&, const QString&) {
        ++calls;
        return SysError(ERROR_ACCESS_DENIED);
    };
    // Records the waits instead of sleeping, which keeps the test fast.
    const auto sleep = [&](std::chrono::milliseconds ms) { sleeps.push_back(static_cast<int>(ms.count())); };
    EXPECT_EQ(RenameZipArchiveWith(src, dir.filePath(QStringLiteral("b.zip")), 5, failing, sleep), ERROR_ACCESS_DENIED);
    // One first try and one more after each of the 25 waits.
    EXPECT_EQ(calls, 26);
    EXPECT_EQ(sleeps.size(), 25u);
    EXPECT_EQ(sleeps.front(), 200);

    calls = 0;
    sleeps.clear();
    // A zero allows no retry: one try, no wait, and the error of that try is returned.
    EXPECT_EQ(RenameZipArchiveWith(src, dir.filePath(QStringLiteral("b.zip")), 0, failing, sleep), ERROR_ACCESS_DENIED);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(sleeps.empty());

    EXPECT_EQ(RenameZipArchive(dir.filePath(QStringLiteral("missing.zip")), src, 0), ERROR_FILE_NOT_FOUND);
}

// A split archive made by Info-ZIP: the naming rules are the same.
TEST(ZipArchiveFiles, WholeSplitArchiveIsSizedCopiedRenamedAndDeleted)
{
    QTemporaryDir dir;
    QByteArray data;
    for (uint32_t i = 0; i < 300000; ++i) data.append(static_cast<char>((i * 7919u) >> 3));
    ASSERT_TRUE(WriteBytes(dir.filePath(QStringLiteral("data.bin")), data));
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    // Stored without compression, the 300,000 bytes keep their size, so pieces of 100k (102,400
    // bytes) give two full segments and a remainder in arc.zip.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-s"),
                                      QStringLiteral("100k"), QStringLiteral("arc.zip"), QStringLiteral("data.bin")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    const QString arc = dir.filePath(QStringLiteral("arc.zip"));
    const int32_t n = GetZipSegmentCount(arc);
    // Only the numbered segments count, not the .zip file that ends the archive.
    ASSERT_EQ(n, 2);
    const int64_t size = GetZipArchiveSize(arc);
    EXPECT_EQ(size, QFileInfo(arc).size() + QFileInfo(ZipSegmentName(arc, 0)).size()
                        + QFileInfo(ZipSegmentName(arc, 1)).size());

    const QString copy = dir.filePath(QStringLiteral("copy.zip"));
    ASSERT_EQ(CopyZipArchive(arc, copy), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(ZipSegmentName(copy, 1)), ReadBytes(ZipSegmentName(arc, 1)));
    EXPECT_EQ(GetZipArchiveSize(copy), size);

    const QString moved = dir.filePath(QStringLiteral("moved.zip"));
    // Never over an existing file: the first segment's target is taken.
    ASSERT_TRUE(WriteBytes(ZipSegmentName(moved, 0), "in the way"));
    // The name moved.zip itself is free; the taken name of one segment is enough to refuse the
    // whole rename.
    EXPECT_EQ(RenameZipArchive(copy, moved, 0), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadBytes(ZipSegmentName(moved, 0)), QByteArray("in the way"));
    QFile::remove(ZipSegmentName(moved, 0));
    // Success here, with the full size checked below, shows that the refused rename lost no part
    // of the copy.
    ASSERT_EQ(RenameZipArchive(copy, moved, 0), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(copy));
    EXPECT_EQ(GetZipArchiveSize(moved), size);

    ASSERT_EQ(DeleteZipArchive(moved), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(moved));
    EXPECT_FALSE(Exists(ZipSegmentName(moved, 0)));
    EXPECT_FALSE(Exists(ZipSegmentName(moved, 1)));
    EXPECT_EQ(DeleteZipArchive(moved), ERROR_SUCCESS);  // nothing there

    TGzFileInfo info;
    info.Filename = QStringLiteral("untouched");
    // The archive was just deleted, so the result is 2, the system's code for a file not found,
    // and the caller's record stays as it was.
    EXPECT_EQ(GetZipFileInfo(moved, info), 2);
    EXPECT_EQ(info.Filename, QStringLiteral("untouched"));
    // Starts at a value other than 0 to show that the mode is reset even when the answer is false.
    // The original arc.zip is still there, as only its copy was moved and deleted.
    int32_t keyMode = 5;
    EXPECT_FALSE(ZipHasEncryptedNames(arc, keyMode));
    EXPECT_EQ(keyMode, 0);
}

}  // namespace
