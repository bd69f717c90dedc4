#include "platform/file_security.h"

#include "platform/extended_attributes.h"
#include "platform/posix_file.h"

#include <sys/stat.h>

namespace corvasta {

namespace {

// Copies one ACL attribute; ERROR_NOT_SUPPORTED only when there was an ACL
// to copy that dest cannot take.
SysError CopyAcl(const QString& source, const QString& dest, const QByteArray& name, bool& hadAcl)
{
    QByteArray value;
    const SysError err = XattrGet(source, name, true, value);
    hadAcl = err == ERROR_SUCCESS;
    if (hadAcl) return XattrSet(dest, name, value, true);
    if (err != ERROR_NOT_FOUND && err != ERROR_NOT_SUPPORTED) return err;
    const SysError removed = XattrRemove(dest, name, true);
    if (removed == ERROR_NOT_FOUND || removed == ERROR_NOT_SUPPORTED) return ERROR_SUCCESS;
    return removed;
}

}  // namespace

SysError CopyPosixPermissions(const QString& source, const QString& dest)
{
    TPosixStat src, dst;
    if (const SysError err = PosixStat(source, true, src)) return err;
    if (const SysError err = PosixStat(dest, true, dst)) return err;

    uint32_t bits = src.Mode & 0777;
    if (dst.IsDirectory()) bits |= src.Mode & (S_ISGID | S_ISVTX);

    // The ACL attribute and the mode share the group-class bits: a removed
    // ACL leaves the mask in the mode, so the bits are set after it; a set
    // ACL rewrites the bits itself, so they are set before it.
    QByteArray probe;
    const bool sourceHasAcl = XattrGet(source, "system.posix_acl_access", true, probe) == ERROR_SUCCESS;
    if (sourceHasAcl) {
        if (const SysError err = PosixChmod(dest, bits)) return err;
    }
    bool hadAcl = false;
    SysError result = CopyAcl(source, dest, "system.posix_acl_access", hadAcl);
    if (!sourceHasAcl) {
        if (const SysError err = PosixChmod(dest, bits)) return err;
    }
    if (result == ERROR_SUCCESS && src.IsDirectory() && dst.IsDirectory())
        result = CopyAcl(source, dest, "system.posix_acl_default", hadAcl);
    return result;
}

}  // namespace corvasta
