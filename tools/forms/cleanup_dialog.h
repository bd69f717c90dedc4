#pragma once
// The clean-up window: a clean-up task edited in its controls, loaded from
// and saved to ".cuj" files, and started: the candidates are shown in the
// confirmation list, and only what stays ticked there is deleted.
//
// Object names: gbDir with rbDir, rbFtp and the pages tsDir (cbDir,
// btBackupDir, btnVolume, btnAccount) and tsFtp (edtFtp, btFtp); gbDelete
// (rbFiles, rbDirs, rbBakFiles); gbAge (rbAll, rbDays, rbWeeks, rbMonths,
// rbYears, rbOlderFromDate, rbNewerFromDate, reCount, DateTimePicker);
// gbTypes (IncludeTypesCB, ExcludeTypesCB, TypenEdit, TypenBtn); gbFilter
// (FilterText, FilterBtn); gbOptions with the pages tsSync (rbNoSync,
// rbSyncOrigin, rbSyncSelect, cbSyncDir, btSyncDir, bbtDriveId, cbDelVol,
// edVolSize) and tsSecOptions (cxSecOptions, reSecCount, rbSecWeeks,
// rbSecMonths, rbSecYears); gbBakSec (laBakSec, lasyncSec); UnPackCB,
// cbEmptyDirs, cbEmptyRoot, RecycleCB; gbMail (cbMail, MailBtn); gbLog
// (lbProt, btnLog, bbtShowLog); LoadBtn, SaveBtn, SaveAsBtn, btnSchedTask,
// StartBtn, bbtBack; the window itself is "CleanUpDialog".
#include "foundation/program_vocabulary.h"
#include "tools/cleanup_task.h"
#include "tools/forms/tool_task_dialog.h"
#include "tools/tool_window_settings.h"

#include <QString>

#include <memory>

namespace Ui {
class CleanUpDialog;
}

namespace corvasta {

struct TRestoreConfirmation;

extern const TToolTaskKind<TCleanupTask, TCleanupWindowState> CleanupWindowKind;

// Its entry routines (Edit, StartFile, NewFromBackup) are the shared
// window's.
class TCleanUpDialog : public TToolTaskDialog<TCleanUpDialog, CleanupWindowKind> {
public:
    // Runs the task: the candidates are confirmed before anything is
    // deleted; the program's exit status tells how it went.
    TBuResult Start() override;

    explicit TCleanUpDialog(QWidget* parent = nullptr);
    ~TCleanUpDialog() override;

protected:
    void ShowOwnControls(const TCleanupTask& task) override;
    void TakeOwnControls(TCleanupTask& t) const override;
    void ApplyView() override;
    void Retranslate() override;
    TToolDialogKind Kind() const override;
    std::pair<QString, QString> FilterTitles(const TCleanupTask& t) const override;
    // A size to free that is no size is not saved.
    bool ReadyToSave() override;

private:
    void TypesClicked(bool include);
    void EditTypes();
    // On the window's thread, while the run waits: the candidates shown for
    // confirmation.
    bool ConfirmCandidates(const TCleanupTask& task, TFileTransferList& list, const TRestoreConfirmation& found);

    std::unique_ptr<Ui::CleanUpDialog> ui;
    bool nothingFound_ = false;
    bool declined_ = false;
};

}  // namespace corvasta
