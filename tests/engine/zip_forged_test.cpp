// Archives from damaged disks or made to harm: the reader answers with a
// zip error and never writes outside the folder it restores to.
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"
#include "foundation/qstring_print.h"
#include "support/file_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Zip archives are put together by hand, or good ones are bent byte by byte, and TZipRead must
// answer them with an EZipError or with names that stay inside the target. HandArchive turns
// HandEntry records into bytes, Deflated packs data for them, and the fixture's Write places the
// result in its temporary folder. Lies in the directory are judged through ReadError, which stops
// after ReadDirectory; the other tests go on to extract and then look at what is on disk.
// ReadDirectory has to run before entries are counted, looked up or extracted.
struct HandEntry {
    QByteArray name;
    QByteArray data;          // as stored
    uint16_t method = zmStored;
    // Since 0 picks the real value here and in crc, an entry with data cannot be made to claim
    // size 0 or CRC 0.
    uint32_t usize = 0;       // 0: the data's size
    uint32_t crc = 0;         // 0: CRC-32 of the data
    int64_t offsetShift = 0;  // moves the central header's offset
};

// An archive written byte by byte, so that its fields can lie.
QByteArray HandArchive(const std::vector<HandEntry>& entries, const QByteArray& tail = QByteArray())
{
    // Local headers with their data and the central headers grow side by side, because the
    // directory can only follow once the data is complete.
    QByteArray body, dir;
    for (const HandEntry& e : entries) {
        TZipHeaderFields h;
        h.Method = e.method;
        // The default CRC covers the bytes as stored. That is right for stored entries only; a
        // deflated one needs crc and usize given for its unpacked data to be consistent.
        h.Crc = e.crc ? e.crc : Crc32(e.data);
        h.CSize = static_cast<uint32_t>(e.data.size());
        h.USize = e.usize ? e.usize : static_cast<uint32_t>(e.data.size());
        // Taken before the local header is appended, so with a shift of 0 it points exactly at
        // that header.
        const auto offset = static_cast<uint32_t>(body.size() + e.offsetShift);
        body += ZipLocalHeaderBytes(h, e.name, {}) + e.data;
        dir += ZipCentralHeaderBytes(h, e.name, {}, 0, 0x20, offset);
    }
    // The count goes into the end record twice, for this disk and in total; a forged count has to
    // change both.
    const auto n = static_cast<int64_t>(entries.size());
    return body + dir + ZipEndRecordBytes(0, 0, n, n, dir.size(), body.size(), body.size() + dir.size()) + tail;
}

// Packs data as a zip entry holds it: raw deflate, which the negative window bits select, without
// zlib's header and checksum.
QByteArray Deflated(const QByteArray& data)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can take
    // all the input; the unused rest is cut off by total_out afterwards.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// Gives the code of the zip error raised by opening the archive or reading its directory, or 0 if
// both succeed. Nothing is extracted, so damage that shows only in an entry's data gives 0.
// Exceptions of other types pass through and fail the calling test.
int32_t ReadError(const QString& archive, const QByteArray& password = QByteArray())
{
    try {
        TZipRead zip(archive, password);
        zip.ReadDirectory();
    } catch (const EZipError& e) {
        return e.ZipError;
    }
    return 0;
}

class ZipForgedTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(PutFile(path, data));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ZipForgedTest, NamesNeverLeadOutsideTheTarget)
{
    const QString archive = Write(QStringLiteral("names.zip"), HandArchive({
        {"../evil.txt", "up"},
        {"ok/../../evil2.txt", "up twice"},
        {"/abs.txt", "absolute"},
        {"C:\\drive.txt", "drive"},
        {"\\\\server\\share\\share.txt", "share"},
        {"sub\\win.txt", "windows separators"},
    }));
    TZipRead zip(archive);
    zip.ReadDirectory();
    ASSERT_EQ(zip.Count(), 6);
    // Two levels deep, so that "../evil.txt" taken literally would land in target, still within
    // the temporary folder, where its absence can be checked.
    const QString target = dir.filePath(QStringLiteral("target/inner"));
    QDir().mkpath(target);
    // Parent steps are dropped, not resolved: "ok/../../evil2.txt" is listed as "ok/evil2.txt".
    // Drives, shares and leading separators go too, and backslashes become slashes.
    const char* expected[] = {"evil.txt", "ok/evil2.txt", "abs.txt", "drive.txt", "share.txt", "sub/win.txt"};
    // Only names with a parent step are refused; the others are extracted under their shortened
    // names.
    const bool refused[] = {true, true, false, false, false, false};
    for (int i = 0; i < zip.Count(); ++i) {
        EXPECT_EQ(zip.Filename(i), QString::fromLatin1(expected[i]));
        EXPECT_EQ(zip.Entry(i).NameRefused, refused[i]) << expected[i];
        const QString dest = target + QLatin1Char('/') + zip.Filename(i);
        // Creates folders such as ok and sub first, so that a refusal comes from the name and not
        // from a missing folder.
        QDir().mkpath(QFileInfo(dest).path());
        if (refused[i]) {
            try {
                zip.ExtractToFile(i, dest, false);
                ADD_FAILURE() << "extracted " << expected[i];
            } catch (const EZipError& e) {
                EXPECT_EQ(e.ZipError, 0x4121);
            }
            EXPECT_FALSE(QFileInfo::exists(dest));
        } else {
            zip.ExtractToFile(i, dest, false);
            EXPECT_TRUE(QFileInfo(dest).isFile());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("target/evil.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil2.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs.txt")));
}

