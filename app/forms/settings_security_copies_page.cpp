/*
 * Holds a preferences page made from a designer form, keeps its texts in the current language, and
 * closes it on Escape when it has no surrounding dialog.
 */
#include "app/forms/settings_security_copies_page.h"

#include "ui_settings_security_copies_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsSecCopyPage::TSettingsSecCopyPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsSecCopyPage>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsSecCopy"));
}

TSettingsSecCopyPage::~TSettingsSecCopyPage() = default;

void TSettingsSecCopyPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsSecCopyPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        // Returning here keeps the handled key from QWidget, which would ignore it.
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
