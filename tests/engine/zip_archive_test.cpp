// Zip archives written and read back, by us and by other programs (Info-ZIP
// zip/unzip, 7-Zip, bsdtar), plain, AES-encrypted, split and Zip64.
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"
#include "foundation/file_attributes.h"
#include "foundation/file_times.h"
#include "foundation/qstring_print.h"
#include "support/file_fixtures.h"
#include "support/external_tool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Whole lines of 66 bytes are added until the size is reached, then the surplus is cut: 5,000
// bytes come from 76 lines (5,016). The same size gives the same bytes every time, so a test can
// call it again for the expected content.
QByteArray Compressible(qsizetype size)
{
    QByteArray data;
    const QByteArray line = "Backups are written line after line, and lines repeat themselves.\n";
    while (data.size() < size) data += line;
    data.truncate(size);
    return data;
}

// A source tree with the kinds of files an archive meets.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src = dir.filePath(QStringLiteral("src"));
        QDir().mkpath(src + QStringLiteral("/sub/deeper"));
        QDir().mkpath(src + QStringLiteral("/empty dir"));
        // Tests address these by position: files[2] and files[3] lie on both sides of the 20-byte
        // limit, files[5] is the random file. New files belong at the end.
        files = {
            {QStringLiteral("empty.txt"), QByteArray()},
            {QStringLiteral("one.bin"), QByteArray("x")},
            {QStringLiteral("nineteen.bin"), RandomData(19, 1)},
            {QStringLiteral("twenty.bin"), RandomData(20, 2)},
            {QStringLiteral("sub/text.txt"), Compressible(100000)},
            {QStringLiteral("sub/deeper/random.bin"), RandomData(TestBlock * 3 + 7, 3)},
            {QString::fromUtf8("sub/Grüße.txt"), QByteArray("oem name")},
            {QString::fromUtf8("sub/αβγ.txt"), QByteArray("utf-8 name")},
            {QStringLiteral("sub/back\\slash.txt"), QByteArray("one file, not a folder")},
        };
        for (const auto& [name, data] : files) ASSERT_TRUE(PutFile(src + QLatin1Char('/') + name, data)) << name.toStdString();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Writes every fixture file (and the folders) into an archive.
    void WriteTree(TZipWrite& zip, bool compress)
    {
        // The three folders go first, so files[k] is always entry 3 + k. The tests that write "3 +
        // 5" and the like depend on it.
        zip.AddDir(src + QStringLiteral("/sub/"));
        zip.AddDir(src + QStringLiteral("/sub/deeper/"));
        zip.AddDir(src + QStringLiteral("/empty dir/"));
        for (const auto& [name, data] : files) zip.AddFile(src + QLatin1Char('/') + name, name, compress);
        // The directory is written here, so callers can verify or reopen the archive straight away
        // but must add everything else before.
        zip.WriteDirectory();
    }

    // Extracts every entry into target through our reader and compares.
    // Archives of other programs on this system store a backslash inside a
    // name as it is; it reads as a folder separator.
    void ExtractAndCheck(const QString& archive, const QByteArray& password = QByteArray(), bool foreign = false)
    {
        TZipRead zip(archive, password);
        zip.ReadDirectory();
        // Named after the archive, so that several archives in one test do not unpack over each
        // other.
        const QString target = Path(QStringLiteral("out-") + QFileInfo(archive).completeBaseName());
        QDir().mkpath(target);
        int found = 0;
        for (int i = 0; i < zip.Count(); ++i) {
            const QString name = zip.Filename(i);
            const QString dest = target + QLatin1Char('/') + name;
            if (zip.Entry(i).IsDir) {
                EXPECT_TRUE(name.endsWith(QLatin1Char('/'))) << name.toStdString();
                QDir().mkpath(dest);
                continue;
            }
            // The parent is made for each file, because an archive need not list a folder before
            // the files in it, or at all.
            QDir().mkpath(QFileInfo(dest).path());
            zip.ExtractToFile(i, dest, false);
            // Nothing is returned here, so a difference can only show as an exception, which fails
            // the test. The loop below then checks against the original bytes, independently of
            // the reader.
            zip.CompareToFile(i, dest);
            for (const auto& [fname, data] : files) {
                QString expected = fname;
                if (foreign) expected.replace(QLatin1Char('\\'), QLatin1Char('/'));
                if (expected == name) {
                    EXPECT_EQ(GetFile(dest), data) << name.toStdString();
                    ++found;
                }
            }
        }
        // Counts the fixture files that were met, not the entries, so an archive may hold further
        // files, as the split one does with fill00 and big.bin.
        EXPECT_EQ(found, static_cast<int>(files.size()));
    }

    QTemporaryDir dir;
    QString src;
    std::vector<std::pair<QString, QByteArray>> files;
};

