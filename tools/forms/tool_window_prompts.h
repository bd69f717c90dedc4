#pragma once
// The dialogs the verify and clean-up windows open, and the run of a tool
// behind the progress window. A window asks through TToolPrompts so that a
// test (or the window walk) answers in place of a person; the program uses
// DefaultToolPrompts, the real dialogs.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "foundation/system_services.h"
#include "scheduler/task_command_line.h"
#include "run/run_interfaces.h"
#include "services/connection_params.h"
#include "task/editor_rules.h"
#include "tools/forms/confirm_files_dialog.h"

#include <QString>

#include <functional>

class QComboBox;
class QWidget;

namespace corvasta {

class TZeigFortschritt;

// Before a changed task is dropped: go on, go on with nothing saved and no
// task file, or stop.
enum TCheckSaved { csGoOn = 0, csGoOnUnsaved = 1, csStop = 2 };

struct TToolPrompts {
    std::function<TSaveAnswer(QWidget* owner, const QString& question)> SaveQuestion;
    std::function<void(QWidget* owner, const QString& text)> Error;
    std::function<void(QWidget* owner, const QString& text)> Info;
    // The chosen folder or file; empty when cancelled.
    std::function<QString(QWidget* owner, const QString& title, const QString& start)> Folder;
    std::function<QString(QWidget* owner, const QString& title, const QString& start, const QString& filter,
                          bool save)>
        File;
    std::function<bool(QWidget* owner, TFtpParams& par)> Ftp;
    std::function<bool(QWidget* owner, const QString& title, TMailData& data, TMailMode& mode)> Mail;
    std::function<bool(QWidget* owner, const QString& title, const QString& desc, TTextFilter& filter)> Filter;
    std::function<bool(QWidget* owner, int kind, bool withName, int& mode, QString& name)> Log;
    std::function<bool(QWidget* owner, const QString& title, const QString& hint, QString& text)> Text;
    std::function<bool(QWidget* owner, const QString& title, QString& pwd)> Password;
    // The account the backup's share is opened with.
    std::function<bool(QWidget* owner, const QString& title, const QString& hint, TUserAccount& account)> Account;
    // The file types of a clean-up, as comma text.
    std::function<bool(QWidget* owner, QString& types)> Types;
    std::function<bool(const TConfirmCall& call, TFileTransferList& list)> Confirm;
    // A password the run needs (window thread); empty optional: cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& prompt)> RunPassword;
    // The end action the closing display chose, carried out by the
    // session's manager; the reply, with the reason of a refusal.
    std::function<TSessionReply(TSessionRequest request, QString& error)> SessionAction;
    // The security copies a run ignores or includes (the dialog of the
    // restore, verify and clean-up windows, importing from buJob).
    std::function<bool(QWidget* owner, TAction action, const QString& title, TSecSettings& bak, TSecSettings& sync,
                       const QString& buJob)>
        SecCopies;
    // A question answered Yes or No.
    std::function<bool(QWidget* owner, const QString& question)> YesNo;
    // Why no scheduled task can be made (no service manager of the user
    // answers); empty when one can.
    std::function<QString()> SchedulerProblem;
    // The scheduled-task wizard on a new task of this kind for the task
    // file; its result (1 registered).
    std::function<int(QWidget* owner, TQxAction kind, const QString& taskFile)> Schedule;
};

TToolPrompts DefaultToolPrompts();

// "Name|*.ext|all|*.*" in the form of a file dialog's filter.
QString FileDialogFilter(const QString& filter);
// A folder shown in a box with a history: put on top of it.
void ShowInHistoryBox(QComboBox* box, const QString& text);
// Every dialog cancelled, every question answered "No": a window that is
// only looked at (the window walk) never waits for a person.
TToolPrompts RefusingToolPrompts();

// The outcome of a tool's run in a window.
struct TToolRunOutcome {
    TBuResult Result = brError;
    QString NotStarted;  // why it could not start, empty when it ran
    QString EndLine;     // the run's last line (heading, status, counts)
    // The closing code of the progress window's closing display; -1 when
    // the run ended without one.
    int ClosingCode = -1;
};

// What the closing display of a run asked for: the log (showLog), and an
// end action, carried out through prompts.SessionAction; one that cannot
// be carried out is told with its reason.
void FollowClosingCode(int closingCode, const TToolPrompts& prompts, const std::function<void()>& showLog);

// Runs job on a worker thread while the progress window, on this thread,
// shows it and takes the cancel; questions of the job cross to this thread
// with RunOnUiThread, or go to the progress window, which asks for a
// password through prompts.RunPassword, is told the job's progress (as its
// observer) and shows its closing display, with the end action offered.
// Returns when the job has ended.
// description: the label of dest, the place the window shows. pausable:
// the window offers pause (a run that waits on its control's pause between
// files).
TToolRunOutcome RunToolInProgressWindow(
    QWidget* owner, const QString& title, const QString& description, const QString& dest, bool pausable,
    const TToolPrompts& prompts,
    const std::function<TToolRunOutcome(TRunControl& control, TZeigFortschritt& window)>& job);

}  // namespace corvasta
