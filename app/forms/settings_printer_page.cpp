/*
 * Turns a designer form into a page of the preferences that renews its texts on a language change
 * and handles Escape only as a top-level window.
 */
#include "app/forms/settings_printer_page.h"

#include "ui_settings_printer_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsPrinterPage::TSettingsPrinterPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsPrinterPage>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsPrinter"));
}

// The form is only forward declared in the header, so its deletion has to be compiled here.
TSettingsPrinterPage::~TSettingsPrinterPage() = default;

void TSettingsPrinterPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsPrinterPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
