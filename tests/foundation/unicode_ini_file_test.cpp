/*
 * Exercises reading, changing and saving of INI files by comparing exact bytes, parsed values and
 * error codes on real files in a temporary folder. The fixture gives each test a folder of its own
 * and puts the global format settings back afterwards. The tests build input with the raw byte
 * helpers, so the encodings under test are produced independently of the INI classes. Data then
 * passes through an in-memory object, usually on to UpdateFile, and is compared as bytes or read
 * back through a second object. A derived fixture provokes saves that fail and checks the error
 * that is raised, and where an earlier file exists, that it survives unchanged.
 */
#include "foundation/unicode_ini_file.h"

#include "foundation/date_format.h"
#include "foundation/format_settings.h"
#include "foundation/qstring_print.h"

#include "support/ordinary_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvasta;
using corvasta::testing::AsOrdinaryUser;

namespace {

// Encodes each UTF-16 code unit with the low byte first, so U+20AC becomes AC 20. Surrogates are
// not checked or combined: a pair passes through as two units, and a lone half stays as it is,
// which the tests for damaged text rely on.
QByteArray Utf16Le(const QString& text, bool mark = true)
{
    QByteArray out = mark ? QByteArray("\xFF\xFE") : QByteArray();
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The same with the high byte first, so U+20AC becomes 20 AC and the mark is FE FF.
QByteArray Utf16Be(const QString& text, bool mark = true)
{
    QByteArray out = mark ? QByteArray("\xFE\xFF") : QByteArray();
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() >> 8));
        out.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return out;
}

// Base for the INI tests. The format settings are global to the process, so SetUp copies them and
// TearDown writes the copy back; otherwise the separators one test sets would change how dates and
// numbers are read in the next. The temporary folder is removed when the fixture object is
// destroyed.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        saved_ = FormatSettings();
    }
    void TearDown() override { FormatSettings() = saved_; }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Replaces the whole content of the file. It returns void because the ASSERT macros need that,
    // and a failed ASSERT leaves only this helper, not the calling test. The file is closed on
    // return, so the bytes are there for whoever opens it next.
    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // A file that cannot be opened yields an empty array, just as an empty file does, so a
    // comparison with non-empty bytes also fails when the file is missing.
    static QByteArray ReadBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    TFormatSettings saved_;
};

// Non-ASCII in section names, keys and values, including a character
// outside the basic plane (a surrogate pair in UTF-16).
const QString kSection = QStringLiteral("Gr\u00F6\u00DFe \u65E5\u672C");
const QString kKey = QStringLiteral("Schl\u00FCssel-\u0395\u03BB");
// The two QChars are the halves of one character: D83D and DE00 together make U+1F600. Code that
// treats the units separately, or cuts between them, would damage it.
const QString kValue = QStringLiteral("/home/j\u00F6rg/\u6587\u66F8 ") + QChar(0xD83D) + QChar(0xDE00) +
                       QStringLiteral(" \u20AC5");

TEST_F(IniFileTest, WritesUtf16WithMarkUnicodeSectionAndBlankLines)
{
    const QString path = Path(QStringLiteral("task.buj"));
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Corvasta"));
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("T\u00E4st"));
    ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("Count"), -3);
    ini.WriteBool(QStringLiteral("Global"), QStringLiteral("Zip"), true);
    ini.WriteString(kSection, kKey, kValue);
    ini.UpdateFile();

    // The program info lands in [Unicode] behind the Encoding entry, sections follow in the order
    // they were first written, and each one, the last included, ends with a blank line. True is
    // stored as 1.
    const QString expected = QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\nProgram=Corvasta\r\n\r\n"
                                            "[Global]\r\nName=T\u00E4st\r\nCount=-3\r\nZip=1\r\n\r\n") +
                             QLatin1Char('[') + kSection + QStringLiteral("]\r\n") + kKey + QLatin1Char('=') +
                             kValue + QStringLiteral("\r\n\r\n");
    EXPECT_EQ(ReadBytes(path), Utf16Le(expected));
}

