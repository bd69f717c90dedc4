#pragma once
// Tagging subfolders of a source by hand in the editor's folder tree. The
// tags are the source's SubDirList, which the run reads: with "tagged
// only" (IncludeDirs) the tagged folders are backed up, otherwise they are
// left out. A folder tagged as a whole is one entry; untagging a folder
// below it breaks that entry up into its other subfolders, so that the
// rest stays as it was.
#include "task/source_folder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvasta {

// The tag state of a folder of the tree, as its image shows it.
enum TDirTagImage : uint8_t {
    dtNone = 0,
    dtExcluded = 1,         // tagged, "all except tagged"
    dtExcludedBelow = 2,    // a folder below is tagged, "all except tagged"
    dtIncluded = 3,         // tagged, "tagged only"
    dtIncludedBelow = 4,    // a folder below is tagged, "tagged only"
};
inline bool IsTaggedImage(int image) { return image % 2 == 1; }
inline bool IsPartialImage(int image) { return image > 0 && image % 2 == 0; }

// The state of dir (a full path, with or without trailing "/") in the
// source's tree: tagged when it or a folder above it (below the source's
// own folder) is listed, partial when a folder below it is. The source's
// own folder is partial whenever something is tagged; a source that is no
// folder source shows its bare root as tagged.
int DirTagImage(const TExtensionList& source, const QString& dir);

// One subfolder as the tree shows it.
struct TTreeDir {
    QString Name;
    QString Path;      // below the source's folder, with a trailing "/"
    QString LinkName;  // where it is read: a link's target, else Path
};

// The subfolders the tree shows below dir, read at readDir (a link's
// target, or dir itself): ordinary folders always; a link to a folder only
// when links are followed (allowJunctions) and its target is not linkRoot
// or inside it. Sorted by name.
std::vector<TTreeDir> TreeSubDirs(const QString& dir, const QString& readDir, bool allowJunctions,
                                  const QString& linkRoot);

// The full paths (with trailing "/") of the subfolders of a folder, as the
// tree shows them.
using TListSubDirs = std::function<QStringList(const QString& dir)>;
TListSubDirs DiskSubDirs(bool allowJunctions);

// The user clicked the tag of dir: untagged becomes tagged, tagged and
// partial become untagged (partial: everything below is untagged). The
// source's own folder tags its first-level subfolders one by one. A hand
// change drops the filter marks and the applied directory filters of the
// source. False (nothing changed) for a source that is no folder source.
bool ToggleDirTag(TExtensionList& source, const QString& dir, const TListSubDirs& subDirs);

}  // namespace corvasta
