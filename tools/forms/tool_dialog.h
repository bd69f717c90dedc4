#pragma once
// What the tool windows (verify, clean-up, restore) do alike around the
// task they edit: the edit status and the save button, the question before
// a changed task is dropped, load, save and save as through the task file
// dialogs, the caption, the FTP, mail and log buttons, the log view and the
// closing. A window names its kind and moves its own task in and out of its
// controls and files; everything else is here.
#include "foundation/program_vocabulary.h"
#include "scheduler/task_command_line.h"
#include "services/connection_params.h"
#include "tools/forms/tool_window_prompts.h"
#include "tools/tool_progress.h"
#include "tools/tool_task_file.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace corvasta {

class IRunMailReport;
class TLogService;

// The texts and numbers of one kind of tool window, translated when asked.
struct TToolDialogKind {
    QString Caption;     // the action in the caption ("Verify backed-up files")
    QString TaskKind;    // the mail dialog's title before the task's name ("Verify task")
    QString LoadTitle;   // the file dialogs' titles
    QString SaveTitle;   // also the save question of a task without a file
    QString Filter;      // "Name|*.ext|all|*.*"
    QString Ext;         // added to a saved name without one
    int LogKind = 0;     // the log dialog's kind
    bool CaptionVersion = true;  // the caption names the program's version
    TQxAction Action = paBackup; // the kind of scheduled task made for the task file
    char Frames = RunFramesBackup;  // the letter of the icon's frames while a run works
};

// The parts of a task every tool window edits alike.
struct TToolTaskParts {
    TMailMode MailMode = mmNone;
    TMailData MailData;
    int ProtMode = 0;
    QString TaskLogName;
    TFtpParams FtpPar;
};

// The parts of a verify, clean-up or restore task, and the task with them.
template <class TTask>
TToolTaskParts PartsOf(const TTask& t)
{
    return {t.MailMode, t.MailData, t.ProtMode, t.TaskLogName, t.FtpPar};
}
template <class TTask>
TTask WithParts(TTask t, const TToolTaskParts& parts)
{
    t.MailMode = parts.MailMode;
    t.MailData = parts.MailData;
    t.ProtMode = parts.ProtMode;
    t.TaskLogName = parts.TaskLogName;
    t.FtpPar = parts.FtpPar;
    return t;
}

// What a run from a tool window works with: the task's log (open) and
// mail report, the progress window's control, and the progress window to
// ask (a password).
struct TToolRun {
    TLogService& Log;
    IRunMailReport& Mail;
    TRunControl& Control;
    TRunInteraction& Ask;
    // Told how far the run has come.
    TRunObserver& Observer;
    // Shows the run's closing display (from the run's thread; waits until
    // it is closed) and keeps its closing code in outcome.
    std::function<void(const TToolEnd& end, TToolRunOutcome& outcome)> ShowEnd;
};

// The controls of the frame: the window's .ui file holds them. A control
// left empty is the window's own to connect.
struct TToolControls {
    QPushButton* LoadBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* SaveAsBtn = nullptr;
    QPushButton* BackBtn = nullptr;
    QPushButton* SchedTaskBtn = nullptr;
    QCheckBox* MailBox = nullptr;
    QPushButton* MailBtn = nullptr;
    QPushButton* LogBtn = nullptr;
    QPushButton* ShowLogBtn = nullptr;
    QAbstractButton* FtpBtn = nullptr;
};

// A tool window's "View": the log its runs write (the default log when the
// task names none), or a box saying that no run has written it yet.
void ShowToolLog(QWidget* anchor, const QString& logName);

class TToolDialog : public QDialog {
public:
    explicit TToolDialog(QWidget* parent = nullptr);

    TToolPrompts Prompts = DefaultToolPrompts();

    QString JobName() const { return jobName_; }
    TEditStatus EditStatus() const { return status_; }

    // Reads a task file into the window; false (after telling) when it
    // cannot be read.
    bool ReadTaskFile(const QString& fileName);
    // False (after telling) when the file cannot be written; the changes
    // stay marked as such.
    bool WriteTaskFile(const QString& fileName);
    // The buttons.
    bool LoadTask();
    bool SaveTaskAs();
    void Save();
    TCheckSaved CheckSaved();
    // The window on a task file: shown modally; the task file in use when
    // it closed (empty when none).
    QString EditTask(const QString& taskFile);

protected:
    virtual TToolDialogKind Kind() const = 0;
    // Reads the file into a new task and, when it could be read, keeps the
    // user's own set-up (the first time) and shows the task.
    virtual TToolFileResult LoadFile(const QString& fileName) = 0;
    // Writes the task the controls hold; when written, that task is the
    // window's.
    virtual TToolFileResult SaveFile(const QString& fileName) = 0;
    // Whether the controls hold a task that can be written as it was
    // typed; false after telling the person what cannot be, with the focus
    // on it.
    virtual bool ReadyToSave() { return true; }
    virtual TToolTaskParts TaskParts() const = 0;
    virtual void ShowTaskParts(const TToolTaskParts& parts) = 0;
    // The window's section of the program settings, at closing; the error
    // text, empty when written.
    virtual QString SaveWindowState() = 0;
    // A language switch: the .ui's texts and the window's own.
    virtual void Retranslate() = 0;

    // Connects the frame's controls; called once by the window's constructor.
    void BindControls(const TToolControls& controls);
    void SetEditStatus(TEditStatus status);
    // A control changed the task (not while one is shown).
    void Changed();
    // A start of the task: one the window was prefilled with from a backup
    // task is what the person ran, and closing offers to keep it.
    void StartingNewTask();
    void SetCaption();
    // The task's log in the log viewer.
    void ShowLog();
    bool TaskLoaded() const { return taskLoaded_; }
    // A start: the task's log is opened, job runs on a worker thread
    // behind the progress window (description and dest: the label and the
    // place it shows; pausable: it offers pause), and the log is closed after it (errorLog: a failed
    // run is noted in the program's error log). The system is kept awake
    // meanwhile; what the closing display asked for (the log, an end
    // action) follows it.
    TToolRunOutcome RunTool(const QString& description, const QString& dest, bool pausable, bool errorLog,
                            const std::function<TToolRunOutcome(const TToolRun& run)>& job);

    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int result) override;

    QString jobName_;
    TEditStatus status_ = esSaved;
    bool loading_ = false;  // a task is being put into the controls
    QString schedHint_;     // the schedule button's own hint

private:
    bool MayClose();
    bool WriteReadyTask(const QString& fileName);
    // Whether a task can be scheduled, and the schedule button's hint.
    void ShowScheduleState();
    void MailClicked();
    void EditMail();
    void EditLog();
    void ScheduleTask();
    void EditFtp();
    QString MailTitle() const;

    TToolControls controls_;
    bool taskLoaded_ = false;
};

// A task file chooser's filter, "Name|*.ext|all|*.*", from the translated
// "Name|*.%s".
QString TaskFileFilter(const QString& named, const QString& ext);

// The history of a folder box for the settings file: its text first, then
// its list without repeats.
QStringList BoxHistory(const QComboBox* box);

}  // namespace corvasta
