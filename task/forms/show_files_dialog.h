#pragma once
// A browser of the files below one folder: the user opens subfolders and
// goes back up, but never above the folder given.
//
// Object names: pnTop (the folder shown), lvFiles, btnDirUp, btnClose; the
// dialog itself is "ShowFilesDialog".
#include <QDialog>
#include <QString>

#include <memory>

class QFileSystemModel;

namespace Ui {
class ShowFilesDialog;
}

namespace corvasta {

class TShowFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TShowFilesDialog(QWidget* parent = nullptr);
    ~TShowFilesDialog() override;

    // False when dir is no folder (nothing is shown then).
    bool Prepare(const QString& title, const QString& dir);
    QString CurrentDir() const { return current_; }
    // Opens a subfolder of the one shown (by its name).
    void Open(const QString& name);
    void DirUp();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowDir(const QString& dir);

    std::unique_ptr<Ui::ShowFilesDialog> ui;
    QFileSystemModel* model_ = nullptr;
    QString title_;
    QString root_;
    QString current_;
};

// Shows the files below dir; an error box when it is no folder.
void ShowDirFiles(const QString& title, const QString& dir);

}  // namespace corvasta
