#pragma once
// The page "Task settings" of the task editor: how the files are written to
// the destination (separate files or zip archives and their layout), the
// backup mode with the archive bit, what else is copied, and the
// compression and encryption of the copies.
//
// Object names: gbDestMode with rbSingle, rbZip and DestPageControl (tsSingle:
// laRecomMode, rbDrives, rbOrigin, rbOneDir, rbRoot; tsZip: rbOneZip,
// rbZipDir, rbZipOrg, rbZipRoot); gbBackupMode with BuModeCB, laArchiveBit,
// UseArchivCB, ResArchivCB, cbArchFile, btnCompare; gbOther with laDrvId,
// cbCreationTime, cbCopySummary, cbSourceDelete, cbDelDir, cbVerify,
// cbCopyPerms, cbAltStreams; gbProcess with pnCrypt (cbEncrypt, cbFixPwd,
// btnCryptPassword), pnZipEnc (laEncrypt, rbEnc128, rbEnc256, rbEncAuto,
// cbEncNames), paCompress (cbCompress, cbZipCompress, TypBtn, lbComp, NoCompList),
// pnZip (ZipNameEdit, PhZipBtn, cbZipSize); gbVss with cbUseVss; the page
// itself is "tsSettings".
#include "task/destination_rules.h"
#include "task/forms/task_page.h"

#include <memory>

namespace Ui {
class TaskSettingsPage;
}

class QCheckBox;
class QKeyEvent;

namespace corvasta {

class TTaskSettingsPage : public TTaskPage {
    Q_OBJECT
public:
    explicit TTaskSettingsPage(QWidget* parent = nullptr);
    ~TTaskSettingsPage() override;

    QString Title() const override;
    void ShowTask(const TTaskSettings& task, const TTaskEditContext& context) override;
    void TakeTask(TTaskSettings& task) const override;
    void Follow(const TTaskSettings& task) override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowSettings();
    void ShowDriveId();
    void Changed2();
    void ReportLayoutError(const QString& error);
    void LayoutChosen(int destMode);
    void PageChosen(bool zip);
    void BoxClicked(bool TTaskSettings::*key, bool checked);
    void SourceDeleteClicked(bool checked);
    void EncryptionChosen(int encrypt);
    void FixedPasswordClicked(bool checked);
    void ChangePassword();
    void EditDriveId();
    void EditCompare();
    void EditNoCompTypes();
    void ZipNameEdited(const QString& text);
    void InsertZipPlaceholder();
    void ZipSizeEntered(const QString& text);

    std::unique_ptr<Ui::TaskSettingsPage> ui;
    std::unique_ptr<TDriveQuery> drives_;
    // The task as this page edits it, and as it last came from the editor:
    // keys of other pages this page changes (a layout switches off the
    // synchronisation) are handed back only when they differ.
    TTaskSettings task_;
    TTaskSettings received_;
    TModeInputs inputs_;
    // The key length chosen last, for encryption switched on again.
    int encDepth_ = 1;
    bool filling_ = false;
};

}  // namespace corvasta