// Loading and saving without a change must give back the same bytes, and the values must survive
// exactly, not approximately.
TEST_F(IniFileTest, RoundTripIsByteIdentical)
{
    const QString path = Path(QStringLiteral("settings.ini"));
    {
        auto ini = TUnicodeIniFile::CreateForWrite(path, false);
        ini.WriteProgramInfo(QStringLiteral("Version"), QStringLiteral("6.0.0"));
        ini.WriteString(kSection, kKey, kValue);
        // The value contains an equals sign itself. Only the first one on a line separates key and
        // value, so it has to come back whole.
        ini.WriteString(kSection, QStringLiteral("\u00C4rger"), QStringLiteral("\u00FC=\u00F6"));
        // An empty value still creates its key and section, which is why Leer appears in the
        // section list further down.
        ini.WriteString(QStringLiteral("Leer"), QStringLiteral("Nichts"), QString());
        ini.WriteFloat(QStringLiteral("Zahlen"), QStringLiteral("Pi"), 3.141592653589793);
        // The smallest 64-bit value has no positive counterpart in that type, so a parser that
        // reads the digits as a signed number first and negates afterwards would overflow here.
        ini.WriteInt64(QStringLiteral("Zahlen"), QStringLiteral("Gro\u00DF"), INT64_MIN);
        ini.UpdateFile();
    }
    const QByteArray first = ReadBytes(path);
    ASSERT_TRUE(first.startsWith("\xFF\xFE"));
    // Two rounds, because the second starts from a file that has itself been loaded and saved.
    // Blank lines or Encoding entries that pile up with each save would show as a difference.
    for (int round = 0; round < 2; ++round) {
        auto ini = TUnicodeIniFile::CreateForWrite(path, false);
        ini.UpdateFile();
        EXPECT_EQ(ReadBytes(path), first) << round;
    }
    const auto read = TUnicodeIniFile::CreateForRead(path);
    // Names compare without regard to case (character by character).
    EXPECT_EQ(read.ReadString(QStringLiteral("GR\u00D6\u00DFE \u65E5\u672C"), kKey.toLower(), QString()), kValue);
    EXPECT_EQ(read.ReadString(kSection, QStringLiteral("\u00E4rger"), QString()), QStringLiteral("\u00FC=\u00F6"));
    EXPECT_EQ(read.ReadFloat(QStringLiteral("Zahlen"), QStringLiteral("Pi"), 0), 3.141592653589793);
    EXPECT_EQ(read.ReadInt64(QStringLiteral("Zahlen"), QStringLiteral("gro\u00DF"), 0), INT64_MIN);
    EXPECT_EQ(read.ReadSections(), (QStringList{QStringLiteral("Unicode"), kSection, QStringLiteral("Leer"),
                                                QStringLiteral("Zahlen")}));
}

// The same text is stored in each encoding and must read the same, with the detected encoding
// reported. UTF-8 without a mark is reported as ieAnsi, like Windows-1252, although its multi-byte
// characters are decoded properly; callers cannot tell the two apart by Encoding().
TEST_F(IniFileTest, ReadsEveryTextEncoding)
{
    const QString text = QStringLiteral("[Sec]\r\nKey=Wert \u00E4\u00F6\u00FC \u20AC\r\nZwei=2\r\n");
    // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so the expected
    // value shows that the right table is used. The bytes E4, F6 and FC followed by a blank are
    // not valid UTF-8 either.
    QByteArray cp1252 = QByteArrayLiteral("[Sec]\r\nKey=Wert \xE4\xF6\xFC \x80\r\nZwei=2\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        TIniEncoding encoding;
    };
    const Case cases[] = {
        {"UTF-16LE with mark", Utf16Le(text), TIniEncoding::ieUtf16LE},
        {"UTF-16LE without mark", Utf16Le(text, false), TIniEncoding::ieUtf16LE},
        {"UTF-16BE with mark", Utf16Be(text), TIniEncoding::ieUtf16BE},
        {"UTF-16BE without mark", Utf16Be(text, false), TIniEncoding::ieUtf16BE},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TIniEncoding::ieUtf8},
        {"UTF-8 without mark", text.toUtf8(), TIniEncoding::ieAnsi},
        {"Windows-1252", cp1252, TIniEncoding::ieAnsi},
    };
    for (const Case& c : cases) {
        const QString path = Path(QStringLiteral("enc.ini"));
        WriteBytes(path, c.bytes);
        const TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("sec"), QStringLiteral("key"), QString()),
                  QStringLiteral("Wert \u00E4\u00F6\u00FC \u20AC"))
            << c.name;
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Sec"), QStringLiteral("Zwei"), 0), 2) << c.name;
        EXPECT_EQ(ini.Encoding(), c.encoding) << c.name;
    }

    // A hand-edited 8-bit file opened for writing comes out as UTF-16LE
    // with the same characters.
    const QString path = Path(QStringLiteral("old.ini"));
    WriteBytes(path, cp1252);
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.UpdateFile();
    // The file had no [Unicode] section, so one is appended at the end and the existing section
    // keeps its place. The blank line that ends [Sec] is added on saving.
    EXPECT_EQ(ReadBytes(path), Utf16Le(QStringLiteral("[Sec]\r\nKey=Wert \u00E4\u00F6\u00FC \u20AC\r\nZwei=2\r\n\r\n"
                                                       "[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n")));
}

