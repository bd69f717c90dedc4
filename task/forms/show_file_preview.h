#pragma once
// The selection preview: the lines of a scan of source folders
// (task/preview_list.h) in a list with one row per folder or file, a choice
// of which folders to show and a search through the rows. Only the rows in
// view are formatted, so a scan of many thousand files shows at once.
//
// Object names: the window "ShowFilePreview"; lvwFiles, lblBase,
// lblHinweis1, rgDirs with rbDirsAll, rbDirsSelected, rbDirsNotEmpty;
// edSearch, FindBtn, FindNextBtn, OKBtn.
#include "task/preview_list.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class ShowFilePreview;
}

namespace corvasta {

class TPreviewModel;

// Bits of the options: 1 folders left out are "not excluded"; 2 start with
// "Only not empty"; 4 hide the choice of folders and show only folders with
// files; 8 the time column holds creation times.
enum TPreviewOption { poNotExcluded = 1, poNotEmpty = 2, poFilesOnly = 4, poCreated = 8 };

class TShowFilePreview : public QDialog {
public:
    explicit TShowFilePreview(QWidget* parent = nullptr);
    ~TShowFilePreview() override;

    // Reads the window's place and size from [Preview] of the settings
    // file, once; it is written back there when the window goes.
    void Init(const QString& iniName);
    // Shows lines modally.
    void Execute(const QString& title, const QString& base, const QString& hint, int options,
                 const std::vector<TScanLine>& lines);
    // Fills the window without showing it (Execute does this first).
    void Prepare(const QString& title, const QString& base, const QString& hint, int options,
                 const std::vector<TScanLine>& lines);

    // "Find" and "Find next"; false when nothing more matched (the user was
    // told).
    bool FindFirst();
    bool FindNext();

    // The texts of the row at position p, as the list shows them.
    TPreviewItem Row(int p) const;
    int RowCount() const;
    int CurrentRow() const;

    // How "No more matches found!" is told; tests answer it.
    std::function<void(const QString& text)> Tell;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Rebuild(bool scroll);
    TPreviewDirs Dirs() const;

    std::unique_ptr<Ui::ShowFilePreview> ui;
    TPreviewModel* model_;
    const std::vector<TScanLine>* lines_ = nullptr;
    QString iniName_;
    int findIndex_ = 0;
    bool showCrTm_ = false;
    bool notExcluded_ = false;
};

// Where the preview keeps its place and size: the program settings file.
void SetPreviewIni(const QString& iniName);

// Creates the window, shows the lines, frees it.
void ShowBackupPreview(const QString& title, const QString& base, const QString& hint, int options,
                       const std::vector<TScanLine>& lines);

}  // namespace corvasta
