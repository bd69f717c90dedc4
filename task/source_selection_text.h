#pragma once
// The short summary of a source's file selection that the source list shows
// behind each folder and the run writes as the "Filter:" line of its log,
// so the user reads the same words in both places.
#include "task/source_folder.h"

#include <QString>

namespace corvasta {

// " [all]" for a source that takes everything; otherwise, in brackets, the
// time rule with its "[C]"/"[B]" reference mark, the name filter (cut to 15
// characters), the attribute marks ("+a", "-r", "+h", "-s") and the size
// rule; in front the subfolder mark (" [F]", " [P]", " [+n]", " [-n]",
// " [+0]"), behind the type mark (" [I]", " [E]").
QString GetDirSelectionText(const TExtensionList& source);

}  // namespace corvasta
