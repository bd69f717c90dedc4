/*
 * Wraps a designer form as a preferences page that follows language changes and, when it is a
 * window of its own, closes on Escape.
 */
#include "app/forms/settings_other_page.h"

#include "ui_settings_other_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsOtherPage::TSettingsOtherPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsOtherPage>())
{
    ui->setupUi(this);
    // Set after setupUi, so that this name stays whatever the form sets up.
    setObjectName(QStringLiteral("tsOther"));
}

TSettingsOtherPage::~TSettingsOtherPage() = default;

void TSettingsOtherPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsOtherPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
