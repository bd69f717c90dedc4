#pragma once
// The confirmation a restore or clean-up asks before it copies or deletes
// anything: the candidates as a folder tree with three-state checks and
// the files of the chosen folder (clean-up of folders: one list of
// folders), with counts, sorting and search. Only the IsSelected flags of
// the list change, and only when the user answers "Yes".
//
// Object names: pnTop with lblDir, lblBase, lblDest, lblHinweis; pnLeft
// with bbExpand, bbCollaps, btSelAll, btSelNone and gbSearch (lbSearch,
// edSearch, rbDir, rbFile, btSearch, btSearchNext); VSplitter with tvFiles
// and lvFiles; lblConfirm, lbCount, lbSize, btYes, btNo; the dialog itself
// is "ConfirmFiles".
#include "tools/confirm_files_rules.h"
#include "tools/file_transfer_list.h"
#include "tools/view_copy.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ConfirmFiles;
}

namespace corvasta {

class TFileRowsModel;
class TFolderTreeModel;

// What the caller asks to confirm and the texts it shows.
struct TConfirmCall {
    TConfMode Mode = cmRestore;
    TContextMode Context = cmNone;
    QString TaskName;
    QString Source;  // the folder the candidates come from
    QString Dest;    // restore: the destination; clean-up of files: a prompt
    QString Age;     // three note lines: age, types and filter
    QString Types;
    QString Filter;
    bool ShowEmpty = false;  // empty-folder entries count as folders
    int Anzahl = 0;          // candidates found; 0 shows no window
    QString CryptPwd;        // the password of encrypted copies, when known
    int KeyMode = 0;
};

class TConfirmFilesDialog : public QDialog {
public:
    explicit TConfirmFilesDialog(QWidget* parent = nullptr);
    ~TConfirmFilesDialog() override;

    // True when the user answered "Yes"; List then holds the choice. Any
    // other answer leaves every flag as it was.
    bool Execute(const TConfirmCall& Call, TFileTransferList& List);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FolderMode() const { return call_.Mode == cmCleanUpDirs; }
    void ApplyTexts();
    void ApplyColumnWidths();
    void ShowRowsOf(int Node);
    void CountSelection();
    void TreeToggled(int Node);
    void RowToggled(int ListIndex);
    void SelectAll(bool Value);
    void SortClicked(int Column);
    void Search(bool FromStart);
    void ShowHit(int Node, int Entry);
    void TryAccept();
    void ShowFilesMenu(const QPoint& Pos);
    // The list's current file made readable and shown (or compared).
    void ViewCurrent(bool Compare);

    std::unique_ptr<Ui::ConfirmFiles> ui;
    TFolderTreeModel* treeModel_;
    TFileRowsModel* rowsModel_;
    std::unique_ptr<TConfirmTree> tree_;
    TFileTransferList* list_ = nullptr;
    TConfirmCall call_;
    int selectCount_ = 0;
    int findIndex_ = 0;
    int shownNode_ = -1;
    TViewCopies views_;
};

// The program settings file that keeps the viewer and compare program
// ([Utilities] Viewer, CompareProg, CompareOptions); read at once, written
// when they are changed. Until it is set, they live for the run only.
void SetConfirmFilesIni(const QString& IniName);

// Shows the confirmation for the engine's list, modally. Returns true when
// the user confirmed; then the selected entries are the ones to act on.
// With Anzahl 0 it tells that nothing was found and returns false.
bool ConfirmFileList(const TConfirmCall& Call, TFileTransferList& List);

}  // namespace corvasta
