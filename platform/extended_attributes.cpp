/*
 * Wraps the Linux xattr calls, each on the file a link leads to or on the link itself, and turns
 * failures into SysError codes. Reads ask for the size first and then fetch, starting over when
 * the data has grown in between. On top of these, one helper retries a refused write with the
 * owner write bit added, and another filters the name list down to streams. Nothing is kept
 * between calls.
 */
#include "platform/extended_attributes.h"

#include "platform/posix_file.h"

#include <sys/xattr.h>

#include <cerrno>

namespace corvasta {

namespace {

SysError XattrError()
{
    // ENOTSUP and EOPNOTSUPP are one value on Linux; ENODATA is "no such
    // attribute" and maps to ERROR_NOT_FOUND.
    return LastSysError();
}

}  // namespace

SysError XattrList(const QString& path, bool followLinks, QList<QByteArray>& names)
{
    names.clear();
    const QByteArray file = EncodeFileName(path);
    QByteArray buffer;
    // The list can grow between the size query and the read; try again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = followLinks ? listxattr(file.constData(), nullptr, 0) : llistxattr(file.constData(), nullptr, 0);
        if (size < 0) return XattrError();
        if (size == 0) return ERROR_SUCCESS;
        buffer.resize(size);
        const ssize_t n = followLinks ? listxattr(file.constData(), buffer.data(), buffer.size())
                                      : llistxattr(file.constData(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == ERANGE) continue;
            return XattrError();
        }
        // The list may also have shrunk since the size query, so only the bytes read count.
        buffer.truncate(n);
        // Each name ends in a NUL: "user.a\0user.b\0" splits into two names and an empty last
        // piece, which is dropped.
        for (const QByteArray& name : buffer.split('\0'))
            if (!name.isEmpty()) names.append(name);
        return ERROR_SUCCESS;
    }
    return ERROR_INSUFFICIENT_BUFFER;
}

SysError XattrGet(const QString& path, const QByteArray& name, bool followLinks, QByteArray& value)
{
    value.clear();
    const QByteArray file = EncodeFileName(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = followLinks ? getxattr(file.constData(), name.constData(), nullptr, 0)
                                         : lgetxattr(file.constData(), name.constData(), nullptr, 0);
        if (size < 0) return XattrError();
        // An attribute that exists with no content succeeds with an empty value; a missing one
        // fails above.
        if (size == 0) return ERROR_SUCCESS;
        value.resize(size);
        const ssize_t n = followLinks ? getxattr(file.constData(), name.constData(), value.data(), value.size())
                                      : lgetxattr(file.constData(), name.constData(), value.data(), value.size());
        if (n < 0) {
            if (errno == ERANGE) continue;
            value.clear();
            return XattrError();
        }
        value.truncate(n);
        return ERROR_SUCCESS;
    }
    value.clear();
    return ERROR_INSUFFICIENT_BUFFER;
}

SysError XattrSet(const QString& path, const QByteArray& name, const QByteArray& value, bool followLinks)
{
    const QByteArray file = EncodeFileName(path);
    // Flags of 0 create the attribute or replace an existing one.
    const int r = followLinks ? setxattr(file.constData(), name.constData(), value.constData(), value.size(), 0)
                              : lsetxattr(file.constData(), name.constData(), value.constData(), value.size(), 0);
    if (r != 0) return XattrError();
    return ERROR_SUCCESS;
}

SysError XattrRemove(const QString& path, const QByteArray& name, bool followLinks)
{
    const QByteArray file = EncodeFileName(path);
    const int r = followLinks ? removexattr(file.constData(), name.constData())
                              : lremovexattr(file.constData(), name.constData());
    if (r != 0) return XattrError();
    return ERROR_SUCCESS;
}

SysError XattrSetAsOwner(const QString& path, const QByteArray& name, const QByteArray& value)
{
    SysError err = XattrSet(path, name, value, true);
    if (err != ERROR_ACCESS_DENIED) return err;
    TPosixStat st;
    // The first refusal stands when the bit could not help: the file belongs to someone else or
    // its owner may already write.
    if (PosixStat(path, true, st) != ERROR_SUCCESS || st.Uid != PosixEffectiveUid() || (st.Mode & 0200)) return err;
    // The mask drops the file type bits: 0100444 becomes 0644.
    if (PosixChmod(path, (st.Mode | 0200) & 07777) != ERROR_SUCCESS) return err;
    err = XattrSet(path, name, value, true);
    // The old mode is put back even when the second write failed.
    const SysError restored = PosixChmod(path, st.Mode & 07777);
    // A success here can still return the chmod error, with the attribute already written.
    return err != ERROR_SUCCESS ? err : restored;
}

SysError ListUserStreams(const QString& path, QList<QByteArray>& names)
{
    names.clear();
    QList<QByteArray> all;
    const SysError err = XattrList(path, true, all);
    if (err == ERROR_NOT_SUPPORTED) return ERROR_SUCCESS;
    if (err != ERROR_SUCCESS) return err;
    // Keeps "user.note" but drops "user.corvasta.x" and "system.posix_acl_access".
    for (const QByteArray& name : all)
        if (name.startsWith("user.") && !name.startsWith(OwnXattrPrefix)) names.append(name);
    return ERROR_SUCCESS;
}

}  // namespace corvasta
