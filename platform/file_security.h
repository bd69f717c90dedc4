#pragma once
// File security: what a file's access-control list is on this system, the
// permission bits and the POSIX ACLs kept in the extended attributes
// "system.posix_acl_access" and (folders) "system.posix_acl_default". They
// are copied as the raw attribute values, so no ACL library is needed.
// Owner and group are never copied.
#include "platform/sys_errors.h"

#include <QString>

namespace corvasta {

// Gives dest the permissions of source: the permission bits (set-user-ID is
// never copied; a folder keeps set-group-ID and sticky) and the POSIX ACLs;
// an ACL that source lacks is removed from dest. Links are followed. When
// source has an ACL that the file system of dest cannot hold, the bits are
// copied and the result is ERROR_NOT_SUPPORTED.
SysError CopyPosixPermissions(const QString& source, const QString& dest);

}  // namespace corvasta