TEST_F(ZipArchiveTest, PlainArchivesPassUnzipAndComeBackWhole)
{
    for (bool compress : {true, false}) {
        const QString archive = Path(compress ? QStringLiteral("deflate.zip") : QStringLiteral("stored.zip"));
        {
            TZipWrite zip(archive, src);
            WriteTree(zip, compress);
            // Verify runs while the writer is still alive; the block then ends it before unzip
            // opens the file.
            zip.Verify();
        }
        const ToolResult t = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
        EXPECT_EQ(t.ExitCode, 0) << t.Output.toStdString();
        // The other program sees folders, not names with backslashes.
        const ToolResult list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        EXPECT_TRUE(list.Output.contains(QStringLiteral("sub/deeper/random.bin"))) << list.Output.toStdString();
        EXPECT_TRUE(list.Output.contains(QStringLiteral("empty dir/"))) << list.Output.toStdString();
        ExtractAndCheck(archive);
    }
    // A backslash inside a name stays inside the name on the way back.
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("out-deflate/sub/back\\slash.txt"))));
}

TEST_F(ZipArchiveTest, RatiosAndEmptyFileIsNoFolder)
{
    const QString archive = Path(QStringLiteral("r.zip"));
    TZipWrite zip(archive, src);
    int32_t ratio = 0;
    zip.AddFile(src + QStringLiteral("/sub/text.txt"), QStringLiteral("t"), ratio, true);
    EXPECT_GT(ratio, 0);
    EXPECT_LT(ratio, 100);
    zip.AddFile(src + QStringLiteral("/sub/deeper/random.bin"), QStringLiteral("r"), ratio, true);
    // With no gain from deflating, the ratio is -1 rather than 100. The same value comes back
    // below when compression was not asked for.
    EXPECT_EQ(ratio, -1);  // does not shrink
    zip.AddFile(src + QStringLiteral("/one.bin"), QStringLiteral("o"), ratio, false);
    EXPECT_EQ(ratio, -1);
    zip.AddFile(src + QStringLiteral("/empty.txt"), QStringLiteral("e"), ratio, true);
    // An entry without any data could be mistaken for a folder, so it is checked in the writer's
    // list and again after reading.
    EXPECT_FALSE(zip.Entry(zip.Count() - 1).IsDir);
    zip.WriteDirectory();

    // The writer still exists at this point, so WriteDirectory must have brought everything to
    // disk by itself.
    TZipRead read(archive);
    read.ReadDirectory();
    ASSERT_EQ(read.Count(), 4);
    EXPECT_FALSE(read.Entry(3).IsDir);
    read.ExtractToFile(3, Path(QStringLiteral("e.out")), false);
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("e.out"))).isFile());
}

TEST_F(ZipArchiveTest, RemLastDirDropsOnlyAFolderEntry)
{
    const QString archive = Path(QStringLiteral("d.zip"));
    TZipWrite zip(archive, src);
    zip.AddFile(src + QStringLiteral("/one.bin"), QStringLiteral("one.bin"), true);
    const int64_t before = QFileInfo(archive).size();
    zip.AddDir(src + QStringLiteral("/sub/"));
    EXPECT_EQ(zip.RemLastDir(), QStringLiteral("sub/"));
    // The size is back at the value after the first file, so the header of the folder was cut off
    // the archive and not just dropped from the list.
    EXPECT_EQ(QFileInfo(archive).size(), before);
    // The last entry is now a file: the call returns an empty name and leaves it in place.
    EXPECT_EQ(zip.RemLastDir(), QString());
    EXPECT_EQ(zip.Count(), 1);
    zip.AddDir(src);  // the base folder itself adds nothing
    // A folder that does not exist is passed over without an exception and without an entry.
    zip.AddDir(src + QStringLiteral("/missing/"));
    EXPECT_EQ(zip.Count(), 1);
}

