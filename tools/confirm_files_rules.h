#pragma once
// What the confirmation of a restore or clean-up list does with the list:
// the folder tree with its three-state checks, the rows of one folder,
// counting the chosen entries, sorting and searching. Only the IsSelected
// flags of folder and file entries ever change; the window shows the
// result.
#include "tools/file_transfer_list.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace corvasta {

enum TConfMode { cmRestore, cmRestoreZip, cmCleanupFiles, cmCleanUpDirs };
enum TContextMode { cmNone, cmView, cmAll };

enum TCheckState : uint8_t { csUnchecked = 0, csChecked = 1, csPartly = 2 };

// Above this many folders the tree shows no counts and only the lowest
// branches can be chosen: summing and propagating would take too long.
inline constexpr int MaxCountedFolders = 5000;

inline bool IsCleanMode(TConfMode m)
{
    return m == cmCleanupFiles || m == cmCleanUpDirs;
}

// The folder rule: a node's state from the state of its own files and of
// its subfolders. ChildStates holds one state per subfolder.
enum TOwnFiles { ofAll, ofSome, ofNone };
TCheckState FolderState(TOwnFiles Own, const std::vector<TCheckState>& ChildStates, bool EmptyDirs);

struct TFolderNode {
    QString Name;          // one folder name (or the heading of a root)
    int Parent = -1;       // -1 for a top-level node
    std::vector<int> Children;
    int DirEntry = -1;     // list index of its folder entry; -1 for a path level or root
    int OwnFiles = 0;      // file entries of its folder
    int FilesBelow = 0;    // file entries of every folder below it
    TCheckState State = csChecked;
};

class TConfirmTree {
public:
    // Builds the tree in one pass over the list.
    TConfirmTree(TFileTransferList& AList, bool AEmptyDirs);

    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    const TFolderNode& Node(int n) const { return nodes_[static_cast<size_t>(n)]; }
    const std::vector<int>& TopLevel() const { return top_; }
    bool ShowCounts() const { return showCounts_; }

    // The name with " (n)" or " (n+m)" while counts are shown.
    QString NodeText(int n) const;
    // The node of a folder entry, -1 if none.
    int NodeOfEntry(int ListIndex) const { return entryNode_.value(ListIndex, -1); }
    // Every node in the tree's top-to-bottom order.
    std::vector<int> PreOrder() const;

    // The list rows of a node's folder: its file entries, or its error line
    // alone when one directly follows the folder entry.
    std::vector<int> RowsOf(int n) const;

    // Checks or unchecks a whole branch. False (nothing changed) when counts
    // are off and the node has subfolders.
    bool SetBranch(int n, bool Value);
    // Toggles one row's entry (error lines stay) and updates its folder n.
    void ToggleRow(int ListIndex, int n);
    void SelectAll(bool Value);

private:
    int ChildNamed(int parent, const QString& name);
    int AddPath(const QString& path, const QString& rootDir, int rootNode);
    std::vector<int> OwnFileEntries(int n) const;
    void SetFiles(int n, bool Value);
    void Update(int n);
    void UpdateUp(int n);

    TFileTransferList& list_;
    bool emptyDirs_;
    bool showCounts_ = true;
    std::vector<TFolderNode> nodes_;
    std::vector<int> top_;
    QHash<int, int> entryNode_;
    QHash<QString, int> childIndex_;  // "<parent>/<name folded>" -> node
};

struct TSelectionCount {
    int Count = 0;
    int64_t Total = 0;
};

// Clean-up of folders counts chosen folders; the rest count chosen files
// with the stored size in clean-ups and the file's own size in restores.
TSelectionCount CountSelection(const TFileTransferList& List, TConfMode Mode, bool EmptyDirs);
QString SelectionCountText(int Count, bool Folders);
// The size a row shows and sorts by.
int64_t ShownSize(const TFileTransferInfo& Info, TConfMode Mode);
// The list rows of the folders-only layout: every folder entry.
std::vector<int> FolderRows(const TFileTransferList& List, bool EmptyDirs);

// Sort state of the list: the same column again reverses, another one
// sorts ascending.
struct TSortState {
    int Column = 0;  // 0 name, 1 date, 2 size
    bool Reverse = false;
    void Click(int k)
    {
        Reverse = k == Column && !Reverse;
        Column = k;
    }
};
void SortRows(std::vector<int>& Rows, const TFileTransferList& List, TSortState Sort, TConfMode Mode);

// A plain text is searched anywhere in a name; a text with wildcards is the
// whole mask.
QString SearchMask(const QString& Text);
// The next file entry from From on (from the start when From is past the
// end) whose text matches and that belongs to a folder; -1 if none.
// Raises EMaskException for a bad mask.
int FindFileEntry(const TFileTransferList& List, int From, const QString& Mask, bool EmptyDirs);
// The folder entry a list entry belongs to; -1 if none.
int FolderEntryOf(const TFileTransferList& List, int Index, bool EmptyDirs);
// The next position in Order from From on whose node text matches; -1 if none.
int FindFolderNode(const TConfirmTree& Tree, const std::vector<int>& Order, int From, const QString& Mask);

}  // namespace corvasta
