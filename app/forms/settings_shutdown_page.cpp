/*
 * Creates a preferences page from its form, sets its texts again after a language change, and
 * closes it on Escape if it is shown as a separate window.
 */
#include "app/forms/settings_shutdown_page.h"

#include "ui_settings_shutdown_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsShutdownPage::TSettingsShutdownPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsShutdownPage>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsShutdown"));
}

TSettingsShutdownPage::~TSettingsShutdownPage() = default;

void TSettingsShutdownPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    // The base class still gets the event, as it handles other kinds of change.
    QWidget::changeEvent(event);
}

void TSettingsShutdownPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
