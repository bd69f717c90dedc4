#pragma once
// The task editor: one backup task shown on its pages, with the commands
// on its file (new, open, recent, save, save as, import, export, reset
// count), the start of its backup, its log and its schedule. The pages
// (task/forms/editor_pages.h) show and take the task; the frame keeps the
// task, its file and its edit status, and asks task/editor_rules.h what a
// command does.
//
// Object names: the window "BackupForm"; sbMenu (the main menu pmMain),
// laTaskTitle, StartBtn, paDestination, spMain with pcMain and paRight
// (pcRight, bbBack), NewTaskBtn, LoadTaskBtn, LoadListBtn, sbSaveTask,
// sbSaveTaskAs, bbShortcut, ProtBtn, sbScheduler, sbAuto. Menu items carry the names
// of their commands (NewTaskItem, SaveTaskItem, itmStartBackup ...).
#include "task/backup_wizard.h"
#include "task/editor_rules.h"
#include "task/forms/editor_pages.h"
#include "task/task_checks.h"
#include "task/task_file_keep.h"

#include <QDialog>
#include <QPoint>

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class BackupForm;
}

class QAction;
class QMenu;
class QTemporaryDir;

namespace corvasta {

class TEditorStatus;

class THistoryList;
class TMemIniFile;

// What the editor asks of the program around it. Each may be left empty:
// the command then says it is not available here (or does nothing, for
// the slots).
// A run of the editor's task: its file, and the archive name given for
// this run (empty: the task's own).
struct TEditorRun {
    QString TaskFile;
    QString ZipName;
    // A run of what the window shows from a copy (TaskFile) rather than the
    // task's file: that file (empty for a task never saved). The run holds
    // its guard too, so that no other run of the task starts meanwhile.
    QString StandsFor;
    // TaskFile is such a copy (StandsFor may then be empty).
    bool ShownCopy = false;
};

struct TEditorServices {
    // Runs the task file in the progress window; its exit code.
    std::function<int(const TEditorRun& run)> RunTask;
    // Shows the log of the task file; a log picked in the log folder;
    // deletes the task file's log (after asking).
    std::function<void(const QString& taskFile)> ShowLog;
    std::function<void()> ShowOtherLog;
    std::function<void(const QString& taskFile)> DeleteLog;
    // Puts the task into a new automatic-backup slot, asking first when ask
    // is set, and shows the slot for its start to be set; true when it did,
    // and the editor closes. ShowAutoSlot shows a slot the task has already.
    std::function<bool(const QString& taskFile, QPoint at, bool ask)> ScheduleTask;
    std::function<void(int slot)> ShowAutoSlot;
    // The automatic-backup slots (indexes from 0) that run a task file, and
    // moving them to the task's new file.
    std::function<std::vector<int>(const QString& taskFile)> SlotsOfTask;
    std::function<void(const std::vector<int>& slotList, const QString& newFile)> MoveSlots;
    // An automatic slot runs the task file in an alternating full,
    // differential and incremental cycle: started by hand, it would break it.
    std::function<bool(const QString& taskFile)> InAlternatingCycle;
    // The first free automatic-backup slot (-1: all are used), and putting
    // the task the wizard made into the slot it chose.
    std::function<int()> FreeAutoSlot;
    std::function<void(const TBackupTask& task)> SetAutoTask;
    // The new-task wizard on a record; empty: the program's wizard.
    std::function<int(TBackupTask& task)> RunWizard;
    // Shows a page of the program's help ("qx-task.html" ..., empty: its
    // overview); false when there is no help to show on this system.
    std::function<bool(const QString& topic)> ShowHelp;
    // The program's version box.
    std::function<void()> ShowVersion;
    // The program's web page: whether there is one (the menu offers it only
    // then; asked each time the menu opens), and opening it.
    std::function<bool()> HomePageOffered;
    std::function<void()> OpenHomePage;
    // A task file could not be read or written: its reason, besides the
    // editor's message box.
    std::function<void(const QString& text)> ReportFailure;
    // A task file was written under a new name (the main window lists it).
    std::function<void(const QString& taskFile)> TaskSaved;
    // The file dialogs: a chosen file, empty for cancel. Empty: the
    // toolkit's dialogs.
    std::function<QString(const QString& title, const QString& folder)> SelectOpenFile;
    std::function<QString(const QString& title, const QString& folder, const QString& name)> SelectSaveFile;
    // The verify window on the backup a task file makes (empty: a task
    // never saved).
    std::function<void(const QString& taskFile)> VerifyBackup;
    // The automatic-backup slots that hold a task, as the shortcut window
    // offers them: quoted "number: name" entries joined by commas.
    std::function<QString()> AutoTaskSlots;
    // Why scheduled tasks cannot be had on this system (no service manager
    // answers), empty when they can; unset: they can.
    std::function<QString()> SchedulerMissing;
    // Several task files chosen for a shortcut (empty: cancelled); empty:
    // the toolkit's dialog.
    std::function<QStringList(const QString& title, const QString& folder)> SelectTaskFiles;
    // Reading and writing task files; the drives the checks ask about.
    TTaskFileEnv FileEnv = TTaskFileEnv::Default();
    std::shared_ptr<const TDriveQuery> Drives = std::make_shared<TVolumeDriveQuery>();
};

class TBackupForm : public QDialog {
public:
    // pages: the editor's pages (MakeEditorPages when omitted); the editor
    // takes them as its children.
    explicit TBackupForm(QWidget* parent = nullptr);
    TBackupForm(std::vector<TEditorPage> pages, QWidget* parent);
    ~TBackupForm() override;

