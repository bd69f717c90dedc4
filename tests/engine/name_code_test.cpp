#include "engine/name_code.h"

#include "foundation/cp1252.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(NameCode, OemTest)
{
    const struct {
        const char16_t* name;
        bool oem;
    } cases[] = {
        {u"Grüße.txt", true},   // ü and ß have OEM forms
        {u"café€.txt", false},  // € is 0x20AC
        {u"§1.txt", false},     // § would be the OEM control code 0x15
        {u"¶", false},          // and this 0x14
        {u"abc", true},
        {u"", true},
        {u"Ā", false},          // 0x100
        {u"a\u0080b", false},   // a C1 control has no OEM form
        {u"ÿ½¿", true},
        {u"á", false},          // no OEM form in the table, although OEM 0xA0 reads as á
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOemName(QString::fromUtf16(c.name)), c.oem) << QString::fromUtf16(c.name).toStdString();
}

TEST(NameCode, ConversionsThroughTheTables)
{
    const QByteArray ansi = NameToAnsi(QStringLiteral("Müller"));
    EXPECT_EQ(ansi, QByteArray("M\xFCller"));
    const QByteArray oem = AnsiNameToOem(ansi);
    EXPECT_EQ(oem, QByteArray::fromHex("4d816c6c6572"));
    EXPECT_EQ(OemNameToAnsi(oem), ansi);
    EXPECT_EQ(OemToName(oem), QStringLiteral("Müller"));

    // The two control codes below 0x80 read as section sign and pilcrow; the
    // tables are used as they stand where they are not inverse.
    EXPECT_EQ(OemNameToAnsi(QByteArray::fromHex("1514a041")), QByteArray::fromHex("a7b6e141"));
    EXPECT_EQ(AnsiNameToOem(QByteArray::fromHex("e1")), QByteArray::fromHex("20"));

    // Every name the OEM test accepts comes back unchanged.
    for (char16_t c = 0x20; c < 0x100; ++c) {
        const QString name = QStringLiteral("x") + QChar(c);
        if (!IsOemName(name)) continue;
        EXPECT_EQ(OemToName(NameToOem(name)), name) << std::hex << int(c);
    }
}

TEST(NameCode, AnsiIsWindows1252)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        EXPECT_EQ(ToCp1252(FromCp1252(byte)), byte) << b;
    }
    EXPECT_EQ(NameToAnsi(QStringLiteral("€Œ")), QByteArray("\x80\x8C"));
    EXPECT_EQ(AnsiToName(QByteArray("Stra\xDF" "e")), QStringLiteral("Straße"));
    EXPECT_TRUE(IsSingleByteName(QStringLiteral("Straße")));
    EXPECT_FALSE(IsSingleByteName(QStringLiteral("Ωmega")));
    EXPECT_TRUE(IsAnsiName(QStringLiteral("§ Straße")));
    EXPECT_FALSE(IsAnsiName(QString(QChar(0x80)))) << "would come back as the euro sign";
    EXPECT_FALSE(IsAnsiName(QStringLiteral("€"))) << "single-byte in the code, but not below 0x100";
}

TEST(NameCode, SuffixTests)
{
    const struct {
        const char* name;
        bool gz, gze, enc, zip;
    } cases[] = {
        {"x.gz", true, false, false, false},   {"x.GZ", true, false, false, false},
        {"x.gze", false, true, false, false},  {"x.tar.gze", false, true, false, false},
        {"a.ENC", false, false, true, false},  {"b.Zip", false, false, false, true},
        {"gz", false, false, false, false},    {"dir.gz/file", false, false, false, false},
        {"/p/x.gz.txt", false, false, false, false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(IsGzFile(name), c.gz) << c.name;
        EXPECT_EQ(IsGzeFile(name), c.gze) << c.name;
        EXPECT_EQ(IsEncFile(name), c.enc) << c.name;
        EXPECT_EQ(IsZipFile(name), c.zip) << c.name;
    }
}