// Covers how single lines are parsed, then how changes are placed among them, and last what a
// value with line breaks turns into when saved.
TEST_F(IniFileTest, LineRules)
{
    const QString path = Path(QStringLiteral("rules.ini"));
    // The input mixes LF, CR LF and a lone CR as line ends, and puts blanks around the section
    // name, the key and the value. [first] repeats [First] in another case, so its key joins the
    // earlier section instead of opening a new one.
    WriteBytes(path, QByteArrayLiteral("orphan=before any section\n"
                                       "; a comment\r\n"
                                       "  [ First ]  \r"
                                       "\tKey = spaced value \t\n"
                                       "\n"
                                       "KEY=second spelling\n"
                                       "just a line\n"
                                       "eq=a=b\n"
                                       "  ;indented comment\n"
                                       "[Second]\r\n"
                                       "x=1\r\n"
                                       "[first]\r\n"
                                       "late=merged\r\n"));
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    // Key and KEY are the same name to a lookup, and the first line in the file wins.
    EXPECT_EQ(ini.ReadString(QStringLiteral("FIRST"), QStringLiteral("key"), QString()), QStringLiteral("spaced value"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("First"), QStringLiteral("eq"), QString()), QStringLiteral("a=b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("First"), QStringLiteral("late"), QString()), QStringLiteral("merged"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("First"), QStringLiteral("just a line")));
    // Duplicate keys are both listed in their own spelling, while the line without an equals sign
    // is left out.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("First")),
              (QStringList{QStringLiteral("Key"), QStringLiteral("KEY"), QStringLiteral("eq"), QStringLiteral("late")}));

    // Writing an existing key keeps its place and first spelling; a new key
    // goes to the end of its section, a new section to the end of the file.
    ini.WriteString(QStringLiteral("first"), QStringLiteral("KEY"), QStringLiteral("new"));
    ini.WriteString(QStringLiteral("Second"), QStringLiteral("y"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("Third"), QStringLiteral("z"), QStringLiteral("3"));
    // The line without an equals sign is kept as text, but the comments and the key before the
    // first section are gone from the object. A save through UpdateFile would therefore lose them;
    // UpdateIniFileInPlace is the way that keeps comments.
    EXPECT_EQ(ini.GetStrings(), (QStringList{"[First]", "Key=new", "KEY=second spelling", "just a line", "eq=a=b",
                                             "late=merged", "", "[Second]", "x=1", "y=2", "", "[Third]", "z=3", ""}));

    // Deletes only the first match, so the duplicate behind it becomes visible: after Key=new is
    // gone, a lookup finds KEY=second spelling.
    ini.DeleteKey(QStringLiteral("first"), QStringLiteral("key"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("First"), QStringLiteral("Key"), QString()),
              QStringLiteral("second spelling"));
    ini.EraseSection(QStringLiteral("SECOND"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Second")));

    // What the line format cannot carry becomes blanks instead of breaking
    // the file apart.
    ini.WriteString(QStringLiteral("Third"), QStringLiteral("multi"), QStringLiteral("a\r\nb=c"));
    ini.UpdateFile();
    const TMemIniFile back(path);
    EXPECT_EQ(back.ReadString(QStringLiteral("Third"), QStringLiteral("multi"), QString()), QStringLiteral("a  b=c"));
    EXPECT_FALSE(back.ValueExists(QStringLiteral("Third"), QStringLiteral("b")));
}

// A file that breaks off mid-character or ends in zero bytes still gives all text before the
// damage. This is tolerated only at the end; the same faults further inside make the file count as
// no text at all, as the next test shows.
TEST_F(IniFileTest, DamagedFilesReadAsFarAsTheyGo)
{
    const QString text = QStringLiteral("[S]\r\nA=1\r\nB=\u00E4\u00F6\r\nC=");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* lastC;
    };
    // The euro sign is the whole value of C here. With half of it cut away, the key remains with
    // an empty value.
    QByteArray utf16Cut = Utf16Le(text + QStringLiteral("\u20AC"));
    utf16Cut.chop(1);                              // odd length: the last character is half there
    // The euro sign takes three bytes in UTF-8 (E2 82 AC). Removing two leaves a lone E2 behind
    // the x, which has to be dropped.
    QByteArray utf8Cut = (text + QStringLiteral("x\u20AC")).toUtf8();
    utf8Cut.chop(2);                               // a multi-byte character cut off
    QByteArray surrogateCut = Utf16Le(text + QStringLiteral("y") + QChar(0xD83D));  // the pair's second half is missing
    QByteArray zeroTail = text.toUtf8() + QByteArray("z") + QByteArray(512, '\0');  // zero-filled end of a crash
    QByteArray utf16ZeroTail = Utf16Le(text + QStringLiteral("w")) + QByteArray(64, '\0');
    const Case cases[] = {
        {"UTF-16 odd length", utf16Cut, ""},
        {"UTF-8 cut character", utf8Cut, "x"},
        {"UTF-16 cut pair", surrogateCut, "y"},
        {"zero bytes at the end", zeroTail, "z"},
        {"UTF-16 zero tail", utf16ZeroTail, "w"},
    };
    for (const Case& c : cases) {
        const QString path = Path(QStringLiteral("damaged.ini"));
        WriteBytes(path, c.bytes);
        const TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("B"), QString()), QStringLiteral("\u00E4\u00F6"))
            << c.name;
        // The default is a question mark so that a lost key can be told from an empty value: in
        // the odd-length case C must exist and be empty, not fall back to the default.
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("?")), QString::fromUtf8(c.lastC))
            << c.name;
    }
}