TEST_F(ZipArchiveTest, AesArchivesOpenIn7zipAndBsdtarAndOnlyWithTheRightPassword)
{
    const QByteArray password = "correct horse battery";
    const QString archive = Path(QStringLiteral("aes.zip"));
    {
        TZipWrite zip(archive, src, password, 3);
        WriteTree(zip, false);  // compression is forced on with a password
        zip.Verify();
        // Entry 3 + 2 is nineteen.bin. AE-2 leaves out the checksum of the plain data, which for
        // so few bytes would give away much of the content.
        EXPECT_EQ(zip.Entry(3 + 2).EncVers, 2);  // 19 bytes: AE-2
        EXPECT_EQ(zip.Entry(3 + 3).EncVers, 1);  // 20 bytes: AE-1
        // 16 bytes of salt, 2 to check the password and 10 of authentication code make 28, with no
        // data between them.
        EXPECT_EQ(zip.Entry(3 + 0).CSize, 28);   // empty: the AES overhead alone
    }
    const ToolResult seven =
        RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p") + QString::fromLatin1(password), archive});
    EXPECT_EQ(seven.ExitCode, 0) << seven.Output.toStdString();
    const QString bsd = Path(QStringLiteral("bsdtar-out"));
    QDir().mkpath(bsd);
    const ToolResult tar = RunTool(QStringLiteral("bsdtar"),
                                   {QStringLiteral("-x"), QStringLiteral("--passphrase"), QString::fromLatin1(password),
                                    QStringLiteral("-f"), archive, QStringLiteral("-C"), bsd});
    EXPECT_EQ(tar.ExitCode, 0) << tar.Output.toStdString();
    EXPECT_EQ(GetFile(bsd + QStringLiteral("/sub/deeper/random.bin")), files[5].second);
    ExtractAndCheck(archive, password);

    // A wrong password leaves an existing file as it was.
    const QString existing = Path(QStringLiteral("keep.txt"));
    ASSERT_TRUE(PutFile(existing, "previous version"));
    TZipRead wrong(archive, "wrong password");
    // The names are not encrypted here, so the directory reads well even with the wrong password,
    // and only the extraction fails.
    wrong.ReadDirectory();
    try {
        wrong.ExtractToFile(3 + 5, existing, false);
        ADD_FAILURE() << "extracted with a wrong password";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.ZipError, 0x410B);
    }
    EXPECT_EQ(GetFile(existing), QByteArray("previous version"));
    // Nothing with .tmp in its name may be left beside the existing file after the failed
    // extraction.
    EXPECT_EQ(Entries(dir.path()).filter(QStringLiteral(".tmp")).size(), 0);

    // Without any password the encrypted entries are refused.
    TZipRead none(archive);
    none.ReadDirectory();
    EXPECT_THROW(none.ExtractToFile(3 + 5, existing, false), EZipError);
}

TEST_F(ZipArchiveTest, NonAsciiPasswordsOpenArchivesKeyedFromEitherCode)
{
    // bsdtar keys its entries from the password bytes it is given: the UTF-8
    // form in a UTF-8 locale, the Windows-1252 form for an archive of a
    // system that passes passwords in the ANSI code.
    const QString text = QString::fromUtf8("pässwörd");
    // The octal escapes spell the same password twice: ä is the two bytes 303 244 in UTF-8 and the
    // single byte 344 in Windows-1252. The doubled backslashes leave the decoding to printf in the
    // shell.
    const struct {
        const char* what;
        const char* passphrase;  // as printf writes it
    } makers[] = {{"bsdtar UTF-8", "p\\303\\244ssw\\303\\266rd"}, {"bsdtar Windows-1252", "p\\344ssw\\366rd"}};
    for (const auto& m : makers) {
        SCOPED_TRACE(m.what);
        const QString archive = Path(QString::fromLatin1(m.what).replace(QLatin1Char(' '), QLatin1Char('-')) + ".zip");
        // With sh -c the first argument after the script becomes $0, which is how the archive path
        // gets in without quoting trouble. The star expands in the source folder, where the
        // command runs.
        const QString script = QStringLiteral("bsdtar --format zip --options zip:encryption=aes256 "
                                              "--passphrase \"$(printf '%1')\" -cf \"$0\" *")
                                   .arg(QLatin1String(m.passphrase));
        const ToolResult made = RunTool(QStringLiteral("sh"), {QStringLiteral("-c"), script, archive}, src);
        ASSERT_EQ(made.ExitCode, 0) << made.Output.toStdString();
        // The reader gets the same bytes for both archives, so it has to find the Windows-1252
        // form by itself when the first form does not fit.
        ExtractAndCheck(archive, PasswordBytes(text), true);
    }

    // Ours are keyed from the UTF-8 form, as the other programs read them.
    const QString ours = Path(QStringLiteral("ours.zip"));
    {
        TZipWrite zip(ours, src, PasswordBytes(text), 3);
        WriteTree(zip, false);
        zip.Verify();
    }
    const ToolResult seven = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p") + text, ours});
    EXPECT_EQ(seven.ExitCode, 0) << seven.Output.toStdString();
    const QString bsd = Path(QStringLiteral("bsdtar-ours"));
    QDir().mkpath(bsd);
    const ToolResult tar = RunTool(QStringLiteral("bsdtar"), {QStringLiteral("-x"), QStringLiteral("--passphrase"), text,
                                                             QStringLiteral("-f"), ours, QStringLiteral("-C"), bsd});
    EXPECT_EQ(tar.ExitCode, 0) << tar.Output.toStdString();
    EXPECT_EQ(GetFile(bsd + QStringLiteral("/sub/deeper/random.bin")), files[5].second);
}

