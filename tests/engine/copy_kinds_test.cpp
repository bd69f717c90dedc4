// Every kind of single-file copy, written, read back, restored and compared
// with its source; the plain formats also opened by the system's tools.
#include "engine/copy_error_msg.h"
#include "engine/restore_threads.h"
#include "engine/file_copy_worker.h"
#include "engine/write_streams.h"
#include "engine/zip_archive_files.h"
#include "engine_test_support.h"
#include "support/file_fixtures.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <future>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// RestoreWorker, IsZip and IsGz each sort these values by hand, so a new kind needs a place in all
// three. The numeric value goes into the random seed of the round-trip test, so reordering changes
// the generated bytes but none of the expectations.
enum class Kind { Plain, Gzip, GzipEncrypted, Encrypted, ZipStored, ZipDeflated, ZipEncrypted };

// One row holds what a test needs to write a copy of that kind and judge it. The password flag
// decides whether a TEncryption is handed to the worker, and ext is appended to the name of the
// copy.
struct KindInfo {
    Kind kind;
    const char* name;
    const char* ext;
    bool password;
    TCopyOptions options;
    // ErrorType() is expected to equal this even after a copy that succeeded, and a cancelled copy
    // is expected to end with this value OR-ed with errUserBreak.
    int32_t action;  // of the copying worker
};

// Gzip and GzipEncrypted have the same options, as have ZipStored and ZipEncrypted; the password
// alone makes the difference. For zip, coCompress next to coZipCompress asks for a deflated entry,
// and without it the entry is stored. The loops over this table pick up a new row by themselves.
const KindInfo Kinds[] = {
    {Kind::Plain, "plain", "", false, {}, errActCopy},
    {Kind::Gzip, "gzip", ".gz", false, {coCompress}, errActGzip},
    {Kind::GzipEncrypted, "gze", ".gze", true, {coCompress}, errActGzip},
    {Kind::Encrypted, "enc", ".enc", true, {}, errActEncrypt},
    {Kind::ZipStored, "zip-stored", ".zip", false, {coZipCompress}, errActZip},
    {Kind::ZipDeflated, "zip", ".zip", false, {coZipCompress, coCompress}, errActZip},
    {Kind::ZipEncrypted, "zip-aes", ".zip", true, {coZipCompress}, errActZip},
};

// Makes a new TEncryption on every call, so workers built from separate calls share no cipher
// object. The text is taken as UTF-8 before it becomes the key material.
std::shared_ptr<TEncryption> Password(const char* text = "correct horse", int keyMode = 3)
{
    return std::make_shared<TEncryption>(PasswordBytes(QString::fromUtf8(text)), keyMode, TestBlock);
}

TCopyOptions WithAll(TCopyOptions o)
{
    for (const TCopyOption extra : {coVerify, coTimeStamp, coAttributes, coCheckTime}) o += extra;
    return o;
}

// Picks the reader that matches the writer. Plain and Encrypted leave the switch by break and
// share TDecryptThread, which for a plain copy gets a null enc. There is no default label, so a
// compiler that checks switches over enums can point at a kind that was added without a case.
std::unique_ptr<TCopyThread> RestoreWorker(Kind kind, const QString& copy, const QString& dest,
                                           std::shared_ptr<TEncryption> enc)
{
    switch (kind) {
    case Kind::Gzip:
    case Kind::GzipEncrypted: return std::make_unique<TGUnZipThread>(copy, dest, enc, TestBlock);
    case Kind::ZipStored:
    case Kind::ZipDeflated:
    case Kind::ZipEncrypted: return std::make_unique<TUnZipThread>(copy, dest, enc, TestBlock);
    case Kind::Plain:
    case Kind::Encrypted: break;
    }
    return std::make_unique<TDecryptThread>(copy, dest, enc, TestBlock);
}

// Gives the zip flag of TCompareThread. No kind is both zip and gz; for Plain and Encrypted both
// flags are false, and the password pointer is then what tells the two apart.
bool IsZip(Kind k)
{
    return k == Kind::ZipStored || k == Kind::ZipDeflated || k == Kind::ZipEncrypted;
}
bool IsGz(Kind k)
{
    return k == Kind::Gzip || k == Kind::GzipEncrypted;
}

// A worker that writes a copy, lets the test change things, then reads it back.
class TamperingCopy : public TFileCopyWorker {
public:
    using TFileCopyWorker::TFileCopyWorker;
    // The worker has to stop here and not in the base destructor: by then Between would be
    // destroyed and Execute would no longer resolve to this class while the thread might still be
    // inside it.
    ~TamperingCopy() override { StopWorker(); }
    // Runs on the worker's thread, after the copy is written and before it is read back. It must
    // be set before the worker starts, since calling an empty std::function throws. The reference
    // to the pointer lets a test exchange the password as well as damage the file.
    std::function<void(const QString& written, std::shared_ptr<TEncryption>& enc)> Between;

protected:
    // Writes with the method of the format, calls Between, then reads back with the method of the
    // same format. FZipCompress is asked first in both places because a deflated zip has FCompress
    // set too and would otherwise be taken for a gzip copy.
    void Execute() override
    {
        EngineError code = 0;
        if (FZipCompress) {
            code = OpenStreams();
            if (code == 0) code = ZipSingleFile(FCompress);
            // If opening or zipping failed there is nothing to complete, and the streams opened so
            // far are released instead. The gzip and encrypt branches need no such step here
            // because each is a single call.
            if (code == 0) code = CompleteCopy(false, false, false);
            else ReleaseStreams();
        } else if (FCompress) {
            code = GZipFile();
        } else {
            code = EncryptFile();
        }
        // A failed write skips both the change and the read-back, so its own code reaches Finish
        // and is not covered by a later one.
        if (code == 0) {
            // The change has to go to the file just written: the final destination still holds the
            // previous file until the check has passed. FCrypting is passed itself, not a copy of
            // it, so a replaced password is the one the read-back uses.
            Between(WrittenDestName(), FCrypting);
            code = FZipCompress ? VerifyZip() : FCompress ? VerifyGz() : VerifyEncrypted();
        }
        // Every branch ends here, whether it failed or not, so the worker reports exactly one
        // result.
        Finish(code);
    }
};

}  // namespace