    void SetServices(TEditorServices services);

    // The window's size, proportions and recent tasks in the settings file.
    void LoadFromIni(const QString& settingsFile);
    void SaveToIni(const QString& settingsFile);

    // Edits a task file (one that does not exist yet is a new task of that
    // name) and shows page; the task's file afterwards, empty when there is
    // none (the user may have saved under another name). A file that cannot
    // be read opens nothing: the reason is shown and the result is empty.
    // opened (when given) tells whether the editor was shown.
    QString EditBackupTask(const QString& taskFile, int page = 0, bool* opened = nullptr);
    // A new task (through the wizard when the settings say so) starting
    // from a destination folder or FTP server; its file afterwards, empty
    // when there is none or the wizard was cancelled (the editor is not
    // shown then).
    QString NewBackupTask(const QString& folder = QString(), bool ftp = false, const TFtpParams& ftpPar = TFtpParams());
    // The wizard (or an empty task when the wizard is off or left for
    // "Configure task"); WizardDone: the task is made, saved and in its
    // slot; WizardCancelled: the editor is unchanged.
    int InitNewTask(const QString& folder, bool ftp, const TFtpParams& ftpPar);

    // The task as the editor holds it, and its state.
    const TTaskSettings& Task() const { return task_; }
    const QString& ActTaskName() const { return actTaskName_; }
    TEditStatus EditStatus() const { return status_; }
    TACaptionType CaptionType() const { return captType_; }
    const THistoryList& TaskList() const;

    // Loading and opening: without window.
    bool InitTask();
    bool OpenTask(const QString& taskFile);

    // The commands of the menus and buttons.
    void NewTaskItemClick();
    void OpenTaskFrom(const QString& folder);
    void LoadFromList(const QString& entry);
    void SaveTaskItemClick();
    bool SaveTaskAs(bool askFixedPassword);
    void ImportItemClick();
    void ExportItemClick();
    void ResetCountItemClick();
    void StartDirectBackup();
    // "View log": a task that writes no log is offered its log settings
    // first.
    void ShowTaskLog();
    void ShowOtherLogClick();
    void DeleteLogClick();
    void TimeScheduleClick();
    void TaskSchedulerClick();
    void DesktopItemClick();
    void SeveralTasksShortcutClick();
    void VerifyBackupClick();
    void DefaultSizeClick();
    void FollowScheduler();
    // The files the next backup takes from every checked source.
    void BackupInfoClick();
    void ShowHelpTopic(const QString& topic);

    // 0 go on (saved, or declined for a task with a file), 1 go on
    // (declined for a task without file), 2 stop.
    int QuerySaveChanges();
    // The checks before saving or running, question asked last; false
    // when one failed (its text was shown).
    bool ValidateTask(const QString& question);

