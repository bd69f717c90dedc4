/*
 * Lays a folder tree over a flat transfer list and keeps its three-state checks in step with the
 * list's IsSelected flags. TConfirmTree refers to entries by list index and takes the files that
 * follow a folder entry as that folder's, so the list must keep its order while a tree exists.
 * Changing a row or a branch writes the entries' flags first, then recomputes the states of the
 * folders above. The functions after the class count, sort and search without changing the list.
 */
#include "tools/confirm_files_rules.h"

#include "foundation/path_names.h"
#include "platform/translation.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace corvasta {

// A partly checked child makes the list neither all checked nor all unchecked, so it ends in
// csPartly. EmptyDirs matters when nothing is chosen: ofNone with one unchecked child gives
// csUnchecked with it off and csPartly with it on.
TCheckState FolderState(TOwnFiles Own, const std::vector<TCheckState>& ChildStates, bool EmptyDirs)
{
    if (Own == ofSome) return csPartly;
    const bool allChecked = std::all_of(ChildStates.begin(), ChildStates.end(),
                                        [](TCheckState s) { return s == csChecked; });
    const bool allUnchecked = std::all_of(ChildStates.begin(), ChildStates.end(),
                                          [](TCheckState s) { return s == csUnchecked; });
    const TCheckState emptyOff = EmptyDirs ? csPartly : csUnchecked;
    // std::all_of is true for an empty range, so a folder without subfolders must be settled
    // before the two tests below.
    if (ChildStates.empty()) return Own == ofAll ? csChecked : emptyOff;
    if (allChecked) return Own == ofAll ? csChecked : csPartly;
    if (allUnchecked) return Own == ofAll ? csPartly : emptyOff;
    return csPartly;
}

TConfirmTree::TConfirmTree(TFileTransferList& AList, bool AEmptyDirs) : list_(AList), emptyDirs_(AEmptyDirs)
{
    const int count = list_.Count();
    int folders = 0;
    for (int i = 0; i < count; ++i)
        if (IsDirEntry(list_.GetFileType(i), emptyDirs_)) ++folders;
    showCounts_ = folders <= MaxCountedFolders;

    QString rootDir;
    int rootNode = -1;
    for (int i = 0; i < count; ++i) {
        const TFileTransferInfo& info = list_.GetFileTransferInfo(i);
        // A root entry opens a new top node, and the folders after it hang below it until the next
        // root. Root nodes bypass ChildNamed, so two roots with the same text stay separate.
        if (info.FType == ftRoot) {
            rootDir = info.FSource;
            TFolderNode node;
            node.Name = list_.Text(i);
            nodes_.push_back(node);
            rootNode = NodeCount() - 1;
            top_.push_back(rootNode);
            continue;
        }
        if (!IsDirEntry(info.FType, emptyDirs_)) continue;
        const int n = AddPath(info.FSource, rootDir, rootNode);
        if (n < 0) continue;
        // The reference is taken after AddPath, which may grow nodes_ and move its elements.
        // DirEntry must be set before OwnFileEntries, which starts from it.
        TFolderNode& node = nodes_[static_cast<size_t>(n)];
        node.DirEntry = i;
        entryNode_.insert(i, n);
        node.OwnFiles = static_cast<int>(OwnFileEntries(n).size());
    }
    // Children are always made after their parents, so one backward pass
    // sums every branch.
    for (int n = NodeCount() - 1; n >= 0; --n) {
        // For a/b/c with 2, 3 and 1 own files, c adds 1 to b, then b adds 3 + 1 to a, leaving a
        // with 4 files below.
        const TFolderNode& node = nodes_[static_cast<size_t>(n)];
        if (node.Parent >= 0) nodes_[static_cast<size_t>(node.Parent)].FilesBelow += node.OwnFiles + node.FilesBelow;
    }
}

int TConfirmTree::ChildNamed(int parent, const QString& name)
{
    // Folder names are case-sensitive on this system: "A" and "a" are two.
    const QString key = QString::number(parent) + QLatin1Char('/') + name;
    auto it = childIndex_.constFind(key);
    if (it != childIndex_.constEnd()) return it.value();
    TFolderNode node;
    node.Name = name;
    node.Parent = parent;
    nodes_.push_back(node);
    const int n = NodeCount() - 1;
    if (parent >= 0)
        nodes_[static_cast<size_t>(parent)].Children.push_back(n);
    else
        top_.push_back(n);
    childIndex_.insert(key, n);
    return n;
}

// Makes a node for each missing level and returns the last one. With the root /data/bak,
// /data/bak/a/b becomes a and b below the root node; /data/bakery is not inside that root, as the
// slash is part of the test, and keeps all its levels.
int TConfirmTree::AddPath(const QString& path, const QString& rootDir, int rootNode)
{
    QString rel = path;
    if (!rootDir.isEmpty()) {
        // A root of just "/" is not shortened to nothing. It needs its own branch below, because
        // adding a slash would look for "//".
        QString root = rootDir;
        while (root.endsWith(QLatin1Char('/')) && root.size() > 1) root.chop(1);
        if (rel == root)
            rel.clear();
        else if (rel.startsWith(root + QLatin1Char('/')))
            rel = rel.mid(root.size() + 1);
        else if (root == QLatin1String("/") && rel.startsWith(root))
            rel = rel.mid(1);
    }
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The root folder itself is the root's node.
    if (parts.isEmpty()) return rootNode >= 0 ? rootNode : ChildNamed(-1, path);
    int n = rootNode;
    for (const QString& part : parts) n = ChildNamed(n, part);
    return n;
}

