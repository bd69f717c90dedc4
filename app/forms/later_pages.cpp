#include "app/forms/later_pages.h"

#include "ui_scheduler_page.h"

#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "scheduler/forms/scheduled_task_entry.h"

#include <QEvent>

namespace corvasta {

QString NotAvailableText(const QString& what)
{
    return SafeFormat(Tr("\"%s\" is not available yet in this version."), what);
}

TSchedulerPage::TSchedulerPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::SchedulerPage>())
{
    ui->setupUi(this);
    connect(ui->bbNewSchedTask, &QPushButton::clicked, this,
            [this] { ScheduleTaskFile(this, -1, paBackup, TaskFolder, QString()); });
    connect(ui->btnEditSched, &QPushButton::clicked, this,
            [this] { ScheduleTaskFile(this, 0, paBackup, TaskFolder, QString()); });
}

TSchedulerPage::~TSchedulerPage() = default;

void TSchedulerPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

}  // namespace corvasta
