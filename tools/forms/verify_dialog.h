#pragma once
// The verify window: a verify task edited in its controls, loaded from and
// saved to ".vfj" files, and started behind the progress window.
//
// Object names: gbSource with rbLocal, rbFtp, rbSingle, rbFolderZip, rbZip
// and the pages tsDir (cbSource, btSource, btnVolume, btnAccount) and tsFtp
// (edtFtp, btFtp); gbxDest with rbtOrigin, rbtSelect, the pages tsOrigin
// (bbtDriveId) and tsSelection (cbDest, btDest), UnpackCB, cbDecrypt,
// bbPassword; gbTimeSlot with rbAll ... rbNYears, reCount, DateTimePicker;
// gbxFilter (FilterText, FilterBtn); gbBakFiles (laBakSec, lasyncSec);
// gbMail (cbMail, MailBtn); gbLog (lbProt, btnLog, bbtShowLog); LoadBtn,
// SaveBtn, SaveAsBtn, btnSchedTask, bbtStart, bbtBack; the window itself
// is "VerifyDialog".
#include "foundation/program_vocabulary.h"
#include "tools/forms/tool_task_dialog.h"
#include "tools/tool_window_settings.h"
#include "tools/verify_task.h"

#include <QString>

#include <memory>

namespace Ui {
class VerifyDialog;
}

namespace corvasta {

extern const TToolTaskKind<TVerifyTask, TVerifyWindowState> VerifyWindowKind;

// The entry routines (Edit, StartFile, NewFromBackup: a verify task file
// edited or run, a new task prefilled from a backup task file) are the
// shared window's.
class TVerifyDialog : public TToolTaskDialog<TVerifyDialog, VerifyWindowKind> {
public:
    explicit TVerifyDialog(QWidget* parent = nullptr);
    ~TVerifyDialog() override;

    TBuResult Start() override;

protected:
    TToolDialogKind Kind() const override;
    void TakeOwnControls(TVerifyTask& t) const override;
    void ShowOwnControls(const TVerifyTask& task) override;
    void ApplyView() override;
    // The shared summaries and the password button's mark.
    void ShowSummaries() override;
    void NewTaskShown() override;
    void Retranslate() override;
    std::pair<QString, QString> FilterTitles(const TVerifyTask& t) const override;

private:
    void LayoutClicked(int mode);
    void ChooseSource();
    void EditPassword();

    std::unique_ptr<Ui::VerifyDialog> ui;
};

}  // namespace corvasta
