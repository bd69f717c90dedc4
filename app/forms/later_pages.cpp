#include "app/forms/later_pages.h"

#include "ui_tools_page.h"

#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

#include <QEvent>

namespace corvasta {

QString NotAvailableText(const QString& what)
{
    return SafeFormat(Tr("\"%s\" is not available yet in this version."), what);
}

TToolsPage::TToolsPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::ToolsPage>())
{
    ui->setupUi(this);
    for (QPushButton* b : {ui->bbRestOpen, ui->bbVerifyOpen, ui->bbCleanOpen})
        connect(b, &QPushButton::clicked, this, [this, b] {
            if (notAvailable_) notAvailable_(b->text().remove(QLatin1Char('&')));
        });
}

TToolsPage::~TToolsPage() = default;

void TToolsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

}  // namespace corvasta