TEST_F(ZipArchiveTest, EncryptedNamesAreListedOnlyWithThePassword)
{
    const QString archive = Path(QStringLiteral("names.zip"));
    {
        TZipWrite zip(archive, src, "secret", 1);
        zip.SetEncryptNames(true);
        ASSERT_TRUE(zip.EncryptNames());
        WriteTree(zip, true);
        // The sixth entry, nineteen.bin, goes by its number counted from 1, written with eight
        // digits.
        EXPECT_EQ(zip.Entry(5).FName, QByteArray("00000006"));
        zip.Verify();
    }
    // The real name must not appear anywhere in the raw file, neither in a local header nor in the
    // directory.
    EXPECT_FALSE(GetFile(archive).contains("random.bin"));
    int32_t keyMode = 0;
    // Answered without a password. The mode it reports is the 1 handed to the writer above.
    EXPECT_TRUE(ZipHasEncryptedNames(archive, keyMode));
    EXPECT_EQ(keyMode, 1);
    ExtractAndCheck(archive, "secret");

    TZipRead wrong(archive, "other");
    try {
        wrong.ReadDirectory();
        ADD_FAILURE() << "no error";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.ZipError, 0x410B);
    }
    // The failed read still leaves a usable list: 3 folders and 9 files under their number names,
    // with the folder mark intact.
    ASSERT_EQ(wrong.Count(), 3 + static_cast<int>(files.size()));
    EXPECT_EQ(wrong.Filename(0), QStringLiteral("00000001"));
    EXPECT_TRUE(wrong.Entry(0).IsDir);

    TZipWrite plain(Path(QStringLiteral("plain.zip")), src);
    plain.SetEncryptNames(true);
    // Without a password there is nothing to encrypt the names with, so the request has no effect.
    EXPECT_FALSE(plain.EncryptNames());
}

TEST_F(ZipArchiveTest, SplitArchiveFillsSegmentsExactlyAndReadsBack)
{
    // 200,000 stored bytes after a header that ends at 10,000, segments of
    // 65,536: three full segments and 13,392 bytes in the archive file.
    // Each local header: 30 bytes, the name, the 9 of the time record.
    const QByteArray filler = RandomData(10000 - (37 + 9) - 4 - (36 + 9), 7);
    const QByteArray big = RandomData(200000, 8);
    ASSERT_TRUE(PutFile(src + QStringLiteral("/fill00"), filler));
    ASSERT_TRUE(PutFile(src + QStringLiteral("/big.bin"), big));
    const QString archive = Path(QStringLiteral("split.zip"));
    {
        TZipWrite zip(archive, src, 65536);
        zip.AddFile(src + QStringLiteral("/fill00"), QStringLiteral("fill00"), false);
        // The next local header (30 + 7 + 9 bytes) ends at 10,000.
        EXPECT_EQ(zip.FilePosition(), 10000 - 30 - 7 - 9);
        zip.AddFile(src + QStringLiteral("/big.bin"), QStringLiteral("big.bin"), false);
        // 10,000 + 200,000 bytes less three segments of 65,536 (196,608) leave 13,392. The newest
        // part bears the archive's own name while the full ones have moved to segment names.
        EXPECT_EQ(QFileInfo(archive).size(), 13392);
        for (const auto& [name, data] : files) zip.AddFile(src + QLatin1Char('/') + name, name, true);
        zip.WriteDirectory();
        zip.Verify();
    }
    // Segment numbers start at 0, and each full segment has to use its size to the last byte.
    EXPECT_EQ(QFileInfo(ZipSegmentName(archive, 0)).size(), 65536);
    EXPECT_EQ(QFileInfo(ZipSegmentName(archive, 1)).size(), 65536);
    EXPECT_EQ(QFileInfo(ZipSegmentName(archive, 2)).size(), 65536);
    EXPECT_GE(GetZipSegmentCount(archive), 3);

    // 7-Zip reads split archives as they are.
    const ToolResult seven = RunTool(QStringLiteral("7zz"), {QStringLiteral("t"), archive});
    EXPECT_EQ(seven.ExitCode, 0) << seven.Output.toStdString();

    TZipRead read(archive);
    read.ReadDirectory();
    ASSERT_EQ(read.Count(), 2 + static_cast<int>(files.size()));
    // Entry 1 starts in the first segment and ends in the fourth part, so reading it crosses three
    // boundaries.
    read.ExtractToFile(1, Path(QStringLiteral("big.out")), false);
    EXPECT_EQ(GetFile(Path(QStringLiteral("big.out"))), big);
    read.CompareToFile(1, src + QStringLiteral("/big.bin"));
    ExtractAndCheck(archive);

    // A missing segment is named as such.
    QFile::remove(ZipSegmentName(archive, 1));
    try {
        read.ExtractToFile(1, Path(QStringLiteral("big2.out")), false);
        ADD_FAILURE() << "no error";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.ZipError, 0x4124);
    }
}

