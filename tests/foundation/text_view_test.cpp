// The viewer's reading and writing of text files, and the printer settings
// in the settings file.
#include "foundation/printer_settings.h"
#include "foundation/text_view.h"
#include "foundation/unicode_ini_file.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;

namespace {

// Lays out each 16-bit unit low byte first, so "ö" (U+00F6) becomes F6 00. A character beyond
// U+FFFF would go out as its two surrogates, one after the other. The mark's length is given
// explicitly and covers just FF FE.
QByteArray Utf16LE(const QString& s, bool mark)
{
    QByteArray out = mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

}  // namespace

TEST(TextView, DecodesByMarkOrChosenCodePage)
{
    const QString accents = QStringLiteral("Größe: 5 ÄÖÜ\r\n");
    // A codePage of 0 asks for automatic detection; usedCodePage is what the result must report.
    // Literals are split after a hex escape where the next letter is itself a hex digit: "\xDF"
    // "e" would otherwise be read as one longer escape. The case with embedded zeros passes its
    // length, 6, because a plain literal would end at the first zero.
    const struct {
        const char* what;
        QByteArray data;
        int codePage;
        QString text;
        int usedCodePage;
    } cases[] = {
        {"UTF-8 with mark, automatic", QByteArray("\xEF\xBB\xBF") + accents.toUtf8(), 0, accents, 65001},
        {"UTF-8 without mark, automatic", accents.toUtf8(), 0, accents, 65001},
        {"not UTF-8, automatic: the fallback code page", QByteArray("Gr\xF6\xDF" "e"), 0, QStringLiteral("Größe"), 1252},
        {"UTF-16LE with mark keeps its zero bytes apart", Utf16LE(accents, true), 0, accents, 1200},
        {"65001 chosen for a file without mark", accents.toUtf8(), 65001, accents, 65001},
        {"code page 850", QByteArray("\x81" "ber"), 850, QStringLiteral("über"), 850},
        {"zero bytes of a partly written 8-bit file are dropped", QByteArray("ab\0\0cd", 6), 0, QStringLiteral("abcd"), 65001},
        {"a chosen code page skips its own mark", QByteArray("\xEF\xBB\xBFx"), 65001, QStringLiteral("x"), 65001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TViewerText r = DecodeViewerText(c.data, c.codePage);
        EXPECT_EQ(r.Text, c.text);
        EXPECT_EQ(r.CodePage, c.usedCodePage);
        // Holds for the 1252 case too: falling back during automatic detection doesn't count as an
        // invalid choice. The flag is for a code page the caller asked for.
        EXPECT_FALSE(r.InvalidCodePage);
    }
}

TEST(TextView, AnUnusableCodePageFallsBackAndSaysSo)
{
    // Pure ASCII input keeps the expected text independent of which ASCII-compatible code page the
    // fallback picks.
    const TViewerText r = DecodeViewerText(QByteArray("abc"), 4711);
    EXPECT_TRUE(r.InvalidCodePage);
    EXPECT_EQ(r.Text, QStringLiteral("abc"));
}

// An edited text goes back in the encoding it was read in: a log stays
// UTF-8 with its mark, a task file UTF-16, an old 8-bit file its code page.
TEST(TextView, WritesBackInTheEncodingItWasReadIn)
{
    // The euro sign is there on purpose: it is byte 80 in code page 1252 but has no place in
    // Latin-1, so mixing up the two would show.
    const QString text = QStringLiteral("Größe €\r\nzwei\r\n");
    QByteArray cp1252;
    cp1252 = QByteArray("Gr\xF6\xDF" "e \x80\r\nzwei\r\n");
    // The first and third inputs hold the same text in UTF-8 and differ just in the mark. The code
    // page alone can't tell them apart, so the read result has to remember the mark as well.
    const QByteArray inputs[] = {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), Utf16LE(text, true), text.toUtf8(), cp1252};
    for (const QByteArray& input : inputs) {
        const TViewerText read = DecodeViewerText(input, 0);
        // Stops here if decoding went wrong, since comparing the written bytes would then say
        // nothing about the encoder.
        ASSERT_EQ(read.Text, text);
        EXPECT_EQ(EncodeViewerText(read.Text, read), input) << read.CodePage;
    }
}

TEST(TextView, ALargeFileShowsItsEndFromALineStart)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("big.log"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray content;
    for (int i = 0; i < 1000; ++i) content += "line " + QByteArray::number(i) + "\n";
    f.write(content);
    // Closing flushes QFile's buffer, so the reads below see the complete file.
    f.close();

    TViewerText whole;
    QString error;
    ASSERT_TRUE(ReadViewerFile(name, 0, whole, error));
    EXPECT_EQ(whole.SkippedBytes, 0);
    EXPECT_EQ(whole.Text.toUtf8(), content);

    TViewerText end;
    ASSERT_TRUE(ReadViewerFile(name, 0, end, error, 100));
    EXPECT_GT(end.SkippedBytes, content.size() - 100);
    EXPECT_TRUE(end.Text.startsWith(QStringLiteral("line ")));
    EXPECT_TRUE(end.Text.endsWith(QStringLiteral("line 999\n")));
    // Nothing may be lost between the skipped part and the shown part. Characters can be counted
    // as bytes here because the content is ASCII.
    EXPECT_EQ(end.SkippedBytes + end.Text.toUtf8().size(), content.size());

    TViewerText missing;
    EXPECT_FALSE(ReadViewerFile(dir.filePath(QStringLiteral("none.log")), 0, missing, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TextView, PositionPanel)
{
    // The line index counts from zero while the total is a count, so index 3 of 4 lines is the
    // last line.
    EXPECT_EQ(LinePositionText(3, 4), QStringLiteral(" Line: 4 of 4"));
    EXPECT_EQ(LinePositionText(0, 4), QStringLiteral(" Line: 1 of 4"));
}

TEST(PrinterSettings, RoundTripInTheSettingsFileAndRememberedForTheViewer)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    TPrinterSettings p;
    p.PrtName = QStringLiteral("Office");
    // Four different values, so that two swapped sides would be noticed when reading back.
    p.Margins = {111, 222, 333, 444};
    p.FontName = QStringLiteral("DejaVu Sans Mono");
    p.FontSize = 12;
    p.FontStyle = 3;
    p.Orientation = poLandscape;
    SavePrinterSettings(ini, QStringLiteral("Printer"), p);
    EXPECT_EQ(ViewSettingsFile(), ini);
    // Saving has already remembered the file. Forgetting it first makes the check after loading
    // prove that loading remembers it by itself.
    ForgetViewSettingsFile();
    const TPrinterSettings back = LoadPrinterSettings(ini, QStringLiteral("Printer"));
    EXPECT_EQ(ViewSettingsFile(), ini);
    EXPECT_EQ(back.PrtName, p.PrtName);
    EXPECT_EQ(back.Margins.Left, 111);
    EXPECT_EQ(back.Margins.Top, 222);
    EXPECT_EQ(back.Margins.Right, 333);
    EXPECT_EQ(back.Margins.Bottom, 444);
    EXPECT_EQ(back.FontName, p.FontName);
    EXPECT_EQ(back.FontSize, 12);
    EXPECT_EQ(back.FontStyle, 3);
    EXPECT_EQ(back.Orientation, poLandscape);

    // A stored orientation other than 0 or 1 reads as portrait; missing
    // keys read as the init values.
    WriteIniInteger(ini, QStringLiteral("Other"), QStringLiteral("Orientation"), 5);
    const TPrinterSettings other = LoadPrinterSettings(ini, QStringLiteral("Other"));
    EXPECT_EQ(other.Orientation, poPortrait);
    EXPECT_EQ(other.Margins.Left, 200);
    EXPECT_EQ(other.FontName, QStringLiteral("Courier New"));
    // Without a section nothing is read.
    EXPECT_EQ(LoadPrinterSettings(ini, QString()).PrtName, QString());
    // The remembered name is shared by the whole process; left set, it would point later tests at
    // a temporary folder that is gone.
    ForgetViewSettingsFile();
}
