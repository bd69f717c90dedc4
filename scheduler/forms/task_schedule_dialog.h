#pragma once
// The wizard that creates and edits the program's scheduled tasks: what
// the task runs (program page), when (trigger page) and as whom (account
// page), registered with the task service when "Done" is pressed.
//
// Object names: pcWizard with tsProgram, tsTrigger, tsUser; the program
// page's edTasks, btnTask, edIniFile, edWorkDir, btWorkDir, rgLog, rgEnd,
// cbHide, cbxPrompt, reWait, cbxPriority, edOptions, edUserOptions; the
// trigger page's cbEnabled, rgCycle (rbDaily ... rbWakeUp), pcCycle, dpDate,
// tpTime and each cycle's controls; the account page's edName,
// edDescription, rbLoggedOn, rbAnyUser, edUser; btBack, btNext, btCancel.
#include "scheduler/schedule_wizard.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TaskScheduleDialog;
}

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

namespace corvasta {

class TTaskScheduleDialog : public QDialog {
public:
    explicit TTaskScheduleDialog(QWidget* parent = nullptr);
    ~TTaskScheduleDialog() override;

    // The connected service (not owned); without it every call says that
    // scheduled tasks are not available, with reason.
    void InitTaskScheduler(TTaskService* scheduler);
    void SetNotAvailable(const QString& reason);
    bool IsAvailable() const { return scheduler_ != nullptr; }
    const QString& NotAvailableText() const { return notAvailable_; }

    // The program the task starts (the running one unless set) and the clock.
    void SetRunningProgram(const QString& program) { program_ = program; }
    void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

    // Asks for what the wizard needs and runs it modally. index < 0 a new
    // task, > 0 the task at folder position index - 1. 1 registered, 2
    // cancelled or failed.
    int Execute(int index, int trgIndex, TQxAction kind, const QString& path, const QString& task,
                const QString& options);

    // Fills the wizard for a new task of that name (index < 0) or the task
    // at folder position index - 1; false with Error when it cannot be shown.
    bool Prepare(int index, int trgIndex, TQxAction kind, const QString& path, const QString& task,
                 const QString& options, const QString& newName);
    // Writes the pages into the task and registers it; false with Error.
    bool Finish();

    // The wizard's buttons, as the keyboard reaches them.
    void Next();
    void Back();

    int TaskNr() const { return taskNr_; }
    int TrgNr() const { return trgNr_; }
    const QString& Error() const { return error_; }
    const QString& TaskName() const { return name_; }

    void LoadValues(const TScheduleValues& v);
    void StoreValues(TScheduleValues& v) const;

    // The program page's buttons: task files chosen in the file chooser
    // ("SelectTaskFiles") added to the task list, and the start folder
    // chosen in the folder browser.
    void AddTaskFiles();
    void ChooseWorkDir();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowMessage(const QString& text);
    void ShowCyclePage();
    void UpdateControls();
    void UpdatePreview();
    void SetActionTexts();
    TDateTime CurrentTime() const;

    std::unique_ptr<Ui::TaskScheduleDialog> ui;
    QButtonGroup* cycles_;
    QButtonGroup* logModes_;
    QButtonGroup* endActions_;
    QList<QCheckBox*> weekdays_;  // Monday first
    QList<QCheckBox*> months_;
    TTaskService* scheduler_ = nullptr;
    QString notAvailable_;
    QString program_;
    std::function<TDateTime()> clock_;
    TScheduleValues values_;
    TTaskDefinitionData task_;
    QString name_;
    QString path_;
    QString tagTask_;
    bool isNew_ = true;
    bool loading_ = false;
    int trgIndex_ = -1;
    int taskNr_ = 0;
    int trgNr_ = 0;
    QString error_;
};

}  // namespace corvasta
