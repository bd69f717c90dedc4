/*
 * Sets up one preferences page from its designer form, renews its texts on a language change, and
 * lets Escape close it only when it is a top-level window.
 */
#include "app/forms/settings_folders_page.h"

#include "ui_settings_folders_page.h"

#include <QKeyEvent>

namespace corvasta {

TSettingsDirsPage::TSettingsDirsPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SettingsDirsPage>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("tsDirs"));
}

// Defaulted here because deleting the form needs its complete type.
TSettingsDirsPage::~TSettingsDirsPage() = default;

void TSettingsDirsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void TSettingsDirsPage::keyPressEvent(QKeyEvent* event)
{
    // Shown on its own (outside the dialog), the page closes on Escape.
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvasta
