#pragma once
// The list of source folders as the task editor changes it: a folder or
// single files coming in (typed, chosen, dropped), the overlap question on
// the way, the order of the list with the entry whose details are shown,
// the entries no longer available, and the text each entry shows. The
// editor's page applies these to its list; they touch no window.
#include "task/task_checks.h"
#include "task/task_file.h"
#include "task/task_settings.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace corvasta {

// What adding a folder (or a folder of single files) would do.
struct TNewSource {
    enum Verdict {
        Add,         // Source is ready to go into the list
        Refused,     // Message says why (layout rule, folder missing)
    };
    Verdict Result = Refused;
    QString Message;
    // Not empty: the question to ask before adding (the folder overlaps an
    // existing source); No leaves the list as it is.
    QString OverlapQuestion;
    TExtensionList Source;
};

// Builds the source for path (placeholders kept in VPath, expanded in
// SPath). A folder on a volume that is not there is added unavailable; a
// missing folder on a present volume is refused with "Directory "%s" not
// found!". leaveOut is the entry being replaced (-1 none).
TNewSource PrepareNewSource(const TTaskSettings& task, const QString& path, bool files, const TTaskFileEnv& env,
                            const TDriveQuery& drives, const VolumeResolver& volumes, int leaveOut = -1);

// Where a new entry goes: behind the selected one, at the top without a
// selection.
int InsertPosition(int selected, int count);

// Dropped or chosen names sorted into what becomes sources: each folder
// alone, and the files grouped by their folder (one single-files source per
// folder, so that files of several folders are all backed up). Names that
// are neither (gone, a device) are left out; links are not followed.
struct TDroppedNames {
    QStringList Folders;
    std::vector<std::pair<QString, QStringList>> FileGroups;  // folder, file names in it
};
TDroppedNames SortDroppedNames(const QStringList& paths);

// The name filter that takes exactly the given file names: a mask list
// while the names hold no mask characters, else a regular expression of
// the names themselves (a name like "a[1].txt" or "x*y" must select that
// file and no other).
TTextFilter FilesFilter(const QStringList& names);
// The names a files filter takes, as FilesFilter made them (a mask list
// split at "|", or the names inside FilesFilter's expression).
QStringList FilterFileNames(const TTextFilter& filter);

// Moves the entry at index one place (delta -1 up, +1 down) when it can;
// lastIndex (the entry whose details are shown) keeps pointing at the same
// source. True when something moved.
bool MoveSource(std::vector<TExtensionList>& sources, int index, int delta, int& lastIndex);

// The sources sorted by their path as entered, without regard to case;
// each index of follow is moved to where its entry went.
void SortSources(std::vector<TExtensionList>& sources, std::initializer_list<int*> follow);

// Removes every unavailable source; the entry to select afterwards (the
// same index, or the last when the list got shorter; -1 for an empty
// list). removed counts the entries removed.
int RemoveUnavailableSources(std::vector<TExtensionList>& sources, int selected, int& removed);

// After the entry at index was removed: the same index, or the last one;
// when that source is not available, the first available (-1 none).
int SelectionAfterRemoval(const std::vector<TExtensionList>& sources, int index);

// The entry "Update view" counts afresh: the selected one, or without a
// selection the first available (-1 none).
int SourceToRecount(const std::vector<TExtensionList>& sources, int selected);

// The path an entry shows: the path as entered, in the volume form
// (":Label:/rest") for a source with a volume label unless the task turns
// the volume check off.
QString SourceDisplayPath(const TExtensionList& source, bool noVolumeCheck,
                          const VolumeResolver& volumes = VolumeResolver::Live());
// What follows the path: the selection summary, or " (not available)".
QString SourceItemTail(const TExtensionList& source);
// The hint over a list entry: the count of the source's selected files,
// after the whole entry with its placeholders expanded where the entry
// shows less than that (shortened to fit, or with placeholders); "not
// available" for a folder that is not there.
QString SourceHint(const TExtensionList& source, const QString& expandedPath, const QString& shown, bool shortened);

// The label of the volume every source lies on; empty when the sources lie
// on different volumes, when there is none, or when it has no label.
QString GetCommonSourceVolume(const std::vector<TExtensionList>& sources,
                              const VolumeResolver& volumes = VolumeResolver::Live());

}  // namespace corvasta

namespace corvasta {

// Which commands of the source list can act with the entry at selected
// (-1 none).
struct TSourceListCommands {
    bool Up = false;
    bool Down = false;
    bool Remove = false;
    bool ReplaceSelected = false;  // some entry is available
    bool ReplaceUnavailable = false;  // some entry is not
    bool RemoveUnavailable = false;
};
TSourceListCommands SourceListCommands(const std::vector<TExtensionList>& sources, int selected);

}  // namespace corvasta
