#pragma once
// The item models the confirmation window shows: the folder tree over a
// TConfirmTree and the rows of one folder over an index vector. Both read
// the list when a row is painted, so a list of any size costs no item
// objects; a check the user ticks goes to the callbacks, which apply the
// rules.
#include "tools/confirm_files_rules.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace corvasta {

class TFolderTreeModel : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;

    // Shows Tree (may be null for none); the tree must outlive the showing.
    void SetTree(const TConfirmTree* Tree);
    const TConfirmTree* Tree() const { return tree_; }
    QModelIndex IndexOfNode(int Node) const;
    int NodeOf(const QModelIndex& Index) const;
    // Called with the node whose check the user toggled.
    std::function<void(int)> OnToggle;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TConfirmTree* tree_ = nullptr;
    std::vector<int> rowOf_;
};

class TFileRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetList(const TFileTransferList* List, TConfMode Mode);
    // New rows in list order, sorted by name ascending.
    void SetRows(std::vector<int> Rows);
    void Sort(TSortState Sort);
    TSortState SortState() const { return sort_; }
    const std::vector<int>& Rows() const { return rows_; }
    int RowOfEntry(int ListIndex) const;
    void SetHighlight(int ListIndex);
    void Refresh();
    void RetranslateHeader();
    // Called with the list index whose check the user toggled.
    std::function<void(int)> OnToggle;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list index a row shows, -1 for none.
    int EntryAt(const QModelIndex& index) const;

private:

    const TFileTransferList* list_ = nullptr;
    TConfMode mode_ = cmRestore;
    std::vector<int> base_;
    std::vector<int> rows_;
    TSortState sort_;
    int highlight_ = -1;
};

}  // namespace corvasta
