#pragma once
// Moving file types of a source between its include and exclude list, as
// the "Types" tab of the editor does: the counts of the last count move
// with their types, so the totals stay right without a recount.
#include "task/source_folder.h"

#include <QStringList>

namespace corvasta {

// Moves the named types (those found in the other list) to Include
// (toInclude) or to Exclude, with their counts; the last one moved is
// appended last. Returns the new position of the last type moved, -1 when
// none moved.
int MoveTypes(TExtensionList& source, const QStringList& names, bool toInclude);

// Moves every type of the other list, then zeroes that list's totals.
void MoveAllTypes(TExtensionList& source, bool toInclude);

// Whether the type lists can be changed by hand: not while an extension
// filter decides them (a count would undo the move).
bool TypesMovable(const TExtensionList& source);

}  // namespace corvasta