// For each kind and size a file is copied, restored by the matching worker and finally compared,
// still packed, with its source. The comparison therefore checks a second reading path that does
// not go through the restored file.
TEST(CopyKinds, EveryKindRoundTripsForEveryFixtureSize)
{
    QTemporaryDir tmp;
    for (const KindInfo& k : Kinds) {
        for (const qsizetype size : FixtureSizes) {
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(size));
            // Each combination gets a directory of its own, so the listing of "restored" further
            // down can hold nothing from another round.
            const QString dir = tmp.filePath(QStringLiteral("%1-%2").arg(QLatin1String(k.name)).arg(size));
            ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/restored")));
            const QString source = dir + QStringLiteral("/Straße.bin");
            const QString copy = dir + QStringLiteral("/copy") + QLatin1String(k.ext);
            const QString restored = dir + QStringLiteral("/restored/Straße.bin");
            // The seed is fixed by size and kind, so a failure repeats with the same bytes.
            // Multiplying by 31, which is more than the seven kinds, keeps combinations apart:
            // size 2 with kind 3 gives 65, size 3 with kind 0 gives 93.
            const QByteArray data = RandomData(size, static_cast<quint32>(size) * 31 + static_cast<quint32>(k.kind));
            ASSERT_TRUE(PutFile(source, data));
            // A time far from the present shows that the copy took it over; a copy that merely got
            // the time of its creation would fail the checks below.
            SetMtime(source, 1500000000);
            // The same object serves the writer, the restore and the comparison one after the
            // other, so using it once must not spoil it for the next worker.
            const auto enc = k.password ? Password() : nullptr;

            TFileCopyWorker writer(source, copy, enc, WithAll(k.options), TestBlock);
            ASSERT_EQ(RunWorker(writer), 0) << writer.SysErrorMsg().toStdString();
            EXPECT_EQ(writer.ErrorType(), k.action);
            // The braces make the product 64 bits wide. 1500000000 * 1000000000 is 1.5e18, which
            // fits int64_t but would overflow an int.
            EXPECT_EQ(MtimeNs(copy), int64_t{1500000000} * 1000000000);
            // The growth does not depend on the contents: an empty source gives 38 bytes and one
            // of 100 bytes gives 138, so the ciphertext is not padded to a block.
            if (k.kind == Kind::Encrypted) {
                EXPECT_EQ(GetFile(copy).size(), size + 38) << "key mode 3: 38 bytes more";
            }
            // The ratio is in thousandths, so 1000 means as large as the source. An empty source
            // is left out of the lower branch because there is no ratio to a total of zero.
            if (k.kind == Kind::Plain) {
                EXPECT_EQ(writer.Ratio(), -1);
            } else if (k.options.Contains(coCompress) && !k.password && size > 0) {
                EXPECT_GE(writer.Ratio(), 1000) << "random data does not shrink";
            }

            auto restore = RestoreWorker(k.kind, copy, restored, enc);
            ASSERT_EQ(RunWorker(*restore), 0) << restore->SysErrorMsg().toStdString();
            EXPECT_EQ(GetFile(restored), data);
            EXPECT_EQ(MtimeNs(restored), int64_t{1500000000} * 1000000000);
            // Also proves that the restore left no temporary file beside its result.
            EXPECT_EQ(Entries(dir + QStringLiteral("/restored")), QStringList{QStringLiteral("Straße.bin")});

            // The copy comes first and the reference second. The reference is the original source,
            // not the restored file, so an error in the restore cannot hide one here.
            TCompareThread compare(copy, source, enc, IsGz(k.kind), IsZip(k.kind), TestBlock);
            EXPECT_EQ(RunWorker(compare), 0) << compare.SysErrorMsg().toStdString();
        }
    }
}

