/*
 * Loads a preferences page from its form, refreshes its texts when the language changes, and
 * reacts to Escape only when it is a top-level window.
 */
#include "app/forms/settings_view_page.h"

#include "ui_settings_view_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsViewPage::TSettingsViewPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsViewPage>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsView"));
}

TSettingsViewPage::~TSettingsViewPage() = default;

void TSettingsViewPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsViewPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys, and Escape within the dialog, keep the usual QWidget handling.
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
