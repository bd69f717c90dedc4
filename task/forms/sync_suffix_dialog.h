#pragma once
// "Security copies during synchronization": where the files and folders
// the synchronisation would delete go instead, and how they are renamed.
//
// Object names: the dialog "SyncSuffixDialog"; gbLocation with rbOriginal,
// rbSubDir, rbSepDir, rbRootDir, edPrefix, edtDir, cbSepDrives;
// gbDirRename with edPrefix1, edDirSuffix, btDirFDate, btDirBDate,
// btDirBTime; gbFileRename with edtSuffix, btFDate, btBDate, btBTime; OK
// and Cancel.
#include "task/sec_copy_dialog_rules.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SyncSuffixDialog;
}

class QButtonGroup;

namespace corvasta {

class TSyncSuffixDialog : public QDialog {
public:
    explicit TSyncSuffixDialog(QWidget* parent = nullptr);
    ~TSyncSuffixDialog() override;

    // True on OK with the record taken from the controls.
    bool Execute(bool IsFtp, bool SepDrives, TSecSettings& SyncSec);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Load(const TSyncSecControls& c);
    void ShowLocation();

    std::unique_ptr<Ui::SyncSuffixDialog> ui;
    QButtonGroup* locations_;
    bool ftp_ = false;
    bool sepDrives_ = false;
    bool loading_ = false;  // the settings given are shown, not chosen
};

bool EditSyncSecSettings(bool IsFtp, bool SepDrives, TSecSettings& SyncSec);

}  // namespace corvasta
