#pragma once
// The backup tasks and start options of a starter task's command line:
// which tasks, the action after the backups, log, terminating programs,
// locking the screen and the settings file, read from an option text and
// written back as one.
//
// Object names: Label2, Label1, lbConfigs, laName with edName, rgAction with
// rbActNone ... rbActRestart, cbWritelog, cbTerm, cbLockScreen, Label3 with
// lbIniPath, OKBtn, CancelBtn; the dialog is "ShortcutDialog".
#include "scheduler/shortcut_options.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ShortcutDialog;
}

class QAbstractButton;

namespace corvasta {

class TShortcutDialog : public QDialog {
public:
    explicit TShortcutDialog(QWidget* parent = nullptr);
    ~TShortcutDialog() override;

    // Caption, the name field's label, whether the lock-screen option is
    // offered, the tasks to offer (comma text), the OK button's caption
    // (empty: "OK"). Name and options change only on OK.
    bool Execute(const QString& caption, const QString& nameLabel, bool showLockScreen, const QString& tasks,
                 QString& name, QString& options, const QString& okCaption);

    // The controls from an option text, and the option text they make.
    void ParseShortcutOptions(const QString& text);
    QString BuildCommandLine() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateTerminate();
    void ShowIniPath();

    std::unique_ptr<Ui::ShortcutDialog> ui;
    QList<QAbstractButton*> actions_;
    TShortcutOptions options_;  // what has no control: ActErr and IniFile
    QString caption_;
    QString nameLabel_;
    QString okCaption_;
};

bool ExecuteShortcutDialog(QWidget* owner, const QString& caption, const QString& nameLabel, bool showLockScreen,
                           const QString& tasks, QString& name, QString& options, const QString& okCaption);

}  // namespace corvasta
