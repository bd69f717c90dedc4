#pragma once
// The entries of one folder, each with its status, by names that give back
// the bytes the file system has (see EncodeFileName): a name that is not
// UTF-8 addresses its own file again, where a listing through Qt's folder
// classes would give it a look-alike that addresses nothing.
#include "platform/posix_file.h"

#include <vector>

namespace corvasta {

struct TFolderEntry {
    QString Name;
    QString Path;   // folder joined with Name
    TPosixStat St;  // of the entry itself: links are not followed
};

// Every entry of folder but "." and "..", in the order the folder gives
// them; an entry gone before its status was read is left out. A link in
// place of the folder is followed. Result: ERROR_SUCCESS, or why the folder
// could not be opened or read to its end (out then holds what was read).
SysError ListFolder(const QString& folder, std::vector<TFolderEntry>& out);
// ListFolder where only what could be read matters.
std::vector<TFolderEntry> FolderEntries(const QString& folder);

}  // namespace corvasta