// Content that cannot be text raises an error instead of being read as an empty or nonsensical
// file, so that nobody mistakes it for settings without entries.
TEST_F(IniFileTest, FilesThatAreNotTextAreRefused)
{
    // The literal is split after 7F because the E that follows would otherwise be taken as another
    // hex digit of the escape. QByteArrayLiteral takes its length from the literal and so keeps
    // the zero bytes, where a plain char pointer would end at the first one.
    QByteArray binary = QByteArrayLiteral("\x7F" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00>\x00");
    binary += QByteArray("[S]\nA=1\n");
    QByteArray garbage = "\xFF\xFE";
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. With the two
    // bytes of the mark, 4097 random bytes make 4099, an odd length.
    QRandomGenerator rng(20240305);
    for (int i = 0; i < 4097; ++i) garbage.append(static_cast<char>(rng.bounded(256)));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"binary with zero bytes", binary},
        {"odd-length UTF-16 garbage", garbage},
        {"nothing but zero bytes", QByteArray(4096, '\0')},
        {"UTF-16 with a lone low surrogate", Utf16Le(QStringLiteral("[S]\r\nA=") + QChar(0xDC00) + QStringLiteral("x"))},
        {"UTF-16 with a zero character inside", Utf16Le(QStringLiteral("[S]\r\nA=1") + QChar(0) + QStringLiteral("B=2"))},
    };
    for (const Case& c : cases) {
        const QString path = Path(QStringLiteral("junk.buj"));
        WriteBytes(path, c.bytes);
        try {
            TUnicodeIniFile::CreateForRead(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EIniFileError& e) {
            EXPECT_EQ(e.ErrorCode(), ERROR_FILE_CORRUPT) << c.name;
            EXPECT_EQ(e.Message(), QStringLiteral("The file \"%1\" is not a text file.").arg(path)) << c.name;
        }
        // Such a file can still be written anew.
        auto fresh = TUnicodeIniFile::CreateForWrite(path, true);
        fresh.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
        fresh.UpdateFile();
        EXPECT_EQ(TUnicodeIniFile::CreateForRead(path).ReadInteger(QStringLiteral("S"), QStringLiteral("A"), 0), 1);
    }
}

