#pragma once
// "Security copies during backups": where the old version of a replaced
// file goes, its suffix, its maximum age and the number of history copies.
//
// Object names: the dialog "SuffixDialog"; gbLocation with rbOriginal,
// rbSubDir, rbSepDir, rbRootDir, edPrefix, edtDir, cbUseBuDate,
// cbSepDrives; gbSuffix with edtSuffix, btFDate, btBDate, btBTime; gbAge
// with reAge; gbHistory with reMaxHist, reMinHist; OK and Cancel.
#include "task/sec_copy_dialog_rules.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SuffixDialog;
}

class QButtonGroup;

namespace corvasta {

class TSuffixDialog : public QDialog {
public:
    explicit TSuffixDialog(QWidget* parent = nullptr);
    ~TSuffixDialog() override;

    // True on OK with the record taken from the controls.
    bool Execute(bool IsFtp, bool SepDrives, TSecSettings& BakSec);
    // OK only with a valid suffix.
    void accept() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Load(const TBakSecControls& c);
    TBakSecControls Controls() const;
    void LocationChosen();
    void ByDateClicked();
    void NumbersChanged();

    std::unique_ptr<Ui::SuffixDialog> ui;
    QButtonGroup* locations_;
    bool ftp_ = false;
    bool sepDrives_ = false;
    bool loading_ = false;  // the settings given are shown, not chosen
};

bool EditBakSecSettings(bool IsFtp, bool SepDrives, TSecSettings& BakSec);

}  // namespace corvasta
