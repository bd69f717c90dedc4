#pragma once
// The question before the files of the sources are deleted after each
// backup, with the two kinds of emptied folders that may go with them.
//
// Object names: laImage, lbWarning, lbQuestion, cbDeleteDirs, cbDelRootDir,
// btnYes, btnNo; the dialog itself is "ConfirmDeleteDialog".
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ConfirmDeleteDialog;
}

namespace corvasta {

class TConfirmDeleteDialog : public QDialog {
public:
    explicit TConfirmDeleteDialog(QWidget* parent = nullptr);
    ~TConfirmDeleteDialog() override;

    // The boxes show the folder flags (dsSubDirs, dsRootDirs).
    void Prepare(const QString& title, int delDirs);
    int DelDirs() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::ConfirmDeleteDialog> ui;
    QString title_;
};

// Centred on the screen; true for "Yes", and only then delDirs takes the
// boxes' flags.
bool ConfirmDeleteAtSource(const QString& title, int& delDirs);

}  // namespace corvasta
