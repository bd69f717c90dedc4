/*
 * Lays a text out as page items with vertical positions and then paints them on a printer or into
 * a PDF file. PrintTextFile reads the file, chooses the output and hands the lines to PrintLines,
 * which sets the painter up so that one unit is a tenth of a millimetre and passes its own font
 * metrics to LayoutPrint as the width function. LayoutPrint decides the page breaks and
 * WrapPrintLine the pieces of a line; the painting loop adds the horizontal positions. Layout and
 * painting must share one font and one unit, or wrapped lines no longer fit between the margins.
 */
#include "foundation/forms/text_printing.h"

#include "foundation/path_names.h"
#include "foundation/printer_settings.h"
#include "foundation/safe_format.h"
#include "foundation/text_view.h"
#include "foundation/forms/window_utils.h"
#include "platform/translation.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace corvasta {

namespace {

constexpr int HeaderGap = 3;
constexpr int RuleGap = 20;

// Gives the index of the break character itself, or -1 without one; the caller cuts one further,
// so that the character stays at the end of its piece.
qsizetype FirstBreak(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\\') || c == QLatin1Char('}')) return i;
    }
    return -1;
}

QFont PrintFont(const TPrinterSettings& s, int height)
{
    QFont font(s.FontName);
    // A name the system does not have still prints in a fixed pitch.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // The size counts in the painter's window units, so a height in tenths of a millimetre goes in
    // unchanged; Qt takes no pixel size below 1.
    font.setPixelSize(std::max(1, height));
    font.setBold(s.FontStyle & 1);
    font.setItalic(s.FontStyle & 2);
    font.setUnderline(s.FontStyle & 4);
    font.setStrikeOut(s.FontStyle & 8);
    return font;
}

}  // namespace

// A width equal to Width already counts as too wide. With one unit per character and Width 10,
// "aaa bbb ccc ddd" gives "aaa bbb " and "* ccc ddd": adding "ccc " would make 12. An empty line
// gives one empty piece and so still takes a row.
QStringList WrapPrintLine(const QString& Line, const TTextWidth& TextWidth, int Width)
{
    QStringList pieces;
    QString prefix;
    QString rest = Line;
    while (!rest.isEmpty() && TextWidth(prefix + rest) >= Width) {
        QString piece;
        for (;;) {
            const qsizetype cut = FirstBreak(rest);
            if (cut < 0 || TextWidth(prefix + piece + rest.left(cut + 1)) >= Width) break;
            piece += rest.left(cut + 1);
            rest.remove(0, cut + 1);
        }
        // No break fits, so the piece is filled by characters. The first is taken without
        // measuring: each round must shorten rest, or a very small Width would loop forever.
        if (piece.isEmpty()) {
            do {
                piece += rest.at(0);
                rest.remove(0, 1);
            } while (!rest.isEmpty() && TextWidth(prefix + piece + rest.at(0)) < Width);
        }
        pieces << prefix + piece;
        prefix = QStringLiteral("* ");
    }
    pieces << prefix + rest;
    return pieces;
}

int PrintLineHeight(int FontSize)
{
    // A point is 1/72 inch, about 3.53 tenths of a millimetre: size 10 gives 35.
    return static_cast<int>(std::lround(FontSize * 3.53));
}

QString PrintFileText(const QString& FileName)
{
    const QString label = Tr("File: ");
    return label + ShortenPath(FileName, 80 - static_cast<int>(label.size()));
}

std::vector<TPrintPage> LayoutPrint(const QStringList& Lines, const QString& Title, const QString& FileText,
                                    const TTextWidth& TextWidth, TPrintPageSize Page,
                                    const TPrinterSettings& Settings)
{
    const TMarginRect& m = Settings.Margins;
    const int h = PrintLineHeight(Settings.FontSize);
    const int pitch = h + HeaderGap;
    const int bottom = Page.Height - m.Bottom;
    const int usable = Page.Width - m.Right - m.Left;
    std::vector<TPrintPage> pages;
    int y = m.Top;
    // Opens a page when y stands at the top margin, which is also where a full page sends it.
    // Pages are opened just before a row needs one, so no lines give no pages. With font size 10
    // (pitch 38) and a top margin of 100, the title is at 100, the file at 138, the rule at 176
    // and the first text at 196.
    const auto check = [&] {
        if (y >= bottom) y = m.Top;
        if (y != m.Top) return;
        pages.emplace_back();
        TPrintPage& p = pages.back();
        p.push_back({TPrintItemKind::Title, y, Title});
        p.push_back({TPrintItemKind::PageNumber, y, SafeFormat(Tr("Page: %u"), static_cast<int>(pages.size()))});
        y += pitch;
        p.push_back({TPrintItemKind::File, y, FileText});
        y += pitch;
        p.push_back({TPrintItemKind::Rule, y, QString()});
        y += RuleGap;
    };
    for (const QString& line : Lines) {
        check();
        const QStringList pieces = WrapPrintLine(line, TextWidth, usable);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            pages.back().push_back({TPrintItemKind::Text, y, pieces[i]});
            y += pitch;
            // Not done after the last piece: the next line checks for itself, and a text that ends
            // with a full page gets no further page holding a bare header.
            if (i + 1 < pieces.size()) check();
        }
    }
    return pages;
}

