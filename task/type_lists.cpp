/*
 * Moves types between a source's include and exclude list and carries their counts from one total
 * to the other. MoveTypes and MoveAllTypes choose the positions and leave each transfer to
 * MoveOne, working downwards so that a removal does not shift positions still to come. Neither
 * asks TypesMovable; that is left to the caller.
 */
#include "task/type_lists.h"

#include <algorithm>

namespace corvasta {

namespace {

void MoveOne(TExtensionList& s, int from, bool toInclude)
{
    TExtList& src = toInclude ? s.Exclude : s.Include;
    TExtList& dst = toInclude ? s.Include : s.Exclude;
    TExtList::Item item = src[from];
    // Read before item is moved from below.
    const int32_t files = item.Data.FileCount;
    const int64_t bytes = item.Data.SizeCount;
    dst.Append(std::move(item));
    src.RemoveAt(from);
    if (toInclude) {
        s.ICount += files;
        s.IBytes += bytes;
        s.ECount -= files;
        s.EBytes -= bytes;
    } else {
        s.ECount += files;
        s.EBytes += bytes;
        s.ICount -= files;
        s.IBytes -= bytes;
    }
}

}  // namespace

int MoveTypes(TExtensionList& source, const QStringList& names, bool toInclude)
{
    const TExtList& from = toInclude ? source.Exclude : source.Include;
    // By their positions, highest first, as the list is shortened on the way.
    std::vector<int> rows;
    for (const QString& n : names) {
        const int i = from.IndexOf(n);
        // A position listed twice would move a different type the second time.
        if (i >= 0 && std::find(rows.begin(), rows.end(), i) == rows.end()) rows.push_back(i);
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows) MoveOne(source, r, toInclude);
    if (rows.empty()) return -1;
    // Names at 1 and 4 move as 4, then 1, so the returned end position holds the one from 1.
    return (toInclude ? source.Include : source.Exclude).Count() - 1;
}

void MoveAllTypes(TExtensionList& source, bool toInclude)
{
    TExtList& from = toInclude ? source.Exclude : source.Include;
    for (int i = from.Count() - 1; i >= 0; --i) MoveOne(source, i, toInclude);
    if (toInclude) {
        source.ECount = 0;
        source.EBytes = 0;
    } else {
        source.ICount = 0;
        source.IBytes = 0;
    }
}

bool TypesMovable(const TExtensionList& source)
{
    return source.EFilter.Mode() == fmOff;
}

}  // namespace corvasta
