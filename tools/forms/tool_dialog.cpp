#include "tools/forms/tool_dialog.h"

#include "foundation/destinations.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/keep_awake.h"
#include "foundation/log_names.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "run/forms/log_viewer.h"
#include "run/forms/progress_window.h"
#include "run/forms/run_tray.h"
#include "run/log_service.h"
#include "tools/mail_report.h"
#include "tools/tool_task_run.h"
#include "tools/tool_window_rules.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>

namespace corvasta {

TToolDialog::TToolDialog(QWidget* parent) : QDialog(parent)
{
    // The windows' wrapped hints need more height than the toolkit grants
    // them by itself: dragged smaller, their rows of fields were squeezed.
    KeepMinimumHeightForContent(this);
}

void TToolDialog::BindControls(const TToolControls& c)
{
    controls_ = c;
    const auto bind = [this](QAbstractButton* button, auto act) {
        if (button) connect(button, &QAbstractButton::clicked, this, act);
    };
    bind(c.LoadBtn, [this] { LoadTask(); });
    bind(c.SaveBtn, [this] { Save(); });
    bind(c.SaveAsBtn, [this] { SaveTaskAs(); });
    bind(c.BackBtn, [this] { close(); });
    if (c.SchedTaskBtn) {
        schedHint_ = c.SchedTaskBtn->toolTip();
        // The hint may say why no task can be scheduled: the service's words.
        MarkRuntimeTexts(c.SchedTaskBtn, {QStringLiteral("toolTip")});
    }
    // The wizard opens after the click was handled: a key press never
    // waits inside a modal loop.
    bind(c.SchedTaskBtn, [this] { QMetaObject::invokeMethod(this, [this] { ScheduleTask(); }, Qt::QueuedConnection); });
    // The dialogs a click opens run after the click was handled: a key
    // press never waits inside a modal loop. The box acts however it is
    // turned (a screen reader's toggle is no click), never while a task is
    // shown.
    if (c.MailBox)
        connect(c.MailBox, &QCheckBox::toggled, this, [this] {
            if (!loading_) QMetaObject::invokeMethod(this, [this] { MailClicked(); }, Qt::QueuedConnection);
        });
    bind(c.MailBtn, [this] { EditMail(); });
    bind(c.LogBtn, [this] { EditLog(); });
    bind(c.ShowLogBtn, [this] { ShowLog(); });
    bind(c.FtpBtn, [this] { EditFtp(); });
}

void TToolDialog::SetEditStatus(TEditStatus status)
{
    status_ = status;
    controls_.SaveBtn->setEnabled(status == esChanged);
}

void TToolDialog::Changed()
{
    if (!loading_) SetEditStatus(esChanged);
}

void TToolDialog::StartingNewTask()
{
    if (status_ == esNew) SetEditStatus(esChanged);
}

void TToolDialog::SetCaption()
{
    const TToolDialogKind kind = Kind();
    setWindowTitle(ToolWindowCaption(kind.Caption, jobName_, kind.CaptionVersion));
}

QString TToolDialog::MailTitle() const
{
    return Kind().TaskKind + QStringLiteral(": ") + QFileInfo(jobName_).completeBaseName();
}

void TToolDialog::MailClicked()
{
    TToolTaskParts parts = TaskParts();
    bool edited = false;
    if (!controls_.MailBox->isChecked()) {
        // The box was ticked: the report goes off, a change to save also where
        // the window's task has taken the box's state already.
        edited = true;
        parts.MailMode = mmNone;
    } else if (parts.MailMode == mmNone) {
        TMailMode mode = mmAlways;
        TMailData data = parts.MailData;
        // A cancelled dialog leaves the mail off, and the task as it was.
        if (Prompts.Mail(this, MailTitle(), data, mode)) {
            parts.MailMode = mode;
            parts.MailData = data;
            edited = true;
        }
    }
    ShowTaskParts(parts);
    if (edited) Changed();
}

void TToolDialog::EditMail()
{
    TToolTaskParts parts = TaskParts();
    TMailMode mode = parts.MailMode;
    TMailData data = parts.MailData;
    if (!Prompts.Mail(this, MailTitle(), data, mode)) return;
    parts.MailMode = mode;
    parts.MailData = data;
    ShowTaskParts(parts);
    Changed();
}

void TToolDialog::EditLog()
{
    TToolTaskParts parts = TaskParts();
    int mode = parts.ProtMode;
    QString name = parts.TaskLogName;
    // The file name is the task file's to keep.
    if (!Prompts.Log(this, Kind().LogKind, !jobName_.isEmpty(), mode, name)) return;
    parts.ProtMode = mode;
    parts.TaskLogName = name;
    ShowTaskParts(parts);
    Changed();
}

void TToolDialog::ScheduleTask()
{
    // Yes: the task as the window shows it, in its file; No: a task file
    // of the user's choice.
    bool haveFile = false;
    if (Prompts.YesNo(this, Tr("Use current settings?"))) {
        if (!jobName_.isEmpty()) haveFile = WriteTaskFile(jobName_);
        else haveFile = SaveTaskAs();
    } else {
        haveFile = LoadTask();
    }
    if (!haveFile || jobName_.isEmpty()) return;
    Prompts.Schedule(this, Kind().Action, jobName_);
}

void TToolDialog::ShowScheduleState()
{
    if (!controls_.SchedTaskBtn) return;
    // A task is scheduled only where a service manager of the user
    // answers; the button says why not otherwise.
    const QString problem = Prompts.SchedulerProblem ? Prompts.SchedulerProblem() : QString();
    controls_.SchedTaskBtn->setEnabled(problem.isEmpty());
    controls_.SchedTaskBtn->setToolTip(problem.isEmpty() ? schedHint_ : problem);
}

void TToolDialog::showEvent(QShowEvent* event)
{
    ShowScheduleState();
    // Before the dialog centres itself, with the size it is shown at.
    if (!event->spontaneous()) SizeToContentBeforeShow(this);
    QDialog::showEvent(event);
}

void ShowToolLog(QWidget* anchor, const QString& logName)
{
    // Without a name of its own a run writes the default log.
    const QString file = logName.isEmpty() ? DefaultLogFile() : logName;
    TLogViewContext context;
    context.Anchor = anchor;
    if (!ShowProt(file, false, context))
        InfoDialog(SafeFormat(Tr("No log has been written yet:\r\n%s\r\n\r\nThe first run writes it."), file));
}

void TToolDialog::ShowLog()
{
    ShowToolLog(this, BuildTaskLogName(TaskParts().TaskLogName, jobName_));
}

void TToolDialog::EditFtp()
{
    TToolTaskParts parts = TaskParts();
    TFtpParams par = parts.FtpPar;
    if (!Prompts.Ftp(this, par)) return;
    parts.FtpPar = par;
    ShowTaskParts(parts);
    Changed();
}

TToolRunOutcome TToolDialog::RunTool(const QString& description, const QString& dest, bool pausable, bool errorLog,
                                     const std::function<TToolRunOutcome(const TToolRun& run)>& job)
{
    ExitStatus = 0;
    const TToolTaskParts parts = TaskParts();
    const QString caption = Kind().Caption;
    TLogService log(TLogEnvironment::FromProgramSettings());
    OpenToolLog(log, parts.ProtMode, parts.TaskLogName, parts.MailMode != mmNone, caption);
    TMailReport mail(log, TMailReportEnv::FromProgram());
    TToolRunOutcome out;
    {
        // A long run is not cut short by the system going to sleep.
        const TKeepAwake awake(caption + (jobName_.isEmpty() ? QString() : QStringLiteral(": ") +
                                                                              QFileInfo(jobName_).fileName()),
                               true);
        const QString title = ToolProgressTitle(Kind().TaskKind, caption, jobName_);
        RunWithRunIcon(Kind().Frames, jobName_, [&] {
            out = RunToolInProgressWindow(this, title, description, dest, pausable, Prompts,
                                          [&](TRunControl& control, TZeigFortschritt& window) {
                                              window.ListFailuresOf(&log);
                                              const auto showEnd = [&window](const TToolEnd& e, TToolRunOutcome& o) {
                                                  o.ClosingCode = window.ShowFinalStatus(e.Status, e.Heading, e.Line1,
                                                                                         e.Line2, 0, 0, e.Color, 0);
                                              };
                                              return job(TToolRun{log, mail, control, window, window, showEnd});
                                          });
        });
        MarkRefusedLog(log);
        log.SetRunKind(RunKindOfFrames(Kind().Frames));
        log.CloseLogFile(errorLog && ExitStatus != 0);
    }
    FollowClosingCode(out.ClosingCode, Prompts, [this] { ShowLog(); });
    return out;
}

bool TToolDialog::ReadTaskFile(const QString& fileName)
{
    const TToolFileResult read = LoadFile(fileName);
    if (!read.Ok) {
        Prompts.Error(this, read.Error);
        return false;
    }
    taskLoaded_ = true;
    jobName_ = fileName;
    SetEditStatus(esSaved);
    SetCaption();
    return true;
}

bool TToolDialog::WriteTaskFile(const QString& fileName)
{
    return ReadyToSave() && WriteReadyTask(fileName);
}

bool TToolDialog::WriteReadyTask(const QString& fileName)
{
    const TToolFileResult written = SaveFile(fileName);
    if (!written.Ok) {
        Prompts.Error(this, SafeFormat(Tr("Error saving task \"%s\"!"), fileName) + QStringLiteral("\n") +
                                written.Error);
        return false;
    }
    jobName_ = fileName;
    SetEditStatus(esSaved);
    SetCaption();
    return true;
}

bool TToolDialog::LoadTask()
{
    if (CheckSaved() == csStop) return false;
    const TToolDialogKind kind = Kind();
    const QString file = Prompts.File(this, kind.LoadTitle, jobName_.isEmpty() ? TaskFolder : jobName_,
                                      FileDialogFilter(kind.Filter), false);
    return !file.isEmpty() && ReadTaskFile(file);
}

bool TToolDialog::SaveTaskAs()
{
    // Told before a file is asked for that would not be written.
    if (!ReadyToSave()) return false;
    const TToolDialogKind kind = Kind();
    const QString file = Prompts.File(this, kind.SaveTitle, jobName_.isEmpty() ? TaskFolder : jobName_,
                                      FileDialogFilter(kind.Filter), true);
    if (file.isEmpty()) return false;
    return WriteReadyTask(QFileInfo(file).suffix().isEmpty() ? file + QLatin1Char('.') + kind.Ext : file);
}

void TToolDialog::Save()
{
    if (jobName_.isEmpty()) SaveTaskAs();
    else WriteTaskFile(jobName_);
}

TCheckSaved TToolDialog::CheckSaved()
{
    if (status_ != esChanged) return csGoOn;
    switch (Prompts.SaveQuestion(this, SaveChangedQuestion(jobName_, Kind().SaveTitle))) {
    case sqYes:
        // A save that did not happen keeps the window open.
        if (jobName_.isEmpty() ? !SaveTaskAs() : !WriteTaskFile(jobName_)) return csStop;
        return csGoOn;
    case sqNo:
        if (jobName_.isEmpty()) return csGoOnUnsaved;
        SetEditStatus(esSaved);
        return csGoOn;
    default: return csStop;
    }
}

QString TToolDialog::EditTask(const QString& taskFile)
{
    if (!ReadTaskFile(taskFile)) return QString();
    exec();
    return jobName_;
}

void TToolDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The schedule button's own hint, in the new language, is what the
        // layout gives it (none where it has none), not a reason shown.
        if (controls_.SchedTaskBtn) controls_.SchedTaskBtn->setToolTip(QString());
        Retranslate();
        SetCaption();
        if (controls_.SchedTaskBtn) schedHint_ = controls_.SchedTaskBtn->toolTip();
        if (isVisible()) ShowScheduleState();
    }
    QDialog::changeEvent(event);
}

void TToolDialog::closeEvent(QCloseEvent* event)
{
    if (!MayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TToolDialog::reject()
{
    if (MayClose()) QDialog::reject();
}

void TToolDialog::done(int result)
{
    const QString error = SaveWindowState();
    if (!error.isEmpty()) Prompts.Error(this, error);
    QDialog::done(result);
}

bool TToolDialog::MayClose()
{
    if (CheckSaved() == csStop) return false;
    // Asked once: the rest of the closing does not ask again.
    if (status_ == esChanged) SetEditStatus(esSaved);
    return true;
}

QStringList BoxHistory(const QComboBox* box)
{
    QStringList list;
    const QString text = box->currentText().trimmed();
    if (!text.isEmpty()) list << text;
    for (int i = 0; i < box->count(); ++i)
        if (!list.contains(box->itemText(i))) list << box->itemText(i);
    return list;
}

QString TaskFileFilter(const QString& named, const QString& ext)
{
    return SafeFormat(named, ext) + QStringLiteral("|") + Tr("all|*.*");
}

}  // namespace corvasta
