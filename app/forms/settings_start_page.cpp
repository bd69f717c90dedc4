/*
 * Presents a designer form as one preferences page, retranslated on a language change and closed
 * by Escape only when it is a window itself.
 */
#include "app/forms/settings_start_page.h"

#include "ui_settings_start_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsStartPage::TSettingsStartPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsStartPage>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsStart"));
}

// Stays in this source because unique_ptr can delete the form only where its type is complete.
TSettingsStartPage::~TSettingsStartPage() = default;

void TSettingsStartPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsStartPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
