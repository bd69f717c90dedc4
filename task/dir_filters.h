#pragma once
// Directory filters: patterns that tag the subfolders of a source whose
// names (or paths) match, so that a task can say "every cache folder" once
// instead of tagging each folder by hand.
//
// A filter text is a mask list ("|" between masks, a leading "+" for AND,
// case ignored) or, when it begins with "#" and its second character is not
// "#", a regular expression (case ignored). One leading "#" is always
// dropped, so "##x*" is the mask "#x*". A pattern holding a "/" is matched
// against the folder's full path with a trailing "/"; any other against the
// folder's name alone.
//
// Entries a filter added carry the filter mark in the source's SubDirList:
// they are not written to the task file, since the filters bring them back
// each time the task is read.
#include "foundation/text_filter.h"
#include "task/source_folder.h"

#include <QString>

namespace corvasta {

struct TDirFilter {
    TTextFilter Filter{false, true};
    bool FullPath = false;  // matched against the full path, not the name
};

// Builds the filter of a filter text; false for a text whose pattern is
// empty or invalid (such an entry is skipped, never an error of the task).
bool MakeDirFilter(const QString& text, TDirFilter& filter);

// Whether a folder matches: path is its full path (with or without trailing
// "/").
bool DirFilterMatches(const TDirFilter& filter, const QString& path);

// Walks the subfolders of sourcePath/relPath. A matching folder is tagged
// with the filter mark (an entry already there gets the mark) when
// including, or its entry removed when excluding, and is not searched
// further; any other folder is searched. Links and nested mounts below the
// source are not entered (a match on the link itself still counts).
void MarkFilteredDirs(const QString& sourcePath, const QString& relPath, bool include, const TDirFilter& filter,
                      TSubDirList& list);

// Every filter of the source's DirMask over its folder: include adds the
// matching folders to SubDirList, exclude undoes what the filters added.
void ApplyDirFilters(TExtensionList& source, bool include);

// The source's folder was found at another place than recorded (a medium
// mounted elsewhere): the hand-tagged subfolders move along, and the
// filter-made ones are made anew there.
void MoveSourceFolder(TExtensionList& source, const QString& newPath);

}  // namespace corvasta