QString SelectPrinter(QPrinter& Printer, const QString& PrtName)
{
    const QString name =
        PickPrinterName(QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName(), PrtName);
    if (name.isEmpty()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        return QString();
    }
    Printer.setOutputFormat(QPrinter::NativeFormat);
    Printer.setPrinterName(name);
    return name;
}

bool PrintLines(QPrinter& Printer, const TPrinterSettings& Settings, const QString& Title, const QString& JobTitle,
                const QString& FileName, const QStringList& Lines, QString& Error)
{
    // Set before the page is measured below, since the page rectangle follows the orientation.
    Printer.setPageOrientation(Settings.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    Printer.setDocName(JobTitle);
    // The origin is the corner of the printable area, so the margins of Settings are added to the
    // printer's own.
    Printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&Printer)) {
        Error = Printer.outputFormat() == QPrinter::PdfFormat
                    ? SafeFormat(Tr("The file \"%s\" cannot be written."), Printer.outputFileName())
                    : SafeFormat(Tr("The printer \"%s\" cannot be used."), Printer.printerName());
        return false;
    }
    const QRectF mm = Printer.pageRect(QPrinter::Millimeter);
    TPrintPageSize page;
    const int height = static_cast<int>(std::lround(mm.height() * 10));
    const int width = static_cast<int>(std::lround(mm.width() * 10));
    page.Height = height > 0 ? height : 2900;
    page.Width = width > 0 ? width : 2000;
    // Maps tenths of a millimetre to device pixels at whatever resolution the printer has: a
    // printable width of 190 mm is 1900 units.
    painter.setWindow(0, 0, page.Width, page.Height);
    painter.setViewport(0, 0, Printer.width(), Printer.height());
    painter.setBackground(Qt::white);

    const int h = PrintLineHeight(Settings.FontSize);
    const QFont normal = PrintFont(Settings, h);
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetricsF fm(normal);
    const QFontMetricsF fmBold(bold);
    // Rounded up, so that a fraction of a unit is not lost when a width is compared with the
    // limit.
    const TTextWidth textWidth = [&fm](const QString& s) { return static_cast<int>(std::ceil(fm.horizontalAdvance(s))); };
    const std::vector<TPrintPage> pages =
        LayoutPrint(Lines, Title, PrintFileText(FileName), textWidth, page, Settings);
    const TMarginRect& m = Settings.Margins;
    const int right = page.Width - m.Right;
    for (size_t n = 0; n < pages.size(); ++n) {
        // Beginning the painter has opened the first page already.
        if (n > 0) Printer.newPage();
        for (const TPrintItem& item : pages[n]) {
            const bool header = item.Kind != TPrintItemKind::Text;
            painter.setFont(header ? bold : normal);
            const QFontMetricsF& metrics = header ? fmBold : fm;
            // Items carry their top edge, while drawText wants the baseline.
            const double baseline = item.Y + metrics.ascent();
            switch (item.Kind) {
            case TPrintItemKind::PageNumber:
                painter.drawText(QPointF(right - metrics.horizontalAdvance(item.Text), baseline), item.Text);
                break;
            case TPrintItemKind::Rule: painter.drawLine(m.Left, item.Y, right, item.Y); break;
            default: painter.drawText(QPointF(m.Left, baseline), item.Text); break;
            }
        }
    }
    // Ended by hand, because the painter's destructor would drop the result.
    if (!painter.end()) {
        Error = SafeFormat(Tr("The printer \"%s\" cannot be used."), Printer.printerName());
        return false;
    }
    return true;
}

bool PrintTextFile(const QString& FileName, const TPrinterSettings& PrtSettings, int CodePage, QString& Error,
                   const QString& OutputPdf)
{
    if (!QFileInfo::exists(FileName)) return true;
    TViewerText text;
    if (!ReadViewerFile(FileName, CodePage, text, Error)) return false;
    // A printer object of its own: the viewer a user may have open is left
    // alone.
    QPrinter printer(QPrinter::HighResolution);
    if (OutputPdf.isEmpty()) {
        // An empty name means SelectPrinter has switched to PDF; without a file named by the
        // caller that is refused here.
        if (SelectPrinter(printer, PrtSettings.PrtName).isEmpty()) {
            Error = Tr("No printer is installed.");
            return false;
        }
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(OutputPdf);
    }
    const QString name = QFileInfo(FileName).fileName();
    return PrintLines(printer, PrtSettings, name, name, FileName, SplitLines(text.Text), Error);
}

}  // namespace corvasta
