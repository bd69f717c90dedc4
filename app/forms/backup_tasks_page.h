#pragma once
// The backup tasks page of the main window: the user's list of backup task
// files with comment lines, the commands on it and the summary of the
// selected task. What the commands do to the list is in
// app/task_list_commands.h; the page passes its selection and shows the
// result. Entries whose file is gone stay in the list, marked missing.
//
// Object names: lbMyBackups (with laMyBackups), bbBuNew, bbBuOpen, bbComment,
// bbBuSort, bbBuUp, bbBuDown, bbBuRemove, bbBuRemAll, bbBuStart, bbBuEdit,
// bbBuViewLog, bbBuShortcut, bbBuScheduler, bbBuAddSchedule,
// bbBuEditSchedule, paBackupInfo
// holding the TaskSummaryPanel; the page itself is "BackupTasksPage".
#include "app/task_list_commands.h"
#include "services/connection_params.h"
#include "task/log_settings_rules.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class BackupTasksPage;
}

namespace corvasta {

class TTaskSummaryPanel;

// What the page asks its surroundings; each may be left empty (the
// default: a dialog, or nothing).
struct TBackupPageServices {
    // The task files chosen in an open dialog (empty: cancelled).
    std::function<QStringList()> SelectTaskFiles;
    // A yes/no question; true for yes.
    std::function<bool(const QString& question)> Confirm;
    // Runs one task here, with the progress window.
    std::function<void(const QString& taskFile)> StartHere;
    // Several tasks: the program runs them in a process of its own.
    std::function<void(const QStringList& taskFiles)> StartInSequence;
    // The task editor on a task file (empty: a new task), showing one of
    // its pages (0: the sources); the task's file afterwards, empty when
    // there is none.
    std::function<QString(const QString& taskFile, int page)> EditTask;
    // The log settings of a task, with the dialog below the summary's log
    // line (At); false when cancelled. Default: the log settings dialog.
    std::function<bool(QPoint at, TLogKind kind, int& mode, QString& name)> EditLogSettings;
    // A new task starting from a destination folder or FTP server (the
    // selected task's); its file afterwards, empty when there is none.
    std::function<QString(const QString& folder, bool ftp, const TFtpParams& ftpPar)> NewTask;
    // A command whose window is not there yet.
    std::function<void(const QString& what)> NotAvailable;
    // An error for the user (a task file that is gone).
    std::function<void(const QString& text)> ShowError;
    // Shows a task's log.
    std::function<void(const QString& taskFile)> ShowLog;
    // The list changed: the settings file is to be saved.
    std::function<void()> ListChanged;
    // A comment line's text asked for (Caption, Prompt, the text to start
    // from); false when cancelled.
    std::function<bool(const QString& caption, const QString& prompt, QString& text)> InputText;
    // A desktop shortcut starting one task (Others empty) or the selected
    // tasks (Others: all of them, the current one named first).
    std::function<void(const QString& current, const QStringList& others)> CreateShortcut;
    // The task service: whether it can be reached; the position of the
    // scheduled task that starts a task file (-1: none); a new scheduled
    // task for task files (the task field's text), false when cancelled.
    std::function<bool()> SchedulerAvailable;
    // Why the task service cannot be reached (empty: it can, or no reason known).
    std::function<QString()> SchedulerNotAvailable;
    std::function<int(const QString& taskFile)> ScheduledTaskOf;
    std::function<bool(const QString& tasks)> NewScheduledTask;
    // An automatic time schedule for the task (the page of the slots shows
    // it); At: where its question goes.
    std::function<void(const QString& taskFile, QPoint at)> AddSchedule;
    // The slot (0 to 15) chosen in the task's schedule list, shown on the
    // page of the slots.
    std::function<void(const QString& taskFile, int slot)> EditSchedule;
};

class TBackupTasksPage : public QWidget {
public:
    // State: the list, the current task and the slots; kept by the caller.
    explicit TBackupTasksPage(TMainWindowState& state, QWidget* parent = nullptr);
    ~TBackupTasksPage() override;

    void SetServices(TBackupPageServices services);

    // Selects the current task (or the first task) and shows its summary.
    bool SelectCurrentTask();
    // Reads the summary of the current row again, the list as it stands.
    void RefreshSummary() { ShowSummaryOfCurrentRow(); }
    // Puts a task file at the top of the list when it is not in it, makes
    // it the current task and selects it.
    void AddBackupTask(const QString& file);
    TTaskSummaryPanel* SummaryPanel() const { return summary_; }

    // The commands of the buttons (and keys).
    void OpenTasks();
    void NewTask();
    // The editor on the current task, showing page (0: the sources, 1: the
    // task's settings, 2: the other options).
    void EditTask(int page = 0);
    // The current task's log settings, written into its file on OK.
    void EditLogSettings();
    void RemoveSelected();
    void RemoveAll();
    void SortList();
    void Move(bool up);
    void StartSelected();
    void ViewLog();
    // A comment line before the selected entry; an existing one edited.
    void InsertComment();
    void EditComment(int row);
    void CreateShortcut();
    void ScheduleTask();
    void AddSchedule();
    // The slot selected in the summary's schedule list.
    void EditSchedule();
    // The selected task's note in the note editor, written to its file on OK.
    void EditNote();

protected:
    void changeEvent(QEvent* event) override;

private:
    void FillList(const std::vector<int>& select, int current);
    std::vector<int> Selection() const;
    QStringList SelectedTaskFiles() const;
    bool AskText(const QString& caption, QString& text);
    void ShowSummaryOfCurrentRow();
    void NotifyChanged();

    std::unique_ptr<Ui::BackupTasksPage> ui;
    TMainWindowState& state_;
    TTaskSummaryPanel* summary_;
    TBackupPageServices services_;
};

}  // namespace corvasta
