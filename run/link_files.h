#pragma once
// Link files: where a source folder is a link (a symlink to a folder, or a
// mount point inside the source), a separate-files backup may record where
// it pointed instead of copying its content. The file holds, after a UTF-8
// byte-order mark, the lines "# Junction", the target and the link type
// (1 mount point or junction, 2 symbolic link), each ended by CR LF.
//
// The file is named after the link folder with ".qxlink" appended, so
// folders that differ only in their last extension ("My.Data", "My.Docs")
// keep files of their own; restore recognises them by the extension.
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QString>

namespace corvasta {

inline constexpr const char* LinkFileExt = "qxlink";

QByteArray LinkFileContent(const QString& target, int linkType);

// The link file of the destination path of a link folder.
QString LinkFileName(const QString& destPath);

// Writes (or replaces) the file; 0 or the system error.
SysError WriteLinkFileData(const QString& fileName, const QString& target, int linkType);

}  // namespace corvasta