// Reading our copies with our own code could miss a mistake made alike on both sides, so other
// programs judge them here. Each copy is first tested for integrity, then unpacked to standard
// output and compared byte for byte.
TEST(CopyKinds, SystemToolsReadThePlainCopies)
{
    QTemporaryDir tmp;
    for (const qsizetype size : FixtureSizes) {
        SCOPED_TRACE(size);
        const QString source = tmp.filePath(QStringLiteral("data-%1.bin").arg(size));
        const QByteArray data = RandomData(size, static_cast<quint32>(size) + 99);
        ASSERT_TRUE(PutFile(source, data));

        const QString gz = source + QStringLiteral(".gz");
        // A null password and no extra options: the worker is asked for just the format.
        TFileCopyWorker gzip(source, gz, nullptr, {coCompress}, TestBlock);
        ASSERT_EQ(RunWorker(gzip), 0);
        EXPECT_EQ(RunToolForData(QStringLiteral("gzip"), {QStringLiteral("-t"), gz}), 0);
        QByteArray out;
        // With -c the data goes to standard output and the .gz file stays in place. The size 0
        // round checks that an empty result is still a success.
        EXPECT_EQ(RunToolForData(QStringLiteral("gunzip"), {QStringLiteral("-c"), gz}, &out), 0);
        EXPECT_EQ(out, data);

        // The stored and the deflated entry get different suffixes, so both archives can exist
        // side by side for the same source.
        for (const bool deflate : {false, true}) {
            const QString zip = source + (deflate ? QStringLiteral(".d.zip") : QStringLiteral(".s.zip"));
            TCopyOptions o{coZipCompress};
            if (deflate) o += coCompress;
            TFileCopyWorker zipper(source, zip, nullptr, o, TestBlock);
            ASSERT_EQ(RunWorker(zipper), 0);
            EXPECT_EQ(RunToolForData(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
            // -p writes the bare contents without any file names or messages, which is what makes
            // the comparison with data possible.
            EXPECT_EQ(RunToolForData(QStringLiteral("unzip"), {QStringLiteral("-p"), zip}, &out), 0);
            EXPECT_EQ(out, data);
        }

        // The AES single-file zip opens in an AES-capable zip program.
        const QString aes = source + QStringLiteral(".aes.zip");
        TFileCopyWorker encrypter(source, aes, Password("s3cret", 3), {coZipCompress}, TestBlock);
        ASSERT_EQ(RunWorker(encrypter), 0);
        // 7z takes the password directly behind -p, without a space; a separate argument would be
        // read as a file name. The text must match the one given to Password above.
        EXPECT_EQ(RunToolForData(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-ps3cret"), aes}), 0);
        EXPECT_EQ(RunToolForData(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-ps3cret"), aes}, &out), 0);
        EXPECT_EQ(out, data);
    }
}

// ß and § exist in Latin-1 and Ω does not, which is where the gzip expectations part. The zip flag
// is expected for all three names. Whatever the header holds, reading it back must give the full
// name.
TEST(CopyKinds, ANameIsStoredInTheCodeEachFormatCanHold)
{
    QTemporaryDir tmp;
    const struct {
        const char16_t* name;
        uint8_t gzOs;
        bool zipUtf8;
    } cases[] = {{u"Straße.txt", 0, true}, {u"§1.txt", 0, true}, {u"Ωmega.txt", 11, true}};
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        const QString source = tmp.filePath(name);
        ASSERT_TRUE(PutFile(source, "x"));
        TFileCopyWorker gz(source, source + QStringLiteral(".gz"), nullptr, {coCompress}, TestBlock);
        ASSERT_EQ(RunWorker(gz), 0);
        const QByteArray gzBytes = GetFile(source + QStringLiteral(".gz"));
        // Byte 9 is the last of the fixed gzip header: two signature bytes, method, flags, four
        // bytes of time and one of extra flags come before it.
        EXPECT_EQ(static_cast<uint8_t>(gzBytes[9]), c.gzOs) << name.toStdString();
        TGzFileInfo info;
        ASSERT_TRUE(GetGzFileInfo(source + QStringLiteral(".gz"), info));
        EXPECT_EQ(info.Filename, name);

        TFileCopyWorker zip(source, source + QStringLiteral(".zip"), nullptr, {coZipCompress}, TestBlock);
        ASSERT_EQ(RunWorker(zip), 0);
        const QByteArray zipBytes = GetFile(source + QStringLiteral(".zip"));
        // The zip flag word lies at offsets 6 and 7 with the low byte first, so bit 11, 0x0800,
        // shows up as 0x08 in byte 7.
        EXPECT_EQ((static_cast<uint8_t>(zipBytes[7]) & 0x08) != 0, c.zipUtf8) << name.toStdString();
        TMemoryStream s(zipBytes);
        TZipLocalHeader h;
        ASSERT_TRUE(ReadSingleZipLocalHeader(s, h));
        EXPECT_EQ(h.Filename, name);
        // Tests the bit alone, since other bits of the flag word, such as the one for UTF-8 names,
        // may be set beside it.
        EXPECT_EQ(h.Flag & 0x80, 0x80) << "marked as a single-file copy";
    }
}

// Single-file zip copies as the usual tools see them: names in UTF-8 made
// on Unix (not in the DOS code page of an MS-DOS archive), and last-write
// times the DOS field cannot hold.
TEST(CopyKinds, SingleZipCopiesKeepNamesAndTimesForTheSystemTools)
{
    QTemporaryDir tmp;
    // The years lie on purpose at the edges: 1975 is before the first DOS year, 1980, and
    // 4102444800 is above 2147483647 but below 4294967296, so it fits 32 bits only without a sign.
    const struct {
        const char* name;
        int64_t secs;
    } cases[] = {
        {"Ümlaut äöü ß.txt", 171036000},  // 1975
        {"smile 😀.txt", 1500000000},
        {"中文名.txt", 1500000000},
        {"plain.txt", 4102444800},  // 2100: beyond the 32-bit signed time, within the extended record
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        const QString source = tmp.filePath(name);
        // The contents are the file's own name, so an extracted file with the right name but
        // another entry's data would be noticed.
        ASSERT_TRUE(PutFile(source, c.name));
        SetMtime(source, c.secs);
        // Two cases have the same time, 1500000000; the hash of the name keeps their archives
        // apart. The archive's own name stays ASCII, so only the stored entry name is put to the
        // test.
        const QString zip = tmp.filePath(QStringLiteral("copy-%1.zip").arg(c.secs) + QString::number(qHash(name)));
        TFileCopyWorker zipper(source, zip, nullptr, {coZipCompress, coCompress}, TestBlock);
        ASSERT_EQ(RunWorker(zipper), 0);

        // Prints the name, the system the entry was made on and the UTF-8 bit. Python's zipfile
        // takes these from the central directory, so this covers other bytes than the local
        // header.
        ToolResult r = RunTool(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys, zipfile; i = zipfile.ZipFile(sys.argv[1]).infolist()[0]; "
                                               "print(i.filename, i.create_system, i.flag_bits & 0x800)"),
                                zip});
        // Flag bit 11 for a name that is not ASCII, as the archives have it.
        const bool ascii = name.toUtf8() == name.toLatin1();
        // For an ASCII name both encodings give the same bytes. "Ü" takes two bytes in UTF-8 and
        // one in Latin-1, so they differ there. Expected are "plain.txt 3 0" and, for instance,
        // "中文名.txt 3 2048", where 2048 is 0x800.
        EXPECT_EQ(r.Output.trimmed(), name + (ascii ? QStringLiteral(" 3 0") : QStringLiteral(" 3 2048")));
        r = RunTool(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), zip});
        EXPECT_EQ(r.Output.trimmed(), name);
        r = RunTool(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), zip});
        // A search and not an equality, because the technical listing holds many other lines
        // besides this one.
        EXPECT_TRUE(r.Output.contains(QStringLiteral("Path = ") + name)) << r.Output.toStdString();
        for (const QString& tool : {QStringLiteral("unzip"), QStringLiteral("bsdtar")}) {
            const QString out = tmp.filePath(tool + QStringLiteral("-out"));
            // The output directory is shared by all cases of one tool. Without emptying it the
            // listing below would also show the files of earlier cases, and an overwrite question
            // could stop the tool.
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            r = tool == QStringLiteral("unzip") ? RunTool(tool, {QStringLiteral("-q"), zip, QStringLiteral("-d"), out})
                                                : RunTool(tool, {QStringLiteral("-xf"), zip, QStringLiteral("-C"), out});
            ASSERT_EQ(r.ExitCode, 0) << r.Output.toStdString();
            EXPECT_EQ(Entries(out), QStringList{name}) << tool.toStdString();
            EXPECT_EQ(GetFile(out + QLatin1Char('/') + name), QByteArray(c.name)) << tool.toStdString();
            // The time must be exact to the second. The DOS field counts in steps of two seconds
            // and starts in 1980, so the tools cannot get the 1975 value from it.
            EXPECT_EQ(MtimeNs(out + QLatin1Char('/') + name), c.secs * 1000000000) << tool.toStdString();
        }
        // Our own reading of the copy: name and time.
        TGzFileInfo info;
        // Success is 0 here, while GetGzFileInfo answers with true; the two checks are not
        // interchangeable.
        ASSERT_EQ(GetZipFileInfo(zip, info), 0);
        EXPECT_EQ(info.Filename, name);
        // UnixTime has 32 bits without a sign, so 4102444800 survives the cast unchanged.
        EXPECT_EQ(info.UnixTime, static_cast<uint32_t>(c.secs));
    }
}

