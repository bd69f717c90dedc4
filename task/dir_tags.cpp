/*
 * Works out how a folder is tagged and changes the tags on a click. ToggleDirTag asks DirTagImage
 * for the present state and, depending on it, adds an entry, breaks one up or clears a subtree.
 * Both rely on SubDirList being sorted and on its keys ending in "/", which puts the entries below
 * a folder directly after it. The folders to tag come from the callback, for which DiskSubDirs
 * supplies a version that reads the disk through TreeSubDirs.
 */
#include "task/dir_tags.h"

#include "foundation/file_search.h"
#include "foundation/links_and_folders.h"
#include "foundation/path_names.h"

#include <algorithm>

namespace corvasta {

namespace {

QString Root(const TExtensionList& source)
{
    return IncludeTrailingPathDelimiter(source.SPath);
}

// dir's parent, with a trailing "/".
QString ParentDir(const QString& dir)
{
    return IncludeTrailingPathDelimiter(ExtractFileDir(ExcludeTrailingPathDelimiter(dir)));
}

// The trailing "/" of dir keeps the test on folder boundaries: "/s/ab/" is not below "/s/a/". A
// folder is not below itself, which ends the upward walks at the root.
bool Below(const QString& path, const QString& dir)
{
    return path.size() > dir.size() && path.startsWith(dir);
}

// The entries stay but become hand-made ones. With DirMask emptied no filter could bring them
// back, so they must lose the mark that keeps them out of the task file.
void ClearFilterMarks(TExtensionList& source)
{
    for (auto it = source.SubDirList.begin(); it != source.SubDirList.end(); ++it) it.value() = false;
    source.DirMask.clear();
}

}  // namespace

int DirTagImage(const TExtensionList& source, const QString& path)
{
    const QString dir = IncludeTrailingPathDelimiter(path);
    const QString root = Root(source);
    const int tagged = source.IncludeDirs ? dtIncluded : dtExcluded;
    const int partial = source.IncludeDirs ? dtIncludedBelow : dtExcludedBelow;
    if (source.SubDirList.isEmpty()) return dtNone;
    if (dir == root) return source.SubDirMode != sdmNormal ? dtIncluded : partial;
    for (QString d = dir; Below(d, root); d = ParentDir(d))
        if (source.SubDirList.contains(d)) return tagged;
    // The first key after dir is enough to look at: if anything below dir is listed, it sorts
    // there. For dir "/s/a/" and the entry "/s/a/x/" the result is partial.
    const auto next = source.SubDirList.upperBound(dir);
    if (next != source.SubDirList.end() && Below(next.key(), dir)) return partial;
    return dtNone;
}

std::vector<TTreeDir> TreeSubDirs(const QString& dir, const QString& readDir, bool allowJunctions,
                                  const QString& linkRoot)
{
    std::vector<TTreeDir> out;
    const QString base = IncludeTrailingPathDelimiter(dir);
    // Entries are read in one folder but named below the other: with dir "/s/l" and readDir
    // "/data", the subfolder "/data/x" gets the path "/s/l/x/", so that its tag stays within the
    // source.
    const QString read = IncludeTrailingPathDelimiter(readDir.isEmpty() ? dir : readDir);
    TSearchRec sr;
    SysError err = FindFirst(read + QLatin1Char('*'), static_cast<int>(faAnyFile), sr);
    while (err == ERROR_SUCCESS) {
        if (sr.Attr & faDirectory) {
            TTreeDir d;
            d.Name = sr.Name;
            d.Path = IncludeTrailingPathDelimiter(base + sr.Name);
            d.LinkName = d.Path;
            bool shown = true;
            QString target;
            int type = 0;
            if (CheckLink(read + sr.Name, sr.Attr, target, type)) {
                shown = allowJunctions && !target.isEmpty() && !SameDir(target, linkRoot) && !IsInDir(linkRoot, target);
                d.LinkName = IncludeTrailingPathDelimiter(target);
            }
            if (shown) out.push_back(d);
        }
        err = FindNext(sr);
    }
    FindClose(sr);
    // QString's "<" compares character codes, so "Z" comes before "a".
    std::sort(out.begin(), out.end(), [](const TTreeDir& a, const TTreeDir& b) { return a.Name < b.Name; });
    return out;
}

TListSubDirs DiskSubDirs(bool allowJunctions)
{
    return [allowJunctions](const QString& dir) {
        QStringList paths;
        for (const TTreeDir& d : TreeSubDirs(dir, dir, allowJunctions, dir)) paths << d.Path;
        return paths;
    };
}

bool ToggleDirTag(TExtensionList& source, const QString& path, const TListSubDirs& subDirs)
{
    if (source.SubDirMode != sdmNormal) return false;
    const QString dir = IncludeTrailingPathDelimiter(path);
    const QString root = Root(source);
    if (dir != root && !Below(dir, root)) return false;
    TSubDirList& list = source.SubDirList;
    const int image = DirTagImage(source, dir);
    auto removeBelow = [&list](const QString& d) {
        // lowerBound also finds the entry of d itself, and erase returns the following entry, so
        // the loop ends at the first key outside d.
        for (auto it = list.lowerBound(d); it != list.end() && it.key().startsWith(d);) it = list.erase(it);
    };
    if (dir == root) {
        if (image == dtNone) {
            for (const QString& child : subDirs(root)) list.insert(child, false);
        } else {
            removeBelow(root);
        }
    } else if (image == dtNone) {
        list.insert(dir, false);
    } else if (IsTaggedImage(image)) {
        // The folder tagged as a whole that holds dir gives way to its other
        // subfolders, level by level down to dir's siblings.
        QString whole = dir;
        // The walk does not stop at the first hit, so whole ends as the topmost listed folder. For
        // a click on "/s/a/b/c/" with "/s/a/" listed, that is "/s/a/".
        for (QString d = dir; Below(d, root); d = ParentDir(d))
            if (list.remove(d) > 0) whole = d;
        for (QString d = dir; d != whole; d = ParentDir(d)) {
            const QString parent = ParentDir(d);
            // In that example this tags the siblings of "c", then those of "b". The callback's
            // paths must end in "/", or d would not be recognised and would be tagged again. When
            // dir itself was the topmost entry, the loop has nothing to do.
            for (const QString& sibling : subDirs(parent))
                if (sibling != d) list.insert(sibling, false);
        }
    } else {
        removeBelow(dir);
    }
    ClearFilterMarks(source);
    return true;
}

}  // namespace corvasta