// Photos with 3 own files and 12 in its subfolders shows as "Photos (3+12)". FindFolderNode
// matches this whole text, counts included.
QString TConfirmTree::NodeText(int n) const
{
    const TFolderNode& node = Node(n);
    if (!showCounts_) return node.Name;
    QString text = node.Name + QStringLiteral(" (") + QString::number(node.OwnFiles);
    if (!node.Children.empty()) text += QLatin1Char('+') + QString::number(node.FilesBelow);
    return text + QLatin1Char(')');
}

std::vector<int> TConfirmTree::PreOrder() const
{
    std::vector<int> order;
    order.reserve(nodes_.size());
    // Both pushes go in reverse, so that the first sibling is popped first and its branch is
    // finished before the next one starts.
    std::vector<int> stack(top_.rbegin(), top_.rend());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        order.push_back(n);
        const auto& children = Node(n).Children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return order;
}

std::vector<int> TConfirmTree::OwnFileEntries(int n) const
{
    std::vector<int> files;
    const int dir = Node(n).DirEntry;
    if (dir < 0) return files;
    // The scan ends at the next folder or root entry, where another folder's files begin. Entries
    // that are neither files nor folders are passed over without ending it.
    for (int i = dir + 1; i < list_.Count(); ++i) {
        const TFileType t = list_.GetFileType(i);
        if (IsDirEntry(t, emptyDirs_) || t == ftRoot) break;
        if (IsFileEntry(t)) files.push_back(i);
    }
    return files;
}

std::vector<int> TConfirmTree::RowsOf(int n) const
{
    if (n < 0 || n >= NodeCount()) return {};
    const int dir = Node(n).DirEntry;
    if (dir < 0) return {};
    if (list_.GetFileType(dir + 1) == ftError) return {dir + 1};
    return OwnFileEntries(n);
}

void TConfirmTree::SetFiles(int n, bool Value)
{
    for (int i : OwnFileEntries(n)) list_.SetSelected(i, Value);
}

bool TConfirmTree::SetBranch(int n, bool Value)
{
    if (!showCounts_ && !Node(n).Children.empty()) return false;
    std::vector<int> stack{n};
    while (!stack.empty()) {
        const int b = stack.back();
        stack.pop_back();
        TFolderNode& node = nodes_[static_cast<size_t>(b)];
        SetFiles(b, Value);
        // The whole branch gets one value, so states are set outright instead of through
        // FolderState: an unchecked branch becomes csUnchecked even with emptyDirs_ on.
        node.State = Value ? csChecked : csUnchecked;
        if (node.DirEntry >= 0) list_.SetSelected(node.DirEntry, Value);
        stack.insert(stack.end(), node.Children.begin(), node.Children.end());
    }
    if (Node(n).Parent >= 0) UpdateUp(Node(n).Parent);
    return true;
}

void TConfirmTree::Update(int n)
{
    TFolderNode& node = nodes_[static_cast<size_t>(n)];
    // A path level or a folder without files keeps ofAll, so its subfolders decide the state. Two
    // of three files chosen give ofSome, hence csPartly.
    TOwnFiles own = ofAll;
    if (node.DirEntry >= 0) {
        int chosen = 0;
        const std::vector<int> files = OwnFileEntries(n);
        for (int i : files)
            if (list_.GetSelected(i)) ++chosen;
        if (!files.empty()) own = chosen == static_cast<int>(files.size()) ? ofAll : chosen == 0 ? ofNone : ofSome;
    }
    std::vector<TCheckState> children;
    children.reserve(node.Children.size());
    for (int c : node.Children) children.push_back(Node(c).State);
    node.State = FolderState(own, children, emptyDirs_);
    // A partly checked folder still has its entry selected; only csUnchecked clears it.
    if (node.DirEntry >= 0) list_.SetSelected(node.DirEntry, node.State != csUnchecked);
}

// Update trusts the stored states of the children, so the walk has to go from the changed folder
// upwards.
void TConfirmTree::UpdateUp(int n)
{
    for (; n >= 0; n = Node(n).Parent) Update(n);
}

void TConfirmTree::ToggleRow(int ListIndex, int n)
{
    if (list_.GetFileType(ListIndex) == ftError || list_.GetFileType(ListIndex) == ftNone) return;
    list_.SetSelected(ListIndex, !list_.GetSelected(ListIndex));
    if (n >= 0 && n < NodeCount()) UpdateUp(n);
}

