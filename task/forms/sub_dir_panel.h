#pragma once
// The "Subdirectories" tab of the source list: the folder tree of the
// selected source, in which the user tags subfolders ("Tagged only" backs
// up just those, "All except tagged" leaves them out), and the directory
// filters that tag subfolders by pattern. The tags are the source's own
// (SubDirList, IncludeDirs, DirMask), which the run reads.
//
// Object names: rbIncludeDirs, rbExcludeDirs, lblDirTotal, btnUpdate,
// DirTreeView, gbDirFilter, DirFilterList, EditDirFilterBtn,
// RemDirFilterBtn, ApplyDirFilterBtn, the tree's actions itmShowfiles,
// itmPreview2, itmExcludePreview2; the
// panel itself is "SubDirPanel".
#include "task/editor_status.h"
#include "task/source_folder.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTreeWidgetItem;

namespace Ui {
class SubDirPanel;
}

namespace corvasta {

// The dialogs of the panel; the defaults are the program's, tests answer.
struct TSubDirPanelDialogs {
    // The list of predefined filters, edited; selected is the entry to
    // start at and the one chosen.
    std::function<bool(QStringList& filters, QString& selected)> EditFilters;
    // One filter text, edited.
    std::function<bool(QString& text)> EditFilter;
    // The files below a folder.
    std::function<void(const QString& dir)> ShowFiles;
};

class TSubDirPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSubDirPanel(QWidget* parent = nullptr);
    ~TSubDirPanel() override;

    void SetDialogs(TSubDirPanelDialogs dialogs);
    // Shows the source (nullptr: none); the panel changes it in place until
    // another one is shown. filters: the task's predefined directory
    // filters, borrowed as well. Without tree the folder tree stays empty
    // until the source is shown again with it.
    void ShowSource(TExtensionList* source, QStringList* filters, bool allowJunctions, bool tree = true);
    void SetTotal(const QString& text, bool countEnabled);
    // Whether the folder tree shows the source's folder.
    bool HasTree() const;

    // Tags or untags the folder as a click on its icon does.
    void ToggleTag(const QString& dir);
    // The tag image of the folder's node (-1 when the tree does not show it).
    int NodeImage(const QString& dir) const;
    // Expands the node of the folder (and those above it).
    void ExpandTo(const QString& dir);

signals:
    // The source's subfolder selection changed: its counts are out of date.
    void SelectionChanged(corvasta::TCountCause cause);
    // Directory filters are applied (on) and done (off).
    void ApplyingFilters(bool on);
    // The task's list of predefined filters changed.
    void FiltersChanged();
    void CountClicked();
    // The preview of the source's selection, or of what it leaves out.
    void PreviewRequested(bool excluded);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTree();
    void AddChildren(QTreeWidgetItem* node);
    void UpdateImages();
    QTreeWidgetItem* FindNode(const QString& dir) const;
    void SenseClicked();
    void ShowFilters();
    void ApplyFilters();
    void RemoveFilters();
    void EditFilters();
    void EditOneFilter();
    void Changed(TCountCause cause);

    std::unique_ptr<Ui::SubDirPanel> ui;
    TSubDirPanelDialogs dialogs_;
    TExtensionList* source_ = nullptr;
    QStringList* filters_ = nullptr;
    bool allowJunctions_ = false;
    bool filling_ = false;
};

TSubDirPanelDialogs DefaultSubDirPanelDialogs(QWidget* panel);

}  // namespace corvasta
