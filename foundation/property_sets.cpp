/*
 * Reading only clears the caller's list, so a copy hands an empty summary to the writer, which
 * refuses any other; the file names are never used.
 */
#include "foundation/property_sets.h"

namespace corvasta {

SysError ReadFileSummary(const QString&, TFileSummary& summary)
{
    summary.clear();
    return ERROR_SUCCESS;
}

SysError WriteFileSummary(const QString&, const TFileSummary& summary)
{
    return summary.isEmpty() ? ERROR_SUCCESS : E_NOTIMPL_STATUS;
}

SysError CopyFileSummary(const QString& source, const QString& dest)
{
    TFileSummary summary;
    const SysError err = ReadFileSummary(source, summary);
    if (err != ERROR_SUCCESS) return err;
    return WriteFileSummary(dest, summary);
}

}  // namespace corvasta