TEST(CopyKinds, EmptyCopiesHaveTheirExactLayout)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("e"));
    ASSERT_TRUE(PutFile(source, QByteArray()));
    // gzip keeps the last-write time in its header. Only a fixed time lets the whole file be
    // compared with a constant below.
    SetMtime(source, 0x5F000000);

    TFileCopyWorker gz(source, source + QStringLiteral(".gz"), nullptr, {coCompress}, TestBlock);
    ASSERT_EQ(RunWorker(gz), 0);
    // Compares the complete file, so any change to the header fields or their order shows up here,
    // even one that gzip programs would accept.
    EXPECT_EQ(GetFile(source + QStringLiteral(".gz")),
              QByteArray::fromHex("1f8b080c0000005f00001400010010000200000000000000000000000000000065000300"
                                  "0000000000000000"));

    TFileCopyWorker zip(source, source + QStringLiteral(".zip"), Password("pw", 3), {coZipCompress, coCompress},
                       TestBlock);
    // The salt differs in every run, so unlike the gzip copy this one is checked field by field.
    ASSERT_EQ(RunWorker(zip), 0);
    const QByteArray z = GetFile(source + QStringLiteral(".zip"));
    TMemoryStream s(z);
    TZipLocalHeader h;
    ASSERT_TRUE(ReadSingleZipLocalHeader(s, h));
    // 99 marks an AES entry; the method really used for the data is kept in the AES extra field
    // and read into AesMethod. It is expected to be 0, stored, although coCompress was asked for.
    EXPECT_EQ(h.Method, 99);
    EXPECT_EQ(h.Crc, 0u);
    // With a 256-bit key this is 16 bytes of salt, 2 of verifier and 10 of authentication code,
    // together 28, and no data.
    EXPECT_EQ(h.CSize, 28) << "an AES stream of no bytes: salt, verifier, code";
    EXPECT_EQ(h.AesMethod, 0);
    // The local header has 30 fixed bytes and is followed by the name, here the single letter "e",
    // so the extra field begins at 31.
    EXPECT_EQ(z.mid(30 + 1, 4), QByteArray::fromHex("01990700"));
    EXPECT_EQ(static_cast<uint8_t>(z[30 + 1 + 4]), 2) << "AE-2";
}

namespace {

// Damages file at offset by turning its byte over.
void FlipByte(const QString& file, qint64 offset)
{
    QFile x(file);
    // A failed ASSERT leaves this helper only, not the test that called it; the test still goes on
    // to the read-back, with the failure already recorded.
    ASSERT_TRUE(x.open(QIODevice::ReadWrite));
    ASSERT_TRUE(x.seek(offset));
    char byte = 0;
    ASSERT_TRUE(x.getChar(&byte));
    // getChar moved the position on by one, so without this second seek the next byte would be
    // overwritten.
    ASSERT_TRUE(x.seek(offset));
    // The complement differs from the old byte in all eight bits, so the file is changed whatever
    // the salt made of it.
    ASSERT_TRUE(x.putChar(static_cast<char>(~byte)));
}

}  // namespace

