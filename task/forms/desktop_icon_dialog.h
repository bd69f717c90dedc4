#pragma once
// The options of a desktop shortcut that starts backups: its name and
// description, what it starts (the given tasks or an automatic-backup
// slot), the status window, the splash screen, the end action and its
// handling on errors, parallel runs and running as administrator.
//
// Object names: lbShortcut/edShortcut, lbDescription/edDescription,
// lbTasks/edTasks, btAutoTask, cbAutoTask; rgStatus with rbNotVisible,
// rbCloseAuto, rbAlwaysWait, rbWaitOnErrors, rbShowOnErrors; gbAction with
// rbNone, rbSleep, rbHibernate, rbLogoff, rbRestart, rbShutdown,
// rbLockdown, rbHybrid, cbAction and bbErrorAction; cbSplash, cbParallel,
// cbRunAs; OKBtn, CancelBtn; the dialog itself is "DesktopIconDialog".
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractButton;

namespace Ui {
class DesktopIconDialog;
}

namespace corvasta {

// Edits the error-action mask of an end action (its caption given): true
// on OK. The error-action window unless another is set (an empty one puts
// the window back).
using TErrorActionEditor = std::function<bool(QWidget* owner, const QString& action, uint32_t& mask)>;
void SetShortcutErrorActionEditor(TErrorActionEditor editor);

class TDesktopIconDialog : public QDialog {
public:
    explicit TDesktopIconDialog(QWidget* parent = nullptr);
    ~TDesktopIconDialog() override;

    // Tasks: the task files, blank-separated, each may be in double quotes.
    // AutoTasks: comma text of "n: name" entries of the slots that may be
    // started instead. RunAsStat -1 hides "Run as administrator", 0 or more
    // shows it. Only OK changes the outputs: the name, the description, the
    // option string (read on entry), RunAsStat (0 or 1 when shown) and
    // AutoTask (-1 the tasks, 0 all tasks by request, n slot n).
    bool Execute(const QString& Caption, const QString& Tasks, const QString& AutoTasks, QString& Shortcut,
                 QString& Description, QString& Options, int& RunAsStat, int& AutoTask);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Start(const QString& Caption, const QString& Tasks, const QString& AutoTasks, const QString& Shortcut,
               const QString& Description, const QString& Options, int RunAsStat);
    void ShowTasks();
    void AutoTaskChosen(int index);
    void ActionChosen();
    void ErrorActionClick();
    void ShowActionChangeable();
    QString ResultOptions() const;

    std::unique_ptr<Ui::DesktopIconDialog> ui;
    QList<QAbstractButton*> statusButtons_;
    QList<QAbstractButton*> actionButtons_;
    QString caption_;
    QString tasks_;      // FTask
    QString autoTasks_;
    QString desc_;       // FDesc
    QString others_;     // FOpt
    int autoTaskNr_ = -1;
    uint32_t actErr_ = 0;
};

// Shows the dialog and frees it; true for OK.
bool EditShortcutOptions(const QString& Caption, const QString& Tasks, const QString& AutoTasks, QString& Shortcut,
                         QString& Description, QString& Options, int& RunAsStat, int& AutoTask);
// The same with a run-as flag, written back on OK; the box is shown where a
// shortcut can run as administrator here.
bool EditDesktopShortcut(const QString& Caption, const QString& Tasks, const QString& AutoTasks, QString& Shortcut,
                         QString& Description, QString& Options, bool& RunAs, int& AutoTask);

// The task editor's commands: a desktop shortcut for one task (AutoTasks as
// above; nothing happens for an empty name) or for several (the tasks'
// text as above). They ask for the options, ask before replacing another
// file and tell a failure. True when a shortcut was written.
bool CreateShortcut(const QString& TaskFile, const QString& AutoTasks);
bool CreateMultiShortcut(const QString& LinkName, const QString& Description, const QString& Tasks);

}  // namespace corvasta
