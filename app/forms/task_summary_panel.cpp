/*
 * Turns a task list entry into labels, icons and a schedule list, and turns clicks on some of them
 * into calls of functions the owner has set. ShowTaskSummary reads the entry into summary_,
 * derives scheduled_ from it, puts the task file under watch and lets Fill copy the result to the
 * controls. The free space of a destination can arrive afterwards through space_ and then replaces
 * the text of laInfo. The entry and the automatic tasks are kept, so a language change can run the
 * same path again.
 */
#include "app/forms/task_summary_panel.h"

#include "ui_task_summary_panel.h"

#include "foundation/forms/entry_delegate.h"
#include "platform/translation.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QIcon>
#include <QStyle>
#include <QFileInfo>

#include <algorithm>

namespace corvasta {

namespace {

// The destination line's colour by its status: local, network, not there.
const char* const StatusColours[] = {"rgb(8,80,16)", "rgb(0,48,80)", "rgb(255,0,0)"};

}  // namespace

TTaskSummaryPanel::TTaskSummaryPanel(QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TaskSummaryPanel>()),
      space_(std::make_unique<TFreeSpaceQuery>()),
      watch_([this] {
          // fileChanged_ is looked up when the watch fires, so SetFileChanged may come long after
          // construction.
          if (fileChanged_) fileChanged_();
      })
{
    ui->setupUi(this);
    UseTaskListLook(ui->lbTimeSched);
    QFont bold = ui->laBackupName->font();
    bold.setBold(true);
    ui->laBackupName->setFont(bold);
    // The option icons: small pictures of the style, their meaning in the tips.
    const auto icon = [this](QLabel* label, QStyle::StandardPixmap which) {
        label->setPixmap(style()->standardIcon(which).pixmap(16, 16));
    };
    icon(ui->imgMode, QStyle::SP_DriveHDIcon);
    icon(ui->imgExec, QStyle::SP_MediaPlay);
    icon(ui->imgMail, QStyle::SP_MessageBoxInformation);
    icon(ui->imgSec, QStyle::SP_FileDialogDetailedView);
    ui->imgSched->setPixmap(QIcon::fromTheme(QStringLiteral("appointment-new"),
                                             style()->standardIcon(QStyle::SP_FileDialogInfoView))
                                .pixmap(16, 16));
    // The text edit's mouse events arrive at its viewport, so a filter on the edit itself would
    // miss the double click.
    ui->meBackupDesc->viewport()->installEventFilter(this);
    // The log line reads as a link, and is reached with Tab as one while it
    // shows a task's log.
    QFont link = ui->paTaskLog->font();
    link.setUnderline(true);
    ui->paTaskLog->setFont(link);
    // A QLabel has no clicked signal; eventFilter makes clicks out of its mouse and key events.
    for (QLabel* l : {ui->paTaskLog, ui->imgMode, ui->imgExec, ui->imgMail, ui->imgSec}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    Fill();
}

QPoint TTaskSummaryPanel::LogLinkBottomLeft() const
{
    return ui->paTaskLog->mapToGlobal(ui->paTaskLog->rect().bottomLeft());
}

bool TTaskSummaryPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->meBackupDesc->viewport() && event->type() == QEvent::MouseButtonDblClick && editNote_) {
        editNote_();
        return true;
    }
    // The event type is tested before each cast, since the casts are valid for those types alone.
    const auto clicked = [event] {
        if (event->type() == QEvent::MouseButtonRelease)
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    };
    if (watched == ui->paTaskLog && editLog_ && clicked()) {
        editLog_();
        return true;
    }
    // The extra release test keeps keys from counting on the icons, because clicked() accepts
    // Space and Return as well. For the note's viewport the cast gives null.
    if (auto* icon = qobject_cast<QLabel*>(watched); icon && icon != ui->paTaskLog && openEditor_ &&
                                                      event->type() == QEvent::MouseButtonRelease && clicked()) {
        const int page = EditorPageOfIcon(icon->objectName());
        if (page >= 0) {
            openEditor_(page);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Defined here because unique_ptr needs the complete Ui::TaskSummaryPanel to delete it.
TTaskSummaryPanel::~TTaskSummaryPanel() = default;

void TTaskSummaryPanel::SetSpaceMeasure(TFreeSpaceQuery::TMeasure measure)
{
    space_ = std::make_unique<TFreeSpaceQuery>(std::move(measure));
}

const TTaskSummary& TTaskSummaryPanel::ShowTaskSummary(const QString& entry, const std::vector<TAutoTask>& autoTasks)
{
    // Dropped first, or a late answer for the previous task would be written into the new task's
    // line.
    space_->Abandon();
    // changeEvent passes these very members back in, so both assignments must tolerate assigning
    // an object to itself, which QString and std::vector do.
    entry_ = entry;
    autoTasks_ = autoTasks;
    summary_ = ReadTaskSummary(entry, autoTasks);
    scheduled_ = summary_.Shown && scheduledTaskOf_ ? scheduledTaskOf_(summary_.TaskFile) : -1;
    // A missing file is watched too: the summary shows it once it is back.
    watch_.Watch(summary_.TaskFile);
    Fill();
    // Started after Fill, which writes laInfo too and would otherwise overwrite an answer.
    if (summary_.QueryFreeSpace) {
        // With DestTag 1 the last part of the path is cut off: for /mnt/nas/docs.zip the folder
        // /mnt/nas is measured.
        const QString path = summary_.DestTag == 1 ? QFileInfo(summary_.Destination).path() : summary_.Destination;
        space_->Start(path, [this](bool ok, int64_t freeBytes, int64_t totalBytes) {
            ui->laInfo->setText(NetworkSpaceText(ok, freeBytes, totalBytes));
        });
    }
    return summary_;
}

void TTaskSummaryPanel::Fill()
{
    const TTaskSummary& s = summary_;
    ui->laBackupName->setText(s.Name);
    ui->laBackupName->setToolTip(s.TaskFile);
    ui->meBackupDesc->setPlainText(s.Note.join(QLatin1Char('\n')));
    ui->imgMode->setVisible(s.ModeIcon >= 0);
    ui->imgMode->setToolTip(s.ModeHint);
    ui->imgExec->setVisible(s.ExecIcon);
    ui->imgMail->setVisible(s.MailIcon);
    ui->imgSec->setVisible(s.SecurityIcon);
    ui->imgSched->setVisible(scheduled_ >= 0);
    ui->laDest->setText(s.DestLabel.isEmpty() ? Tr("Destination:") : s.DestLabel);
    ui->edBuDest->setText(s.Destination);
    ui->edBuDest->setToolTip(s.FoldersHint);
    ui->laInfo->setText(s.StatusText);
    // The clamp keeps the index inside the three colours: a Status of 5 is drawn in the last one,
    // a negative one in the first.
    ui->laInfo->setStyleSheet(s.StatusText.isEmpty() ? QString()
                                                     : QStringLiteral("color: %1").arg(QLatin1String(
                                                           StatusColours[std::clamp(s.Status, 0, 2)])));
    ui->laBuMethod->setText(s.Method);
    ui->laBuMethod->setToolTip(s.FoldersHint);
    ui->laBuSync->setText(s.Sync);
    ui->paTaskLog->setText(s.LogText);
    ui->paTaskLog->setFocusPolicy(s.LogMode >= 0 ? Qt::StrongFocus : Qt::NoFocus);
    ui->laLastBuTime->setText(s.LastBackup);
    ui->laLastRunStatus->setText(s.LastRunFailure);
    ui->laLastRunStatus->setVisible(!s.LastRunFailure.isEmpty());
    ui->lbTimeSched->clear();
    ui->lbTimeSched->addItems(s.Schedule);
    // Lines without slots are shown disabled and with no row chosen, so SelectedScheduleSlot gives
    // -1 for them.
    ui->lbTimeSched->setEnabled(!s.ScheduleSlots.empty());
    if (!s.ScheduleSlots.empty()) ui->lbTimeSched->setCurrentRow(0);
}

int TTaskSummaryPanel::SelectedScheduleSlot() const
{
    const int row = ui->lbTimeSched->currentRow();
    if (row < 0 || row >= static_cast<int>(summary_.ScheduleSlots.size())) return -1;
    // ScheduleSlots counts from 1 and callers from 0: a stored 3 is returned as 2.
    return summary_.ScheduleSlots[row] - 1;
}

void TTaskSummaryPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Puts the form's own texts back, so the task's texts have to be filled in after it.
        ui->retranslateUi(this);
        // The texts made from the task file are in the new language too.
        if (!entry_.isEmpty()) ShowTaskSummary(entry_, autoTasks_);
        else Fill();
    }
    QWidget::changeEvent(event);
}

}  // namespace corvasta
