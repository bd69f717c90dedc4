#pragma once
// The tools page of the main window: the user's lists of restore, verify
// and clean-up task files, one page each behind the page buttons, with the
// summary of the selected task and the commands on it. What a command does
// to a list is in app/task_list_commands.h and app/tool_list_commands.h,
// what a summary says in app/tool_task_summary.h; the page applies them.
//
// Object names: sbRestore, sbVerify, sbCleanup, sbViewLog, pcTools with
// tsRestore (lbMyRestores; bbRestNew, bbRestOpen, bbRestSort, bbRestUp,
// bbRestDown, bbRestRemove, bbRestRemAll; edRestTask, edRestFrom with the
// label laRestore, edRestTo, laRestInfo; bbRestStart, bbRestEdit,
// bbRestSchedule, bbRestShortcut), tsVerify (the same with "Verify" and
// lbMyVerify, laVerify, laVerifyInfo) and tsCleanup (with "Clean",
// lbMyCleanup, edCleanTask, edCleanDir, laCleanInfo); the page itself is
// "ToolsPage".
#include "app/task_list_commands.h"
#include "foundation/program_vocabulary.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ToolsPage;
}

class QListWidget;

namespace corvasta {

struct TToolSummary;

// What the page asks of its surroundings; what is left empty is done with
// the program's windows and dialogs.
struct TToolsPageServices {
    // The kind's window on a new task prefilled from a backup task file;
    // the task file saved, empty when none.
    std::function<QString(TTaskListKind, const QString& backupTask)> NewTask;
    // The kind's window on a task file; the file in use when it closed.
    std::function<QString(TTaskListKind, const QString& taskFile)> EditTask;
    // Runs a task file with the progress window.
    std::function<TBuResult(TTaskListKind, const QString& taskFile)> StartTask;
    // The task files chosen in the open dialog (empty: cancelled).
    std::function<QStringList(TTaskListKind, const QString& folder)> SelectTaskFiles;
    // A yes/no question; true for yes.
    std::function<bool(const QString& caption, const QString& question)> Confirm;
    std::function<void(const QString& text)> ShowError;
    // The scheduled-task wizard on a new task for the file.
    std::function<void(TTaskListKind, const QString& taskFile)> Schedule;
    // Shows a log file.
    std::function<void(const QString& logFile)> ShowLog;
    // Where desktop shortcuts go.
    std::function<QString()> DesktopFolder;
    // A list changed: the settings file is to be saved.
    std::function<void()> ListChanged;
    // The page in front changed its title.
    std::function<void()> TitleChanged;
};

// Runs a tool task file with the progress window, as the windows of the
// three tools start their tasks.
TBuResult StartToolFile(TTaskListKind kind, const QString& file, QWidget* parent);

struct TToolSummary;

class TToolsPage : public QWidget {
public:
    // State: the lists and current tool tasks (and the current backup task,
    // the template of new ones); kept by the caller.
    explicit TToolsPage(TMainWindowState& state, QWidget* parent = nullptr);
    // A page with state of its own (the window walk).
    explicit TToolsPage(QWidget* parent = nullptr);
    ~TToolsPage() override;

    // Fills what Services leaves empty with the program's windows.
    void SetServices(TToolsPageServices services);

    // Brings the kind's page to the front and shows it: the list tidied,
    // the current task selected and summed up. False for an empty list.
    bool ShowToolPage(TTaskListKind kind);
    // The page in front (tlRestore, tlVerify or tlCleanup) and its title.
    TTaskListKind CurrentKind() const;
    QString Title() const;
    // Puts a task file at the top of the kind's list unless it is listed,
    // makes it current and shows its page; an empty name does nothing.
    void AddToolTask(TTaskListKind kind, const QString& file);
    // Summarises the entry (empty: clears); true when its file is there.
    bool ShowToolTask(TTaskListKind kind, const QString& entry);

    // The kind's window on a new task, prefilled from the current backup
    // task; the task saved joins the list.
    void NewTask(TTaskListKind kind);
    // A recent task chosen outside the page (the notification area's
    // menu): its window opens on it; a task whose file is gone is told and
    // leaves the list.
    void OpenEntry(TTaskListKind kind, const QString& entry);

    // The commands of the page in front.
    void NewTask();
    void OpenTasks();
    void EditTask();
    void SortList();
    void Move(bool up);
    void RemoveSelected();
    void RemoveAll();
    void StartTask();
    void ScheduleTask();
    void CreateShortcut();
    // Without a task service the schedule buttons are not offered, Reason
    // saying why in their tips.
    void SetSchedulerAvailable(bool available, const QString& reason);
    void ViewLog();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TControls;
    void Build();
    const TControls& Controls(TTaskListKind kind) const;
    QString& Current(TTaskListKind kind);
    TTaskList& List(TTaskListKind kind);
    void FillList(TTaskListKind kind, int select);
    // The kind's fields from the summary of its entry; returns the summary.
    TToolSummary FillFields(TTaskListKind kind, const QString& entry);
    int SelectedRow() const;
    void EntryClicked(TTaskListKind kind);
    void PutInList(TTaskListKind kind, const QString& file);
    void TellGone(TTaskListKind kind, const QString& error);
    bool Ask(const QString& question);
    void Error(const QString& text);
    void NotifyChanged();

    std::unique_ptr<TMainWindowState> ownState_;
    TMainWindowState& state_;
    std::unique_ptr<Ui::ToolsPage> ui;
    std::unique_ptr<TControls[]> controls_;
    TToolsPageServices services_;
    QString logFile_;  // of the task last summed up
    // The kinds whose fields were filled: a language switch fills them
    // again, those of the pages behind too.
    bool filled_[3] = {};
    bool schedulerReady_ = true;
    QString schedulerReason_;
};

}  // namespace corvasta