// Info-ZIP joins split archives whose entries cross at most one segment
// boundary (its join miscounts longer ones, its own split archives too).
TEST_F(ZipArchiveTest, SplitArchiveJoinedByZipPassesUnzip)
{
    const QString archive = Path(QStringLiteral("split2.zip"));
    {
        TZipWrite zip(archive, src, 120000);
        WriteTree(zip, false);
        zip.Verify();
    }
    ASSERT_GE(GetZipSegmentCount(archive), 1);
    const QString joined = Path(QStringLiteral("joined.zip"));
    // A split size of 0 makes zip join the parts, and --out sends the result to a new file, so the
    // split archive stays for our own reader.
    const ToolResult j = RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("0"),
                                                         archive, QStringLiteral("--out"), joined});
    ASSERT_EQ(j.ExitCode, 0) << j.Output.toStdString();
    const ToolResult t = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), joined});
    EXPECT_EQ(t.ExitCode, 0) << t.Output.toStdString();
    ExtractAndCheck(archive);
}

TEST_F(ZipArchiveTest, EncryptedSplitArchiveAndFullDisk)
{
    const QString archive = Path(QStringLiteral("esplit.zip"));
    {
        TZipWrite zip(archive, src, 30000, "pw", 2);
        WriteTree(zip, true);
        zip.Verify();
    }
    ExtractAndCheck(archive, "pw");

    TZipWrite zip(Path(QStringLiteral("full.zip")), src, 30000);
    int asked = 0;
    // Stands in for the free space of the volume: 1,000 bytes are less than one segment of 30,000.
    zip.FreeSpace = [](const QString&) { return int64_t(1000); };
    // The answer is true from the first call on. The add then ends with the disk-full error, and
    // the count shows that the question came only once.
    zip.OnFullDisk = [&] { return ++asked > 0; };
    try {
        zip.AddFile(src + QStringLiteral("/sub/deeper/random.bin"), QStringLiteral("r"), false);
        ADD_FAILURE() << "no error";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.ZipError, 0x4107);
    }
    EXPECT_EQ(asked, 1);
    // A full disk leaves the archive marked as failed, other than a source that is missing.
    EXPECT_TRUE(zip.ErrorFlag());
}

TEST_F(ZipArchiveTest, AddFilesTakesMasksUpToAnEmptyOne)
{
    const QString archive = Path(QStringLiteral("masks.zip"));
    TZipWrite zip(archive, src);
    int32_t count = 0;
    QStringList errors;
    // Only the top folder is searched: text.txt further down matches the first mask but is not
    // counted.
    zip.AddFiles(src, QStringLiteral("*.txt;o*"), QStringLiteral("x"), count, &errors);
    EXPECT_EQ(count, 2);  // empty.txt, one.bin
    // The empty mask ends the list, so the *.txt behind it does not bring in the other text files
    // of the folder. The count is added to, not reset: 2 + 1 = 3.
    zip.AddFiles(src + QStringLiteral("/sub"), QStringLiteral("text*;;*.txt"), QString(), count, &errors);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(zip.EntryName(0).left(2), QStringLiteral("x/"));
}

TEST_F(ZipArchiveTest, StreamsAndTheirNames)
{
    const QString archive = Path(QStringLiteral("stream.zip"));
    {
        TZipWrite zip(archive, src);
        TMemoryStream log(Compressible(5000));
        zip.AddStream(log, QStringLiteral("report.log"), true);
        zip.WriteDirectory();
    }
    TZipRead read(archive);
    read.ReadDirectory();
    TMemoryStream out;
    // The name is found although its case differs from the stored one. An unknown name returns
    // false and does not throw.
    EXPECT_TRUE(read.ExtractToStream(QStringLiteral("REPORT.LOG"), out));
    EXPECT_EQ(out.Data(), Compressible(5000));
    EXPECT_FALSE(read.ExtractToStream(QStringLiteral("missing"), out));
}