// A file that does not exist counts as empty, so the readers return their defaults and do not
// create it. Something that exists but cannot be read as a file is an error.
TEST_F(IniFileTest, MissingAndUnreadableFiles)
{
    const QString missing = Path(QStringLiteral("missing.ini"));
    const auto ini = TUnicodeIniFile::CreateForRead(missing);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ReadIniString(missing, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_EQ(ReadIniInteger(missing, QStringLiteral("S"), QStringLiteral("K"), 7), 7);
    EXPECT_TRUE(ReadIniBool(missing, QStringLiteral("S"), QStringLiteral("K"), true));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A folder where the file should be.
    const QString folder = Path(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    try {
        TMemIniFile bad(folder);
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_ACCESS_DENIED);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"%1\".").arg(folder))) << e.what();
    }

    // A pipe is refused at once instead of waiting for a writer.
    const QString pipe = Path(QStringLiteral("pipe.ini"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The braces matter: with parentheses the statement would declare a variable named pipe
    // instead of constructing an object from the path. On a named pipe, a plain blocking open for
    // reading waits until someone opens it for writing, and the test would hang.
    EXPECT_THROW(TMemIniFile{pipe}, EIniFileError);

    // No settings file is that large; it is not read into memory.
    const QString huge = Path(QStringLiteral("huge.ini"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(300LL * 1024 * 1024));  // sparse: no disk space used
    }
    try {
        TMemIniFile big(huge);
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(e.ErrorCode(), ERROR_FILE_TOO_LARGE);
    }
}

// A value has to be valid as a whole or the default is returned; nothing is read part-way. Reading
// accepts several spellings of numbers and dates, while writing produces a single form that does
// not depend on the format settings.
TEST_F(IniFileTest, NumbersBooleansRealsAndDates)
{
    const QString path = Path(QStringLiteral("numbers.ini"));
    WriteBytes(path, QByteArrayLiteral("[N]\nh1=0x1F\nh2=0X1F\nh3=$1F\nbad=12abc\nneg=-5\nbig=4294967296\n"
                                       "x=0x\ntrue=1\nother=-2\nword=true\nzero=0\n"
                                       "dot=1.5\ncomma=1,5\nboth=1,234.5\nexp=2.5e3\n"
                                       "iso=2024-03-05\nisotime=2024-03-05 07:08:09\nlocal=05.03.2024\n"
                                       "clock=07:08:09.250\nnodate=31.02.2024\n"));
    // These two settings are what makes 05.03.2024 readable as the fifth of March. The ISO dates
    // are read without relying on them.
    FormatSettings().DateSeparator = QLatin1Char('.');
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    const TMemIniFile ini(path);
    const QString n = QStringLiteral("N");
    struct Case {
        const char* key;
        int64_t expected;
    };
    // 1F is 1 * 16 + 15 = 31 behind any of the three prefixes. 12abc gives the default rather than
    // 12, and a prefix without digits gives it too.
    const Case cases[] = {{"h1", 31}, {"h2", 31}, {"h3", 31}, {"bad", -1}, {"neg", -5},
                          {"big", 4294967296}, {"x", -1}, {"absent", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInt64(n, QString::fromUtf8(c.key), -1), c.expected) << c.key;
    // 4294967296 is 2 to the power of 32, and its low 32 bits are all zero. Cutting it down would
    // return 0, which looks like a real value, so the default is returned instead.
    EXPECT_EQ(ini.ReadInteger(n, QStringLiteral("big"), -1), -1);  // outside 32 bits
    EXPECT_EQ(ini.ReadInteger(n, QStringLiteral("h3"), -1), 31);

    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("true"), false));
    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("other"), false));
    // Any number other than zero is true, and the full 64 bits count: reduced to 32 bits this
    // value would be 0 and read as false.
    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("big"), false));
    EXPECT_FALSE(ini.ReadBool(n, QStringLiteral("zero"), true));
    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("word"), true));   // no number: the default
    EXPECT_FALSE(ini.ReadBool(n, QStringLiteral("word"), false));

    EXPECT_EQ(ini.ReadFloat(n, QStringLiteral("dot"), 0), 1.5);
    // A single comma is taken as the decimal sign. With both a comma and a point, as in 1,234.5,
    // the value is refused and the default returned.
    EXPECT_EQ(ini.ReadFloat(n, QStringLiteral("comma"), 0), 1.5);
    EXPECT_EQ(ini.ReadFloat(n, QStringLiteral("both"), -1), -1);
    EXPECT_EQ(ini.ReadFloat(n, QStringLiteral("exp"), 0), 2500);
    EXPECT_EQ(ini.ReadFloat(n, QStringLiteral("bad"), -1), -1);

    EXPECT_EQ(ini.ReadDate(n, QStringLiteral("iso"), 0), EncodeDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadDate(n, QStringLiteral("local"), 0), EncodeDate(2024, 3, 5));
    // 31 February has the right form but is no date, and it is not moved into March.
    EXPECT_EQ(ini.ReadDate(n, QStringLiteral("nodate"), -7), -7);
    EXPECT_EQ(ini.ReadDateTime(n, QStringLiteral("isotime"), 0), EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    EXPECT_EQ(ini.ReadTime(n, QStringLiteral("clock"), 0), EncodeTime(7, 8, 9, 250));

    // Written the same whatever the locale.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().TimeSeparator = QLatin1Char('.');
    // An object without a file name lives in memory only, which is enough to look at the lines it
    // would write.
    TMemIniFile out;
    out.WriteFloat(n, QStringLiteral("f"), 0.1);
    out.WriteFloat(n, QStringLiteral("g"), -2.5e-10);
    out.WriteDateTime(n, QStringLiteral("d"), EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    // Milliseconds are written only when there are some, always with three digits: 5 becomes .005,
    // while the value before it ends with the seconds.
    out.WriteDateTime(n, QStringLiteral("ms"), EncodeDateTime(2024, 3, 5, 7, 8, 9, 5));
    out.WriteDate(n, QStringLiteral("day"), EncodeDateTime(2024, 3, 5, 7, 8, 9, 0));
    out.WriteTime(n, QStringLiteral("t"), EncodeTime(23, 59, 58, 0));
    out.WriteBool(n, QStringLiteral("b"), false);
    EXPECT_EQ(out.ReadSectionValues(n),
              (QStringList{"f=0.1", "g=-2.5e-10", "d=2024-03-05 07:08:09", "ms=2024-03-05 07:08:09.005",
                           "day=2024-03-05", "t=23:59:58", "b=0"}));
    // Read back while the changed separators are still in force, so values in the stored form do
    // not need the settings they were written under.
    EXPECT_EQ(out.ReadDateTime(n, QStringLiteral("ms"), 0), EncodeDateTime(2024, 3, 5, 7, 8, 9, 5));
    EXPECT_EQ(out.ReadFloat(n, QStringLiteral("g"), 0), -2.5e-10);
}

// Emptying a section leaves its heading between A and C, so keys written later return to the same
// place. Erasing the whole section instead would send the new key to the end of the file. Emptying
// a section that does not exist does nothing and does not create it.
TEST_F(IniFileTest, EraseSectionValuesKeepsTheSectionInPlace)
{
    const QString path = Path(QStringLiteral("erase.buj"));
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("C"), QStringLiteral("c"), QStringLiteral("3"));
    ini.EraseSectionValues(QStringLiteral("b"));
    ini.EraseSectionValues(QStringLiteral("absent"));
    ini.WriteString(QStringLiteral("B"), QStringLiteral("new"), QStringLiteral("4"));
    EXPECT_EQ(ini.GetStrings(), (QStringList{"[Unicode]", "Encoding=UTF-16LE", "", "[A]", "a=1", "", "[B]", "new=4",
                                             "", "[C]", "c=3", ""}));
}

