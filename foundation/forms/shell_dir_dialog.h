#pragma once
// The program's folder picker: a tree of the file system beside the user's
// places, the files of the chosen folder on request, a history of chosen
// folders, creating a folder and moving one to the trash, the free space of
// the volume; history and layout are kept in an ini section.
#include "foundation/folder_browser_rules.h"

#include <QDialog>
#include <QString>

#include <memory>

class QFileSystemModel;
class QModelIndex;
class QMenu;
namespace Ui {
class TShellDirDialog;
}

namespace corvasta {

class TShellDirDialog : public QDialog {
    Q_OBJECT
public:
    enum TRoot { rfDesktop, rfPersonal, rfMyComputer, rfNetwork };

    explicit TShellDirDialog(QWidget* parent = nullptr);
    ~TShellDirDialog() override;

    // Stores both names; reads the section when the file exists.
    void LoadFromIni(const QString& IniName, const QString& Section);
    void ResetPosition();

    // Hidden: hidden folders and files are shown too. FileView: "Show files"
    // is offered. On OK Dir holds the chosen folder with a trailing "/".
    bool Execute(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir, QString& Dir);

    // Sets the dialog up for one call (as Execute does) without running it.
    void Prepare(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir, const QString& Dir);
    // The folder the tree shows as selected, and the combo box's text.
    QString SelectedFolder() const;
    QString DirText() const;
    QStringList History() const { return settings_.History; }

    void GotoFolder(const QString& S);
    void FolderUp();
    void GotoDefaultFolder();
    void CreateFolder();
    void DeleteFolder();

    void accept() override;
    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetRoot(TRoot root, const QString& path = QString());
    void SelectPath(const QString& path);
    void FolderUpFrom(const QString& path);
    void SelectionChanged();
    void RowsLeaving(const QModelIndex& parent, int first, int last);
    void RowsChanged();
    void DirTyped(const QString& text);
    void ShowFiles(bool show);
    void RefreshHistory();
    void RefreshPlaces();
    void UpdateFreeSpace();
    void Save();
    void BuildPopup();

    std::unique_ptr<Ui::TShellDirDialog> ui;
    QFileSystemModel* folders_ = nullptr;
    QFileSystemModel* files_ = nullptr;
    QMenu* popup_ = nullptr;
    TDirDialogSettings settings_;
    // A height from the settings or left by the person: kept when the
    // width follows the file panel.
    bool keepHeight_ = false;
    QString iniName_;
    QString iniSection_;
    QString defaultDir_;
    QString title_;
    TRoot root_ = rfMyComputer;
    bool fileView_ = false;
    // The combo box's text is being set by the dialog, not typed.
    bool settingText_ = false;
    // The current folder the model took out of its rows, to be chosen again
    // when it is back; set while rows are being taken out.
    QString keepSelected_;
    bool rowsLeaving_ = false;
};

// The ini file and section the dialog is loaded from when it is first made
// and saved to on every close; a dialog made from former ones is made again
// at its next use. Until it is called: section "Directories" of the
// program's settings file.
void SetDirDialogIni(const QString& IniName, const QString& Section);

// The one dialog of the program, made at first use; true when the user
// confirmed, Dir then holds the folder with a trailing "/".
bool BrowseDirectory(const QString& ATitle, bool Hidden, bool FileView, const QString& HomeDir, QString& Dir);

}  // namespace corvasta