// Each row writes a copy, spoils the file or the password between writing and reading, and expects
// the read-back to fail. Since the destination existed before, the test also shows that the
// replacement happens after the check.
TEST(CopyKinds, ReadBackFindsDamageAndWrongPasswordsAsErrors)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    ASSERT_TRUE(PutFile(source, RandomData(3 * TestBlock, 5)));
    const struct {
        const char* what;
        TCopyOptions options;
        bool password;
        std::function<void(const QString&, std::shared_ptr<TEncryption>&)> change;
        // The low byte is the same in every row, for the same failed check. The leading digit
        // follows the format: 2 for gzip, 5 for encryption and 4 for zip.
        EngineError code;
    } cases[] = {
        {"gz header", {coCompress}, false, [](const QString& f, auto&) { QFile x(f); x.open(QIODevice::ReadWrite); x.write("XX"); }, 0x210C},
        {"gz data", {coCompress}, false, [](const QString& f, auto&) { QFile x(f); x.open(QIODevice::ReadWrite); x.seek(100); x.write("XXXX"); }, 0x210C},
        {"gze password", {coCompress}, true, [](const QString&, auto& e) { e = Password("wrong"); }, 0x210C},
        {"enc password", {}, true, [](const QString&, auto& e) { e = Password("wrong"); }, 0x510C},
        // Encrypted bytes differ in every run (a new salt): the byte is
        // turned over, since one written as it stands was already there one
        // time in 256, and that copy was not damaged at all.
        {"enc data", {}, true, [](const QString& f, auto&) { FlipByte(f, 5000); }, 0x510C},
        {"zip header", {coZipCompress}, false, [](const QString& f, auto&) { QFile x(f); x.open(QIODevice::ReadWrite); x.write("XX"); }, 0x410C},
        {"zip data", {coZipCompress, coCompress}, false, [](const QString& f, auto&) { QFile x(f); x.open(QIODevice::ReadWrite); x.seek(5000); x.write("XX"); }, 0x410C},
        {"zip password", {coZipCompress}, true, [](const QString&, auto& e) { e = Password("wrong"); }, 0x410C},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dest = tmp.filePath(QStringLiteral("copy%1").arg(n++));
        // A previous file is needed to show that a failed copy leaves it alone; it is also why
        // coOverwrite is added to the options below.
        ASSERT_TRUE(PutFile(dest, "previous"));
        TamperingCopy worker(source, dest, c.password ? Password() : nullptr, WithAll(c.options) + coOverwrite, TestBlock);
        // Has to be set before RunWorker starts the thread that calls it.
        worker.Between = c.change;
        EXPECT_EQ(RunWorker(worker), c.code);
        EXPECT_TRUE(IsEngineError(worker.ErrorCode())) << "a broken copy is an error, not a warning";
        EXPECT_EQ(GetFile(dest), QByteArray("previous")) << "a copy that fails its check replaces nothing";
    }
    // The source and one destination for each of the eight rows make nine entries; a forgotten
    // temporary file would make it ten.
    EXPECT_EQ(Entries(tmp.path()).size(), 1 + n) << "no temporary files left";
}

// Lets the data of a zip through and refuses the records after it. ZipSingleFile must return that
// failure, for an archive without its directory is unusable although its data was written.
TEST(CopyKinds, ZipRecordsThatCannotBeWrittenAreAnError)
{
    class RecordWriter : public TFileCopyWorker {
    public:
        using TFileCopyWorker::TFileCopyWorker;
        ~RecordWriter() override { StopWorker(); }
        // Borrowed, not owned. The test declares both streams before the worker, so they are
        // destroyed after it.
        TStream* source = nullptr;
        TStream* dest = nullptr;

    protected:
        void Execute() override
        {
            UseSource(source);
            UseDest(dest);
            // No file is opened in this run, so the name and size that go into the zip records are
            // filled in by hand. The five letters of "x.bin" are the 5 in the limit of the stream
            // below.
            SourceFileData.FileName = QStringLiteral("x.bin");
            SourceFileData.FileSize = source->Size();
            Finish(ZipSingleFile(true));
        }
    };
    // Random bytes do not shrink: deflate keeps them as one stored block that costs 5 bytes more,
    // hence 1005. With 30 + 5 for the local header the stream takes 1040 bytes, and the next write
    // fails.
    const QByteArray data = RandomData(1000, 6);
    for (const SysError sys : {ERROR_DISK_FULL, ERROR_ACCESS_DENIED}) {
        TMemoryStream source(data);
        // Room for the local header and the data, not for the directory.
        TFailingWriteStream<EWriteFileStreamError> dest(30 + 5 + 1005, EWriteFileStreamError(sys));
        RecordWriter worker(QString(), QStringLiteral("unused"), nullptr, {coZipCompress}, TestBlock);
        worker.source = &source;
        worker.dest = &dest;
        // The system error decides the low byte: a full disk gives 07, any other refusal tried
        // here 05.
        EXPECT_EQ(RunWorker(worker), sys == ERROR_DISK_FULL ? 0x4107 : 0x4105);
    }
}

