/*
 * Checks the headers of three copy formats byte by byte: gzip, an encrypted format marked KWE, and
 * zip with a single entry. Writers turn values into header bytes; readers take them back from a
 * stream and, on success, leave it at the first data byte. The readers also get input they must
 * refuse or read only in part, and a file packed by the gzip program. Expected bytes are given in
 * hex with numbers in little-endian order, so 0x01020304 appears as 04030201.
 */
#include "engine/copy_formats.h"

#include "engine/name_code.h"
#include "engine_test_support.h"
#include "foundation/ext_file_stream.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Puts the value together byte by byte, so neither alignment nor the host's byte order matters; 50
// 4b 03 04 gives 0x04034B50. The top byte is cast before the shift, since 0x80 or more shifted by
// 24 would overflow int. The offset isn't checked: at + 4 must lie within the array.
uint32_t Le32(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// Flags 0x0c announce an extra field (4) and a name (8); 0x24 is the extra field plus encryption
// (0x20), without a name. The extra field takes 0x14 bytes, a 4-byte sub-field head and two 8-byte
// sizes still at zero, and grows by 6 to 0x1a when the KW sub-field carries the key mode. The name
// literal is split behind \xDF because the e would otherwise be read as another hex digit.
TEST(GzFormat, HeaderBytes)
{
    // Plain, name in the ANSI code.
    EXPECT_EQ(GzHeaderBytes(QStringLiteral("Straße.txt"), 0x5F5E1000, -1),
              Hex("1f8b080c 00105e5f 0000 1400 0100 1000 0000000000000000 0000000000000000") +
                  QByteArray("Stra\xDF" "e.txt", 10) + QByteArray(1, '\0'));
    // Encrypted, key mode 3, no name.
    EXPECT_EQ(GzHeaderBytes(QString(), 1, 3),
              Hex("1f8b0824 01000000 0000 1a00 0100 1000 0000000000000000 0000000000000000 4b57 0200 0300"));
    // A character above 0xFF: the name is UTF-8 and OS says so.
    const QByteArray utf = GzHeaderBytes(QStringLiteral("Ωmega"), 0, -1);
    // Byte 9 is the OS field, which tells the reader how the name is encoded: 11 here for UTF-8, 0
    // for ANSI.
    EXPECT_EQ(static_cast<uint8_t>(utf[9]), 11);
    EXPECT_TRUE(utf.endsWith(QStringLiteral("Ωmega").toUtf8() + QByteArray(1, '\0')));
    // "§" is ANSI (unlike in a zip name).
    EXPECT_EQ(static_cast<uint8_t>(GzHeaderBytes(QStringLiteral("§1.txt"), 0, -1)[9]), 0);
}

TEST(GzFormat, ReadingHeadersOfOursAndOthers)
{
    // Ours: header, 3 bytes of "data", trailer; sizes filled in.
    QByteArray ours = GzHeaderBytes(QStringLiteral("Grüße.txt"), 1234567, 2);
    // The sizes start at offset 16, behind 10 fixed bytes, 2 for the extra field's length and 4
    // for the sub-field head. They become 3 packed and 0x2a = 42 unpacked bytes; the trailer
    // repeats the 42.
    ours.replace(16, 16, Hex("0300000000000000 2a00000000000000"));
    const int dataStart = ours.size();
    ours += QByteArray("abc") + Hex("00000000 2a000000");
    {
        TMemoryStream s(ours);
        TGzHeader h;
        ASSERT_EQ(ReadGzHeaderEx(s, h), 0);
        EXPECT_EQ(h.Name, QStringLiteral("Grüße.txt"));
        EXPECT_EQ(h.UnixTime, 1234567u);
        EXPECT_EQ(h.KeyMode, 2);
        EXPECT_EQ(h.CSize, 3);
        EXPECT_EQ(h.USize, 42);
        EXPECT_TRUE(h.SizesStored);
        EXPECT_EQ(s.Position(), dataStart);
    }

    // Another program's member: sizes from the file's end, name in UTF-8
    // because OS is not 0.
    QTemporaryDir tmp;
    const QString plain = tmp.filePath(QStringLiteral("Ωmega.txt"));
    const QByteArray data = RandomData(100000, 1);
    ASSERT_TRUE(PutFile(plain, data));
    QProcess gzip;
    // Needs a gzip program on the search path; -k keeps the input file.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-k"), plain});
    ASSERT_TRUE(gzip.waitForFinished());
    ASSERT_EQ(gzip.exitCode(), 0);
    const QByteArray foreign = GetFile(plain + QStringLiteral(".gz"));
    {
        TMemoryStream s(foreign);
        TGzHeader h;
        ASSERT_EQ(ReadGzHeaderEx(s, h), 0);
        EXPECT_EQ(h.Name, QStringLiteral("Ωmega.txt"));
        EXPECT_EQ(h.KeyMode, -1);
        EXPECT_FALSE(h.SizesStored);
        EXPECT_EQ(h.USize, data.size());
        // Without stored sizes, the packed size is what lies between the header and the 8-byte
        // trailer.
        EXPECT_EQ(h.CSize, foreign.size() - s.Position() - 8);
    }
    TGzFileInfo info;
    ASSERT_TRUE(GetGzFileInfo(plain + QStringLiteral(".gz"), info));
    EXPECT_EQ(info.Count, 1);
    EXPECT_FALSE(info.Encrypted);
    EXPECT_NE(info.Attr, 0xFFFF) << "a file's info carries its attributes";
    EXPECT_THROW(GetGzFileInfo(tmp.filePath(QStringLiteral("missing.gz")), info), EExtFileStreamError);

    // Encrypted flag without key mode sub-field.
    QByteArray noKw = Hex("1f8b0820 00000000 0000") + QByteArray(10, 'x') + QByteArray(8, '\0');
    TMemoryStream s(noKw);
    TGzHeader h;
    ASSERT_EQ(ReadGzHeaderEx(s, h), 0);
    // The encryption flag alone gives 0, as opposed to -1 for a member that isn't encrypted.
    EXPECT_EQ(h.KeyMode, 0);
}

TEST(GzFormat, DamagedHeadersAreRefusedNotTrusted)
{
    const QByteArray good = GzHeaderBytes(QStringLiteral("a"), 0, -1) + Hex("0300 00000000 00000000");
    // Code 8 is for data that doesn't start as gzip, empty input included; 4 is for a gzip start
    // whose rest can't be right. The last row claims a packed size of 0x7fffffffffffffff, far more
    // than its bytes could hold.
    const struct {
        QByteArray bytes;
        EngineError code;
    } cases[] = {
        {QByteArray("PK\x03\x04 not gzip"), 8},
        {QByteArray(), 8},
        {good.left(7), 4},                                                       // cut off in the fixed part
        {good.left(20), 4},                                                      // cut off in the extra field
        {Hex("1f8b0804 00000000 0000 0800 0900 0900") + QByteArray(20, 'x'), 4}, // sub-field beyond the extra field
        {Hex("1f8b0808 00000000 0000") + QByteArray(100, 'n'), 4},               // name without its end
        {Hex("1f8b0804 00000000 0000 1400 0100 1000 ffffffffffffff7f 0100000000000000") + Hex("0300 00000000 01000000"), 4},
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.bytes);
        TGzHeader h;
        EXPECT_EQ(ReadGzHeaderEx(s, h), c.code) << c.bytes.toHex().toStdString();
    }
}

