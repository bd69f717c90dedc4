// Printed texts: the wrap of long lines, the page layout with its header,
// and a real print to a PDF file read back with pdftotext.
#include "foundation/forms/text_printing.h"
#include "gui_helpers.h"
#include "support/external_tool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Every character 10 units wide.
int Fixed(const QString& s)
{
    // Stands in for real font metrics, so an expected wrap can be worked out by counting
    // characters: 9 characters measure 90 on every machine.
    return static_cast<int>(s.size()) * 10;
}

QString PdfText(const QString& pdf)
{
    QByteArray text;
    // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and this function
    // has to return a QString. The final dash sends the text to standard output.
    EXPECT_EQ(RunToolForData(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text),
              0);
    return QString::fromUtf8(text);
}

}  // namespace

TEST(TextPrinting, LongLinesWrapAtBreaksElseByCharacter)
{
    // A piece has to stay below the width, not just reach it: at 100 the unbroken text is cut
    // after 9 characters, as 10 would measure exactly 100. The two characters of the prefix count
    // as well, so the next piece takes only 7 more. In the path, "* Documents\" and "file.txt"
    // together would be 20 characters, exactly 200, so the file name gets a line of its own.
    const struct {
        const char* what;
        QString line;
        int width;
        QStringList pieces;
    } cases[] = {
        {"fits", QStringLiteral("short"), 100, {QStringLiteral("short")}},
        {"no break: character by character", QStringLiteral("abcdefghijklmnopqrst"), 100,
         {QStringLiteral("abcdefghi"), QStringLiteral("* jklmnop"), QStringLiteral("* qrst")}},
        {"a path breaks after its separators", QStringLiteral("C:\\Users\\someone\\Documents\\file.txt"), 200,
         {QStringLiteral("C:\\Users\\someone\\"), QStringLiteral("* Documents\\"), QStringLiteral("* file.txt")}},
        {"blanks", QStringLiteral("one two three four"), 110,
         {QStringLiteral("one two "), QStringLiteral("* three "), QStringLiteral("* four")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrapPrintLine(c.line, Fixed, c.width), c.pieces);
    }
    // A width narrower than the prefix still ends.
    EXPECT_EQ(WrapPrintLine(QStringLiteral("abc"), Fixed, 5).size(), 4);
}

TEST(TextPrinting, PagesBeginWithTheirHeaderAndBreakAtTheBottomMargin)
{
    TPrinterSettings s;  // 10 points, margins top 150, bottom 150
    // The lines checked below lie 38 apart, three units more than this height.
    EXPECT_EQ(PrintLineHeight(10), 35);
    QStringList lines;
    for (int i = 0; i < 100; ++i) lines << QStringLiteral("line %1").arg(i);
    const std::vector<TPrintPage> pages =
        LayoutPrint(lines, QStringLiteral("Title"), QStringLiteral("File: x.log"), Fixed, {}, s);
    // Has to hold before pages[1] is read at the end: the first page takes 66 of the 100 lines,
    // the second the other 34.
    ASSERT_EQ(pages.size(), 2u);
    for (size_t p = 0; p < pages.size(); ++p) {
        const TPrintPage& page = pages[p];
        ASSERT_GE(page.size(), 5u);
        EXPECT_EQ(page[0].Kind, TPrintItemKind::Title);
        EXPECT_EQ(page[0].Y, 150);
        EXPECT_EQ(page[1].Text, QStringLiteral("Page: %1").arg(p + 1));
        EXPECT_EQ(page[2].Y, 150 + 38);
        EXPECT_EQ(page[3].Kind, TPrintItemKind::Rule);
        // The first text line: two header lines of 38 and the rule's 20.
        EXPECT_EQ(page[4].Y, 150 + 96);
        for (const TPrintItem& item : page) EXPECT_LT(item.Y, 2900 - 150);
    }
    // (2750 - 246) / 38 lines fit on a page.
    EXPECT_EQ(pages[0].size() - 4, 66u);
    EXPECT_EQ(pages[1].back().Text, QStringLiteral("line 99"));
}

TEST(TextPrinting, PrintingAFileGivesAPdfWithHeaderAndLines)
{
    CORVASTA_REQUIRE_TOOL("pdftotext");
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("daily.log"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after the byte order mark because the C of the next word is a hex digit
    // and would be read as part of the last escape.
    f.write("\xEF\xBB\xBF" "Corvasta (6.0.0.0) [82] - Backup\r\n   *** Fehler: Größe\r\n  ==> End\r\n");
    f.close();
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QString error;
    ASSERT_TRUE(PrintTextFile(log, TPrinterSettings{}, 0, error, pdf)) << error.toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("daily.log"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page: 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("File: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("*** Fehler: Größe")));
    EXPECT_TRUE(text.contains(QStringLiteral("==> End")));

    // A missing file prints nothing and is no failure.
    const QString none = dir.filePath(QStringLiteral("none.pdf"));
    // A true result is therefore no proof that a PDF was written.
    EXPECT_TRUE(PrintTextFile(dir.filePath(QStringLiteral("missing.log")), TPrinterSettings{}, 0, error, none));
    EXPECT_FALSE(QFile::exists(none));
}

TEST(TextPrinting, AnUnwritableOutputIsReported)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("a.log"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("text\n");
    f.close();
    QString error;
    // The parent folders do not exist, so the PDF cannot be created, and the message has to name
    // the file concerned.
    EXPECT_FALSE(PrintTextFile(log, TPrinterSettings{}, 0, error, dir.filePath(QStringLiteral("no/such/folder/x.pdf"))));
    EXPECT_TRUE(error.contains(QStringLiteral("x.pdf"))) << error.toStdString();
}