TEST_F(ZipArchiveTest, FailedAddsLeaveTheArchiveAsItWas)
{
    const QString archive = Path(QStringLiteral("fail.zip"));
    TZipWrite zip(archive, src);
    zip.AddFile(src + QStringLiteral("/one.bin"), QStringLiteral("one.bin"), true);
    // The size with one good entry in it. Every failed add below has to bring the archive back to
    // exactly this.
    const int64_t size = QFileInfo(archive).size();
    // Turns the outcome of an add into a number that can be compared, 0 for no error. Exceptions
    // of other types pass through and fail the test.
    const auto code = [&](const std::function<void()>& add) {
        try {
            add();
        } catch (const EZipError& e) {
            return e.ZipError;
        }
        return 0;
    };
    EXPECT_EQ(code([&] { zip.AddFile(src + QStringLiteral("/missing"), QStringLiteral("m"), true); }), 0x410E);
    EXPECT_FALSE(zip.ErrorFlag());

    // A file that grows while it is read.
    const QString growing = src + QStringLiteral("/sub/deeper/random.bin");
    // Each report with data read appends to the source, so the file ends up longer than it was
    // when the add began.
    zip.OnProgress = [&](TFileAction, int64_t count, bool) {
        if (count > 0) {
            QFile f(growing);
            f.open(QIODevice::Append);
            f.write("more");
        }
    };
    EXPECT_EQ(code([&] { zip.AddFile(growing, QStringLiteral("g"), false); }), 0x4104);
    EXPECT_EQ(QFileInfo(archive).size(), size);

    // Cancelled from a progress report.
    zip.OnProgress = [&](TFileAction, int64_t count, bool) {
        if (count > 0) zip.Cancel();
    };
    EXPECT_EQ(code([&] { zip.AddFile(src + QStringLiteral("/sub/text.txt"), QStringLiteral("t"), true); }), 0x4180);
    EXPECT_EQ(QFileInfo(archive).size(), size);
    // Neither the grown nor the cancelled file stays in the list; one.bin is the only entry.
    EXPECT_EQ(zip.Count(), 1);
}

TEST_F(ZipArchiveTest, VerifyFindsDamagedData)
{
    for (const QByteArray& password : {QByteArray(), QByteArray("pw")}) {
        const QString archive = Path(QStringLiteral("damaged.zip"));
        TZipWrite zip(archive, src, password);
        zip.AddFile(src + QStringLiteral("/sub/text.txt"), QStringLiteral("text.txt"), true);
        zip.WriteDirectory();
        // The untouched archive has to pass first, so that the failure below can only come from
        // the changed byte.
        zip.Verify();
        {
            // One byte of the entry data changed behind the writer's back.
            QFile f(archive);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // In the plain archive the data begins at 30 + 8 + 9 = 47 (header, name, time record),
            // so byte 60 belongs to the entry's data and not to its header.
            f.seek(60);
            char c = 0;
            f.read(&c, 1);
            f.seek(60);
            // Flipping a bit is sure to change the byte, whatever it was. The second seek is
            // needed because the read moved the position on.
            c = static_cast<char>(c ^ 0x10);
            f.write(&c, 1);
        }
        try {
            zip.Verify();
            ADD_FAILURE() << "no error";
        } catch (const EZipError& e) {
            // Damage may come to light while the data is unpacked or only in the final check, so
            // either code is accepted.
            EXPECT_TRUE(e.ZipError == 0x410C || e.ZipError == 0x4104) << std::hex << e.ZipError;
        }
    }
}

