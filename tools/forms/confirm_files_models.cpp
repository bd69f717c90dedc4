/*
 * Feeds the folder tree and the file list of the confirmation from a borrowed TConfirmTree and
 * TFileTransferList, copying neither. A tree index carries its node number as internal id, and
 * rowOf_ holds the node's place among its siblings. A file row leads through rows_ to a list
 * index, which EntryAt looks up. Ticks are not stored here: setData hands them to OnToggle, and
 * the owner changes the flags and has the views repainted.
 */
#include "tools/forms/confirm_files_models.h"

#include "foundation/date_format.h"
#include "foundation/display_texts.h"
#include "foundation/forms/entry_delegate.h"
#include "platform/translation.h"

#include <QColor>

namespace corvasta {

// Turns the child lists round once, so that a node's row needs no search: children {5, 9} give
// rowOf_[5] = 0 and rowOf_[9] = 1. The tree's structure must therefore stay as it is while shown.
// Null empties the model.
void TFolderTreeModel::SetTree(const TConfirmTree* Tree)
{
    beginResetModel();
    tree_ = Tree;
    rowOf_.clear();
    if (tree_) {
        rowOf_.resize(static_cast<size_t>(tree_->NodeCount()));
        const auto& top = tree_->TopLevel();
        for (size_t r = 0; r < top.size(); ++r) rowOf_[static_cast<size_t>(top[r])] = static_cast<int>(r);
        for (int n = 0; n < tree_->NodeCount(); ++n) {
            const auto& children = tree_->Node(n).Children;
            for (size_t r = 0; r < children.size(); ++r)
                rowOf_[static_cast<size_t>(children[r])] = static_cast<int>(r);
        }
    }
    endResetModel();
}

int TFolderTreeModel::NodeOf(const QModelIndex& Index) const
{
    return Index.isValid() && tree_ ? static_cast<int>(Index.internalId()) : -1;
}

// A number outside the tree gives the invalid index, Qt's sign for the top level, so parent() can
// pass a node's Parent on unchecked.
QModelIndex TFolderTreeModel::IndexOfNode(int Node) const
{
    if (!tree_ || Node < 0 || Node >= tree_->NodeCount()) return {};
    return createIndex(rowOf_[static_cast<size_t>(Node)], 0, static_cast<quintptr>(Node));
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!tree_ || column != 0 || row < 0) return {};
    // An invalid parent stands for the invisible root, whose children are the top-level folders.
    const std::vector<int>& nodes = parent.isValid() ? tree_->Node(NodeOf(parent)).Children : tree_->TopLevel();
    if (row >= static_cast<int>(nodes.size())) return {};
    return createIndex(row, 0, static_cast<quintptr>(nodes[static_cast<size_t>(row)]));
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const
{
    const int n = NodeOf(child);
    return n < 0 ? QModelIndex() : IndexOfNode(tree_->Node(n).Parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!tree_) return 0;
    if (!parent.isValid()) return static_cast<int>(tree_->TopLevel().size());
    return static_cast<int>(tree_->Node(NodeOf(parent)).Children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const
{
    const int n = NodeOf(index);
    if (n < 0) return {};
    if (role == Qt::DisplayRole) return tree_->NodeText(n);
    if (role == Qt::CheckStateRole) {
        switch (tree_->Node(n).State) {
        case csChecked: return Qt::Checked;
        case csPartly: return Qt::PartiallyChecked;
        case csUnchecked: return Qt::Unchecked;
        }
    }
    return {};
}

// The value from the view is ignored: the owner works out the new state from the node's present
// one.
bool TFolderTreeModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    const int n = NodeOf(index);
    if (n < 0 || role != Qt::CheckStateRole || !OnToggle) return false;
    OnToggle(n);
    return true;
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without the tristate flag a user cannot pick the partial state; it is only displayed.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// Rows, highlight and sorting refer to the old list and are dropped with it. The header is
// announced again because its size title depends on the mode.
void TFileRowsModel::SetList(const TFileTransferList* List, TConfMode Mode)
{
    beginResetModel();
    list_ = List;
    mode_ = Mode;
    base_.clear();
    rows_.clear();
    highlight_ = -1;
    sort_ = {};
    endResetModel();
    RetranslateHeader();
}

// base_ keeps the order handed in and rows_ the order shown. The highlight is left alone, so the
// caller clears it.
void TFileRowsModel::SetRows(std::vector<int> Rows)
{
    beginResetModel();
    base_ = std::move(Rows);
    rows_ = base_;
    sort_ = {};
    endResetModel();
}

void TFileRowsModel::Sort(TSortState Sort)
{
    if (!list_) return;
    beginResetModel();
    sort_ = Sort;
    // Starts from base_ rather than from the rows shown, so the result does not depend on earlier
    // clicks.
    rows_ = base_;
    SortRows(rows_, *list_, sort_, mode_);
    endResetModel();
}

int TFileRowsModel::RowOfEntry(int ListIndex) const
{
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r] == ListIndex) return static_cast<int>(r);
    return -1;
}

void TFileRowsModel::SetHighlight(int ListIndex)
{
    highlight_ = ListIndex;
    Refresh();
}

void TFileRowsModel::Refresh()
{
    // With no rows there is no valid index to name in the signal.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TFileRowsModel::RetranslateHeader()
{
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// The row is checked against the present size, so an index from a longer list gives -1 instead of
// reading past the end.
int TFileRowsModel::EntryAt(const QModelIndex& index) const
{
    if (!list_ || !index.isValid() || index.row() >= static_cast<int>(rows_.size())) return -1;
    return rows_[static_cast<size_t>(index.row())];
}

int TFileRowsModel::rowCount(const QModelIndex& parent) const
{
    // A table is flat: asked for the children of a cell, it has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TFileRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TFileRowsModel::data(const QModelIndex& index, int role) const
{
    const int i = EntryAt(index);
    if (i < 0) return {};
    const TFileTransferInfo& info = list_->GetFileTransferInfo(i);
    const bool error = info.FType == ftError;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) return list_->Text(i);
        // An error entry shows its text alone: no date, no size and no check box.
        if (error) return {};
        if (index.column() == 1) {
            const QString date = FormatDateTime(QStringLiteral("c"), info.FTimeStamp);
            return date.isEmpty() ? QStringLiteral("???") : date;
        }
        return mode_ == cmCleanUpDirs ? QString() : SizeStr(ShownSize(info, mode_));
    case Qt::CheckStateRole:
        if (index.column() != 0 || error) return {};
        return info.IsSelected ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        if ((mode_ == cmRestore || mode_ == cmRestoreZip) && info.FType == ftFile) return Tr("Restore to: ") + info.FDest;
        return {};
    case Qt::BackgroundRole:
        // Compares list indexes, not rows, so the mark stays with its entry when the list is
        // sorted.
        if (i == highlight_) return SelectedEntryColor;
        return {};
    default:
        return {};
    }
}

bool TFileRowsModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    const int i = EntryAt(index);
    if (i < 0 || role != Qt::CheckStateRole || !OnToggle) return false;
    OnToggle(i);
    return true;
}

Qt::ItemFlags TFileRowsModel::flags(const QModelIndex& index) const
{
    const int i = EntryAt(index);
    if (i < 0) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Matches data(): a check box is offered just where a check state is returned, in the name
    // column of entries that are no errors.
    if (index.column() == 0 && list_->GetFileType(i) != ftError) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TFileRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0: return Tr("Name");
    case 1: return Tr("Date");
    // Folders are listed without a size, so the title is blank as well.
    case 2: return mode_ == cmCleanUpDirs ? QString() : Tr("Size");
    default: return {};
    }
}

}  // namespace corvasta
