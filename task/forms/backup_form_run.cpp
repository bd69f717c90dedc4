// The task editor's run, log and schedule commands: a start runs what the
// window shows, the log of the task and its settings, the task's slot among
// the automatic backups.
#include "task/forms/backup_form.h"

#include "ui_backup_form.h"

#include "foundation/exceptions.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/log_names.h"
#include "foundation/forms/select_dialog.h"
#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/show_text_dialog.h"
#include "foundation/program_folders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/system_services.h"
#include "platform/translation.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "task/forms/log_dialog.h"
#include "task/zip_name.h"

#include <QFileInfo>
#include <QFont>
#include <QTemporaryDir>
#include <QToolButton>

namespace corvasta {

namespace {

TSaveAnswer RunAnswerOf(int result)
{
    return result == mrYes ? sqYes : result == mrNo ? sqNo : sqCancel;
}

}  // namespace

void TBackupForm::StartDirectBackup()
{
    if (services_.InAlternatingCycle && services_.InAlternatingCycle(actTaskName_)) {
        ErrorDialogAt(At(ui->StartBtn), Tr("This backup task is in use as automatic task for alternating "
                                           "schedules!\r\nStarting manually is not allowed!"));
        return;
    }
    if (!ValidateTask(Tr("Do you really want to execute this task?"))) return;
    const bool hasFile = !actTaskName_.isEmpty() && QFileInfo(actTaskName_).isFile();
    TStartStep step = StartStep(status_, hasFile);
    if (step == ssAskNew || step == ssAskChanged) {
        const int answer = ShowMessageDialogAt(At(ui->StartBtn),
                                               step == ssAskNew ? Tr("Save new backup task?")
                                                                : SaveChangesQuestion(actTaskName_),
                                               mtConfirmation, {mbYes, mbNo, mbCancel});
        step = StartStepAfter(step, RunAnswerOf(answer));
    }
    switch (step) {
    case ssStop: return;
    case ssSaveAsFirst:
        if (actTaskName_.isEmpty() ? !SaveTaskAs(false) : !SaveTask()) return;
        break;
    case ssSaveFirst:
        if (!SaveTask()) return;
        break;
    default: break;
    }
    TEditorRun run;
    run.TaskFile = actTaskName_;
    if (!AskZipName(run.ZipName)) return;
    if (!services_.RunTask) {
        NotAvailable(Tr("Start backup"));
        return;
    }
    // Declined to save: the run takes a copy of what the window shows, in a
    // folder of its own that goes with the run.
    std::unique_ptr<QTemporaryDir> shown;
    if (step == ssRunShown) {
        shown = WriteShownTask(run);
        if (!shown) return;
    }
    services_.RunTask(run);
    // A log shown meanwhile has grown by this run.
    if (TShowTextDialog* viewer = SharedTextViewer()) viewer->ReloadText();
    // The run wrote its counters and time into the file: the editor takes
    // them, or the file whole when the editor holds nothing else.
    TTaskSettings after;
    if (!ReadTaskFile(run.TaskFile, after, TTaskReadOptions{}, services_.FileEnv).Ok) return;
    if (!shown && status_ == esSaved) {
        OpenTask(actTaskName_);
    } else {
        // A run of what the window shows leaves the task file as it is: its
        // counters wait with the other changes for a save.
        task_.BackupCount = after.BackupCount;
        task_.LastBackup = after.LastBackup;
        task_.LastRun = after.LastRun;
        task_.LastResult = after.LastResult;
        task_.LastRunText = after.LastRunText;
        task_.LastRunCode = after.LastRunCode;
        task_.LastCrypt = after.LastCrypt;
    }
}

std::unique_ptr<QTemporaryDir> TBackupForm::WriteShownTask(TEditorRun& run)
{
    const QString temp = GetProgramTempDir();
    auto dir = std::make_unique<QTemporaryDir>(temp + QStringLiteral("unsaved-XXXXXX"));
    if (temp.isEmpty() || !dir->isValid()) {
        ReportFailure(SafeFormat(Tr("Could not create directory: \"%s\""),
                                 temp.isEmpty() ? GetTempDir() : dir->path()) +
                      QStringLiteral("\r\n") + (temp.isEmpty() ? QString() : dir->errorString()));
        return nullptr;
    }
    // The task's own file name, so that its log and its name in the log are
    // the task's.
    const QString name =
        actTaskName_.isEmpty() ? Tr("New backup task") + QStringLiteral(".buj") : QFileInfo(actTaskName_).fileName();
    run.StandsFor = actTaskName_;
    run.ShownCopy = true;
    run.TaskFile = dir->filePath(name);
    const TTaskFileResult w = WriteTaskFileKeeping(run.TaskFile, task_, foreign_, false, services_.FileEnv);
    if (!w.Ok) {
        ReportFailure(w.Error);
        return nullptr;
    }
    return dir;
}

bool TBackupForm::AskZipName(QString& zipName)
{
    const QString caption = Tr("Backup to zip archive");
    const QPoint at = At(ui->StartBtn);
    const QString archive = ExistingArchivePath(task_);
    switch (ZipNameStep(task_, QFileInfo::exists(archive))) {
    case znNone: return true;
    case znConfirmFtp:
        return ConfirmDialogCaptionAt(at, caption, Tr("Write to zip archive: ") + TaskZipName(task_));
    case znConfirmReplace:
        return ConfirmDialogCaptionAt(
            at, caption,
            SafeFormat(Tr("Archive \"%s\" already exists.\r\nDo you want to replace it?"), TaskZipName(task_)));
    case znAskName: {
        QString entered;
        if (!InputText(at, caption, Tr("Filename:"), false, entered) || entered.trimmed().isEmpty()) return false;
        zipName = entered.trimmed();
        return true;
    }
    }
    return true;
}

void TBackupForm::ShowTaskLog()
{
    if (!services_.ShowLog) {
        NotAvailable(Tr("View log"));
        return;
    }
    if ((task_.LogFile & 3) == 0 &&
        ConfirmDialogAt(CenterPos, Tr("Logging is disabled for opened task!\r\nChange settings?"))) {
        TakeTaskFromPages();
        int mode = (task_.LogFile & ~3) | 1;
        QString name = task_.LogName;
        if (EditLogSettings(ui->sbAuto->mapToGlobal(QPoint(ui->sbAuto->width(), 0)), lkBackup, mode, name)) {
            task_.LogFile = mode;
            task_.LogName = name;
            ShowTaskInPages();
            SetEditStatus(esChanged);
        }
    }
    try {
        lastLog_ = GetBackupTaskLogFile(actTaskName_);
    } catch (const Exception&) {
        // The viewer says what is wrong with the file; only the name to
        // remember is missing then.
    }
    services_.ShowLog(actTaskName_);
}

void TBackupForm::ShowOtherLogClick()
{
    if (services_.ShowOtherLog) services_.ShowOtherLog();
    else NotAvailable(Tr("Show other ..."));
}

void TBackupForm::DeleteLogClick()
{
    if (services_.DeleteLog) services_.DeleteLog(actTaskName_);
    else NotAvailable(Tr("Delete ..."));
}

bool TBackupForm::IsSaved()
{
    if (status_ == esSaved) return true;
    return status_ == esChanged && QuerySaveChanges() == 0;
}

void TBackupForm::TimeScheduleClick()
{
    // A schedule starts the file: only a saved task has one to start.
    if (actTaskName_.isEmpty() || !IsSaved()) return;
    if (!services_.ScheduleTask) {
        NotAvailable(Tr("Time schedule"));
        return;
    }
    const QPoint at = At(ui->sbAuto, true);
    const std::vector<int> slotList = services_.SlotsOfTask ? services_.SlotsOfTask(actTaskName_) : std::vector<int>();
    TScheduleChoice choice = scNew;
    if (!slotList.empty()) {
        const int answer = SelectOptionAt(
            at, Tr("Backup task") + QStringLiteral(": ") + QFileInfo(actTaskName_).fileName(),
            Tr("This task has already a time schedule!\r\nAdd new or edit existing time schedule?"), mtConfirmation,
            QFont::Normal, {Tr("Add"), Tr("Edit")}, QString(), 0, 0);
        choice = answer < 0 ? scCancel : (answer & 0xff) == 1 ? scEdit : scAdd;
    }
    switch (choice) {
    case scCancel: return;
    case scEdit:
        if (services_.ShowAutoSlot) services_.ShowAutoSlot(slotList.front());
        accept();
        return;
    case scAdd:
    case scNew:
        if (services_.ScheduleTask(actTaskName_, at, choice == scNew)) accept();
        return;
    }
}

void TBackupForm::TaskSchedulerClick()
{
    if (!IsSaved()) return;
    ScheduleTaskFile(this, -1, paBackup, TaskFolder, actTaskName_);
}

}  // namespace corvasta