// Years the DOS field cannot hold (before 1980, after 2107) and one it can,
// each written by the writer's two ways of adding a file.
TEST_F(ZipArchiveTest, LastWriteTimesOutsideTheDosYearsReachOtherToolsAndComeBack)
{
    // The extended record holds signed 32-bit seconds, up to 2,147,483,647. The time in 2110 is
    // 4,420,108,800 and does not fit. The order here is also the order of the entries, which the
    // loop over the reader relies on.
    const struct {
        const char* name;
        int64_t secs;
        bool extendedField;  // the time fits the extended time record the Unix tools read
    } times[] = {
        {"1975.txt", 171036000, true},    // 1975-06-02 14:00 UTC
        {"2001.txt", 987654321, true},    // 2001-04-19, within the DOS years
        {"2110.txt", 4420108800, false},  // 2110-01-25: only the NTFS record holds it
    };
    const QString dated = Path(QStringLiteral("dated"));
    QDir().mkpath(dated);
    for (const auto& t : times) {
        const QString file = dated + QLatin1Char('/') + QLatin1String(t.name);
        ASSERT_TRUE(PutFile(file, t.name));
        SetMtime(file, t.secs);
    }
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "added ahead" : "added");
        const QString archive = Path(ahead ? QStringLiteral("dated-ahead.zip") : QStringLiteral("dated.zip"));
        {
            TZipWrite zip(archive, dated);
            for (const auto& t : times) {
                const QString file = dated + QLatin1Char('/') + QLatin1String(t.name);
                TFindData find;
                ASSERT_TRUE(FindFileData(file, find));
                int32_t ratio = 0;
                if (ahead) zip.AddFileAhead(file, QLatin1String(t.name), find, false);
                else zip.AddFile(file, QLatin1String(t.name), find, ratio, false);
            }
            zip.WriteDirectory();
        }
        // Our reader, one entry at a time and several at once.
        TZipRead zip(archive);
        zip.ReadDirectory();
        const QString ours = Path(QStringLiteral("ours"));
        // Both rounds unpack into the same folder, so what the first round left must not be taken
        // for results of the second.
        QDir(ours).removeRecursively();
        QDir().mkpath(ours);
        std::vector<TZipRead::TExtractItem> items;
        for (int i = 0; i < zip.Count(); ++i) {
            EXPECT_EQ(zip.Entry(i).LastWriteUnixTime(), times[i].secs) << times[i].name;
            // The first entry goes through the single extraction and the other two through the
            // joint one, as both have to restore the time.
            if (i == 0) zip.ExtractToFile(i, ours + QLatin1Char('/') + zip.Filename(i), false);
            else items.push_back({i, ours + QLatin1Char('/') + zip.Filename(i)});
        }
        zip.ExtractFiles(items, false, [](size_t, const EZipError* e) {
            EXPECT_EQ(e, nullptr) << (e ? e->Message().toStdString() : "");
            return true;
        });
        // Compared in nanoseconds, so a time rounded to the two seconds of the DOS field would
        // show. The largest value, about 4.4e18, still fits 64 signed bits.
        for (const auto& t : times)
            EXPECT_EQ(MtimeNs(ours + QLatin1Char('/') + QLatin1String(t.name)), t.secs * 1000000000) << t.name;

        // The other programs: each restores the times its records can
        // hold (7-Zip reads the NTFS record too).
        const struct {
            const char* what;
            QString program;
            QStringList args;
            bool ntfs;
        } tools[] = {
            {"unzip", QStringLiteral("unzip"), {QStringLiteral("-qo"), archive, QStringLiteral("-d")}, false},
            {"bsdtar", QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C")}, false},
            {"7z", QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-y"), archive}, true},
        };
        for (const auto& tool : tools) {
            const QString out = Path(QStringLiteral("by-") + QLatin1String(tool.what));
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            QStringList args = tool.args;
            // 7-Zip wants the target joined to its -o switch, while the other two take it as the
            // argument after -d or -C.
            if (tool.ntfs) args << QStringLiteral("-o") + out;
            else args << out;
            const ToolResult r = RunTool(tool.program, args);
            ASSERT_EQ(r.ExitCode, 0) << tool.what << r.Output.toStdString();
            for (const auto& t : times) {
                // A program that does not read the NTFS record cannot know the time in 2110, so
                // nothing is expected of it there.
                if (!t.extendedField && !tool.ntfs) continue;
                EXPECT_EQ(MtimeNs(out + QLatin1Char('/') + QLatin1String(t.name)), t.secs * 1000000000)
                    << tool.what << " " << t.name;
            }
        }
    }
}

// Archives of other programs ------------------------------------------------

TEST_F(ZipArchiveTest, ArchivesOfOtherProgramsAreReadAndChecked)
{
    struct Maker {
        const char* what;
        QString program;
        QStringList args;
        QByteArray password;
    } makers[] = {
        {"zip deflate", QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("../zip.zip"), QStringLiteral(".")}, {}},
        {"zip Zip64", QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("-fz"), QStringLiteral("../zip64.zip"), QStringLiteral(".")}, {}},
        {"zip stored", QStringLiteral("zip"), {QStringLiteral("-qr0"), QStringLiteral("../zip0.zip"), QStringLiteral(".")}, {}},
        {"7zz deflate", QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("../7z.zip"), QStringLiteral(".")}, {}},
        {"7zz AES-256", QStringLiteral("7zz"),
         {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=AES256"), QStringLiteral("-pgeheim"),
          QStringLiteral("../7zaes.zip"), QStringLiteral(".")},
         "geheim"},
        {"7zz AES-128 stored", QStringLiteral("7zz"),
         {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"), QStringLiteral("-mem=AES128"),
          QStringLiteral("-pgeheim"), QStringLiteral("../7zaes0.zip"), QStringLiteral(".")},
         "geheim"},
    };
    // Each program runs inside the source folder and writes one level up, so the archive does not
    // pack itself.
    for (const Maker& m : makers) {
        const ToolResult made = RunTool(m.program, m.args, src);
        ASSERT_EQ(made.ExitCode, 0) << m.what << made.Output.toStdString();
        // The archive is always the last argument but one. Cutting three characters takes off the
        // leading dots and slash: ../zip64.zip becomes zip64.zip in the test folder.
        const QString archive = Path(m.args[m.args.size() - 2].mid(3));
        SCOPED_TRACE(m.what);
        ExtractAndCheck(archive, m.password, true);
    }
}

