/*
 * Builds a preferences page from its form, retranslates it when the language changes, and closes
 * it on Escape only while it stands alone.
 */
#include "app/forms/settings_log_page.h"

#include "ui_settings_log_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsLogPage::TSettingsLogPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsLogPage>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsLog"));
}

TSettingsLogPage::~TSettingsLogPage() = default;

void TSettingsLogPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsLogPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Inside the dialog, Escape goes to QWidget, which ignores it, so the key travels on to the
    // parent.
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