void TConfirmTree::SelectAll(bool Value)
{
    for (int i = 0; i < list_.Count(); ++i) {
        const TFileType t = list_.GetFileType(i);
        if (IsFileEntry(t) || IsDirEntry(t, emptyDirs_)) list_.SetSelected(i, Value);
    }
    for (TFolderNode& node : nodes_) node.State = Value ? csChecked : csUnchecked;
}

int64_t ShownSize(const TFileTransferInfo& Info, TConfMode Mode)
{
    return IsCleanMode(Mode) ? Info.FSize : Info.USize;
}

TSelectionCount CountSelection(const TFileTransferList& List, TConfMode Mode, bool EmptyDirs)
{
    TSelectionCount c;
    for (int i = 0; i < List.Count(); ++i) {
        const TFileTransferInfo& info = List.GetFileTransferInfo(i);
        if (!info.IsSelected) continue;
        // No sizes are added for folders, so Total stays 0 in this mode.
        if (Mode == cmCleanUpDirs) {
            if (IsDirEntry(info.FType, EmptyDirs)) ++c.Count;
        } else if (IsFileEntry(info.FType)) {
            ++c.Count;
            c.Total += ShownSize(info, Mode);
        }
    }
    return c;
}

QString SelectionCountText(int Count, bool Folders)
{
    if (Count <= 0) return QString();
    if (Count == 1) return Folders ? Tr("1 directory selected") : Tr("1 file selected");
    return QString::number(Count) + QLatin1Char(' ') + (Folders ? Tr("directories selected") : Tr("files selected"));
}

std::vector<int> FolderRows(const TFileTransferList& List, bool EmptyDirs)
{
    std::vector<int> rows;
    for (int i = 0; i < List.Count(); ++i)
        if (IsDirEntry(List.GetFileType(i), EmptyDirs)) rows.push_back(i);
    return rows;
}

namespace {

// Folds only A to Z; other characters compare by UTF-16 code unit. When one name begins the other,
// the shorter comes first: "Bak" before "bakery".
int CompareFolded(const QString& a, const QString& b)
{
    const int n = static_cast<int>(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int Compare(const TFileTransferList& List, int a, int b, int column, TConfMode Mode)
{
    const TFileTransferInfo& x = List.GetFileTransferInfo(a);
    const TFileTransferInfo& y = List.GetFileTransferInfo(b);
    switch (column) {
    case 1: {
        const double oneMs = 1.0 / 86400000.0;
        if (std::fabs(x.FTimeStamp - y.FTimeStamp) < oneMs) return 0;
        return x.FTimeStamp < y.FTimeStamp ? -1 : 1;
    }
    case 2: {
        const int64_t s = ShownSize(x, Mode), t = ShownSize(y, Mode);
        return s == t ? 0 : s < t ? -1 : 1;
    }
    default:
        return CompareFolded(List.Text(a), List.Text(b));
    }
}

}  // namespace

void SortRows(std::vector<int>& Rows, const TFileTransferList& List, TSortState Sort, TConfMode Mode)
{
    // Stable, so that equal rows keep the list's order in both directions.
    std::stable_sort(Rows.begin(), Rows.end(), [&](int a, int b) {
        const int c = Compare(List, a, b, Sort.Column, Mode);
        return Sort.Reverse ? c > 0 : c < 0;
    });
}

QString SearchMask(const QString& Text)
{
    if (Text.contains(QLatin1Char('*')) || Text.contains(QLatin1Char('?'))) return Text;
    return QLatin1Char('*') + Text + QLatin1Char('*');
}

// Walks back from the entry before Index, the reverse of OwnFileEntries. A root reached first
// means that the entry has no folder.
int FolderEntryOf(const TFileTransferList& List, int Index, bool EmptyDirs)
{
    for (int i = Index - 1; i >= 0; --i) {
        const TFileType t = List.GetFileType(i);
        if (IsDirEntry(t, EmptyDirs)) return i;
        if (t == ftRoot) return -1;
    }
    return -1;
}

int FindFileEntry(const TFileTransferList& List, int From, const QString& Mask, bool EmptyDirs)
{
    // From itself is tested, so to go on after a hit the caller passes its index plus one. The
    // search does not wrap round to entries before From.
    const int start = From < 0 || From >= List.Count() ? 0 : From;
    for (int i = start; i < List.Count(); ++i) {
        if (!IsFileEntry(List.GetFileType(i)) || !MatchesFileMask(Mask, List.Text(i))) continue;
        return FolderEntryOf(List, i, EmptyDirs) >= 0 ? i : -1;
    }
    return -1;
}

// The result is a position in Order, not a node number; Order at that position names the node.
int FindFolderNode(const TConfirmTree& Tree, const std::vector<int>& Order, int From, const QString& Mask)
{
    const int size = static_cast<int>(Order.size());
    const int start = From < 0 || From >= size ? 0 : From;
    for (int p = start; p < size; ++p)
        if (MatchesFileMask(Mask, Tree.NodeText(Order[static_cast<size_t>(p)]))) return p;
    return -1;
}

}  // namespace corvasta