// Saving a read-only object is silently skipped, without an error. The input has a comment, LF
// line ends and no UTF-16, so even a rewrite with the old value would change the bytes and be
// noticed.
TEST_F(IniFileTest, ReadOnlyObjectsNeverWrite)
{
    const QString path = Path(QStringLiteral("ro.buj"));
    const QByteArray original = QByteArrayLiteral("; hand-made\n[S]\nK=V\n");
    WriteBytes(path, original);
    auto ini = TUnicodeIniFile::CreateForRead(path);
    EXPECT_TRUE(ini.ReadOnly());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("changed"));
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(path), original);

    const QString absent = Path(QStringLiteral("absent.buj"));
    auto none = TUnicodeIniFile::CreateForRead(absent);
    none.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("V"));
    none.UpdateFile();
    EXPECT_FALSE(QFileInfo::exists(absent));
}

// The second argument decides about existing content: false loads the file, true starts empty.
TEST_F(IniFileTest, CreateForWriteKeepsOrReplacesContent)
{
    const QString path = Path(QStringLiteral("w.buj"));
    WriteBytes(path, Utf16Le(QStringLiteral("[Old]\r\nK=V\r\n\r\n[Unicode]\r\nEncoding=Other\r\n\r\n")));
    {
        // An Encoding value already there is left alone.
        auto ini = TUnicodeIniFile::CreateForWrite(path, false);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Unicode"), QStringLiteral("Encoding"), QString()), QStringLiteral("Other"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Old"), QStringLiteral("K"), QString()), QStringLiteral("V"));
    }
    auto ini = TUnicodeIniFile::CreateForWrite(path, true);
    ini.WriteString(QStringLiteral("New"), QStringLiteral("N"), QStringLiteral("1"));
    ini.UpdateFile();
    // Nothing of the old file remains. Encoding has its standard value again, and [Unicode] comes
    // first because the object creates it before the caller adds anything.
    EXPECT_EQ(ReadBytes(path), Utf16Le(QStringLiteral("[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n[New]\r\nN=1\r\n\r\n")));
}

// The one-shot writers load, change and save in a single call. Unlike CreateForWrite they neither
// add a [Unicode] section nor convert the file.
TEST_F(IniFileTest, OneShotWritersKeepTheEncoding)
{
    const QString utf16 = Path(QStringLiteral("u.ini"));
    WriteBytes(utf16, Utf16Le(QStringLiteral("[S]\r\nA=\u00E4\r\n")));
    WriteIniString(utf16, QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("\u00F6"));
    EXPECT_EQ(ReadBytes(utf16), Utf16Le(QStringLiteral("[S]\r\nA=\u00E4\r\nB=\u00F6\r\n\r\n")));

    const QString plain = Path(QStringLiteral("Corvasta.cfg"));
    // There is no file yet, so this call creates one, in UTF-8 without a mark. The next call has
    // to find that file and add to it without losing Language.
    WriteIniInteger(plain, QStringLiteral("Language"), QStringLiteral("LangID"), 7);
    WriteIniString(plain, QStringLiteral("Updates"), QStringLiteral("Dir"), QStringLiteral("/home/j\u00F6rg"));
    EXPECT_EQ(ReadBytes(plain), QStringLiteral("[Language]\r\nLangID=7\r\n\r\n[Updates]\r\nDir=/home/j\u00F6rg\r\n\r\n").toUtf8());
    EXPECT_EQ(ReadIniInteger(plain, QStringLiteral("language"), QStringLiteral("langid"), 0), 7);
    EXPECT_EQ(ReadIniString(plain, QStringLiteral("Updates"), QStringLiteral("Dir"), QString()),
              QStringLiteral("/home/j\u00F6rg"));
}

// --- Writing into a file as it stands --------------------------------------------

