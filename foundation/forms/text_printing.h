#pragma once
// Printing a text in a fixed-pitch font with a header on every page (the
// title with the page number, the file, a rule) and over-long lines wrapped
// onto continuation lines that begin with "* ". Lengths are in tenths of a
// millimetre. Printing needs an installed printer; a PDF file is written
// only where the caller names one.
//
// The page layout is a plain function over a text-width function, so it is
// tested without a printer.
#include "foundation/program_vocabulary.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPrinter;

namespace corvasta {

using TTextWidth = std::function<int(const QString&)>;

// The pieces one line is printed as: cut after a blank, "\" or "}" where
// that fits Width, else character by character; every piece but the first
// begins with "* ".
QStringList WrapPrintLine(const QString& Line, const TTextWidth& TextWidth, int Width);

// The font height of a point size, in tenths of a millimetre.
int PrintLineHeight(int FontSize);

struct TPrintPageSize {
    int Width = 2000;
    int Height = 2900;
};

enum class TPrintItemKind { Title, PageNumber, File, Rule, Text };
struct TPrintItem {
    TPrintItemKind Kind;
    int Y;         // top of the item
    QString Text;  // the title, the page number text, the file line or the text
};
using TPrintPage = std::vector<TPrintItem>;

// Lays the lines out on pages of Page (margins and font height from
// Settings): each page begins with its header; FileText is the header's
// file line.
std::vector<TPrintPage> LayoutPrint(const QStringList& Lines, const QString& Title, const QString& FileText,
                                    const TTextWidth& TextWidth, TPrintPageSize Page,
                                    const TPrinterSettings& Settings);

// The header's file line: "File: " and the name shortened to fit 80
// characters with the label.
QString PrintFileText(const QString& FileName);

// Selects the printer named PrtName (an unknown or empty name: the default
// printer); returns the name of the printer selected. Without any printer
// installed the printer writes a PDF file and the result is empty.
QString SelectPrinter(QPrinter& Printer, const QString& PrtName);

// Prints Lines with Title in the header, JobTitle as the print job's name
// and FileName in the header's file line. False with Error set when the
// printer cannot be used.
bool PrintLines(QPrinter& Printer, const TPrinterSettings& Settings, const QString& Title, const QString& JobTitle,
                const QString& FileName, const QStringList& Lines, QString& Error);

// Prints a file directly, without a window and without asking: by CodePage
// when it is above 0, else by its byte-order mark. The file's name stands in
// the header and names the job. A missing file prints nothing (true);
// OutputPdf, when given, writes the print to that PDF file instead.
bool PrintTextFile(const QString& FileName, const TPrinterSettings& PrtSettings, int CodePage, QString& Error,
                   const QString& OutputPdf = QString());

}  // namespace corvasta