TEST(EncFormat, HeaderRoundTripAndBareStreams)
{
    const QByteArray header = EncHeaderBytes(3, 0x01020304, 0x0021);
    // The fourth byte is 0x43 plus 8 times the key mode: 0x4B, 0x53 and 0x5B for modes 1 to 3. Its
    // lowest bit says that time and attributes follow, so 0x5A below is mode 3 with a header of
    // only 4 bytes.
    EXPECT_EQ(header, Hex("4b5745 5b 04030201 2100"));
    EXPECT_EQ(static_cast<uint8_t>(EncHeaderBytes(1, 0, 0)[3]), 0x4B);
    EXPECT_EQ(static_cast<uint8_t>(EncHeaderBytes(2, 0, 0)[3]), 0x53);

    const struct {
        QByteArray bytes;
        bool ok;
        uint8_t keyMode;
        int64_t position;
        uint32_t time;
        uint16_t attr;
    } cases[] = {
        {header + QByteArray(30, 's'), true, 3, 10, 0x01020304, 0x0021},
        {Hex("4b57455a") + QByteArray(30, 's'), true, 3, 4, 0, 0xFFFF},     // no time and attributes
        {QByteArray(40, 's'), true, 0, 0, 0, 0xFFFF},                      // bare AES stream
        {Hex("4b5745ff") + QByteArray(30, 's'), true, 0, 0, 0, 0xFFFF},    // bits that must be clear are set
        {QByteArray("KW"), false, 0, 0, 0, 0xFFFF},
        {Hex("4b57455b0102"), false, 3, 0, 0, 0xFFFF},                    // cut off
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.bytes);
        // No row expects 99, so a reader that leaves the key mode unset is noticed.
        uint8_t keyMode = 99;
        TEncFileHeader h;
        EXPECT_EQ(ReadEncFileHeader(s, keyMode, h), c.ok) << c.bytes.toHex().toStdString();
        if (!c.ok) continue;
        EXPECT_EQ(keyMode, c.keyMode);
        // A bare stream must be left at 0: the bytes inspected for a header already belong to the
        // data.
        EXPECT_EQ(s.Position(), c.position);
        EXPECT_EQ(h.Time, c.time);
        EXPECT_EQ(h.Attr, c.attr);
    }

    QTemporaryDir tmp;
    const QString enc = tmp.filePath(QStringLiteral("a.enc"));
    // Salt (16), verifier (2) and code (10) surround the data, so the file's 138 bytes less 10 of
    // header and these 28 leave 100.
    ASSERT_TRUE(PutFile(enc, header + QByteArray(16 + 2 + 100 + 10, 's')));
    TGzFileInfo info;
    info.Count = 7;
    ASSERT_TRUE(GetEncFileInfo(enc, info));
    EXPECT_EQ(info.USize, 100);
    EXPECT_EQ(info.UnixTime, 0x01020304u);
    EXPECT_EQ(info.Attr, 0x21);
    EXPECT_EQ(info.Count, 7) << "fields the reader does not know stay";
    ASSERT_TRUE(PutFile(enc, QByteArray(100, 's')));
    EXPECT_FALSE(GetEncFileInfo(enc, info));
    // The short header without time and attributes.
    ASSERT_TRUE(PutFile(enc, Hex("4b57455a") + QByteArray(16 + 2 + 100 + 10, 's')));
    ASSERT_TRUE(GetEncFileInfo(enc, info));
    EXPECT_EQ(info.USize, 100);
    // Too short for the AES stream's salt, verifier and code: damaged, no
    // size (and no values) to give.
    info.USize = 5;
    ASSERT_TRUE(PutFile(enc, header + QByteArray(16 + 2 + 9, 's')));
    EXPECT_FALSE(GetEncFileInfo(enc, info));
    EXPECT_EQ(info.USize, 5);
}