// Changed values keep their line; new keys go to the end of their section
// (before the blank line that ends it), a new section to the end; removed
// keys go; comments, blank lines, order, line ends, encoding and mark stay.
TEST_F(IniFileTest, InPlaceUpdateKeepsTheFilesForm)
{
    const QString before = QStringLiteral("; kept by hand\n[Global]\nName = t\u00E4glich\nCount=1\nOld=x\n\n"
                                          "; the source\n[Dir000]\nSource=/home/j\u00F6rg\n");
    // Name keeps the blanks around its equals sign because nothing changes it. A new section gets
    // a blank line in front but none after it, unlike in files written by UpdateFile.
    const QString after = QStringLiteral("; kept by hand\n[Global]\nName = t\u00E4glich\nCount=2\nAdded=yes\n\n"
                                         "; the source\n[Dir000]\nSource=/home/j\u00F6rg\nFileCount=5\n\n[New]\nKey=v\n");
    // Serves only as the list of changes and is never saved itself. Its names match the file
    // without regard to case, and the file's spelling stays: COUNT changes the line Count=1 to
    // Count=2.
    TMemIniFile changes;
    changes.WriteInteger(QStringLiteral("global"), QStringLiteral("COUNT"), 2);
    changes.WriteString(QStringLiteral("Global"), QStringLiteral("Added"), QStringLiteral("yes"));
    changes.WriteInteger(QStringLiteral("Dir000"), QStringLiteral("FileCount"), 5);
    changes.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("v"));
    const TIniKeyList removals{{QStringLiteral("Global"), QStringLiteral("old")}};
    // The same function encodes the text before and the text expected after, so one comparison
    // checks content, encoding, mark and line ends together. For the characters used here Latin-1
    // and Windows-1252 have the same bytes.
    struct Case {
        const char* what;
        std::function<QByteArray(const QString&)> encode;
    } cases[] = {
        {"UTF-8 without mark, LF", [](const QString& t) { return t.toUtf8(); }},
        {"UTF-8 with mark, CR LF",
         [](const QString& t) { return "\xEF\xBB\xBF" + QString(t).replace(QLatin1String("\n"), QLatin1String("\r\n")).toUtf8(); }},
        {"UTF-16LE with mark, CR LF",
         [](const QString& t) { return Utf16Le(QString(t).replace(QLatin1String("\n"), QLatin1String("\r\n"))); }},
        {"UTF-16BE without mark", [](const QString& t) { return Utf16Be(t, false); }},
        {"Windows-1252, CR", [](const QString& t) { return QString(t).replace(QLatin1Char('\n'), QLatin1Char('\r')).toLatin1(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = Path(QStringLiteral("t.buj"));
        WriteBytes(file, c.encode(before));
        UpdateIniFileInPlace(file, changes, removals);
        EXPECT_EQ(ReadBytes(file), c.encode(after));
    }

    // A last line without its end gets one before what follows.
    const QString file = Path(QStringLiteral("short.buj"));
    WriteBytes(file, "[Global]\nCount=1");
    UpdateIniFileInPlace(file, changes);
    // The file had no [Dir000] either, so both missing sections are appended in the order they
    // have in the changes, with the LF that the first line uses.
    EXPECT_EQ(ReadBytes(file), "[Global]\nCount=2\nAdded=yes\n\n[Dir000]\nFileCount=5\n\n[New]\nKey=v\n");
}

// What readers leave unused: keys of the sections they read that none
// asked for, and values that are no number, yes/no or date; sections nobody
// read belong to others and are left alone.
TEST_F(IniFileTest, ReadNotesNameUnusedKeysAndUnreadableValues)
{
    const QString file = Path(QStringLiteral("n.ini"));
    WriteBytes(file, "[Global]\nDestMode=1\nDestMod=4\nCompress=yes\nStamp=1\nWhen=someday\n[Other]\nAnything=1\n"
                     "[Listed]\nA=1\n");
    // Reads leave a record in the object even though it is const, and IniReadNotes works from that
    // record. It has to be called after all reads, or keys not yet asked for are reported as
    // unknown.
    const TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("DestMode"), 0), 1);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("global"), QStringLiteral("compress"), true));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("Global"), QStringLiteral("When"), 7.0), 7.0);
    // Asking for a key the file lacks returns the default and leaves no note.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("Missing"), 3), 3);
    // Listing a section counts as using all its keys, so A is not reported although its value is
    // never read.
    ini.ReadSection(QStringLiteral("Listed"));
    // The second argument names keys to leave out, here Stamp, which would otherwise be reported
    // like DestMod. The notes use the spelling of the file, not of the caller: the read asked for
    // compress, the note says Compress.
    EXPECT_EQ(IniReadNotes(ini, {{QStringLiteral("GLOBAL"), QStringLiteral("stamp")}}),
              QStringList({QStringLiteral("Unknown key \"DestMod\" in section [Global]: it is ignored"),
                           QStringLiteral("Invalid value \"yes\" of \"Compress\" in section [Global]: the default is used"),
                           QStringLiteral("Invalid value \"someday\" of \"When\" in section [Global]: the default is used")}));
}

// --- Saving that fails --------------------------------------------------------

class IniSaveFailureTest : public IniFileTest {
protected:
    // A task file as the program left it last time.
    QByteArray WriteOldFile(const QString& path)
    {
        auto ini = TUnicodeIniFile::CreateForWrite(path, true);
        ini.WriteString(QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("t\u00E4glich"));
        ini.UpdateFile();
        return ReadBytes(path);
    }

