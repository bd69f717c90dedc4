#pragma once
// "External programs": the program run before and the one run after a
// backup, with their most recent command lines, and whether the task file
// keeps the command lines encrypted.
//
// Object names: the dialog "AddProgramsDialog"; gbPre with edPreCmdList,
// edPreCommand, PreCommandBtn, PhPreBtn, rbPreWp, rbPreWt, rePreTm,
// cbPreIgnore, reErrorLevel, cbPreAdmin, cbPreConsole; gbPost with
// edPostCmdList, edPostCommand, PostCommandBtn, PhPostBtn, rbPostWp,
// rbPostWt, rePostTm, cbPostIgnore, cbCancel, cbError, cbIdle, cbPostAdmin,
// cbPostConsole; cbEncrypt; OK and Cancel; the popup of the history lists
// pmHistList with pmiEditList and pmiCancel.
#include "task/external_prog.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class AddProgramsDialog;
}

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;

namespace corvasta {

class TAddProgramsDialog : public QDialog {
public:
    explicit TAddProgramsDialog(QWidget* parent = nullptr);
    // Writes the history lists back when Init named a settings file (also
    // after Cancel).
    ~TAddProgramsDialog() override;

    // Loads the history lists once, from a named file only.
    void Init(const QString& IniName);
    // True on OK with both programs taken from the controls. Encrypt below
    // 0 hides the encryption box and stays as it is.
    bool Execute(const QString& Path, TExternalProg& PreCmd, TExternalProg& PostCmd, int& Encrypt);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Load(const TExternalProg& PreCmd, const TExternalProg& PostCmd, int Encrypt);
    void CommandChanged(bool pre);
    void Browse(bool pre);
    void ShowHistory();
    void HistoryMenu(QComboBox* box, QPoint pos);

    std::unique_ptr<Ui::AddProgramsDialog> ui;
    QMenu* pmHistList_;
    QAction* pmiEditList_;
    QAction* pmiCancel_;
    QString iniName_;
    QString path_;
    QStringList preHistory_;
    QStringList postHistory_;
    bool loading_ = false;  // the programs given are shown, not chosen
};

// The dialog with the histories of the program settings file; True on OK.
bool EditExternalPrograms(const QString& Path, TExternalProg& PreCmd, TExternalProg& PostCmd, int& Encrypt);

}  // namespace corvasta