TEST(CopyKinds, RestoreOverAnExistingFileNeedsTheRightPasswordAndIntactData)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("s.bin"));
    const QByteArray data = RandomData(3 * TestBlock + 7, 7);
    ASSERT_TRUE(PutFile(source, data));
    const QString existing = tmp.filePath(QStringLiteral("restored.bin"));

    for (const KindInfo& k : Kinds) {
        // A plain copy has no password and carries no check value, so a flipped byte in it could
        // not be told from good data.
        if (k.kind == Kind::Plain) continue;
        SCOPED_TRACE(k.name);
        const QString copy = tmp.filePath(QStringLiteral("copy-%1%2").arg(QLatin1String(k.name), QLatin1String(k.ext)));
        TFileCopyWorker writer(source, copy, k.password ? Password() : nullptr, k.options, TestBlock);
        ASSERT_EQ(RunWorker(writer), 0);

        // Puts the user's file back before each attempt, so one attempt cannot profit from the
        // state another left behind.
        const auto tryRestore = [&](std::shared_ptr<TEncryption> enc) {
            ASSERT_TRUE(PutFile(existing, "the file the user has"));
            auto restore = RestoreWorker(k.kind, copy, existing, enc);
            // With overwriting allowed, the refusal can only come from the password or the data
            // and not from the file being there.
            restore->SetOverwrite(true);
            const EngineError code = RunWorker(*restore);
            EXPECT_TRUE(IsEngineError(code)) << std::hex << code;
            EXPECT_EQ(GetFile(existing), QByteArray("the file the user has"));
        };
        if (k.password) {
            tryRestore(Password("wrong password"));
            if (k.kind != Kind::Encrypted) tryRestore(nullptr);  // an ".enc" without password is copied as it is
        }
        // One flipped byte in the data.
        QByteArray bytes = GetFile(copy);
        const QString damaged = copy + QStringLiteral(".damaged");
        // XOR with 0x10 changes exactly one bit, for example 0x41 to 0x51, so the byte is sure to
        // differ. The middle of the file is well past the headers, as the source is more than
        // three blocks long.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
        ASSERT_TRUE(PutFile(damaged, bytes));
        ASSERT_TRUE(PutFile(existing, "the file the user has"));
        // The correct password is used here, so it is the damage itself that has to be found.
        auto restore = RestoreWorker(k.kind, damaged, existing, k.password ? Password() : nullptr);
        restore->SetOverwrite(true);
        const EngineError code = RunWorker(*restore);
        EXPECT_TRUE(IsEngineError(code)) << std::hex << code;
        // The upper bits name the action and differ by kind, so only the low byte is compared.
        // Without a password the failure may have another cause, and being an error is enough.
        if (k.password) {
            EXPECT_EQ(code & 0xFF, errDecrypt);
        }
        EXPECT_EQ(GetFile(existing), QByteArray("the file the user has"));
    }
    QStringList leftovers = Entries(tmp.path()).filter(QStringLiteral(".tmp"));
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}

// Four independent scenes in one directory: a bare .enc, a missing password, damaged or foreign
// input, and a copy made by the system's gzip. The exact codes are checked because callers choose
// their message by them.
TEST(CopyKinds, RestoreCodesAndTimes)
{
    QTemporaryDir tmp;
    // An ".enc" made without time and attributes takes those of the file.
    const QString bare = tmp.filePath(QStringLiteral("bare.enc"));
    {
        auto enc = Password("pw", 1);
        TMemoryStream plain(QByteArray("hello")), out;
        // The encryption is called directly here and not through a copy worker, so the four
        // leading bytes of the file are written by hand before it. They must come first;
        // EncryptStreamEx continues behind them.
        out.WriteBuffer("KWE\x4A", 4);
        ASSERT_EQ(enc->EncryptStreamEx(plain, out, false), orOk);
        ASSERT_TRUE(PutFile(bare, out.Data()));
        SetMtime(bare, 1234567890);
        // The file was made in key mode 1 and the reader is set up with mode 3, and the restore
        // must still succeed.
        TDecryptThread d(bare, tmp.filePath(QStringLiteral("bare.txt")), Password("pw", 3), TestBlock);
        d.SetCopyTimeStamp(true);
        ASSERT_EQ(RunWorker(d), 0) << d.SysErrorMsg().toStdString();
        EXPECT_EQ(GetFile(tmp.filePath(QStringLiteral("bare.txt"))), QByteArray("hello"));
        // The file had no time stored inside, so the restored one gets the time set on the .enc
        // itself.
        EXPECT_EQ(MtimeNs(tmp.filePath(QStringLiteral("bare.txt"))), int64_t{1234567890} * 1000000000);
    }
    // A ".gze" restored without password: nothing is created.
    {
        const QString source = tmp.filePath(QStringLiteral("s.txt"));
        ASSERT_TRUE(PutFile(source, "secret"));
        TFileCopyWorker w(source, source + QStringLiteral(".gze"), Password(), {coCompress}, TestBlock);
        ASSERT_EQ(RunWorker(w), 0);
        TGUnZipThread g(source + QStringLiteral(".gze"), tmp.filePath(QStringLiteral("none.txt")), nullptr, TestBlock);
        EXPECT_EQ(RunWorker(g), 0x310B);
        // The refusal must come before the destination is created; an empty or unreadable file
        // would look like a result.
        EXPECT_FALSE(Exists(tmp.filePath(QStringLiteral("none.txt"))));
    }
    // Not a gzip file, and a zip entry altered after writing.
    {
        const QString notGz = tmp.filePath(QStringLiteral("x.gz"));
        ASSERT_TRUE(PutFile(notGz, "plain text"));
        TGUnZipThread g(notGz, tmp.filePath(QStringLiteral("x.txt")), nullptr, TestBlock);
        EXPECT_EQ(RunWorker(g), 0x3108) << "a header that is not there is an error on restore";

        const QString source = tmp.filePath(QStringLiteral("stored.txt"));
        ASSERT_TRUE(PutFile(source, RandomData(1000, 8)));
        const QString zip = source + QStringLiteral(".zip");
        TFileCopyWorker w(source, zip, nullptr, {coZipCompress}, TestBlock);
        ASSERT_EQ(RunWorker(w), 0);
        QByteArray bytes = GetFile(zip);
        // 30 header bytes and the 10 letters of "stored.txt" come first, so this falls near the
        // middle of the 1000 stored bytes. A stored entry has no deflate structure that could
        // break, so just the checksum can show the change.
        bytes[30 + 10 + 500] = static_cast<char>(bytes[30 + 10 + 500] ^ 1);
        ASSERT_TRUE(PutFile(zip, bytes));
        TUnZipThread u(zip, tmp.filePath(QStringLiteral("stored.out")), nullptr, TestBlock);
        EXPECT_EQ(RunWorker(u), 0x3104) << "the CRC of a stored entry is checked";
        EXPECT_FALSE(Exists(tmp.filePath(QStringLiteral("stored.out"))));
    }
    // A copy made by the system's gzip restores with its own name and size.
    {
        const QString source = tmp.filePath(QStringLiteral("foreign.txt"));
        const QByteArray data = RandomData(200000, 9);
        ASSERT_TRUE(PutFile(source, data));
        // -k keeps the source; without it gzip would delete the file after packing it.
        ASSERT_EQ(RunToolForData(QStringLiteral("gzip"), {QStringLiteral("-k"), source}), 0);
        TGUnZipThread g(source + QStringLiteral(".gz"), tmp.filePath(QStringLiteral("foreign.out")), nullptr, TestBlock);
        EXPECT_EQ(RunWorker(g), 0) << g.SysErrorMsg().toStdString();
        EXPECT_EQ(GetFile(tmp.filePath(QStringLiteral("foreign.out"))), data);
    }
}