    // Saves and expects an EIniWriteError with the given code and a message naming the file. An
    // exception of any other type is not caught here and fails the test. A save that succeeds is
    // recorded as a failure, but the caller goes on, so its clean-up still runs.
    static void ExpectFailure(TMemIniFile& ini, SysError code)
    {
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "saving did not fail";
        } catch (const EIniWriteError& e) {
            EXPECT_EQ(e.ErrorCode(), code);
            EXPECT_EQ(e.Message(), QStringLiteral("Error writing to \"%1\"").arg(ini.FileName()));
        }
    }

    // Hidden entries are included so that a leftover temporary file is found even if its name
    // starts with a dot.
    QStringList FolderEntries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(IniSaveFailureTest, FileSizeLimitMidWriteKeepsTheOldFile)
{
    // The system refuses to let any file grow past the limit (a full disk as
    // far as this process is concerned): the write fails part-way. A large
    // file fails while it is written, a small one when it is flushed.
    struct Case {
        rlim_t limit;
        int sections;
    };
    for (const Case c : {Case{8192, 2000}, Case{64, 3}}) {
        const QString path = Path(QStringLiteral("daily.buj"));
        // Starts each pass from the small file again, because the pass before ends with a
        // successful save of the large one.
        const QByteArray old = WriteOldFile(path);
        auto ini = TUnicodeIniFile::CreateForWrite(path, false);
        for (int i = 0; i < c.sections; ++i)
            ini.WriteString(QStringLiteral("Dir%1").arg(i), QStringLiteral("Path"), QStringLiteral("/home/me/folder %1").arg(i));
        // Makes sure the content really exceeds the limit; otherwise the save would succeed and
        // the test would prove nothing.
        ASSERT_GT(ini.ToBytes().size(), static_cast<qsizetype>(c.limit));

        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when a write goes past the limit. Ignored, it
        // lets the write fail with an error that the saving code can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards without special rights.
        limited.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        ExpectFailure(ini, ERROR_FILE_TOO_LARGE);
        // Has to be undone before the second save below, which writes the same content and would
        // fail again.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(ReadBytes(path), old) << c.limit;
        EXPECT_EQ(FolderEntries(dir_.path()), QStringList{QStringLiteral("daily.buj")});  // no temporary file left
        // Once the cause is gone the same object saves.
        ini.UpdateFile();
        // Checks the last section written, Dir1999 in the first pass and Dir2 in the second, to
        // show that the file is complete to its end.
        EXPECT_EQ(TUnicodeIniFile::CreateForRead(path).ReadString(QStringLiteral("Dir%1").arg(c.sections - 1),
                                                                  QStringLiteral("Path"), QString()),
                  QStringLiteral("/home/me/folder %1").arg(c.sections - 1));
    }
}

TEST_F(IniSaveFailureTest, ReadOnlyFolderKeepsTheOldFile)
{
    const QString folder = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/weekly.buj");
    const QByteArray old = WriteOldFile(path);
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("changed"));
    // Without write permission on the folder no file can be created in it, although weekly.buj
    // itself stays writable. It is set only after the old file has been written there.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Permission bits do not stop the superuser, so under such an account the save would succeed
    // and the test would fail.
    AsOrdinaryUser([&] { ExpectFailure(ini, ERROR_ACCESS_DENIED); });
    // Write permission is needed again so that the temporary folder can be emptied when the test
    // ends.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderEntries(folder), QStringList{QStringLiteral("weekly.buj")});
}

// Replacing a file by renaming another over it needs rights on the folder only, not on the file.
// The write protection of the file therefore has to be respected explicitly, and this test holds
// the saving code to that.
TEST_F(IniSaveFailureTest, ReadOnlyFileIsNotReplaced)
{
    const QString path = Path(QStringLiteral("protected.buj"));
    const QByteArray old = WriteOldFile(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    auto ini = TUnicodeIniFile::CreateForWrite(path, false);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("changed"));
    AsOrdinaryUser([&] { ExpectFailure(ini, ERROR_ACCESS_DENIED); });
    EXPECT_EQ(ReadBytes(path), old);
}

TEST_F(IniSaveFailureTest, MissingFolderIsReported)
{
    // Creating the object does not fail although the folder is missing; the error comes only with
    // UpdateFile. The folder is not created on the way.
    auto ini = TUnicodeIniFile::CreateForWrite(Path(QStringLiteral("no/such/folder/x.buj")), true);
    ExpectFailure(ini, ERROR_FILE_NOT_FOUND);
    const QString file = Path(QStringLiteral("plain"));
    WriteBytes(file, "x");
    // Here a part of the path exists but is a plain file, not a folder, which is reported with a
    // different code than a missing folder.
    auto under = TUnicodeIniFile::CreateForWrite(file + QStringLiteral("/x.buj"), true);
    ExpectFailure(under, ERROR_PATH_NOT_FOUND);
    TMemIniFile nameless;
    // An object without a file name can be filled and read, but saving it is an error and not a
    // silent no-op as with read-only objects.
    ExpectFailure(nameless, ERROR_INVALID_NAME);
}

}  // namespace
