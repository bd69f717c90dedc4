/*
 * Turns the filter texts of a source into entries of its SubDirList. ApplyDirFilters builds a
 * TDirFilter from a text and starts MarkFilteredDirs at the source folder; that walk asks
 * DirFilterMatches about the folders it meets and records or removes their full paths.
 * MoveSourceFolder carries hand-made entries to a new base and then runs the filters again, so
 * SPath must already hold the new place by then.
 */
#include "task/dir_filters.h"

#include "foundation/file_attributes.h"
#include "foundation/file_search.h"
#include "foundation/path_names.h"

namespace corvasta {

bool MakeDirFilter(const QString& text, TDirFilter& filter)
{
    const bool regular = text.startsWith(QLatin1Char('#')) && !text.startsWith(QLatin1String("##"));
    const QString pattern = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    if (pattern.isEmpty()) return false;
    // The caller's filter is overwritten before the pattern is known to be valid, so its content
    // is meaningless after a return of false.
    filter = TDirFilter();
    filter.Filter.SetRegular(regular);
    try {
        filter.Filter.SetFilter(pattern);
    } catch (const EFilterError&) {
        return false;
    }
    filter.Filter.SetMode(fmInclude);
    // This applies to regular expressions too: a "/" anywhere in one switches it from the name to
    // the full path.
    filter.FullPath = pattern.contains(QLatin1Char('/'));
    return true;
}

bool DirFilterMatches(const TDirFilter& filter, const QString& path)
{
    const QString dir = IncludeTrailingPathDelimiter(path);
    if (filter.FullPath) return filter.Filter.MatchesFilter(dir);
    return filter.Filter.MatchesFilter(ExtractFileName(ExcludeTrailingPathDelimiter(dir)));
}

void MarkFilteredDirs(const QString& sourcePath, const QString& relPath, bool include, const TDirFilter& filter,
                      TSubDirList& list)
{
    const QString folder = IncludeTrailingPathDelimiter(sourcePath) + relPath;
    // The source folder itself is entered even when it is a mount point: a
    // medium's root is one. Below it, links and nested mounts lead out of
    // the source (or back into it) and are not walked.
    if (!relPath.isEmpty() && IsReparsePoint(ExcludeTrailingPathDelimiter(folder))) return;
    TSearchRec sr;
    SysError err = FindFirst(IncludeTrailingPathDelimiter(folder) + QLatin1Char('*'), faAnyFile, sr);
    while (err == ERROR_SUCCESS) {
        if ((sr.Attr & faDirectory) != 0 && sr.NameError == ERROR_SUCCESS) {
            // relPath is empty or ends in "/", so names can be appended directly: below "/data",
            // relPath "a/" and the name "b" give rel "a/b/" and full "/data/a/b/".
            const QString rel = relPath + sr.Name + QLatin1Char('/');
            const QString full = IncludeTrailingPathDelimiter(sourcePath) + rel;
            if (DirFilterMatches(filter, full)) {
                if (include)
                    list.insert(full, true);
                else
                    list.remove(full);
            } else {
                MarkFilteredDirs(sourcePath, rel, include, filter, list);
            }
        }
        err = FindNext(sr);
    }
    FindClose(sr);
}

void ApplyDirFilters(TExtensionList& source, bool include)
{
    if (source.SPath.isEmpty()) return;
    for (const QString& text : source.DirMask) {
        TDirFilter filter;
        if (text.isEmpty() || !MakeDirFilter(text, filter)) continue;
        MarkFilteredDirs(source.SPath, QString(), include, filter, source.SubDirList);
    }
}

void MoveSourceFolder(TExtensionList& source, const QString& newPath)
{
    const QString oldBase = IncludeTrailingPathDelimiter(source.SPath);
    const QString newBase = IncludeTrailingPathDelimiter(newPath);
    // Both sides carry the trailing "/", so "/mnt/a" and "/mnt/a/" count as the same place and the
    // list stays untouched.
    if (oldBase == newBase) return;
    TSubDirList moved;
    for (auto it = source.SubDirList.cbegin(); it != source.SubDirList.cend(); ++it) {
        if (it.value()) continue;  // made by a filter: made anew below
        // With a move from "/mnt/a" to "/media/b", "/mnt/a/docs/" becomes "/media/b/docs/". A key
        // outside the old folder is dropped.
        if (it.key().startsWith(oldBase)) moved.insert(newBase + it.key().mid(oldBase.size()), false);
    }
    source.SubDirList = moved;
    source.SPath = ExcludeTrailingPathDelimiter(newBase);
    // If stripping the delimiter leaves nothing, as it can for the root "/", the delimiter is
    // kept: ApplyDirFilters does nothing for an empty SPath.
    if (source.SPath.isEmpty()) source.SPath = newBase;
    ApplyDirFilters(source, true);
}

}  // namespace corvasta
