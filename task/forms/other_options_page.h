#pragma once
// The task editor's page "Other options": synchronisation of the
// destination, security copies, the mail report, the programs run before
// and after the backup, and the list of further options, each edited on a
// page of its own and taken over with "Apply changes" (leaving a page
// forgets what was not applied).
//
// Object names: the page "tsOptions"; gbSync with cbSync, rbSyncBefore,
// rbSyncAfter, cbSyncRecycle; gbSecure with KeepBakCB, BakNameBtn,
// KeepSyncCB, SyncNameBtn; gbMail with cbMail, MailBtn; gbExtProg with
// cbPreC, cbPostC, ExtBtn; gbOptions with lbOptions, pcOptions (its pages
// tsDesc, tsSecurity, tsLogFile, tsLog, tsFilenames, tsJunction, tsBuffer,
// tsTimeout, tsPriority, tsSpeed, tsTimestamp, tsSkip, tsScanDirs,
// tsDisplay, tsMedia) and btnApply.
#include "task/forms/task_page.h"
#include "task/other_options_rules.h"

#include <memory>

namespace Ui {
class OtherOptionsPage;
}

class QButtonGroup;

namespace corvasta {

class TOtherOptionsPage : public TTaskPage {
    Q_OBJECT
public:
    explicit TOtherOptionsPage(QWidget* parent = nullptr);
    ~TOtherOptionsPage() override;

    QString Title() const override;
    void ShowTask(const TTaskSettings& task, const TTaskEditContext& context) override;
    // Also clears the deletion of source files when the user agreed to it
    // for the sake of synchronisation (the two exclude each other).
    void TakeTask(TTaskSettings& task) const override;
    void Follow(const TTaskSettings& task) override;

    // Shows the option page (the list's entry); the menu items "Log
    // settings" and "Task description" of the editor come here.
    void ShowOptionPage(TOptionPage page);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillOptionPage(int index);
    void ApplyOptionPage();
    void OptionChanged();
    void ApplyEnabling();
    void ShowDynamicTexts();
    void ShowLogLevel();
    void ShowLogFolder();
    void ShowProgramBoxes();
    void SyncChosen(int index);
    void SyncWhenChosen();
    void KeepBakClicked();
    void KeepSyncClicked();
    void EditBakSettings();
    void EditSyncSettings();
    void MailClicked(bool checked);
    void ShowMailBox();
    void EditMail();
    void ProgramClicked(bool pre, bool checked);
    bool EditPrograms();
    void JunctionBoxesFollow();
    void ApplyTaskPassword();
    void ApplyLogFilePage();
    void SetChanged();
    // The boxes that ask for their settings at once do so only in the
    // editor the user works in, not on a page shown on its own.
    bool InEditor() const;

    std::unique_ptr<Ui::OtherOptionsPage> ui;
    QButtonGroup* levels_;
    QButtonGroup* priorities_;
    // This page's keys as shown and applied, and the rest of the task as
    // the editor last told it (destination, layout, other pages' boxes).
    TTaskSettings task_;
    TTaskEditContext context_;
    // What the synchronisation group offered last.
    TSyncGroupState enabling_;
    bool clearSourceDeletion_ = false;
    bool filling_ = false;
};

}  // namespace corvasta