TEST(SingleZipFormat, EntryValuesByNameSizeAndEncryption)
{
    // Flag 0x800 marks a UTF-8 name and appears only with the non-ASCII ones, 0x02 comes with
    // method 8 and 0x01 with encryption. Sizes above 0xFF000000 switch to Zip64 and version 45,
    // but an AES entry keeps 51. AES entries carry method 99 with the real one in aesMethod; those
    // below 20 bytes are AE-2, from 20 on AE-1.
    const struct {
        const char16_t* name;
        int64_t size;
        int32_t keyMode;
        bool compress;
        uint16_t version, flags, method;
        bool zip64;
        uint16_t aesVersion, aesMethod;
    } cases[] = {
        {u"Straße.txt", 100, -1, true, 20, 0x882, 8, false, 0, 0},  // UTF-8 as in the archives, never the OEM code
        {u"§1.txt", 100, -1, false, 20, 0x880, 0, false, 0, 0},
        {u"Ωmega", 0, -1, true, 20, 0x880, 0, false, 0, 0},           // empty: stored even when compressing
        {u"x", 0xFF000000, -1, false, 20, 0x80, 0, false, 0, 0},
        {u"x", 0xFF000001, -1, true, 45, 0x82, 8, true, 0, 0},
        {u"x", 19, 2, false, 51, 0x81, 99, false, 2, 8},                // AE-2, compressed whatever was asked
        {u"x", 20, 2, false, 51, 0x81, 99, false, 1, 8},                // AE-1
        {u"x", 0, 3, true, 51, 0x81, 99, false, 2, 0},
        {u"x", 0xFF000001, 1, true, 51, 0x81, 99, true, 1, 8},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString() + " " + std::to_string(c.size));
        const TSingleZipEntry e = SingleZipEntryFor(name, c.size, 0x12345678, 0x21, c.keyMode, c.compress);
        EXPECT_EQ(e.Version, c.version);
        EXPECT_EQ(e.Flags, c.flags);
        EXPECT_EQ(e.Method, c.method);
        EXPECT_EQ(e.Zip64, c.zip64);
        EXPECT_EQ(e.Aes, c.keyMode >= 0);
        if (e.Aes) {
            EXPECT_EQ(e.AesVersion, c.aesVersion);
            EXPECT_EQ(e.AesMethod, c.aesMethod);
            EXPECT_EQ(e.AesStrength, c.keyMode);
        }
        EXPECT_EQ(e.Name, name.toUtf8());
    }
    // Copies of before, their names in the OEM code without flag bit 11,
    // read as they always were.
    TSingleZipEntry old = SingleZipEntryFor(QStringLiteral("x"), 1, 0, 0x20, -1, false);
    old.Name = NameToOem(QString::fromUtf8("Straße.txt"));
    old.Flags = 0x80;
    TMemoryStream s(ZipLocalHeaderBytes(old));
    TZipLocalHeader h;
    ASSERT_TRUE(ReadSingleZipLocalHeader(s, h));
    EXPECT_EQ(h.Filename, QString::fromUtf8("Straße.txt"));
}

