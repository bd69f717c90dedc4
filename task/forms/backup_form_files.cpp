// The task editor's file commands: a new task (with or without the wizard),
// open, save and save as with their questions, import and export of source
// folders, the reset of the backup count, desktop shortcuts and the
// commands not available yet.
#include "task/forms/backup_form.h"

#include "task/forms/editor_status_session.h"

#include "ui_backup_form.h"

#include "foundation/display_texts.h"
#include "foundation/exceptions.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/form_geometry.h"
#include "foundation/forms/input_text_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/select_dialog.h"
#include "foundation/forms/select_list_items_dialog.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/forms/show_text_dialog.h"
#include "foundation/history_list.h"
#include "foundation/placeholders.h"
#include "foundation/safe_format.h"
#include "foundation/settings_folder.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "scheduler/forms/scheduled_task_entry.h"
#include "task/desktop_shortcut.h"
#include "task/forms/desktop_icon_dialog.h"
#include "task/forms/new_pwd_dialog.h"
#include "task/forms/password_dialog.h"
#include "task/forms/wizard_dialog.h"
#include "task/source_list.h"
#include "task/forms/selection_preview.h"
#include "task/forms/show_file_preview.h"
#include "task/zip_name.h"
#include "task/forms/type_lists_panel.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace corvasta {

namespace {

// Qt splits this text at ";;" into separate filters and starts with the first, so the task files
// stand before "all".
QString TaskFilter()
{
    return Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") +
           QStringLiteral(" (*)");
}

QString SaveQuestion()
{
    return Tr("Do you really want to save this task?");
}

// Every result other than yes and no becomes a cancel, so an unexpected one never counts as leave
// to drop the edits.
TSaveAnswer AnswerOf(int result)
{
    return result == mrYes ? sqYes : result == mrNo ? sqNo : sqCancel;
}

}  // namespace

// The file dialogs start here. A task without a file, or one whose folder has gone since it was
// opened, falls back to TaskFolder.
QString TBackupForm::CurrentFolder() const
{
    const QString folder = QFileInfo(actTaskName_).path();
    return !actTaskName_.isEmpty() && QFileInfo(folder).isDir() ? folder : TaskFolder;
}

QString TBackupForm::SelectOpenName(const QString& title, const QString& folder)
{
    if (services_.SelectOpenFile) return services_.SelectOpenFile(title, folder);
    return QFileDialog::getOpenFileName(this, title, folder, TaskFilter());
}

