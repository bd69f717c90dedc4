#pragma once
// The folder tree beside the task editor's pages ("Directories"): a folder
// chosen there, or typed below it, becomes a source of the task; the tree
// follows the source selected in the list. A source dragged from the list
// onto the tree leaves the task, with the same questions as its button.
//
// Object names: lbTree, ShellTreeView, lbFolder, edFolder, AddBtn, the
// tree's popup actions itmAdd and itUpdateTree (F6 within the panel); the
// panel itself is "SourceTreePanel".
#include <QStringList>
#include <QWidget>

#include <memory>

class QFileSystemModel;

namespace Ui {
class SourceTreePanel;
}

namespace corvasta {

class TSourcesPage;

class TSourceTreePanel : public QWidget {
    Q_OBJECT
public:
    explicit TSourceTreePanel(QWidget* parent = nullptr);
    ~TSourceTreePanel() override;

    QString Title() const;
    // The panel adds to the page, and follows the page's selection.
    void Attach(TSourcesPage* page);

    // The folders the tree has selected.
    QStringList SelectedFolders() const;
    // Shows path in the tree; the root of the file system when it cannot be
    // listed.
    void SyncTo(const QString& path);
    // Opens the tree down to folder (the home folder when it is no folder
    // here) and brings it into view.
    void OpenAt(const QString& folder);
    // What "Add to task" adds: the tree's folders, or the typed folder.
    void AddClicked();
    // The tree read afresh, and its current folder (or, when that went, the
    // nearest one above it) brought into view.
    void UpdateTree();
    // The folder field: what the user last chose or typed, and the folder
    // a new start shows there again (with the tree opened at it).
    QString FolderText() const;
    void ShowFolder(const QString& folder);

signals:
    void AddFolders(const QStringList& folders);
    // A source entry of the list was dropped on the tree.
    void RemoveDropped(int row);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tree's choice shown in the folder field.
    void SelectionChanged();
    // Whether there is something to add.
    void AddableChanged();
    // A new folder model for the tree, read from the disk as it is now.
    void NewModel();

    std::unique_ptr<Ui::SourceTreePanel> ui;
    QFileSystemModel* model_ = nullptr;
};

}  // namespace corvasta