// Shows how a code tells which file is to blame: a failure of the copy has 0x200 set on top of
// what the same failure gives for the reference, as in 0x30E against 0x10E.
TEST(CopyKinds, CompareCodes)
{
    QTemporaryDir tmp;
    const QString a = tmp.filePath(QStringLiteral("a"));
    const QString b = tmp.filePath(QStringLiteral("b"));
    const QString c = tmp.filePath(QStringLiteral("c"));
    const QByteArray data = RandomData(10000, 10);
    QByteArray other = data;
    // Changes the last of the 10000 bytes, so the files count as different only if they are read
    // to the very end.
    other[9999] = static_cast<char>(other[9999] ^ 1);
    ASSERT_TRUE(PutFile(a, data));
    ASSERT_TRUE(PutFile(b, other));
    // One byte longer and otherwise equal, which must give the size code 0x115 and not the
    // contents code 0x11E.
    ASSERT_TRUE(PutFile(c, data + "x"));
    const struct {
        QString copy, ref;
        EngineError code;
    } cases[] = {
        {a, a, 0},
        {b, a, 0x11E},
        {c, a, 0x115},
        {tmp.filePath(QStringLiteral("missing")), a, 0x30E},
        {a, tmp.filePath(QStringLiteral("missing")), 0x10E},
    };
    for (const auto& t : cases) {
        TCompareThread compare(t.copy, t.ref, nullptr, false, false, TestBlock);
        EXPECT_EQ(RunWorker(compare), t.code) << t.copy.toStdString();
        // A comparison copies nothing, so no action is reported, whether it succeeded or failed.
        EXPECT_EQ(compare.ErrorType(), 0);
    }
    EXPECT_TRUE(GetCopyErrorMsg(0x30E).startsWith(QStringLiteral("Error(2) - ")));

    // A copy that unpacks to more than the reference is a size mismatch,
    // found without holding all of it.
    const QString zip = tmp.filePath(QStringLiteral("c.zip"));
    TFileCopyWorker w(c, zip, nullptr, {coZipCompress, coCompress}, TestBlock);
    ASSERT_EQ(RunWorker(w), 0);
    TCompareThread compare(zip, a, nullptr, false, true, TestBlock);
    // The unpacked copy has 10001 bytes against 10000. The code is the 0x115 of the plain case
    // with the digit 4 of zip in front.
    EXPECT_EQ(RunWorker(compare), 0x4115);
    // The zip file is announced as gzip. The header failure has the same low byte, 08, as in the
    // restore of a file that is not gzip, with 0x200 added for the second file.
    TCompareThread wrongKind(zip, c, nullptr, true, false, TestBlock);
    EXPECT_EQ(RunWorker(wrongKind), 0x3308) << "the copy's header is the second file's failure";
}

