// Named file-type lists: a ".but" file written and read back, damaged files
// refused with the line that is wrong, and the lists of the settings file.
#include "task/type_list_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

// Each test gets its own temporary folder, which goes with its files when the fixture is
// destroyed.
class TypeListFile : public ::testing::Test {
protected:
    QString Path(const char* name) const { return tmp.filePath(QString::fromLatin1(name)); }
    // A failed open ends only this helper, not the test that called it, because ASSERT_TRUE just
    // returns from the current function.
    void WriteUtf16(const char* name, const QString& text) const
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // This is the little-endian byte order mark; the text after it goes out in the machine's
        // own byte order, so the two agree only on a little-endian host.
        f.write("\xFF\xFE");
        // size() counts 16-bit units, so the byte length is twice that: "x\r\n" is 3 units and 6
        // bytes.
        f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    QTemporaryDir tmp;
};

TEST_F(TypeListFile, WrittenAndReadBackWithOnlyTheDecidingKey)
{
    const TNamedTypeList office{QStringLiteral("Office"), buInclude, {"DOC", "XLS", "<ohne>"}};
    // An empty result means the write succeeded.
    ASSERT_EQ(WriteTypeListFile(Path("office.but"), office), QString());
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(Path("office.but"));
    EXPECT_EQ(ini.ReadString("Filter", "Mode", ""), QStringLiteral("0"));
    EXPECT_TRUE(ini.ValueExists("Filter", "Include"));
    EXPECT_FALSE(ini.ValueExists("Filter", "Exclude"));
    EXPECT_EQ(ini.ReadString("Unicode", "Program", ""), QStringLiteral("Corvasta"));
    const TTypeListRead r = ReadTypeListFile(Path("office.but"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.List, office);

    // A list from another program in lower case reads as a source keeps it.
    WriteUtf16("lower.but", QStringLiteral("[Filter]\r\nName=Pics\r\nExclude=jpg,\"my type\"\r\n"));
    // This file has no Mode key, and the caller passes buExclude. The quotes keep the space inside
    // one type, so two entries come back, both in upper case.
    const TTypeListRead lower = ReadTypeListFile(Path("lower.but"), buExclude);
    ASSERT_TRUE(lower.Ok) << lower.Error.toStdString();
    EXPECT_EQ(lower.List.Mode, buExclude);
    EXPECT_EQ(lower.List.Types, (QStringList{"JPG", "MY TYPE"}));
}

TEST_F(TypeListFile, DamagedFilesAreRefusedWithTheirLine)
{
    const struct {
        const char* name;
        QString text;
        const char* line;  // in the error; null: no line to name
    } cases[] = {
        {"mode.but", QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n[Filter]\r\nName=x\r\nMode=7\r\n"), "line 5: Mode=7"},
        {"type.but", QStringLiteral("[Filter]\r\nName=x\r\nMode=1\r\nExclude=JPG,*.tmp\r\n"), "line 4: Exclude=JPG,*.tmp"},
        {"key.but", QStringLiteral("[Filter]\r\nName=x\r\nthis is not a key\r\n"), "line 3: this is not a key"},
        {"none.but", QStringLiteral("[Other]\r\nName=x\r\n"), nullptr},
    };
    for (const auto& c : cases) {
        WriteUtf16(c.name, c.text);
        const TTypeListRead r = ReadTypeListFile(Path(c.name));
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_TRUE(r.Error.contains(Path(c.name))) << r.Error.toStdString();
        if (c.line) {
            EXPECT_TRUE(r.Error.contains(QString::fromLatin1(c.line))) << r.Error.toStdString();
        }
    }
    // Bytes that are no text at all.
    QFile bin(Path("bin.but"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: 6 raw bytes plus the 8 of "[Filter]" make 14.
    bin.write(QByteArray("\x00\x01\x02\x00\xff\x00[Filter]", 14));
    bin.close();
    EXPECT_FALSE(ReadTypeListFile(Path("bin.but")).Ok);
    EXPECT_FALSE(ReadTypeListFile(Path("missing.but")).Ok);
}

TEST_F(TypeListFile, SettingsKeepAtMostAHundredNamedLists)
{
    QList<TNamedTypeList> lists;
    // L0 to L100 is one list too many, so L100 is dropped and L99 comes back last.
    for (int i = 0; i < 101; ++i) lists << TNamedTypeList{QStringLiteral("L%1").arg(i), buExclude, {"TMP"}};
    TMemIniFile ini;
    // A leftover section numbered beyond the limit must not turn up among the lists read back.
    ini.WriteString("Filter150", "Name", "stale");
    WriteTypeLists(ini, lists);
    EXPECT_EQ(ini.ReadInteger("Backup", "FilterCount", 0), 100);
    const QList<TNamedTypeList> back = ReadTypeLists(ini);
    ASSERT_EQ(back.size(), 100);
    EXPECT_EQ(back.front(), lists.front());
    EXPECT_EQ(back.back().Name, QStringLiteral("L99"));
    // A section without a name is skipped.
    ini.WriteString("Filter3", "Name", "");
    // FilterCount still says 100, so reading has to go on past the gap: 100 less the unnamed one
    // is 99.
    EXPECT_EQ(ReadTypeLists(ini).size(), 99);
}

TEST_F(TypeListFile, AppliedToASourceTheListDecidesItsTypes)
{
    TExtensionList s;
    // The source starts with the opposite kind of list and a nonzero count, so the checks below
    // show that applying a list clears both.
    s.Include.SetNames({"TXT", "JPG"});
    s.ICount = 5;
    ApplyTypeList(s, {QStringLiteral("Pics"), buExclude, {"JPG", "PNG"}});
    EXPECT_EQ(s.InclMode, buExclude);
    EXPECT_EQ(s.Exclude.Names(), (QStringList{"JPG", "PNG"}));
    EXPECT_TRUE(s.Include.IsEmpty());
    EXPECT_EQ(s.ICount, 0);
    EXPECT_TRUE(s.DoUpdate);
    EXPECT_FALSE(IsExtSelected(QStringLiteral("a.png"), s));
    // TXT was in the old include list; now it passes because the exclude list doesn't hold it.
    EXPECT_TRUE(IsExtSelected(QStringLiteral("a.txt"), s));
    // The name comes from the argument: the list was applied as "Pics" but is returned as "again".
    EXPECT_EQ(TypeListOf(s, QStringLiteral("again")), (TNamedTypeList{QStringLiteral("again"), buExclude, {"JPG", "PNG"}}));
}

}  // namespace
