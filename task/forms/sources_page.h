#pragma once
// The page "Directories to be backed up" of the task editor: the task's
// source folders in the order the run takes them, each with its check mark
// (takes part in the backup) and the summary of its file selection, or
// "(not available)" for a folder that is not there now; adding folders and
// files (chosen, dropped, or from the folder tree beside the page), their
// order, replacing and removing them, and taking a removed source's backup
// along.
//
// Below the list, the selections of the selected source: its subfolders,
// its files and its file types (BUPageControl with tsSubDir, tsFiles and
// tsTypes).
//
// Object names: lbDirs, SelectedDirBox, btFolder, btAddFile, UpBtn,
// DownBtn, SortBtn, RemBtn, BUPageControl;
// the list's popup actions pmiPreview, pmiExludePreview, pmiBackupPreview,
// pmiNoBackupPreview, pmiRescan, pmiReplace, pmiReplDir, pmiRemove, UpdateItem;
// the page itself is "SourcesPage".
#include "foundation/destinations.h"
#include "foundation/forms/select_list_items_dialog.h"
#include "task/forms/selection_preview.h"
#include "task/forms/task_page.h"
#include "task/editor_status.h"
#include "task/task_file.h"

#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>

class QHelpEvent;
class QTimer;

namespace Ui {
class SourcesPage;
}

namespace corvasta {
// How long the Files tab waits after an edit before it counts the source.
inline constexpr int FilesRecountDelayMs = 700;
}

namespace corvasta {

class TMountWatch;
class TBuildExtListThread;
class TEditorStatus;

// The questions and boxes of the page; the defaults are the program's
// dialogs, tests answer them.
struct TSourcesPageDialogs {
    std::function<bool(const QString& text)> Question;  // Yes/No, true for Yes
    std::function<void(const QString& text)> Error;
    std::function<void(const QString& text)> Info;
    // One of the answers of ConfirmRemoveDir.
    std::function<int(const QString& source, const QString& backup)> ConfirmRemove;
    // A folder to back up, starting at start; false when none was chosen.
    std::function<bool(const QString& start, QString& folder)> ChooseFolder;
    std::function<QStringList(const QString& start)> ChooseFiles;
    // A replacement for a source folder, the hint naming the old one.
    std::function<bool(const QString& hint, QString& folder)> ReplaceFolder;
    std::function<bool(const QString& title, const QString& text, QList<TDataEntry>& items)> SelectItems;
};

class TSourcesPage : public TTaskPage {
    Q_OBJECT
public:
    explicit TSourcesPage(QWidget* parent = nullptr);
    ~TSourcesPage() override;

    QString Title() const override;
    void ShowTask(const TTaskSettings& task, const TTaskEditContext& context) override;
    void TakeTask(TTaskSettings& task) const override;
    void Follow(const TTaskSettings& task) override;

    void SetDialogs(TSourcesPageDialogs dialogs);
    // What adding reads (placeholders, the new sources' period, whether a
    // source is there) and where a removed source's backup is looked for.
    void SetEnvironment(TTaskFileEnv files, TDestinationEnv destinations);

    // A folder, or a folder of single files, comes in behind the selected
    // entry; true when it was added.
    bool AddSourceDir(const QString& path, bool files);
    // The named files of folder as one single-files source.
    bool AddFiles(const QString& folder, const QStringList& names);
    // Dropped or chosen paths: each folder a source, the files of each
    // folder one single-files source.
    void AddPaths(const QStringList& paths);
    // Folders picked in the folder tree: one is added at once, several are
    // offered for a choice first.
    void AddSourceDirs(const QStringList& folders);

    int SelectedIndex() const;
    void SelectIndex(int index);
    // The source whose details are shown follows it through moves.
    int LastIndex() const { return lastIndex_; }

    void MoveSelected(int delta);
    void SetSortDirs(bool sort);
    void RemoveSelected();
    // Reads the selected source's folder again: whether it is there, its
    // subfolders, and its counts.
    void RescanSelected();
    void ReplaceSelected();
    void ReplaceUnavailable();
    void RemoveUnavailable();
    void UpdateDirAvailability(bool onlyIfChanged = false);
    // "Update view": every source looked at again, and the selected one
    // (without a selection the first one there, then selected) counted
    // afresh.
    void UpdateView();

    // Counts the selected source on a thread of its own, the selection
    // tabs taking the result. Counts the person asked for wait behind the
    // status window (its Cancel stops them); the editor's own counts after
    // a small edit run unseen, the page usable meanwhile.
    void CountSelected(TCountCause cause = ccShown);
    // A count under way, or one due after an edit on the Files tab.
    bool Counting() const;
    // The selected source when it is there (null otherwise), for the
    // named type lists; after changing its types, SourceTypesReplaced.
    TExtensionList* SelectedSource();
    void SourceTypesReplaced();
    // Stops a count; the source keeps its previous counts.
    void CancelCount();

    // The previews of the selected source (the list's popup menu); false
    // when there was nothing to show. show replaces the preview window.
    bool PreviewSelected(TPreviewKind kind);
    void SetPreviewShow(TPreviewShow show) { previewShow_ = std::move(show); }
    // The task's title as the editor shows it, for the status window.
    void SetTaskCaption(std::function<QString()> caption);

signals:
    // The folder of the selected source (empty without one), for the tree.
    void SourceSelected(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // rebuild: the selection tabs are made anew (else only their totals).
    void Refresh(int select, bool rebuild = true);
    void ApplyCommands();
    void ItemChanged(int row);
    void ShowPopup(QPoint global);
    bool ReplaceSourceDir(int index, const QString& hint);
    void SetChanged();
    void NameTabScrollers();
    void ShowDetails(bool rebuild);
    void UpdateTotals();
    void SelectionEdited(bool recount, TCountCause cause = ccShown);
    void ShowFilterStatus(bool on);
    void CountDone(bool ok);
    void RefreshItemText(int row);
    void ShowSourceHint(QHelpEvent* event);

    std::unique_ptr<Ui::SourcesPage> ui;
    TSourcesPageDialogs dialogs_;
    TTaskFileEnv files_;
    TDestinationEnv destinations_;
    TTaskSettings task_;
    TTaskEditContext context_;
    std::unique_ptr<TMountWatch> mounts_;
    int lastIndex_ = -1;
    bool sortDirs_ = false;
    bool filling_ = false;
    // The source is shown without its subfolder tree (a task just opened
    // without scanning).
    bool treeDeferred_ = false;
    TExtensionList* shown_ = nullptr;  // the source the tabs show
    std::unique_ptr<TBuildExtListThread> count_;
    TPreviewShow previewShow_;
    QTimer* filesRecount_ = nullptr;
    std::unique_ptr<TEditorStatus> status_;
    std::function<QString()> taskCaption_;
};

// The program's dialogs for the page, placed by the page's buttons.
TSourcesPageDialogs DefaultSourcesPageDialogs(QWidget* page);

}  // namespace corvasta
