#pragma once
// Counting the files of a source by type: the walk that fills a source's
// included and excluded type lists and its counters, and the recount of
// several sources before a run or when a task is opened.
//
// Every type met stands in one of the two lists afterwards, with count 0
// when none of its files is selected. Without a type filter a type keeps
// the list it was in, and a new type goes where the source's InclMode
// leaves unlisted types (included for "All except", excluded for "Only
// these"), so a count never changes what is selected. With a type filter
// the lists are made from the filter: the count is what brings a type the
// filter rejects into the excluded list, so the run leaves it out.
#include "task/source_folder.h"

#include <QString>

#include <functional>
#include <vector>

namespace corvasta {

struct TSourceCountEnv {
    TDateTime Today = 0;          // the date the time tests take as today
    bool AllowJunctions = false;  // task key AllowJunctions: linked folders are counted
    // Called for each folder before its files; false cancels the count.
    std::function<bool(const QString& folder)> Progress;
};

// Recounts one source. False when its folder is missing or the count was
// cancelled: the source then keeps its lists and counters as they were.
bool ScanSourceDir(TExtensionList& source, const TSourceCountEnv& env);

// Recounts, in list order, the sources marked DoUpdate and, with all, every
// ticked one; a count that fails ends the loop. A recounted source has its
// synchronisation count and its DoUpdate mark cleared.
void RescanDirs(std::vector<TExtensionList>& sources, bool all, const TSourceCountEnv& env);

}  // namespace corvasta
