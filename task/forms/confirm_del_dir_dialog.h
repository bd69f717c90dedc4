#pragma once
// The question before a source leaves the task, which can also delete what
// was backed up from it.
//
// Object names: lbSDir, laSDir (the source), cbConfirm, lbDDir, laDDir (its
// backup folder), btnYes, btnNo; the dialog itself is "ConfirmDelDirDialog".
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class ConfirmDelDirDialog;
}

namespace corvasta {

// The answers: No; Yes with the box never touched; Yes with it ticked;
// Yes with it ticked once and then cleared.
inline constexpr int crdNo = 2;
inline constexpr int crdKeepBackup = 1;
inline constexpr int crdDeleteBackup = 6;
inline constexpr int crdKeepBackupChanged = 7;

class TConfirmDelDirDialog : public QDialog {
public:
    explicit TConfirmDelDirDialog(QWidget* parent = nullptr);
    ~TConfirmDelDirDialog() override;

    // Shows the two folders, the box cleared; one of the answers above.
    void Prepare(const QString& SDir, const QString& DDir);
    int Answer() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPaths();

    std::unique_ptr<Ui::ConfirmDelDirDialog> ui;
    QString sDir_, dDir_;
    bool touched_ = false;
};

// Places the dialog at APos (centred for a negative coordinate), runs it and
// frees it; one of the answers above.
int ConfirmRemoveDir(QPoint APos, const QString& SDir, const QString& DDir);

}  // namespace corvasta
