#include "platform/archive_bit.h"

#include "platform/extended_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace corvasta {

namespace {

QByteArray MarkOf(const TPosixStat& st)
{
    return QByteArray::number(static_cast<qlonglong>(st.WriteTimeNs)) + ' ' + QByteArray::number(static_cast<qlonglong>(st.Size))
           + ' ' + QByteArray::number(static_cast<qulonglong>(st.Inode));
}

bool CanCarryMark(const TPosixStat& st)
{
    return st.IsRegular() || st.IsDirectory();
}

// Runs change; when it is refused for want of write permission on an entry
// the caller owns, runs it once more with the owner write bit added and puts
// the permissions back afterwards.
// Only regular files and folders get here, so chmod (which follows links)
// reaches the same entry.
SysError WithOwnerWrite(const QString& path, const TPosixStat& st, const std::function<SysError()>& change)
{
    SysError err = change();
    if (err != ERROR_ACCESS_DENIED || st.Uid != geteuid() || (st.Mode & S_IWUSR)) return err;
    if (PosixChmod(path, (st.Mode | S_IWUSR) & 07777) != ERROR_SUCCESS) return err;
    err = change();
    const SysError restored = PosixChmod(path, st.Mode & 07777);
    return err != ERROR_SUCCESS ? err : restored;
}

}  // namespace

bool ArchiveBitSet(const QString& path, const TPosixStat& st, bool followLinks)
{
    if (!CanCarryMark(st)) return true;
    QByteArray value;
    if (XattrGet(path, ArchivedXattrName, followLinks, value) != ERROR_SUCCESS) return true;
    return value != MarkOf(st);
}

SysError ClearArchiveBit(const QString& path, bool followLinks)
{
    TPosixStat st;
    if (const SysError err = PosixStat(path, followLinks, st)) return err;
    if (!CanCarryMark(st)) return ERROR_SUCCESS;

    return WithOwnerWrite(path, st, [&]() -> SysError {
        // The provisional mark moves the change time to the file system's now.
        SysError err = XattrSet(path, ArchivedXattrName, QByteArrayLiteral("-"), followLinks);
        if (err == ERROR_NOT_SUPPORTED) return ERROR_SUCCESS;
        if (err != ERROR_SUCCESS) return err;
        TPosixStat now;
        err = PosixStat(path, followLinks, now);
        if (err == ERROR_SUCCESS && now.SameFileAs(st) && now.WriteTimeNs < now.ChangeTimeNs)
            return XattrSet(path, ArchivedXattrName, MarkOf(now), followLinks);
        // Too recent to tell a later write apart: the bit stays set.
        const SysError removed = XattrRemove(path, ArchivedXattrName, followLinks);
        return removed == ERROR_NOT_FOUND ? ERROR_SUCCESS : removed;
    });
}

SysError SetArchiveBit(const QString& path, bool followLinks)
{
    TPosixStat st;
    if (const SysError err = PosixStat(path, followLinks, st)) return err;
    if (!CanCarryMark(st)) return ERROR_SUCCESS;
    QByteArray value;
    const SysError probe = XattrGet(path, ArchivedXattrName, followLinks, value);
    if (probe == ERROR_NOT_FOUND || probe == ERROR_NOT_SUPPORTED) return ERROR_SUCCESS;
    return WithOwnerWrite(path, st, [&]() -> SysError {
        const SysError err = XattrRemove(path, ArchivedXattrName, followLinks);
        return (err == ERROR_NOT_FOUND || err == ERROR_NOT_SUPPORTED) ? ERROR_SUCCESS : err;
    });
}

}  // namespace corvasta
