#pragma once
// Counting the files of a source by type: which extensions occur, how many
// of their files the source's selection takes and how many bytes those
// hold. The editor shows the counts and lets the user move types between
// the include and the exclude list; the run decides with the same lists.
//
// The walk asks exactly the rules the backup run asks (SelectSubDir,
// IsFileSelected, IsExtSelected, links as the run treats them), so the
// counts say what the next backup would take.
#include "task/source_folder.h"
#include "task/time_period.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace corvasta {

struct TCountEnv {
    TSelectionContext Context;
    bool AllowJunctions = false;  // task key AllowJunctions: links to folders are counted
    // Set from another thread to stop the count; the previous counts stay.
    const std::atomic<bool>* Cancel = nullptr;
    // The same, asked of an owner that keeps its own flag (a run's control).
    std::function<bool()> Stopped;
    // The folder being counted, now and then (may be called on the
    // counting thread).
    std::function<void(const QString& folder)> Progress;
    // What the source holds so far (included files and their bytes), after
    // each folder's files (on the counting thread too).
    std::function<void(int32_t files, int64_t bytes)> Found;
};

// Recounts one source: with an extension filter in force both lists are
// made anew from the extensions found (those the filter takes go to
// Include); without one, every type stays in the list it is in and a new
// type goes to the list that does not decide. False when the source's
// folder is missing or the count was cancelled: the source then keeps its
// previous lists and counts.
bool ScanSourceDir(TExtensionList& source, const TCountEnv& env);

// Recounts, in list order, the sources marked DoUpdate and, with all, every
// ticked source. A source whose folder is missing keeps its counts and the
// others are still counted; a cancelled count ends the loop (false).
bool RescanDirs(std::vector<TExtensionList>& sources, bool all, const TCountEnv& env);

// The count phrase of the totals: "No files", "1 file totaling %s",
// "%u files totaling %s".
QString CountPhrase(int32_t count, int64_t bytes);
// The count phrase of the files all ticked sources back up (those not yet
// counted add nothing).
QString TickedSourcesPhrase(const std::vector<TExtensionList>& sources);

// Sources holding more files than this are not recounted by themselves
// after a change of their selection.
inline constexpr int32_t AutoCountLimit = 5000;

}  // namespace corvasta
