/*
 * Lists a folder by turning each entry that TPosixDir yields into a name, a joined path and a
 * status; FolderEntries runs the same read and drops the error.
 */
#include "platform/folder_listing.h"

namespace corvasta {

SysError ListFolder(const QString& folder, std::vector<TFolderEntry>& out)
{
    TPosixDir dir;
    if (const SysError err = dir.Open(folder, true); err != ERROR_SUCCESS) return err;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    TPosixDirEntry entry;
    SysError error = ERROR_SUCCESS;
    while (dir.Next(entry, error)) {
        TFolderEntry e{entry.Name, prefix + entry.Name, {}};
        // An entry whose status cannot be read is skipped without an error. out is added to, not
        // cleared.
        if (dir.StatAt(entry.RawName, false, e.St) == ERROR_SUCCESS) out.push_back(std::move(e));
    }
    return error;
}

std::vector<TFolderEntry> FolderEntries(const QString& folder)
{
    std::vector<TFolderEntry> out;
    ListFolder(folder, out);
    return out;
}

}  // namespace corvasta