TEST(SingleZipFormat, RecordsAndTheirZip64Parts)
{
    TSingleZipEntry e = SingleZipEntryFor(QStringLiteral("big.bin"), 0x1'2000'0000, 0x5A5A5A5A, 0x20, 3, true);
    e.Crc = 0xCAFEBABE;
    e.USize = 0x1'2000'0000;
    e.CSize = 0x0'FFFF'FFFF;  // exactly the mark: moves into the record too
    const QByteArray local = ZipLocalHeaderBytes(e);
    EXPECT_EQ(Le32(local, 0), 0x04034B50u);
    EXPECT_EQ(Le32(local, 18), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(local, 22), 0xFFFFFFFFu);
    // The Zip64 record takes 4 + 16 bytes and the AES record 4 + 7. They start behind 30 fixed
    // bytes and the 7 of the name.
    EXPECT_EQ(Le16(local, 28), 20 + 11);
    EXPECT_EQ(local.mid(30 + 7, 4), Hex("0100 1000"));
    // The unpacked size comes first here, the reverse of the header, which has the packed size at
    // 18 and the unpacked one at 22.
    EXPECT_EQ(local.mid(30 + 7 + 4, 16), Hex("0000002001000000 ffffffff00000000"));
    EXPECT_EQ(local.mid(30 + 7 + 20), Hex("0199 0700 0100 4145 03 0800"));

    TMemoryStream s(local + QByteArray("data"));
    TZipLocalHeader h;
    ASSERT_TRUE(ReadSingleZipLocalHeader(s, h));
    EXPECT_EQ(h.Filename, QStringLiteral("big.bin"));
    EXPECT_EQ(h.USize, 0x1'2000'0000);
    EXPECT_EQ(h.CSize, 0xFFFFFFFF);
    EXPECT_EQ(h.KeyMode, 3);
    EXPECT_EQ(h.AesMethod, 8);
    EXPECT_EQ(h.Crc, 0xCAFEBABEu);
    EXPECT_EQ(s.Position(), local.size());

    const QByteArray central = ZipCentralHeaderBytes(e);
    EXPECT_EQ(Le32(central, 20), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(central, 24), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(central, 38), 0x20u);
    EXPECT_EQ(central.mid(46 + 7, 20), Hex("0100 1000 0000002001000000 ffffffff00000000"));
    e.CSize = 0x1000;
    const QByteArray central2 = ZipCentralHeaderBytes(e);
    EXPECT_EQ(Le32(central2, 20), 0x1000u) << "a size that fits stays in the header";
    // Only the size marked in the header moves into the record, whose length drops from 16 to 8.
    EXPECT_EQ(central2.mid(46 + 7, 12), Hex("0100 0800 0000002001000000"));

    const QByteArray small = ZipEndRecordsBytes(1000, 60);
    EXPECT_EQ(small, Hex("504b0506 0000 0000 0100 0100 3c000000 e8030000 0000"));
    // This offset no longer fits 32 bits, so a 56-byte Zip64 end record and a 20-byte locator
    // precede the usual 22 bytes. The locator holds 0x1'0000'0000 + 60 = 0x1'0000'003C, right
    // behind the central directory.
    const QByteArray big = ZipEndRecordsBytes(0x1'0000'0000, 60);
    ASSERT_EQ(big.size(), 56 + 20 + 22);
    EXPECT_EQ(Le32(big, 0), 0x06064B50u);
    EXPECT_EQ(Le32(big, 56), 0x07064B50u);
    EXPECT_EQ(big.mid(56 + 8, 8), Hex("3c00000001000000")) << "locator points at the Zip64 end record";
    EXPECT_EQ(Le32(big, 76 + 16), 0xFFFFFFFFu);

    // Damaged extra fields end the walk; a wrong signature is no header.
    QByteArray damaged = local;
    // A length of 0x7F runs past the 31 bytes of extra field. The walk stops before the AES
    // record, yet the header counts as read. Since h still holds key mode 3 from above, the reader
    // has to reset it.
    damaged[30 + 7 + 2] = '\x7F';
    TMemoryStream d(damaged);
    EXPECT_TRUE(ReadSingleZipLocalHeader(d, h));
    EXPECT_EQ(h.KeyMode, 0);
    TMemoryStream wrong(QByteArray("PK\x01\x02") + local.mid(4));
    EXPECT_FALSE(ReadSingleZipLocalHeader(wrong, h));
    // 40 bytes end 3 bytes into the extra field; unlike a damaged record, missing bytes make the
    // reader refuse the header.
    TMemoryStream cut(local.left(40));
    EXPECT_FALSE(ReadSingleZipLocalHeader(cut, h));
}
