#include "foundation/forms/printer_list.h"

#include "foundation/printer_settings.h"
#include "platform/translation.h"

#include <QPrinterInfo>
#include <QWidget>

namespace corvasta {

namespace {

struct TPrinterSource {
    std::function<QStringList()> Names;
    QString Default;
};

TPrinterSource& Source()
{
    static TPrinterSource source;
    return source;
}

}  // namespace

QStringList SystemPrinterNames()
{
    return Source().Names ? Source().Names() : QPrinterInfo::availablePrinterNames();
}

QString DefaultPrinterName()
{
    // The function alone decides: once an empty one is set, the stored Default is ignored and both
    // queries go to Qt again.
    return Source().Names ? Source().Default : QPrinterInfo::defaultPrinterName();
}

QString ChosenPrinterName(const QString& PrtName)
{
    return PickPrinterName(SystemPrinterNames(), DefaultPrinterName(), PrtName);
}

void SetSystemPrinterNames(std::function<QStringList()> source, const QString& defaultName)
{
    Source().Names = std::move(source);
    Source().Default = defaultName;
}

void OfferOnlyWithPrinter(QWidget* control, bool usable, const QString& tip)
{
    if (SystemPrinterNames().isEmpty()) {
        control->setEnabled(false);
        control->setToolTip(Tr("No printers available on this system!"));
        return;
    }
    control->setEnabled(usable);
    control->setToolTip(tip);
}

}  // namespace corvasta
