#pragma once
// The system's printers as the windows offer them. A test may stand in a
// list of its own: a machine without a print server has none, one with CUPS
// has whatever is set up there.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace corvasta {

QStringList SystemPrinterNames();
// The printer the system prints on when none is named; empty when none is
// set as default.
QString DefaultPrinterName();
// The printer a print with PrtName goes to (PickPrinterName over the list
// above); empty without any printer.
QString ChosenPrinterName(const QString& PrtName);
// Source stands in for the system's list and DefaultName for its default
// printer; an empty function gives the system's own back.
void SetSystemPrinterNames(std::function<QStringList()> source, const QString& defaultName = QString());

// A control whose choice only acts with a printer: without any printer it
// is disabled, its tip saying why (its check or text stays as it was, so
// the stored choice is kept); else it is enabled as Usable says, with Tip.
// Called again on a change of language.
void OfferOnlyWithPrinter(QWidget* control, bool usable, const QString& tip = QString());

}  // namespace corvasta
