#include "foundation/lock_file.h"

#include "foundation/date_format.h"
#include "foundation/file_times.h"
#include "foundation/path_names.h"
#include "foundation/program_vocabulary.h"
#include "foundation/safe_format.h"
#include "platform/posix_file.h"
#include "platform/translation.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace corvasta {

namespace {

constexpr off_t LockedBytes = 10;
// Far more than any task file name; a bigger file is none of ours.
constexpr int64_t MaxContent = 1 << 20;

struct LockState {
    std::mutex lock;
    QString name;
    int fd = -1;
};

LockState& State()
{
    static LockState state;
    return state;
}

QString LockPath(const QString& dir, const char* name = LockFileName)
{
    return JoinPath(dir, QString::fromLatin1(name));
}

bool Exists(const QString& name)
{
    TPosixStat st;
    return PosixStat(name, true, st) == ERROR_SUCCESS;
}

// Open-file-description locks belong to the open file, not to the process:
// they conflict with every other opening of the file, also in this process,
// and closing some other descriptor of the file does not drop them.
bool SetLock(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = LockedBytes;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINVAL) return false;
    return fcntl(fd, F_SETLK, &fl) == 0;  // a kernel without them
}

// Deletes name only while it is still the file open as fd.
void UnlinkIfSame(const QString& name, int fd)
{
    struct stat byName {}, byFd {};
    const QByteArray encoded = EncodeFileName(name);
    if (encoded.isEmpty() || fstat(fd, &byFd) != 0 || lstat(encoded.constData(), &byName) != 0) return;
    if (byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino) unlink(encoded.constData());
}

QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

bool WriteText(int fd, const QByteArray& bytes)
{
    int64_t done = 0;
    return PosixWriteFully(fd, bytes.constData(), bytes.size(), done) == ERROR_SUCCESS;
}

// Written and locked under a name of its own, then linked in under the lock
// file's name (which never replaces an existing one): no other process can
// find the lock file before it holds its text and its lock. -1 when that
// failed; linkUnsupported when the file system has no hard links.
int CreateByLink(const QString& dir, const QString& name, const QByteArray& bytes, bool& linkUnsupported)
{
    linkUnsupported = false;
    int fd = -1;
    QString temp;
    if (PosixCreateTempFile(dir.isEmpty() ? QStringLiteral(".") : dir, QString::fromLatin1(LockFileName), fd, temp) !=
        ERROR_SUCCESS)
        return -1;
    const QByteArray tempName = EncodeFileName(temp);
    if (!SetLock(fd, F_WRLCK) || !WriteText(fd, bytes)) {
        unlink(tempName.constData());
        close(fd);
        return -1;
    }
    const int linked = link(tempName.constData(), EncodeFileName(name).constData());
    const int linkErrno = errno;
    unlink(tempName.constData());
    if (linked == 0) return fd;
    close(fd);
    linkUnsupported = linkErrno == EPERM || linkErrno == EOPNOTSUPP || linkErrno == ENOTSUP || linkErrno == EMLINK;
    return -1;
}

// For file systems without hard links: created exclusively, then locked and
// written; removed again when either fails.
int CreateExclusive(const QString& name, const QByteArray& bytes)
{
    const QByteArray encoded = EncodeFileName(name);
    if (encoded.isEmpty()) return -1;
    const int fd = open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    if (!SetLock(fd, F_WRLCK) || !WriteText(fd, bytes)) {
        UnlinkIfSame(name, fd);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool CreateLockFile(const QString& Dir, const QString& Text)
{
    LockState& state = State();
    std::lock_guard guard(state.lock);
    if (state.fd >= 0) return false;
    const QString name = LockPath(Dir);
    if (LockFileExists(Dir)) return false;
    const QByteArray bytes = Utf16Le(Text);
    bool linkUnsupported = false;
    int fd = CreateByLink(Dir, name, bytes, linkUnsupported);
    if (fd < 0 && linkUnsupported) fd = CreateExclusive(name, bytes);
    if (fd < 0) return false;
    state.fd = fd;
    state.name = name;
    return true;
}

void ReleaseLockFile()
{
    LockState& state = State();
    std::lock_guard guard(state.lock);
    if (state.fd < 0) return;
    // Deleted while still locked, so no other process can take the name's
    // file for a left-over in between.
    UnlinkIfSame(state.name, state.fd);
    SetLock(state.fd, F_UNLCK);
    close(state.fd);
    state.fd = -1;
    state.name.clear();
}

namespace {

bool ReadLeftOver(const QString& name, QString& Text, TDateTime& Time)
{
    if (!Exists(name)) return false;
    const QByteArray encoded = EncodeFileName(name);
    bool writable = true;
    int fd = open(encoded.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EACCES) {
        writable = false;
        fd = open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) return false;
    TPosixStat st;
    if (PosixStatFd(fd, st) != ERROR_SUCCESS || !st.IsRegular()) {
        close(fd);
        return false;
    }
    // Held by a running backup: not a left-over, and not ours to delete.
    if (!SetLock(fd, writable ? F_WRLCK : F_RDLCK)) {
        close(fd);
        return false;
    }
    // The time the run began, shown to the user: local time.
    TDateTime written = 0;
    if (FileTimeToLocalDateTime(UnixNsToFileTime(st.WriteTimeNs), written)) Time = written;

    bool ok = st.Size <= MaxContent;
    if (ok) {
        QByteArray bytes(static_cast<qsizetype>(st.Size), '\0');
        int64_t done = 0;
        ok = PosixReadFully(fd, bytes.data(), bytes.size(), done) == ERROR_SUCCESS;
        bytes.truncate(static_cast<qsizetype>(done) & ~qsizetype(1));  // a trailing odd byte is no character
        Text.reserve(bytes.size() / 2);
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            Text.append(QChar(static_cast<char16_t>(static_cast<uchar>(bytes[i]) | (static_cast<uchar>(bytes[i + 1]) << 8))));
        if (!ok) Text.clear();
    }
    UnlinkIfSame(name, fd);
    close(fd);
    return ok;
}

}  // namespace

bool ReadLockFile(const QString& Dir, QString& Text, TDateTime& Time)
{
    Text.clear();
    Time = Now();
    // One left-over per start: an earlier build's waits for the next.
    if (Exists(LockPath(Dir))) return ReadLeftOver(LockPath(Dir), Text, Time);
    return ReadLeftOver(LockPath(Dir, EarlierLockFileName), Text, Time);
}

bool LockFileExists(const QString& Dir)
{
    return Exists(LockPath(Dir)) || Exists(LockPath(Dir, EarlierLockFileName));
}

bool IsLockFileName(const QString& Name)
{
    return Name.compare(QLatin1String(LockFileName), Qt::CaseInsensitive) == 0 ||
           Name.compare(QLatin1String(EarlierLockFileName), Qt::CaseInsensitive) == 0;
}

QString CatchUpQuestion(const QString& TaskFile, TDateTime Time)
{
    return Tr("Due to a system error, the following backup could not be completed:") + QStringLiteral("\r\n") +
           SafeFormat(Tr("%s\r\nStart time: %s\r\nDo you want to catch up on this backup now?"), TaskFile,
                      FormatDateTime(DateFormat + QLatin1Char(' ') + LongTimeFormat, Time));
}

}  // namespace corvasta
