#pragma once
// Extended attributes of files: the stand-in for alternate data streams
// (the user.* names) and the carrier of POSIX ACLs and of the program's own
// marks (user.corvasta.*). File systems without them report
// ERROR_NOT_SUPPORTED; a name that is not there is ERROR_NOT_FOUND.
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvasta {

// Every extended attribute name of the program begins with this; such
// attributes are never copied as streams.
inline constexpr char OwnXattrPrefix[] = "user.corvasta.";

SysError XattrList(const QString& path, bool followLinks, QList<QByteArray>& names);
SysError XattrGet(const QString& path, const QByteArray& name, bool followLinks, QByteArray& value);
SysError XattrSet(const QString& path, const QByteArray& name, const QByteArray& value, bool followLinks);
SysError XattrRemove(const QString& path, const QByteArray& name, bool followLinks);

// XattrSet for a file the caller owns but may not write (user attributes
// follow the write permission): the owner write bit is added for the moment
// of the change.
SysError XattrSetAsOwner(const QString& path, const QByteArray& name, const QByteArray& value);

// The user.* names of path other than the program's own: the names of its
// "alternate streams". No support on the file system gives an empty list.
SysError ListUserStreams(const QString& path, QList<QByteArray>& names);

}  // namespace corvasta
