#pragma once
// The destination of the task, above every page of the editor: a local or
// network folder with its history, or an FTP server, and when the task was
// last backed up.
//
// Object names: laDest; pcDest with tsWin (BuZiel, PhDirBtn, btnAccount,
// btnVolume, btnDir) and tsFtp (edtFtp, btnFtp); rbWin, rbFtp;
// laLastBackup, laLastTime; the panel itself is "DestPanel".
#include "task/forms/task_page.h"
#include "task/task_checks.h"

#include <memory>

namespace Ui {
class DestinationPanel;
}

class QKeyEvent;

namespace corvasta {

class THistoryCombo;

class TDestinationPanel : public TTaskPage {
    Q_OBJECT
public:
    explicit TDestinationPanel(QWidget* parent = nullptr);
    ~TDestinationPanel() override;

    QString Title() const override;
    void ShowTask(const TTaskSettings& task, const TTaskEditContext& context) override;
    void TakeTask(TTaskSettings& task) const override;
    void Follow(const TTaskSettings& task) override;

    // The destination history, which the editor loads and saves with its
    // state.
    THistoryCombo* History() const;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildEditMenu();
    void ShowDestination();
    void ShowLastBackup();
    void MarkChanged();
    void ChooseDirectory();
    void UseVolumeName();
    void InsertPlaceholder();
    void EditAccount();
    void EditFtp();
    void LocalChosen();
    void FtpChosen();

    std::unique_ptr<Ui::DestinationPanel> ui;
    std::unique_ptr<TDriveQuery> drives_;
    // The task as this panel edits it, and as it last came from the editor.
    TTaskSettings task_;
    TTaskSettings received_;
    bool filling_ = false;
    // Where the caret was when the destination box was left, for a
    // placeholder chosen afterwards; 0 none.
    int caret_ = 0;
};

}  // namespace corvasta
