#pragma once
// The dialogs the verify and clean-up windows open, and the run of a tool
// behind the progress window. A window asks through TToolPrompts so that a
// test (or the window walk) answers in place of a person; the program uses
// DefaultToolPrompts, the real dialogs.
#include "foundation/program_vocabulary.h"
#include "foundation/text_filter.h"
#include "run/run_interfaces.h"
#include "services/connection_params.h"
#include "task/editor_rules.h"
#include "tools/forms/confirm_files_dialog.h"

#include <QString>

#include <functional>

class QComboBox;
class QWidget;

namespace corvasta {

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
};

// Runs job on a worker thread while the progress window, on this thread,
// shows it and takes the cancel; questions of the job cross to this thread
// with RunOnUiThread, or go to the progress window (ask), which asks for a
// password through prompts.RunPassword. Returns when the job has ended.
// pausable: the window offers pause (a run that waits on its control's
// pause between files).
TToolRunOutcome RunToolInProgressWindow(
    QWidget* owner, const QString& title, const QString& dest, bool pausable, const TToolPrompts& prompts,
    const std::function<TToolRunOutcome(TRunControl& control, TRunInteraction& ask)>& job);

}  // namespace corvasta