// First every kind is cancelled once 2 MiB have passed, then one encrypted copy is paused and
// resumed. The 12 MiB source leaves plenty to do after that mark.
TEST(CopyKinds, CancelAndPauseInTheMiddleOfEveryKind)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("big.bin"));
    ASSERT_TRUE(PutFile(source, RandomData(12 * 1024 * 1024, 11)));
    for (const KindInfo& k : Kinds) {
        SCOPED_TRACE(k.name);
        const QString copy = tmp.filePath(QStringLiteral("copy-%1%2").arg(QLatin1String(k.name), QLatin1String(k.ext)));
        TFileCopyWorker writer(source, copy, k.password ? Password() : nullptr, k.options, TestBlock);
        // They make a handshake: the progress report says the mark is reached and then waits until
        // the other thread has cancelled, so the copy cannot finish first.
        std::promise<void> reached, cancelled;
        auto cancelledFuture = cancelled.get_future().share();
        bool signalled = false;
        writer.SetOnProgress([&](TFileAction, int64_t count, bool) {
            // A stage announces its total as a negative count, which this comparison ignores. The
            // flag is needed because setting a promise a second time throws.
            if (!signalled && count >= 2 * 1024 * 1024) {
                signalled = true;
                reached.set_value();
                cancelledFuture.wait();
            }
        });
        std::thread canceller([&] {
            reached.get_future().wait();
            writer.Cancel();
            cancelled.set_value();
        });
        EXPECT_EQ(RunWorker(writer), k.action | errUserBreak);
        // Must come before the end of the loop body, where the promises the thread uses are
        // destroyed.
        canceller.join();
        EXPECT_FALSE(Exists(copy));
    }

    // Paused while the AES stream runs (it waits on the worker's pause event),
    // then resumed: the copy completes.
    const QString gze = tmp.filePath(QStringLiteral("paused.gze"));
    TFileCopyWorker writer(source, gze, Password(), {coCompress, coVerify}, TestBlock);
    // Written by the progress handler and read by the controller thread, hence atomic. The bool
    // beside it is touched in the handler alone and needs no protection.
    std::atomic<int64_t> encrypted{0};
    std::promise<void> inAes;
    bool signalled = false;
    writer.SetOnProgress([&](TFileAction a, int64_t count, bool) {
        // Other stages and the announced total are passed over, so the pause falls while
        // encryption is running and the count compared later is that of encryption.
        if (a != acEncrypt || count < 0) return;
        encrypted = count;
        if (!signalled && count >= 2 * 1024 * 1024) {
            signalled = true;
            inAes.set_value();
        }
    });
    std::atomic<bool> heldStill{false};
    std::thread controller([&] {
        inAes.get_future().wait();
        writer.SetPaused(true);
        // A block under way when the pause was set may still be reported. Waiting before the first
        // reading keeps that report from being taken for movement.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int64_t before = encrypted;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // The test for Done rules out the other reason for a still count, a copy that has already
        // ended.
        heldStill = encrypted == before && !writer.Done();
        writer.SetPaused(false);
    });
    EXPECT_EQ(RunWorker(writer), 0);
    controller.join();
    EXPECT_TRUE(heldStill);
    TGUnZipThread check(gze, tmp.filePath(QStringLiteral("back.bin")), Password(), TestBlock);
    EXPECT_EQ(RunWorker(check), 0);
    // Shows that the interruption lost or repeated nothing in the encrypted data.
    EXPECT_EQ(GetFile(tmp.filePath(QStringLiteral("back.bin"))), GetFile(source));
}

TEST(CopyKinds, TwoLargeEncryptedCopiesAtOnceDoNotShareAStagingFile)
{
    QTemporaryDir tmp;
    // Above the in-memory limit, so both stage in files; few distinct bytes,
    // so the fastest level deflates it quickly.
    QByteArray base = RandomData(StageInMemoryLimit + 4096, 12);
    // Keeps the lowest three bits, so the letters are a to h: 0x0F becomes 7 and then 'h'.
    for (char& c : base) c = static_cast<char>('a' + (static_cast<uint8_t>(c) & 7));
    QByteArray second = base;
    // The sources differ in this one byte, and 'Z' does not occur in the first, so data that
    // crossed from one copy to the other would be seen.
    second[12345] = 'Z';
    const QString s1 = tmp.filePath(QStringLiteral("one.bin"));
    const QString s2 = tmp.filePath(QStringLiteral("two.bin"));
    ASSERT_TRUE(PutFile(s1, base));
    ASSERT_TRUE(PutFile(s2, second));
    // A separate directory for staging: the listing that must be empty would otherwise show the
    // sources and the copies.
    QTemporaryDir staging;

    TFileCopyWorker w1(s1, s1 + QStringLiteral(".gze"), Password("one"), {coCompress}, 0x100000);
    TFileCopyWorker w2(s2, s2 + QStringLiteral(".gze"), Password("two"), {coCompress}, 0x100000);
    // Both workers are started before either is waited for, so they stage at the same time. The
    // settings have to be made before Start.
    for (TFileCopyWorker* w : {&w1, &w2}) {
        w->SetCompressionLevel(TZCompressionLevel::zcFastest);
        w->SetTempDir(staging.path());
        w->Start();
    }
    ASSERT_TRUE(w1.WaitUntilDone());
    ASSERT_TRUE(w2.WaitUntilDone());
    ASSERT_EQ(w1.ErrorCode(), 0) << w1.SysErrorMsg().toStdString();
    ASSERT_EQ(w2.ErrorCode(), 0) << w2.SysErrorMsg().toStdString();
    EXPECT_TRUE(Entries(staging.path()).isEmpty());

    TGUnZipThread r1(s1 + QStringLiteral(".gze"), s1 + QStringLiteral(".out"), Password("one"), 0x100000);
    TGUnZipThread r2(s2 + QStringLiteral(".gze"), s2 + QStringLiteral(".out"), Password("two"), 0x100000);
    // The restores use the same staging directory and also run side by side, so the way back is
    // tested for mixing as well.
    r1.SetTempDir(staging.path());
    r2.SetTempDir(staging.path());
    r1.Start();
    r2.Start();
    ASSERT_TRUE(r1.WaitUntilDone());
    ASSERT_TRUE(r2.WaitUntilDone());
    EXPECT_EQ(r1.ErrorCode(), 0);
    EXPECT_EQ(r2.ErrorCode(), 0);
    // Compared as a bool, so a mismatch does not print two buffers that are larger than
    // StageInMemoryLimit.
    EXPECT_TRUE(GetFile(s1 + QStringLiteral(".out")) == base);
    EXPECT_TRUE(GetFile(s2 + QStringLiteral(".out")) == second);
}
