#pragma once
// The new-task wizard ("Backup wizard"): five pages on one stack, moved by
// their buttons. It asks task/backup_wizard.h what each page shows and
// whether "Next" may go on, and hands the finished task record back.
//
// Object names: pcSteps with tsStep1 ... tsStep5; btnWizard, btnNew,
// btnCancel1 ... btnCancel5, btnNext2 ... btnNext4, btnBack3 ... btnBack5,
// btnFinish; gbDest with rbWindows, rbFtp; pcTarget with tsDir (edTargetDir,
// btnTargetDir, btnTargetPh, btnVolume, laDir) and tsFtp (edFtp,
// btnFtpSettings, laFtp); lbDirectories, clFolders, btMyFiles, btFolder,
// btProgData, btRemove; gbxDestMode with rbSingleFiles, rbZipFiles;
// pcTargetMode with tsSingle (rbDrives, rbOrigin, rbOneDir, rbRoot,
// rbNoCompress, rbZipCompress, rbGzCompress) and tsZip (rbZip, rbZipDir,
// rbZipRoot, rbZipOrg, edZipName, btnPhZip); cbVerify, cbEncrypt;
// gbAutoTask with rbNot, rbSched; gbAutoStart with cbAutoStart,
// laAutoTime, dtpAutoTime, laWeekdays, ccWeekdays, cbRunIfMissed; the
// dialog itself is "WizardDialog".
#include "task/backup_wizard.h"

#include <QDialog>
#include <QPoint>

#include <functional>
#include <memory>

namespace Ui {
class WizardDialog;
}

namespace corvasta {

// What the wizard asks of the program around it; each left empty is the
// program's own dialog (the slot finder: no slot is free).
struct TWizardServices {
    // A folder chosen in the folder browser (title, start folder); empty
    // for cancel.
    std::function<QString(const QString& title, const QString& start)> BrowseFolder;
    std::function<bool(TFtpParams& params)> EditFtp;
    // The first free automatic slot, -1 when all are used.
    std::function<int()> FreeSlot;
    // The task file to write (the name proposed); empty for cancel. The
    // wizard asks itself before an existing file is replaced.
    std::function<QString(const QString& name)> SelectSaveName;
    // The fixed encryption password (minimum length given); false for cancel.
    std::function<bool(QString& pwd, int minLength)> EnterPassword;
    std::function<QString()> SelectPlaceholder;
    std::function<void(const QString& text)> ShowError;
    std::function<bool(const QString& text)> Confirm;
    std::function<TDateTime()> Now;
    std::shared_ptr<const TDriveQuery> Drives;
};

class TWizardDialog : public QDialog {
public:
    explicit TWizardDialog(QWidget* parent = nullptr);
    ~TWizardDialog() override;

    void SetServices(TWizardServices services);
    // Sets the pages up for a run on given (its destination) and shows the
    // first page.
    void Open(const TBackupTask& given);
    // Runs the wizard: WizardDone with task filled, WizardByHand or
    // WizardCancelled; task's NewTaskName is cleared on entry.
    int Execute(TBackupTask& task);

    // The page shown, 0 to 4.
    int Step() const;
    const TWizardChoices& Choices() const { return choices_; }
    const TBackupTask& Result() const { return result_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TDateTime Now() const;
    const TDriveQuery& Drives() const;
    void Error(const QString& text);
    bool Confirm(const QString& text);
    QString Browse(const QString& title, const QString& start);
    void ShowStep(int step);
    void TakeControls();
    void FillLists();
    void ShowDestinationPage();
    void EditFtpSettings();
    void BrowseDestination();
    bool HaveDestination();
    void InsertPlaceholder();
    void UseVolumeName();
    void NextFromDestination();
    void AddSource(const QString& path);
    void ShowSources();
    // Adds the ticked user folders; false (after saying which) when one of
    // them is no longer there.
    bool AddUserFolders();
    void AddOtherFolder(bool programData);
    void RemoveSources();
    void NextFromSources();
    void ShowMethod();
    void ZipMethodChosen();
    void InsertZipPlaceholder();
    void NextFromMethod();
    void AutomaticStartChosen(bool scheduled);
    void StartModeChosen(int mode);
    void ShowStartMode(bool focusTime);
    void Finish();

    std::unique_ptr<Ui::WizardDialog> ui;
    TWizardServices services_;
    TWizardChoices choices_;
    TBackupTask result_;
    QString lastPath_;
    QString fName_;
    bool filling_ = false;
    bool widthKept_ = false;
};

// Creates the wizard, runs it on task and frees it; its result.
int RunBackupWizard(TBackupTask& task, const TWizardServices& services = {}, QWidget* parent = nullptr);

}  // namespace corvasta