TEST_F(ZipForgedTest, LyingFieldsGiveZipErrors)
{
    const QByteArray good = HandArchive({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    // Without a tail the end record is the last 22 bytes, so fields can be reached from the end:
    // the directory offset is 6 bytes before it, the two entry counts 12 and 14.
    QByteArray zip64Lie = good;
    // The end record's offset says "look in the Zip64 record", none is there.
    SetLE32(zip64Lie, zip64Lie.size() - 6, 0xFFFFFFFF);
    QByteArray manyEntries = good;
    manyEntries[manyEntries.size() - 12] = '\x50';  // 80 entries in a directory of two headers
    manyEntries[manyEntries.size() - 14] = '\x50';
    QByteArray badSignature = good;
    // The search finds the first central header; byte 2 of its signature changes from 1 to 9.
    badSignature[good.indexOf(QByteArray::fromHex("504b0102"), 10) + 2] = 9;
    QByteArray badMethod = good;
    // The method is at byte 10 of the central header. The local header still says stored.
    badMethod[good.indexOf(QByteArray::fromHex("504b0102"), 10) + 10] = 12;  // bzip2
    struct Case {
        const char* what;
        QByteArray data;
        int32_t code;
    } cases[] = {
        {"good", good, 0},
        {"comment", HandArchive({{"a.txt", "alpha"}}).chopped(2) + QByteArray::fromHex("0500") + "hello", 0x4120},
        {"empty file", QByteArray(), 0x4120},
        {"end record only", HandArchive({}), 0},
        {"Zip64 lie", zip64Lie, 0x4120},
        {"entry count", manyEntries, 0x4104},
        {"central signature", badSignature, 0x4120},
        {"method", badMethod, 0x4122},
        {"offset past the directory", HandArchive({{"a.txt", "alpha", 0, 0, 0, 1000}}), 0x4104},
        {"overlapping entries", HandArchive({{"a.txt", "alpha"}, {"b.txt", "beta", 0, 0, 0, -38}}), 0x4109},
        {"stored sizes differ", HandArchive({{"a.txt", "alpha", zmStored, 99}}), 0x4104},
    };
    // Each case overwrites the same file, which works because the reader in ReadError is gone by
    // the time it returns. For the overlap case, "a.txt" takes 30 + 5 + 5 = 40 bytes, so the shift
    // of -38 puts the second entry at offset 2, inside the first.
    for (const Case& c : cases) {
        const QString path = Write(QStringLiteral("case.zip"), c.data);
        EXPECT_EQ(ReadError(path), c.code) << c.what;
    }
}

TEST_F(ZipForgedTest, DataBeyondTheEntrySizeIsNotWritten)
{
    // 10 MB of zeros deflate to a few KB; the entry claims 100 bytes.
    const QByteArray bomb = Deflated(QByteArray(10 * 1000 * 1000, '\0'));
    const QString archive = Write(QStringLiteral("bomb.zip"),
                                  HandArchive({{"z.bin", bomb, zmDeflated, 100, 0x12345678}}));
    TZipRead zip(archive);
    zip.ReadDirectory();
    // The destination already exists, to show that a failed extraction leaves the old content in
    // place.
    const QString existing = Write(QStringLiteral("z.bin"), "old");
    try {
        zip.ExtractToFile(0, existing, false);
        ADD_FAILURE() << "no error";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.ZipError, 0x4104);
    }
    EXPECT_EQ(GetFile(existing), QByteArray("old"));
    // The two are bomb.zip and z.bin, so this has to be checked before crc.zip is written.
    EXPECT_EQ(Entries(dir.path()).size(), 2);  // no temporary file left

    // A damaged stored entry is refused by its CRC-32.
    const QString bad = Write(QStringLiteral("crc.zip"), HandArchive({{"c.txt", "content", zmStored, 0, 1}}));
    TZipRead crc(bad);
    // Outside the EXPECT_THROW on purpose: a wrong CRC must not stop the directory from being
    // read, only the extraction.
    crc.ReadDirectory();
    EXPECT_THROW(crc.ExtractToFile(0, dir.filePath(QStringLiteral("c.txt")), false), EZipError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c.txt"))));
}

// Every shorter version of a real archive, and every archive with one byte
// changed, gives a zip error or (where the change hit nothing checked) data;
// never anything else.
TEST_F(ZipForgedTest, TruncatedAndCorruptedArchivesFailCleanly)
{
    const QString src = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(src);
    PutFile(src + QStringLiteral("/a.txt"), QByteArray(3000, 'a'));
    PutFile(src + QStringLiteral("/b.bin"), RandomData(700, 4));
    QByteArray archives[2];
    for (int k = 0; k < 2; ++k) {
        const QString path = dir.filePath(QStringLiteral("base%1.zip").arg(k));
        {
            // The second archive has a password and encrypted names, so the same damage is also
            // tried on the encrypted form. The block ends the writer's life before the file is
            // read back.
            TZipWrite zip(path, src, k ? QByteArray("pw") : QByteArray());
            if (k) zip.SetEncryptNames(true);
            zip.AddFile(src + QStringLiteral("/a.txt"), true);
            zip.AddFile(src + QStringLiteral("/b.bin"), false);
            zip.WriteDirectory();
        }
        archives[k] = GetFile(path);
    }
    const QString path = dir.filePath(QStringLiteral("bad.zip"));
    const QString out = dir.filePath(QStringLiteral("out"));
    int zipErrors = 0;
    // One damaged archive is written and read to the end, each entry both to a file by index and
    // to a stream by name. The first zip error ends the run for that archive, so it counts once at
    // most; any other exception escapes and fails the test.
    const auto tryAll = [&](const QByteArray& data, const QByteArray& password) {
        PutFile(path, data);
        try {
            TZipRead zip(path, password);
            zip.ReadDirectory();
            for (int i = 0; i < zip.Count(); ++i) {
                zip.ExtractToFile(i, out, false);
                TMemoryStream stream;
                zip.ExtractToStream(zip.Filename(i), stream);
            }
        } catch (const EZipError&) {
            ++zipErrors;
        }
    };
    for (int k = 0; k < 2; ++k) {
        const QByteArray& base = archives[k];
        const QByteArray password = k ? "pw" : "";
        const int step = k ? 5 : 2;  // the fuzz target goes further
        // Starts with an empty file and stops short of the full length, so every version tried
        // here really is cut.
        for (int cut = 0; cut < base.size(); cut += step) tryAll(base.left(cut), password);
        for (int i = 0; i < base.size(); i += step) {
            QByteArray changed = base;
            // XOR with a value other than 0 changes the byte whatever it was.
            changed[i] = static_cast<char>(changed[i] ^ 0x5A);
            tryAll(changed, password);
        }
    }
    // Guards against a reader that accepts nearly everything. For a plain archive of 1000 bytes,
    // the cuts at 0, 2, ... 998 make 500 tries, so even if all of them fail, one more error must
    // come from a changed byte or the encrypted archive.
    EXPECT_GT(zipErrors, archives[0].size() / 2);
}

}  // namespace