// The service gets the folder unchecked and its answer is used as it comes. Only the toolkit's
// dialog replaces a missing folder by TaskFolder and completes a name without suffix: "daily"
// comes back as "daily.buj". An empty result means cancelled on both ways.
QString TBackupForm::SelectSaveName(const QString& title, const QString& folder, const QString& name)
{
    if (services_.SelectSaveFile) return services_.SelectSaveFile(title, folder, name);
    QFileDialog dialog(this, title, QFileInfo(folder).isDir() ? folder : TaskFolder, TaskFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("buj"));
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

// Commands that replace the task call this first and stop at 2 or more. Once the user has answered
// yes, every failure on the way (pages not taken, a failed check, a declined question, a cancelled
// dialog, a write error) has to end as 2, or the caller would replace edits that were never
// written.
int TBackupForm::QuerySaveChanges()
{
    if (!MustAskToSave(isVisible(), status_)) return 0;
    if (ui->pcMain->count() > 0) ui->pcMain->setCurrentIndex(0);
    const TSaveQueryOutcome o = SaveQueryOutcome(
        AnswerOf(ShowMessageDialogAt(ProcessPos(), SaveChangesQuestion(actTaskName_), mtConfirmation,
                                     {mbYes, mbNo, mbCancel})),
        !actTaskName_.isEmpty());
    // The outcome can mark the task as saved without a file being written, so this stands before
    // the return for answers that save nothing.
    if (o.MarkSaved) SetEditStatus(esSaved);
    if (!o.Save) return o.Result;
    if (!TakeTaskFromPages()) return 2;
    // The checks run on task_, which is why the pages are taken first. A bad destination ends here
    // before the option questions are asked, and its box is left out when the check gives no text.
    const TDestCheck dest = CheckTaskDestination(task_, *services_.Drives);
    if (dest.Verdict != TDestVerdict::Ok) {
        if (!dest.Message.isEmpty()) ErrorDialogAt(ProcessPos(), dest.Message);
        return 2;
    }
    if (!ConfirmTaskOptions(task_, SaveQuestion(), [this](const QString& q) { return ConfirmDialogAt(ProcessPos(), q); }))
        return 2;
    // A task without a file needs a name. SaveTaskAs then takes the pages and runs its own checks
    // again, while SaveTask relies on the ones made above.
    const bool saved = actTaskName_.isEmpty() ? SaveTaskAs(false) : SaveTask();
    return SaveQueryResultAfterSave(saved);
}

// Data goes from the pages into task_, through the checks, which may change it, and back to the
// pages. The pages are refreshed even when a check failed, so they and task_ agree while the user
// corrects the entry.
bool TBackupForm::ValidateTask(const QString& question)
{
    if (!TakeTaskFromPages()) return false;
    // The namespace is needed: inside the class the plain name finds this method, not the free
    // function that does the checks.
    const TDestCheck check = corvasta::ValidateTask(task_, *services_.Drives, question, [this](const QString& q) {
        return ConfirmDialogAt(ProcessPos(), q);
    });
    // The checks write the destination in its normal form.
    ShowTaskInPages();
    if (check.Verdict == TDestVerdict::Ok) return true;
    if (!check.Message.isEmpty()) ErrorDialogAt(ProcessPos(), check.Message);
    return false;
}

void TBackupForm::NewTaskItemClick()
{
    if (QuerySaveChanges() >= 2) return;
    InitNewTask(task_.Destination, task_.FtpBackup, task_.FtpPar);
}

// The caller may pass references to fields of task_, as NewTaskItemClick does. They are copied
// into record before ClearTask runs; clearing first could empty the destination the new task is to
// start from.
int TBackupForm::InitNewTask(const QString& folder, bool ftp, const TFtpParams& ftpPar)
{
    TBackupTask record;
    record.TargetDir = folder;
    record.FtpTarget = ftp;
    record.FtpSettings = ftpPar;
    // With the wizard switched off this value stays, so the editor goes straight to an empty task.
    int result = WizardByHand;
    if (ProgramSettings.OtherSettings.UseWizard) {
        if (services_.RunWizard) {
            result = services_.RunWizard(record);
        } else {
            TWizardServices wizard;
            wizard.FreeSlot = services_.FreeAutoSlot;
            wizard.Drives = services_.Drives;
            if (services_.SelectSaveFile)
                wizard.SelectSaveName = [this](const QString& name) {
                    // The wizard may propose a folder or a full file name. An existing folder
                    // "/tasks" gives that folder and no name; "/tasks/a.buj" gives folder "/tasks"
                    // and name "a.buj".
                    const QFileInfo proposed(name);
                    return services_.SelectSaveFile(Tr("Save current task"),
                                                    proposed.isDir() ? name : proposed.path(),
                                                    proposed.isDir() ? QString() : proposed.fileName());
                };
            result = RunBackupWizard(record, wizard, this);
        }
    }
    // Only this result and WizardDone touch the editor. A cancelled wizard returns with the old
    // task still in place.
    if (result == WizardByHand) ClearTask();
    if (result != WizardDone) return result;

    ClearTask();
    ApplyBackupTask(record, task_, ProgramSettings);
    // Folders are added one at a time, so each is prepared against a task that already holds the
    // earlier ones. A refused folder is reported and skipped; the rest still go in.
    for (const QString& dir : WizardSourceFolders(record)) {
        TNewSource n = PrepareNewSource(task_, dir, false, services_.FileEnv, *services_.Drives, VolumeResolver::Live());
        if (n.Result == TNewSource::Add) task_.Sources.push_back(std::move(n.Source));
        else ErrorDialogAt(ProcessPos(), n.Message);
    }
    ShowTaskInPages();
    // A slot names only a task file that is there.
    if (SaveTaskToFile(record.NewTaskName) && record.AutoNr >= 0 && services_.SetAutoTask)
        services_.SetAutoTask(record);
    SetEditStatus(esNew);
    return result;
}

// Unsaved edits are settled before the file is picked. Cancelling the file dialog leaves the
// present task in the editor.
void TBackupForm::OpenTaskFrom(const QString& folder)
{
    if (QuerySaveChanges() >= 2) return;
    const QString file = SelectOpenName(Tr("Select backup task"), folder);
    if (!file.isEmpty()) OpenTask(file);
}

// The file is looked for before the save question, so a dead entry does not make the user decide
// about the edits. The entry is removed by its listed text, not by the expanded name, since the
// list holds the former.
void TBackupForm::LoadFromList(const QString& entry)
{
    const QString file = ExpandTaskName(entry, QStringLiteral("buj"));
    if (!QFileInfo(file).isFile()) {
        ReportFailure(SafeFormat(Tr("File\r\n\"%s\"\r\nnot found!"), file));
        taskList_->RemString(entry);
        return;
    }
    if (QuerySaveChanges() < 2) OpenTask(file);
}

// A task without a password passes unasked. A cancelled prompt and a wrong entry both give false,
// and SaveTask reports them alike.
bool TBackupForm::CheckTaskPassword()
{
    if (task_.TaskPwd.isEmpty()) return true;
    QString entered;
    return AskPassword(ProcessPos(), Tr("Save current task"),
                       SafeFormat(Tr("To overwrite the task file:\r\n%s\r\nrequires a password!"), actTaskName_),
                       entered) &&
           entered == task_.TaskPwd;
}

// Writes task_ to its present file. The caller must have taken the pages, run the checks and made
// sure that actTaskName_ is not empty. The backup count is kept, unlike in SaveTaskToFile.
bool TBackupForm::SaveTask()
{
    if (!CheckTaskPassword()) {
        ReportFailure(Tr("Unauthorized attempt to overwrite the taskfile!"));
        return false;
    }
    const TTaskFileResult r = WriteTaskFileKeeping(actTaskName_, task_, foreign_, false, services_.FileEnv);
    if (!r.Ok) {
        // The edits stay in the editor, still to be saved.
        ReportFailure(r.Error);
        return false;
    }
    captType_ = ctBuTask;
    UpdateTaskCaption();
    SetEditStatus(esSaved);
    return true;
}

// Writes the task under a new name and makes that file the editor's own. The count restarts at 1
// in a copy first: with a count of 7 the file gets 1, but if the write fails the editor still has
// 7, its old name and its old status.
bool TBackupForm::SaveTaskToFile(const QString& fileName)
{
    TTaskSettings task = task_;
    task.BackupCount = 1;
    const TTaskFileResult r = WriteTaskFileKeeping(fileName, task, foreign_, false, services_.FileEnv);
    if (!r.Ok) {
        ReportFailure(r.Error);
        return false;
    }
    // From here the file exists, so the editor may follow it. The name is made absolute before it
    // goes to the recent list and to the main window.
    task_.BackupCount = 1;
    actTaskName_ = QFileInfo(fileName).absoluteFilePath();
    AddTaskToHistory(*taskList_, actTaskName_);
    if (services_.TaskSaved) services_.TaskSaved(actTaskName_);
    captType_ = ctBuTask;
    UpdateTaskCaption();
    SetEditStatus(esSaved);
    return true;
}

// The route depends on whether the task has a name and whether that file exists and can be
// written.
void TBackupForm::SaveTaskItemClick()
{
    if (!ValidateTask(SaveQuestion())) return;
    const QFileInfo file(actTaskName_);
    switch (SaveRoute(actTaskName_, file.exists(), file.isWritable())) {
    case srSaveAs: SaveTaskAs(false); break;
    case srReadOnlySaveAs:
        InfoDialog(Tr("The loaded task file is read only, save task using another name!"));
        // Passing true adds the question about a fixed password, which the plain route to a new
        // name above leaves out.
        SaveTaskAs(true);
        break;
    case srSave: SaveTask(); break;
    }
}

// A task that needs no question counts as "Retain", so callers can treat the result alike in both
// cases.
int TBackupForm::AskFixedPassword()
{
    if (!MustAskFixedPassword(task_.FixPassword, task_.Password)) return fpRetain;
    const int answer = SelectOptionAt(
        At(ui->sbSaveTaskAs, true), Tr("Backup task") + QStringLiteral(": ") + QFileInfo(actTaskName_).fileName(),
        Tr("This task is using a fixed password for encryption!\r\nHow should the password be processed?"),
        mtConfirmation, QFont::Normal, {Tr("Retain"), Tr("Edit"), Tr("Clear")}, QString(), 0, 0);
    // A negative answer is a cancel. Otherwise the low eight bits are compared with the fp values,
    // so the option texts above must stay in the order of those values.
    return answer < 0 ? fpCancel : (answer & 0xff);
}

// Works on the task it is given, so that an export can change a copy. "Clear" also drops
// FixPassword, as there is no password left to fix; "Retain" changes nothing.
bool TBackupForm::ApplyFixedPasswordAnswer(int answer, TTaskSettings& task)
{
    if (answer == fpEdit) {
        QString pwd = task.Password;
        // The dialog edits a local copy, so cancelling it keeps the old password.
        if (!EnterNewPassword(ProcessPos(), Tr("File encryption"), pwd, true, false,
                              ProgramSettings.OtherSettings.MinPwdLength))
            return true;
        task.Password = pwd;
    } else if (answer == fpClear) {
        task.Password.clear();
        task.FixPassword = false;
    }
    return true;
}

// The password question comes first, but its answer is applied only once the checks have passed
// and a name is chosen. Leaving at any earlier step keeps the password in the editor as it was.
bool TBackupForm::SaveTaskAs(bool askFixedPassword)
{
    const int answer = askFixedPassword ? AskFixedPassword() : fpRetain;
    if (answer == fpCancel) return false;
    if (!ValidateTask(SaveQuestion())) return false;
    const QString name = SelectSaveName(Tr("Save current task"), CurrentFolder(), QFileInfo(actTaskName_).fileName());
    if (name.isEmpty()) return false;
    ApplyFixedPasswordAnswer(answer, task_);
    // Choosing the task's own file is an ordinary save: the task password is asked for and the
    // backup count goes on instead of restarting at 1.
    if (IsSameTaskFile(name, actTaskName_)) return SaveTask();
    // Automatic slots refer to a task by its file, so they would go on running the old one. The
    // user is asked only when there are such slots; declining leaves them there and the save goes
    // on.
    if (!actTaskName_.isEmpty() && services_.SlotsOfTask) {
        const std::vector<int> slotList = services_.SlotsOfTask(actTaskName_);
        if (!slotList.empty() &&
            ConfirmDialog(SlotRenameQuestion(TaskNameInFolder(actTaskName_, TaskFolder), slotList,
                                             TaskNameInFolder(name, TaskFolder))) &&
            services_.MoveSlots)
            services_.MoveSlots(slotList, QFileInfo(name).absoluteFilePath());
    }
    // The task password guards the file it was set for, not its copies.
    const QString taskPwd = task_.TaskPwd;
    // SaveTaskToFile writes what task_ holds, so the password has to be gone from it before the
    // call.
    task_.TaskPwd.clear();
    if (SaveTaskToFile(name)) return true;
    // After a failed write the editor still stands for the old file, which needs its password
    // again.
    task_.TaskPwd = taskPwd;
    return false;
}

void TBackupForm::ImportItemClick()
{
    const QString file = SelectOpenName(Tr("Import directories from other task"), CurrentFolder());
    if (file.isEmpty()) return;
    // The import reads into task_ and the pages are then filled from it, so edits still on the
    // pages have to be taken over first or they would be overwritten.
    TakeTaskFromPages();
    TTaskReadOptions options;
    options.Full = false;
    TEditorStatus status(this, findChild<QWidget*>(QStringLiteral("SelectedDirBox")));
    const TTaskFileResult r = ReadTaskFile(file, task_, options, ReadingEnv(status, file));
    // Hidden before the result is looked at, so that the status window does not stay over the
    // editor behind an error box.
    status.Hide();
    if (!r.Ok) {
        ReportFailure(r.Error);
        return;
    }
    AddTaskToHistory(*taskList_, file);
    ShowTaskInPages();
    SetEditStatus(esChanged);
}

void TBackupForm::ExportItemClick()
{
    TakeTaskFromPages();
    QList<TDataEntry> rows;
    // Each row carries its source index shifted left by one, leaving bit 0 free as the selection
    // mark. Source 3 goes in as 6, comes back as 7 when selected, and 7 >> 1 gives 3 again.
    for (size_t i = 0; i < task_.Sources.size(); ++i)
        rows.push_back({ExpandPathPlaceholders(task_.Sources[i].VPath), static_cast<int>(i) << 1});
    if (!SelectItems(At(ui->StartBtn), Tr("Select directories to be exported"),
                     Tr("A new backup task containing all selected directories will be created"), Tr("Directories:"),
                     rows))
        return;
    std::vector<int> indexes;
    for (const TDataEntry& row : rows)
        if (row.Data & 1) indexes.push_back(row.Data >> 1);
    // Puts the indexes into the order of the task's sources, whatever order the rows came back in.
    std::sort(indexes.begin(), indexes.end());
    if (indexes.empty()) {
        ErrorDialogAt(ProcessPos(), Tr("No directories selected!"));
        return;
    }
    int answer = AskFixedPassword();
    // Here a cancelled password question does not stop the command, as it does in SaveTaskAs: the
    // export goes on with the password kept.
    if (answer == fpCancel) answer = fpRetain;
    const QString file = SelectSaveName(Tr("Save as new task for selected directories"), CurrentFolder(), QString());
    if (file.isEmpty()) return;
    // The answer shapes the exported file only: the task in the editor keeps
    // its password.
    TTaskSettings exported = task_;
    ApplyFixedPasswordAnswer(answer, exported);
    // Only the sources in indexes are to be exported. The editor's file name, recent list and edit
    // status stay as they are, since the new file is not opened.
    const TTaskFileResult r = WriteTaskFile(file, exported, &indexes, false, services_.FileEnv);
    if (!r.Ok) ReportFailure(r.Error);
}

void TBackupForm::ResetCountItemClick()
{
    // A count that is already 1 leaves the task unchanged, so it must not be marked as changed.
    if (!ConfirmDialog(Tr("Reset backup version count?")) || task_.BackupCount == 1) return;
    // A change like any other: closing without saving would lose it unasked.
    task_.BackupCount = 1;
    SetEditStatus(esChanged);
}

void TBackupForm::BackupInfoClick()
{
    // The task as the pages show it now, saved or not.
    TTaskSettings shown = task_;
    // The pages write into the copy, so a preview changes neither task_ nor the edit status.
    for (const TEditorPage& p : pages_) p.Page->TakeTask(shown);
    PreviewSources(this, pkTaskToBackUp, shown, -1);
}

void TBackupForm::ShowHelpTopic(const QString& topic)
{
    // A missing help service and one that found nothing to show end in the same message.
    if (services_.ShowHelp && services_.ShowHelp(topic)) return;
    ErrorDialogAt(ProcessPos(), Tr("Help is not available on this system!"));
}

void TBackupForm::ReportFailure(const QString& text)
{
    // Told where the program was started as well: a box alone is lost once
    // it is closed.
    if (services_.ReportFailure) services_.ReportFailure(text);
    ErrorDialogAt(ProcessPos(), text);
}

void TBackupForm::DesktopItemClick()
{
    // The shortcut starts the file: what it starts is what is saved.
    if (actTaskName_.isEmpty() || !IsSaved()) return;
    CreateShortcut(actTaskName_, services_.AutoTaskSlots ? services_.AutoTaskSlots() : QString());
}

// The files are chosen freely and need not include the task in the editor, so its unsaved edits
// are not asked about.
void TBackupForm::SeveralTasksShortcutClick()
{
    QStringList files;
    if (services_.SelectTaskFiles) {
        files = services_.SelectTaskFiles(Tr("Select one or more backup tasks for desktop shortcut"), TaskFolder);
    } else {
        files = QFileDialog::getOpenFileNames(this, Tr("Select one or more backup tasks for desktop shortcut"),
                                              TaskFolder,
                                              Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") +
                                                  QStringLiteral(" (*)"));
    }
    if (files.isEmpty()) return;
    const TMultiShortcutProposal p = MultiShortcutProposal(files);
    CreateMultiShortcut(p.LinkName, p.Description, p.Tasks);
}

void TBackupForm::VerifyBackupClick()
{
    // The backup to verify was made from the saved task.
    if (!actTaskName_.isEmpty() && !IsSaved()) return;
    if (!services_.VerifyBackup) {
        NotAvailable(Tr("Verify backup ..."));
        return;
    }
    services_.VerifyBackup(actTaskName_);
}

void TBackupForm::NotAvailable(const QString& what)
{
    InfoDialogAt(ProcessPos(), SafeFormat(Tr("\"%s\" is not available yet in this version."), what));
}

}  // namespace corvasta
