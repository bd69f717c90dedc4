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

class QRadioButton;

namespace corvasta {

class TVerifyDialog;

struct TVerifyWindowTraits {
    using Task = TVerifyTask;
    using WindowState = TVerifyWindowState;
    static constexpr int LogFlag = 8;
    static constexpr TAction Action = taVerify;
    static constexpr int LastAgeMode = 10;
    static constexpr QString TVerifyTask::* Folder = &TVerifyTask::Source;
    static constexpr bool TVerifyTask::* Ftp = &TVerifyTask::VfFtp;
    static constexpr QStringList TVerifyWindowState::* Histories[2] = {&TVerifyWindowState::Sources,
                                                                      &TVerifyWindowState::Dests};
    static TVerifyTask NewTask() { return NewVerifyTask(); }
    static TVerifyTask FromBackup(const QString& file) { return VerifyTaskFromBackupTask(file); }
    static QString AccountTitle() { return Tr("Verify files"); }
    static TToolFileResult ReadFile(const QString& name, TVerifyTask& task) { return ReadVerifyTaskFile(name, task); }
    static TToolFileResult WriteFile(const QString& name, const TVerifyTask& task) { return WriteVerifyTaskFile(name, task); }
    static TVerifyWindowState ReadState(const QString& ini) { return ReadVerifyWindowState(ini); }
    static QString WriteState(const QString& ini, const TVerifyWindowState& state) { return WriteVerifyWindowState(ini, state); }
};

class TVerifyDialog : public TToolTaskDialog<TVerifyDialog, TVerifyWindowTraits> {
public:
    explicit TVerifyDialog(QWidget* parent = nullptr);
    ~TVerifyDialog() override;

    // The task the controls hold, and putting one into them.
    TVerifyTask Task() const;
    void ShowTask(const TVerifyTask& task);

    // Runs the task; the program's exit status tells how it went.
    TBuResult Start();

protected:
    TToolDialogKind Kind() const override;
    void ShowTaskParts(const TToolTaskParts& parts) override;
    std::array<QComboBox*, 2> HistoryBoxes() const override;
    void Retranslate() override;
    void NewTaskShown() override;

private:
    friend class TToolTaskDialog<TVerifyDialog, TVerifyWindowTraits>;

    void ApplyView();
    // The shared summaries and the password button's mark.
    void ShowSummaries();
    void LayoutClicked(int mode);
    void ChooseSource();
    void EditPassword();
    QRadioButton* AgeButton(int mode) const;
    std::pair<QString, QString> FilterTitles(const TVerifyTask& t) const;

    std::unique_ptr<Ui::VerifyDialog> ui;
};

// The entry routines: a verify task file edited in the window, and a new
// task prefilled from a backup task file.
QString EditVerifyTask(const QString& taskFile, QWidget* parent = nullptr);
QString NewVerifyTaskFromBackup(const QString& backupTaskFile, QWidget* parent = nullptr);
// Runs a verify task file as the window's start would, without showing the
// window; brError when the file cannot be read (after telling).
TBuResult StartVerifyFile(const QString& taskFile, QWidget* parent = nullptr);

}  // namespace corvasta
