#pragma once
// The restore window: one restore task to edit, load, save and start.
// The restore runs on a worker thread behind the progress window; the
// confirmation list and the password questions cross to this thread.
//
// Object names: gbxSource (rbLocal, rbFtp, pcSource with tsDir: cbSource,
// btSource, btnVolume, btnAccount; tsFtp: edtFtp, btFtp; rbSingle, rbFolderZip,
// rbZip), gbxDest (rbtOrigin, rbtSelect, pcDest with tsOrigin: bbtDriveId;
// tsSelection: cbDest, btDest; GzUnPackCB, ZipUnpackCB, cbDecrypt,
// cbEmptyDirs, cbResArchive, cbSync), gbOptions (cbCreationTime, cbPerms,
// cbJunctions, cbAltStreams), OverwriteRG (rbOwAll, rbOwOlder,
// rbOwNone, btnTimeSettings), gbTimeSlot (the twelve age buttons rbAll ...
// rbDate, reCount, dtpDate), gbxFilter (FilterText, FilterBtn), gbBakFiles
// (laBakSec, lasyncSec, btnBakCopies), gbMail (cbMail, MailBtn), gbLog
// (lbProt, btnLog, bbtShowLog), LoadBtn, SaveBtn, SaveAsBtn, bbPassword,
// btnSchedTask, bbtStart, bbtBack; the window itself is "RestoreDialog".
// Files here carry no document summaries, so there is no box for them; a
// task file's "CopySummary" is kept as it stands, and its run says in the
// log that the destination cannot keep them.
#include "foundation/program_vocabulary.h"
#include "tools/forms/tool_dialog.h"
#include "tools/restore_task.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;

namespace Ui {
class RestoreDialog;
}

namespace corvasta {

class TZeigFortschritt;

class TRestoreDialog : public TToolDialog {
public:
    explicit TRestoreDialog(QWidget* parent = nullptr);
    ~TRestoreDialog() override;

    // Reads the window's section of the program settings file (once).
    void Init(const QString& IniName);
    // Writes it back; false (after telling) when the file cannot be written.
    bool SaveToIni();

    // Prefills a new task from a backup task file (may be missing) and
    // shows the window modally; the task file in use when it closed.
    QString RestoreDir(const QString& BackupTask);
    // Shows a restore task file modally; the task file in use when it closed.
    QString RestoreTask(const QString& TaskFile);

    // The task as the controls show it.
    TRestoreTask Task() const;

    // The interactive start; the result of the run (brError: it did not
    // run or failed, ExitStatus tells which).
    TBuResult Start();

    // Made ready before each run (the program installs its prompts).
    std::function<void(TZeigFortschritt&)> PrepareProgress;

protected:
    TToolDialogKind Kind() const override;
    TToolFileResult LoadFile(const QString& fileName) override;
    TToolFileResult SaveFile(const QString& fileName) override;
    TToolTaskParts TaskParts() const override;
    void ShowTaskParts(const TToolTaskParts& parts) override;
    // The section is written when the program ends (SaveToIni).
    QString SaveWindowState() override { return QString(); }
    void Retranslate() override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ShowTask(const TRestoreTask& Task);
    void ApplyOptionStates();
    void ShowSummaries();
    void ShowAgeControls();
    void ShowDriveIdHint();
    void RestModeClicked(int Mode);
    void SourceKindClicked(bool Ftp);
    void ChooseSource();
    void ChooseDest();
    void ChooseZip();
    void EditFilter();
    void EditTimeTolerance();
    void EditPassword();
    void EditDriveId();
    void EditSecCopies();
    void EditAccount();
    bool CanClose();
    void StoreOptions();
    void RestoreOptions();
    // Shows the window modally; the task file in use when it closed.
    QString ExecForTaskFile();

    std::unique_ptr<Ui::RestoreDialog> ui;
    QButtonGroup* sourceKind_;
    QButtonGroup* restMode_;
    QButtonGroup* destKind_;
    QButtonGroup* overwrite_;
    QButtonGroup* age_;
    // What no control shows: the fixed password, filter, security copies,
    // account, server, mail and log, and the rest of the file's task.
    TRestoreTask task_;
    // The window's own state while a task file is shown.
    std::unique_ptr<TRestoreTask> saved_;
    QString iniName_;
    bool driveIdShown_ = false;
    // The task file in use as the window closed (set on closing).
    std::optional<QString> endedWith_;
};

// The window of the program, made at first use; its settings section is
// read from the program's settings file then and written back when the
// program ends.
TRestoreDialog& RestoreWindow();

// Runs a restore task file as the window's start would, in a window of its
// own that is not shown (the program's window keeps what it holds); brError
// when the file cannot be read (after telling).
TBuResult StartRestoreFile(const QString& taskFile, const std::function<void(TZeigFortschritt&)>& prepareProgress,
                           QWidget* parent = nullptr);

}  // namespace corvasta
