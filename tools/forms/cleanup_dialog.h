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

class QRadioButton;

namespace corvasta {

struct TRestoreConfirmation;

class TCleanUpDialog;

struct TCleanupWindowTraits {
    using Task = TCleanupTask;
    using WindowState = TCleanupWindowState;
    static constexpr int LogFlag = 32;
    static constexpr TAction Action = taCleanup;
    static constexpr int LastAgeMode = 6;
    static constexpr QString TCleanupTask::* Folder = &TCleanupTask::Directory;
    static constexpr bool TCleanupTask::* Ftp = &TCleanupTask::CuFtp;
    static constexpr QStringList TCleanupWindowState::* Histories[2] = {&TCleanupWindowState::Folders,
                                                                       &TCleanupWindowState::SyncFolders};
    static TCleanupTask NewTask() { return NewCleanupTask(); }
    static TCleanupTask FromBackup(const QString& file) { return CleanupTaskFromBackupTask(file); }
    static QString AccountTitle() { return Tr("Delete files"); }
    static TToolFileResult ReadFile(const QString& name, TCleanupTask& task) { return ReadCleanupTaskFile(name, task); }
    static TToolFileResult WriteFile(const QString& name, const TCleanupTask& task) { return WriteCleanupTaskFile(name, task); }
    static TCleanupWindowState ReadState(const QString& ini) { return ReadCleanupWindowState(ini); }
    static QString WriteState(const QString& ini, const TCleanupWindowState& state) { return WriteCleanupWindowState(ini, state); }
};

class TCleanUpDialog : public TToolTaskDialog<TCleanUpDialog, TCleanupWindowTraits> {
public:
    explicit TCleanUpDialog(QWidget* parent = nullptr);
    ~TCleanUpDialog() override;

    TCleanupTask Task() const;
    void ShowTask(const TCleanupTask& task);

    // Runs the task; the program's exit status tells how it went.
    TBuResult Start();

protected:
    TToolDialogKind Kind() const override;
    void ShowTaskParts(const TToolTaskParts& parts) override;
    std::array<QComboBox*, 2> HistoryBoxes() const override;
    void Retranslate() override;

private:
    friend class TToolTaskDialog<TCleanUpDialog, TCleanupWindowTraits>;

    // Puts a task into the controls and applies what depends on it.
    void Refresh(const TCleanupTask& task);
    void ApplyView();
    void TypesClicked(bool include);
    void EditTypes();
    QRadioButton* AgeButton(int mode) const;
    std::pair<QString, QString> FilterTitles(const TCleanupTask& t) const;
    // On the window's thread, while the run waits: the candidates shown for
    // confirmation.
    bool ConfirmCandidates(const TCleanupTask& task, TFileTransferList& list, const TRestoreConfirmation& found);

    std::unique_ptr<Ui::CleanUpDialog> ui;
    bool nothingFound_ = false;
    bool declined_ = false;
};

QString EditCleanupTask(const QString& taskFile, QWidget* parent = nullptr);
QString NewCleanupTaskFromBackup(const QString& backupTaskFile, QWidget* parent = nullptr);
// Runs a clean-up task file as the window's start would, without showing
// the window; brError when the file cannot be read (after telling).
TBuResult StartCleanupFile(const QString& taskFile, QWidget* parent = nullptr);

}  // namespace corvasta
