/*
 * Builds one preferences page from its form, renews its texts when the language changes, and
 * handles Escape itself when it is a window of its own.
 */
#include "app/forms/settings_copy_page.h"

#include "ui_settings_copy_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsCopyPage::TSettingsCopyPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsCopyPage>())
{
    ui->setupUi(this);
    // Set after setupUi, so this name replaces the one from the form.
    setObjectName(QStringLiteral("tsCopy"));
}

TSettingsCopyPage::~TSettingsCopyPage() = default;

void TSettingsCopyPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsCopyPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