    void SetEditStatus(TEditStatus status);

public:
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The reading of taskFile with the status window over the editor
    // while the source's directory filters are applied.
    TTaskFileEnv ReadingEnv(TEditorStatus& status, const QString& taskFile) const;
    void PlacePages();
    void RunUntilClosed();
    void BuildMenus();
    void BuildTaskMenu(const std::function<QAction*(QMenu*, const char*, const char*, std::function<void()>)>& item);
    // The editor's keys (Ctrl+B ... Ctrl+Shift+Y): each shows the page of
    // its control first.
    void BuildKeys();
    // The entries of the main menu a page holds ("Update view" of the
    // source list), once both the menu and the pages are there.
    void AddPageItems();
    // "Add directory to task ...": the folder browser, on the page of the
    // sources with their subfolders shown.
    void AddDirectoryClick();
    // "Update view": the sources looked at and counted again on their
    // page, the folder tree brought up to date.
    void UpdateViewClick();
    QWidget* Control(const char* name) const;
    // Makes every tab the control lies on current; false when one of them is
    // hidden (or there is no such control).
    bool Reveal(QWidget* control);
    void RevealAndFocus(const char* name);
    void RevealAndClick(const char* name);
    void RetranslateMenus();
    void NameTabScrollers();
    void FillRecentMenus();
    void UpdateTaskCaption();
    void ReportFailure(const QString& text);
    // The archive-name question before a run into one archive; false when
    // the user declined. zipName: the name given for this run.
    bool AskZipName(QString& zipName);
    // What the window shows, written for a run that leaves the task file as
    // it is: run names the copy; empty (and said why) when it cannot be
    // written.
    std::unique_ptr<QTemporaryDir> WriteShownTask(TEditorRun& run);
    void UpdateCaption();
    // opened: the task was just read from its file (see TTaskEditContext).
    void ShowTaskInPages(bool opened = false);
    // The task menu's preview of every source is offered as the list's are.
    void FollowBackupInfo();
    bool TakeTaskFromPages();
    void PageChanged(TTaskPage* page);
    void ClearTask();
    bool SaveTask();
    bool SaveTaskToFile(const QString& fileName);
    bool CheckTaskPassword();
    int AskFixedPassword();
    bool ApplyFixedPasswordAnswer(int answer, TTaskSettings& task);
    QString SelectOpenName(const QString& title, const QString& folder);
    QString SelectSaveName(const QString& title, const QString& folder, const QString& name);
    QString CurrentFolder() const;
    bool IsSaved();
    void NotAvailable(const QString& what);
    void ApplyLayout(bool restore);
    void SaveLayout();
    // What the user last had in the editor, for the next start: the folder
    // field of the sources, the destination with its history, the log shown.
    void LoadLastUsed(const TMemIniFile& ini);
    void SaveLastUsed(const QString& settingsFile) const;
    QPoint At(const QWidget* w, bool bottomRight = false) const;
    QPoint ProcessPos() const;

    std::unique_ptr<Ui::BackupForm> ui;
    std::vector<TEditorPage> pages_;
    TEditorServices services_;
    TTaskSettings task_;
    TForeignKeys foreign_;
    QString actTaskName_;
    TEditStatus status_ = esNew;
    TACaptionType captType_ = ctNew;
    bool updateBusy_ = false;
    int showPageIndex_ = 0;
    std::unique_ptr<THistoryList> taskList_;

    // Geometry: the stored record, the right panel's share of the width
    // (per mille) and the selections panel's (kept for its page), the
    // design size and proportion.
    TFormPos formPos_;
    int windowState_ = 0;
    int cWidth_ = 0;
    int sHeight_ = 0;
    int defWidth_ = 0;
    int defHeight_ = 0;
    int pcw_ = 0;
    bool useDefault_ = true;
    // The destination and the log file last shown, as read until replaced.
    QString lastDest_;
    QString lastLog_;

    QMenu* pmMain_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* actionsMenu_ = nullptr;
    QMenu* schedMenu_ = nullptr;
    QMenu* logMenu_ = nullptr;
    QMenu* currentLogMenu_ = nullptr;
    QMenu* itmTasks_ = nullptr;
    QMenu* pmFiles_ = nullptr;
    QMenu* pmTask_ = nullptr;
    std::vector<std::pair<QAction*, const char*>> actionTexts_;
};

}  // namespace corvasta