// Archives of the usual Unix tools: the permission bits of their entries
// (a read-only file has no DOS mark there) come back, and an archive in the
// traditional zip encryption is refused as such, not as a wrong password.
TEST_F(ZipArchiveTest, ForeignEntriesKeepTheirModesAndZipCryptoIsRefusedAsSuch)
{
    const QString foreign = Path(QStringLiteral("foreign"));
    QDir().mkpath(foreign);
    const struct {
        const char* name;
        uint32_t mode;
    } fixture[] = {{"read-only.txt", 0444}, {"group.txt", 0640}, {"run.sh", 0755}};
    for (const auto& f : fixture) {
        const QString file = foreign + QLatin1Char('/') + QLatin1String(f.name);
        ASSERT_TRUE(PutFile(file, f.name));
        // The mode is set after writing, because the umask would alter it at creation and 0444
        // would forbid the writing.
        ASSERT_EQ(chmod(QFile::encodeName(file).constData(), f.mode), 0);
    }
    const QStringList names = {QStringLiteral("read-only.txt"), QStringLiteral("group.txt"), QStringLiteral("run.sh")};
    const QString python = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                          "    for name in sys.argv[2:]: z.write(name)\n");
    const struct {
        const char* what;
        QString program;
        QStringList args;  // the archive's name, then the files
        bool zipCrypto;
    } makers[] = {
        {"python zipfile", QStringLiteral("python3"), QStringList{QStringLiteral("-c"), python, QStringLiteral("../py.zip")} + names, false},
        {"bsdtar", QStringLiteral("bsdtar"), QStringList{QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"), QStringLiteral("../bsd.zip")} + names, false},
        {"zip -P", QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), QStringLiteral("../zc.zip")} + names, true},
        {"7z ZipCrypto", QStringLiteral("7z"), QStringList{QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=ZipCrypto"), QStringLiteral("-ppw"), QStringLiteral("../7zc.zip")} + names, true},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.what);
        // The archive stands right before the three file names. For python that is 6 - 1 - 3 = 2,
        // the argument after -c and the script.
        const QString archiveArg = m.args[m.args.size() - 1 - names.size()];
        const QString archive = Path(archiveArg.mid(3));
        const ToolResult made = RunTool(m.program, m.args, foreign);
        ASSERT_EQ(made.ExitCode, 0) << made.Output.toStdString();
        // This is the right password for the two encrypted archives, so their refusal cannot be
        // blamed on it. The plain ones have to open in spite of it.
        TZipRead zip(archive, "pw");
        zip.ReadDirectory();
        ASSERT_EQ(zip.Count(), 3);
        // Already known once the directory is read, before anything is extracted: all three
        // entries or none.
        EXPECT_EQ(zip.ForeignEncryptedCount(), m.zipCrypto ? 3 : 0);
        const QString out = Path(QStringLiteral("out-") + QFileInfo(archive).completeBaseName());
        QDir().mkpath(out);
        for (int i = 0; i < zip.Count(); ++i) {
            const QString dest = out + QLatin1Char('/') + zip.Filename(i);
            // Looked up by name, because the order of the entries is up to the program that made
            // the archive.
            const auto& f = *std::find_if(std::begin(fixture), std::end(fixture),
                                          [&](const auto& x) { return zip.Filename(i) == QLatin1String(x.name); });
            if (m.zipCrypto) {
                try {
                    zip.ExtractToFile(i, dest, false);
                    ADD_FAILURE() << "extracted";
                } catch (const EZipError& e) {
                    // A code of its own, different from the 0x410B of a wrong password, with the
                    // name of the method in the message.
                    EXPECT_EQ(e.ZipError, 0x4122) << std::hex << e.ZipError;
                    EXPECT_TRUE(e.SysErrorMsg.contains(QStringLiteral("ZipCrypto"))) << e.SysErrorMsg.toStdString();
                }
                EXPECT_THROW(zip.CompareToFile(i, foreign + QLatin1Char('/') + zip.Filename(i)), EZipError);
                // The refusal must come before a target file is created.
                EXPECT_FALSE(QFileInfo::exists(dest));
                continue;
            }
            zip.ExtractToFile(i, dest, false);
            EXPECT_EQ(GetFile(dest), QByteArray(f.name));
            struct stat st {};
            ASSERT_EQ(stat(QFile::encodeName(dest).constData(), &st), 0);
            // The mask drops the file type and keeps the permission bits, so 0100444 compares as
            // 0444. The match is exact: the umask of the test run must not take bits away.
            EXPECT_EQ(st.st_mode & 07777, f.mode) << f.name << " " << std::oct << (st.st_mode & 07777);
        }
    }
}

}  // namespace
