/*
 * Wraps Linux file calls so that callers pass QString paths and get SysError codes instead of
 * errno. Path calls first turn the text into bytes with EncodeFileName, which gives an empty name
 * for text without an exact byte form; names coming back go through DecodeFileName. Opens of files
 * that may already exist set O_NONBLOCK, and FinishOpen then checks the descriptor itself.
 * Temporaries get marked names, which IsOwnTempFileName recognises with the same key. TPosixDir
 * holds one folder's descriptor and read buffer, and its At calls take raw name bytes relative to
 * that descriptor.
 */
#include "platform/posix_file.h"

#include "platform/file_locks.h"
#include "platform/own_marks.h"

#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace corvasta {

namespace {

constexpr int64_t NsPerSec = 1000000000;

int64_t ToNs(const statx_timestamp& t)
{
    return static_cast<int64_t>(t.tv_sec) * NsPerSec + t.tv_nsec;
}

// Inverse of ToNs. Division rounds towards zero, but the kernel wants tv_nsec from 0 to 999999999.
// For -1 the quotient is 0 and the rest -1; the correction makes that second -1 and nanosecond
// 999999999.
timespec FromNs(int64_t ns)
{
    timespec ts;
    int64_t sec = ns / NsPerSec;
    int64_t rest = ns % NsPerSec;
    if (rest < 0) {
        rest += NsPerSec;
        --sec;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest);
    return ts;
}

void FillStat(const struct statx& sx, TPosixStat& out)
{
    out.Mode = sx.stx_mode;
    // The major number fills the upper 32 bits and the minor the lower, so one comparison tells
    // whether two files are on the same device.
    out.Device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out.Inode = sx.stx_ino;
    out.LinkCount = sx.stx_nlink;
    out.Uid = sx.stx_uid;
    out.Gid = sx.stx_gid;
    out.Size = static_cast<int64_t>(sx.stx_size);
    out.AccessTimeNs = ToNs(sx.stx_atime);
    out.WriteTimeNs = ToNs(sx.stx_mtime);
    out.ChangeTimeNs = ToNs(sx.stx_ctime);
    // statx leaves the mask bit clear where the file system keeps no birth time. The reset matters
    // when one TPosixStat is filled twice: the earlier file's value would otherwise survive.
    if (sx.stx_mask & STATX_BTIME) out.BirthTimeNs = ToNs(sx.stx_btime);
    else out.BirthTimeNs.reset();
    // An attribute bit means something only when the mask says it is supported; without that the
    // answer is false.
    out.MountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Serves names and descriptors alike. out is written on success only, so after an error it still
// holds what it held before.
SysError StatxAt(int dirFd, const char* name, int flags, TPosixStat& out)
{
    struct statx sx {};
    if (statx(dirFd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return LastSysError();
    FillStat(sx, out);
    return ERROR_SUCCESS;
}

// Refuses what must never be opened for data, before open() could block.
SysError CheckOpenable(const TPosixStat& st)
{
    if (st.IsRegular()) return ERROR_SUCCESS;
    if (st.IsDirectory()) return ERROR_ACCESS_DENIED;
    return ERROR_NOT_SUPPORTED;
}

// After open(O_NONBLOCK): the object opened must be a regular file (a FIFO
// could have been put in place between the check and the open); then the
// descriptor goes back to blocking mode. st gets the status of what was
// opened.
SysError FinishOpen(int fd, TPosixStat& st)
{
    SysError err = PosixStatFd(fd, st);
    if (err == ERROR_SUCCESS) err = CheckOpenable(st);
    // Of the flags F_SETFL changes, the opens here set O_NONBLOCK alone:
    // clearing them all needs no look at the current ones first.
    if (err == ERROR_SUCCESS && fcntl(fd, F_SETFL, 0) != 0) err = LastSysError();
    return err;
}

// ENOENT from a call that creates or opens by name: the name alone is
// missing (file not found) or a folder on the way to it (path not found).
SysError MissingNameError(const QByteArray& name)
{
    const int slash = name.lastIndexOf('/');
    // No slash means the current folder and a slash at 0 the root; with both, only the name itself
    // can be missing.
    if (slash <= 0) return ERROR_FILE_NOT_FOUND;
    struct stat st {};
    // For "/a/b/c" the folder tested is "/a/b". stat follows links, so a link to a folder counts
    // as one.
    const QByteArray parent = name.left(slash);
    if (stat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// Has to run straight after the failed open: it reads errno, which another call could change.
SysError OpenError(const QByteArray& name)
{
    return errno == ENOENT ? MissingNameError(name) : LastSysError();
}

}  // namespace

namespace {

// Plain ASCII is the same in every file-name encoding and always goes both
// ways: the common case needs no round trip.
bool IsAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Expects no surrogates; EncodeFileName has dealt with them before. U+20AC, for example, takes the
// third branch and gives E2 82 AC.
void AppendUtf8(QByteArray& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at b (at most n bytes), or
// 0 when none begins there: overlong forms, encoded surrogates and values
// beyond U+10FFFF are not UTF-8, so their bytes are kept one by one.
int Utf8SequenceLength(const uint8_t* b, qsizetype n)
{
    const uint8_t c = b[0];
    if (c < 0x80) return 1;
    int length = 0;
    uint8_t low = 0x80, high = 0xBF;
    // The range of the second byte shuts out the bad forms: below A0 after E0 and below 90 after
    // F0 would be overlong, above 9F after ED a surrogate, above 8F after F4 too large. C0, C1 and
    // F5 upwards begin nothing.
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c == 0xE0) length = 3, low = 0xA0;
    else if (c == 0xED) length = 3, high = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) length = 3;
    else if (c == 0xF0) length = 4, low = 0x90;
    else if (c == 0xF4) length = 4, high = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) length = 4;
    else return 0;
    // A sequence cut off by the end of the name counts as none; this also keeps the reads below
    // inside the n bytes.
    if (n < length) return 0;
    if (b[1] < low || b[1] > high) return 0;
    for (int k = 2; k < length; ++k)
        if (b[k] < 0x80 || b[k] > 0xBF) return 0;
    return length;
}

}  // namespace

// Gives either bytes that decode to exactly this path, or nothing. System calls refuse the empty
// name with ENOENT; some callers test for it first to return ERROR_INVALID_NAME.
QByteArray EncodeFileName(const QString& path)
{
    if (IsAscii(path)) return path.toLatin1();
    QByteArray raw;
    // Three bytes for each UTF-16 unit is the upper limit: a surrogate pair makes four bytes out
    // of two units.
    raw.reserve(path.size() * 3);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        uint32_t cp = c;
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            // The low half is consumed here as well. It may itself lie in U+DC80 to U+DCFF, and
            // met alone in the next round it would pass for an escaped byte.
            cp = QChar::surrogateToUcs4(c, path.at(++i).unicode());
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // A byte of the name that was not UTF-8, kept as it was read.
            raw.append(static_cast<char>(c - 0xDC00));
            continue;
        } else if (QChar::isSurrogate(c)) {
            // No file-system form of its own: it must never be stored under
            // a look-alike such as "?", so it gets no name and every call
            // fails instead of touching another file.
            return QByteArray();
        }
        AppendUtf8(raw, cp);
    }
    // Escaped bytes that together make valid UTF-8 would be read back as
    // that text: another name than the one given.
    QString back;
    DecodeFileName(raw, back);
    // U+DCC3 U+DCA9, for example, gives the bytes C3 A9, which decode to U+00E9: not the same
    // path, so the result is empty. U+DCE9 alone gives E9 and comes back unchanged.
    return back == path ? raw : QByteArray();
}

// Has a result for any bytes: those that are not UTF-8 become single units in U+DC80 to U+DCFF,
// which EncodeFileName turns back into the same bytes.
bool DecodeFileName(const QByteArray& raw, QString& name)
{
    if (IsAscii(raw)) {
        name = QString::fromLatin1(raw);
        return true;
    }
    name.clear();
    name.reserve(raw.size());
    const auto* b = reinterpret_cast<const uint8_t*>(raw.constData());
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n;) {
        const int length = Utf8SequenceLength(b + i, n - i);
        if (length == 0) {
            // b[i] is at least 80 here, since ASCII has length 1, so the unit stays in the escape
            // range. Only one byte is passed over, and decoding resumes at the next.
            name.append(QChar(static_cast<char16_t>(0xDC00 + b[i])));
            ++i;
            continue;
        }
        // The mask drops the length bits of the first byte: 1F is left for two bytes, 0F for
        // three, 07 for four. For E2 82 AC, cp goes from 2 to 82 to 20AC.
        uint32_t cp = length == 1 ? b[i] : b[i] & (0x7F >> length);
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (b[i + k] & 0x3F);
        if (QChar::requiresSurrogates(cp)) {
            name.append(QChar(QChar::highSurrogate(cp)));
            name.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            name.append(QChar(static_cast<char16_t>(cp)));
        }
        i += length;
    }
    return true;
}

bool TPosixStat::IsRegular() const { return S_ISREG(Mode); }
bool TPosixStat::IsDirectory() const { return S_ISDIR(Mode); }
bool TPosixStat::IsSymlink() const { return S_ISLNK(Mode); }

int64_t TPosixStat::WriteTimeSeconds() const
{
    constexpr int64_t perSecond = 1000000000;
    // Rounds down before 1970 too, where plain division would go up towards zero: -1500000000
    // gives 2499999999 / 1000000000 = 2, negated to -2.
    return WriteTimeNs >= 0 ? WriteTimeNs / perSecond : -((-WriteTimeNs + perSecond - 1) / perSecond);
}

SysError PosixStat(const QString& path, bool followLinks, TPosixStat& out)
{
    const QByteArray name = EncodeFileName(path);
    return StatxAt(AT_FDCWD, name.constData(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

// With AT_EMPTY_PATH and an empty name statx reports on the descriptor itself, whatever its old
// name stands for by now.
SysError PosixStatFd(int fd, TPosixStat& out)
{
    return StatxAt(fd, "", AT_EMPTY_PATH, out);
}

// The type is tested twice: by name, so that a FIFO or device is refused without being opened, and
// by FinishOpen on the descriptor, since the name may stand for something else by then. After any
// error fd is -1.
SysError PosixOpenFile(const QString& path, int access, int& fd)
{
    fd = -1;
    int flags;
    switch (access) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY; break;
    case 2: flags = O_RDWR; break;
    default: return ERROR_INVALID_PARAMETER;
    }
    const QByteArray name = EncodeFileName(path);
    TPosixStat st;
    SysError err = PosixStat(path, true, st);
    if (err == ERROR_FILE_NOT_FOUND) return MissingNameError(name);
    if (err == ERROR_SUCCESS) err = CheckOpenable(st);
    if (err != ERROR_SUCCESS) return err;
    // O_NOCTTY keeps a terminal from becoming the controlling one of this process.
    const int f = open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f < 0) return OpenError(name);
    err = FinishOpen(f, st);
    if (err != ERROR_SUCCESS) {
        close(f);
        return err;
    }
    fd = f;
    return ERROR_SUCCESS;
}

// Does without the look by name that PosixOpenFile takes first. A folder does open for reading,
// but FinishOpen then refuses it. After an error st may hold the status of the refused object, so
// it counts only on success.
SysError PosixOpenRegularFile(const QString& path, int& fd, TPosixStat& st)
{
    fd = -1;
    const QByteArray name = EncodeFileName(path);
    if (name.isEmpty()) return ERROR_INVALID_NAME;
    const int f = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (f < 0) return OpenError(name);
    if (const SysError err = FinishOpen(f, st); err != ERROR_SUCCESS) {
        close(f);
        return err;
    }
    fd = f;
    return ERROR_SUCCESS;
}

// rights of 0 stand for 0666, and the process's umask lowers either. They matter for a new file
// only: without mustNotExist, an existing regular file is emptied and keeps its mode.
SysError PosixCreateFile(const QString& path, bool mustNotExist, uint32_t rights, int& fd)
{
    fd = -1;
    if (mustNotExist) {
        // O_CREAT with O_EXCL makes a new regular file or fails: it never
        // opens what is there (not even through a link), so nothing needs
        // looking at before or after.
        const QByteArray name = EncodeFileName(path);
        if (name.isEmpty()) return ERROR_INVALID_NAME;
        const int f = open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                           rights ? static_cast<mode_t>(rights & 07777) : 0666);
        if (f < 0) return OpenError(name);
        fd = f;
        return ERROR_SUCCESS;
    }
    TPosixStat st;
    // A failed status is not reported: the file may simply not exist yet, and other trouble shows
    // in the open below.
    if (PosixStat(path, true, st) == ERROR_SUCCESS)
        if (const SysError err = CheckOpenable(st)) return err;
    const QByteArray name = EncodeFileName(path);
    if (name.isEmpty()) return ERROR_INVALID_NAME;
    const int flags = O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_TRUNC;
    const int f = open(name.constData(), flags, rights ? static_cast<mode_t>(rights & 07777) : 0666);
    if (f < 0) return OpenError(name);
    const SysError err = FinishOpen(f, st);
    if (err != ERROR_SUCCESS) {
        close(f);
        return err;
    }
    fd = f;
    return ERROR_SUCCESS;
}

QString OwnTempFileName(const QString& baseName)
{
    // Keeps the whole name well below NAME_MAX (255 bytes).
    QString base = baseName;
    while (!base.isEmpty() && EncodeFileName(base).size() > 200) base.chop(1);
    return QLatin1Char('.') + base + QLatin1Char('.') + OwnMarkedDigits(OwnMarkKey()) + QStringLiteral(".tmp");
}

SysError PosixCreateTempFile(const QString& dir, const QString& baseName, int& fd, QString& tempPath)
{
    fd = -1;
    tempPath.clear();
    QString folder = dir;
    if (folder.isEmpty()) folder = QStringLiteral(".");
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + OwnTempFileName(baseName);
        const QByteArray name = EncodeFileName(candidate);
        const int f = open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (f >= 0) {
            // Nobody else can hold a lock on a file this open just made.
            PosixTryWriteLock(f);
            fd = f;
            tempPath = candidate;
            return ERROR_SUCCESS;
        }
        // Only a name already taken is worth another try with new digits; an error such as a
        // missing folder would just repeat.
        if (errno != EEXIST) return OpenError(name);
    }
    return ERROR_FILE_EXISTS;
}

bool IsOwnTempFileName(const QString& name)
{
    // ".<name>.<digits>.tmp": most names of a folder fail the first test.
    constexpr qsizetype tail = 1 + OwnMarkedDigitCount + 4;
    // tail is 1 + 16 + 4 = 21, and the shortest name let through has 23 characters. In
    // ".a.0123456789abcdef.tmp" the dot is at 23 - 21 = 2 and the digits start at 3. The form only
    // sorts out; the mark decides.
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".tmp")) || name.size() < tail + 2 ||
        name[name.size() - tail] != QLatin1Char('.'))
        return false;
    return IsOwnMarkedDigits(QStringView(name).mid(name.size() - tail + 1, OwnMarkedDigitCount), OwnMarkKey());
}

// Reading stops at count bytes or at the end of the file, and both are ERROR_SUCCESS: the caller
// must compare done with count. After an error done tells how many bytes are already in buffer.
SysError PosixReadFully(int fd, void* buffer, int64_t count, int64_t& done)
{
    done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        // At most 1 GiB is asked for at a time, which fits size_t and ssize_t even where they have
        // 32 bits.
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        const ssize_t n = read(fd, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastSysError();
        }
        if (n == 0) break;
        done += n;
    }
    return ERROR_SUCCESS;
}

namespace {
constexpr int64_t WriteCallBytes = 512 * 1024;
}  // namespace

// A short write is no error; the loop goes on from done. 1048577 bytes take calls of 524288,
// 524288 and 1 when each is written whole. After an error done tells how much was written.
SysError PosixWriteFully(int fd, const void* buffer, int64_t count, int64_t& done)
{
    done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        // One call of several MiB makes the kernel look for as large runs of
        // free pages for the file's cache, compacting memory to find them:
        // measured at two to five times the system time of the same bytes
        // in calls of 512 KiB, which cost no more calls worth counting.
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(count - done, WriteCallBytes));
        const ssize_t n = write(fd, p + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastSysError();
        }
        // A call that writes nothing leaves done where it is, so going on could loop for ever.
        if (n == 0) return ERROR_DISK_FULL;
        done += n;
    }
    return ERROR_SUCCESS;
}

// Whatever the result, fd must not be used or closed again: its number may soon belong to another
// file.
SysError PosixClose(int fd)
{
    if (fd < 0) return ERROR_INVALID_HANDLE;
    // On Linux the descriptor is released even when close reports EINTR.
    if (close(fd) != 0 && errno != EINTR) return LastSysError();
    return ERROR_SUCCESS;
}

SysError PosixSeek(int fd, int64_t offset, int whence, int64_t& position)
{
    const off_t r = lseek(fd, static_cast<off_t>(offset), whence);
    if (r < 0) {
        // EINVAL can also mean a bad whence, so only together with a negative offset is it taken
        // as a move before the start. position stays untouched on failure.
        if (errno == EINVAL && offset < 0) return ERROR_NEGATIVE_SEEK;
        return LastSysError();
    }
    position = r;
    return ERROR_SUCCESS;
}

SysError PosixTruncate(int fd, int64_t size)
{
    while (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return LastSysError();
    }
    return ERROR_SUCCESS;
}

// The kernel shows each descriptor as a link whose text is the object's present path, so a rename
// since the open is seen here.
SysError PosixHandlePath(int fd, QString& path)
{
    path.clear();
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink(link.constData(), buffer, PATH_MAX);
    if (n < 0) return LastSysError();
    // readlink adds no terminating zero, so the length must be passed along.
    const QByteArray raw(buffer, n);
    if (!raw.startsWith('/')) return ERROR_INVALID_HANDLE;  // pipes, sockets, anonymous files
    if (!DecodeFileName(raw, path)) return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

// Tries three ways in turn: renameat2 refuses an existing target in one step, link() does so for
// anything but a folder, and the last way looks for the target and then renames, as two separate
// steps.
SysError PosixRenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = EncodeFileName(from);
    const QByteArray b = EncodeFileName(to);
    if (renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return ERROR_SUCCESS;
    if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
    // These three can mean that the call or its flag is not supported. EINVAL is also the answer
    // to moving a folder into itself; the plain rename at the end then reports it again.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastSysError();

    // The file system cannot refuse an existing target by itself. A hard link
    // can (it fails on an existing name); where there are none, test first.
    TPosixStat st;
    if (const SysError err = PosixStat(from, false, st)) return err;
    if (!st.IsDirectory()) {
        if (link(a.constData(), b.constData()) == 0) {
            if (unlink(a.constData()) == 0) return ERROR_SUCCESS;
            // The error is taken before the second unlink, which may change errno. Removing the
            // new link restores the start: one file under its old name.
            const SysError err = LastSysError();
            unlink(b.constData());
            return err;
        }
        if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
        // These errors say that no link can be made here, which need not stop a rename. Others,
        // such as a denied access, end the attempt.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return LastSysError();
    }
    TPosixStat target;
    if (PosixStat(to, false, target) == ERROR_SUCCESS) return ERROR_ALREADY_EXISTS;
    if (rename(a.constData(), b.constData()) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

// moved is told apart from the result, because a folder may take the place of from after the first
// check. It is then renamed, noticed by the second status and sent back.
SysError PosixRenameNoFolder(const QString& from, const QString& to, bool& moved)
{
    moved = false;
    TPosixStat st;
    if (const SysError err = PosixStat(from, false, st)) return err;
    if (st.IsDirectory()) return ERROR_DIRECTORY_NOT_SUPPORTED;
    if (const SysError err = PosixRenameNoReplace(from, to)) return err;
    moved = true;
    // Renamed by name: what was renamed is told only now.
    if (PosixStat(to, false, st) != ERROR_SUCCESS || !st.IsDirectory()) return ERROR_SUCCESS;
    // True only when the way back fails and the folder stays under the new name; the result is the
    // same error in both cases.
    moved = PosixRenameNoReplace(to, from) != ERROR_SUCCESS;
    return ERROR_DIRECTORY_NOT_SUPPORTED;
}

// An existing target is replaced in one step, so its name is never missing in between. Both names
// must be on the same file system, or rename fails.
SysError PosixRenameReplace(const QString& from, const QString& to)
{
    const QByteArray a = EncodeFileName(from);
    const QByteArray b = EncodeFileName(to);
    if (rename(a.constData(), b.constData()) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

SysError PosixUnlink(const QString& path)
{
    const QByteArray name = EncodeFileName(path);
    if (unlink(name.constData()) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

SysError PosixRemoveDir(const QString& path)
{
    const QByteArray name = EncodeFileName(path);
    if (rmdir(name.constData()) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

SysError PosixMakeDir(const QString& path, uint32_t rights)
{
    const QByteArray name = EncodeFileName(path);
    // ENOENT from mkdir is about the way to the new folder (or an empty name), hence path not
    // found. The umask lowers rights.
    if (mkdir(name.constData(), static_cast<mode_t>(rights & 07777)) != 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : LastSysError(true);
    return ERROR_SUCCESS;
}

// Builds current part by part. For "/a//b", mkdir is called with "/a" and then "/a//b"; the empty
// parts add only their slash. Folders made before a part that fails are left in place.
SysError PosixMakeDirs(const QString& path)
{
    if (path.isEmpty()) return ERROR_PATH_NOT_FOUND;
    TPosixStat st;
    if (PosixStat(path, true, st) == ERROR_SUCCESS) return st.IsDirectory() ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
    QString current;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) current += QLatin1Char('/');
        current += parts[i];
        if (parts[i].isEmpty() || parts[i] == QLatin1String(".")) continue;
        const QByteArray name = EncodeFileName(current);
        if (mkdir(name.constData(), 0777) == 0) continue;
        const int e = errno;
        // A part that exists is fine when it is a folder or a link to one, even if another process
        // made it just now. e keeps the error of mkdir, as PosixStat may change errno.
        if (e == EEXIST && PosixStat(current, true, st) == ERROR_SUCCESS && st.IsDirectory()) continue;
        return ErrnoToSysError(e, true);
    }
    return ERROR_SUCCESS;
}

SysError PosixSymlink(const QString& target, const QString& linkPath)
{
    const QByteArray t = EncodeFileName(target);
    const QByteArray l = EncodeFileName(linkPath);
    if (symlink(t.constData(), l.constData()) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

SysError PosixPlaceSymlink(const QString& target, const QString& linkPath)
{
    const QByteArray t = EncodeFileName(target);
    const QByteArray l = EncodeFileName(linkPath);
    if (t.isEmpty() || l.isEmpty()) return ERROR_INVALID_NAME;
    const int slash = linkPath.lastIndexOf(QLatin1Char('/'));
    // Without a slash, slash is -1: folder is empty and the whole linkPath is the name. The
    // temporary link goes into the same folder because rename() cannot cross file systems.
    const QString folder = linkPath.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = EncodeFileName(folder + OwnTempFileName(linkPath.mid(slash + 1)));
        if (symlink(t.constData(), temp.constData()) != 0) {
            if (errno == EEXIST) continue;
            return LastSysError();
        }
        // rename() replaces a file or link in one step, and refuses a folder.
        if (rename(temp.constData(), l.constData()) == 0) return ERROR_SUCCESS;
        const SysError err = LastSysError();
        unlink(temp.constData());
        return err;
    }
    return ERROR_FILE_EXISTS;
}

SysError PosixReadLink(const QString& path, QString& target)
{
    target.clear();
    const QByteArray name = EncodeFileName(path);
    QByteArray buffer(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t n = readlink(name.constData(), buffer.data(), buffer.size());
    if (n < 0) return LastSysError();
    // readlink cuts a long target without saying so; a completely filled buffer is therefore taken
    // as cut and refused.
    if (n >= buffer.size()) return ERROR_FILENAME_EXCED_RANGE;
    buffer.truncate(n);
    if (!DecodeFileName(buffer, target)) return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

SysError PosixRealPath(const QString& path, QString& resolved)
{
    resolved.clear();
    const QByteArray name = EncodeFileName(path);
    // Every part of the path must exist, or realpath fails. It allocates the result itself, hence
    // the free below.
    char* r = realpath(name.constData(), nullptr);
    if (!r) return LastSysError();
    const QByteArray raw(r);
    free(r);
    if (!DecodeFileName(raw, resolved)) return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

namespace {

// The kernel fixes the order: access time first, write time second. UTIME_OMIT makes it leave a
// time alone, so a value not given keeps what the file has.
void MakeTimes(std::optional<int64_t> accessNs, std::optional<int64_t> writeNs, timespec (&ts)[2])
{
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = ts[0];
    if (accessNs) ts[0] = FromNs(*accessNs);
    if (writeNs) ts[1] = FromNs(*writeNs);
}

}  // namespace

SysError PosixSetTimes(const QString& path, std::optional<int64_t> accessNs, std::optional<int64_t> writeNs,
                       bool followLinks)
{
    timespec ts[2];
    MakeTimes(accessNs, writeNs, ts);
    const QByteArray name = EncodeFileName(path);
    if (utimensat(AT_FDCWD, name.constData(), ts, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

SysError PosixSetTimesFd(int fd, std::optional<int64_t> accessNs, std::optional<int64_t> writeNs)
{
    timespec ts[2];
    MakeTimes(accessNs, writeNs, ts);
    if (futimens(fd, ts) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

// Follows links: the mode lands on the target. The mask drops the file type bits, so the Mode of a
// TPosixStat can be passed whole: 0100644 becomes 0644.
SysError PosixChmod(const QString& path, uint32_t mode)
{
    const QByteArray name = EncodeFileName(path);
    if (chmod(name.constData(), static_cast<mode_t>(mode & 07777)) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

SysError PosixChmodFd(int fd, uint32_t mode)
{
    if (fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

// An id of 0xFFFFFFFF, which is -1 to the system call, leaves that owner or group as it is.
SysError PosixChownFd(int fd, uint32_t uid, uint32_t gid)
{
    if (fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

// Wall-clock time, on the same scale as the times in TPosixStat; it can jump when the clock is
// set.
int64_t PosixNowNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * NsPerSec + ts.tv_nsec;
}

// Asks for the capability to pass over file permissions, not for uid 0: root without it gets
// false, another user who has it true. The uid decides only when capget fails.
bool PosixIsSuperUser()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // This version spreads the capability bits over two words, and the kernel fills both, so the
    // array needs two elements. CAP_DAC_OVERRIDE lies in the first.
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    return (data[0].effective & (1u << CAP_DAC_OVERRIDE)) != 0;
}

uint32_t PosixEffectiveUid()
{
    return geteuid();
}

TPosixDir::~TPosixDir()
{
    Close();
}

// Can be called again on a closed object. Resetting filled_ and at_ keeps Next from reading places
// left over from the folder before.
void TPosixDir::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.reset();
    filled_ = at_ = 0;
}

// Takes over fd, which Close() later closes. A negative fd is a failed open, so errno must still
// be that of the open.
SysError TPosixDir::Adopt(int fd)
{
    if (fd < 0) return LastSysError();
    fd_ = fd;
    buffer_ = std::make_unique_for_overwrite<char[]>(BufferSize);
    return ERROR_SUCCESS;
}

SysError TPosixDir::Open(const QString& path, bool followLink)
{
    // One object can serve for folder after folder; when the new one cannot be opened, it is left
    // closed.
    Close();
    const QByteArray name = EncodeFileName(path);
    const int fd = open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    // A file, or a link where none may be followed: not a folder.
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) return ERROR_DIRECTORY;
    return Adopt(fd);
}

// Looks rawName up in the parent's descriptor, so a rename further up the path changes nothing.
// parent must be another object, because Close() comes first and drops the descriptor held here.
SysError TPosixDir::OpenAt(const TPosixDir& parent, const QByteArray& rawName)
{
    Close();
    if (!parent.IsOpen()) return ERROR_INVALID_HANDLE;
    const int fd = openat(parent.fd_, rawName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) return ERROR_DIRECTORY;
    return Adopt(fd);
}

// False means the end or a failure, and error tells which. Entries come out of a block that
// getdents64 fills, so the kernel is asked again only when the block is used up.
bool TPosixDir::Next(TPosixDirEntry& entry, SysError& error)
{
    error = ERROR_SUCCESS;
    if (fd_ < 0) {
        error = ERROR_INVALID_HANDLE;
        return false;
    }
    for (;;) {
        if (at_ >= filled_) {
            const ssize_t got = getdents64(fd_, buffer_.get(), BufferSize);
            if (got <= 0) {
                // A folder removed while it is read ends, as POSIX has it
                // (and the C library's folder stream does).
                if (got < 0 && errno != ENOENT) error = LastSysError();
                filled_ = at_ = 0;
                return false;
            }
            filled_ = static_cast<int>(got);
            at_ = 0;
        }
        const auto* d = reinterpret_cast<const dirent64*>(buffer_.get() + at_);
        // Records differ in length, so each tells the step to the next. The step comes before the
        // skips below, which would otherwise meet the same entry for ever.
        at_ += d->d_reclen;
        // Some file systems leave deleted entries in place with no inode.
        if (d->d_ino == 0) continue;
        const char* n = d->d_name;
        // Leaves out "." and ".." alone; names such as "..a" go through. A walk down the tree
        // would otherwise come back to where it is.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        entry.RawName = QByteArray(n);
        entry.NameValid = DecodeFileName(entry.RawName, entry.Name);
        // The type comes with the entry and costs no status call. Some file systems do not give
        // it; for peUnknown the caller needs StatAt to learn it.
        switch (d->d_type) {
        case DT_REG: entry.Type = peFile; break;
        case DT_DIR: entry.Type = peDirectory; break;
        case DT_LNK: entry.Type = peSymlink; break;
        case DT_UNKNOWN: entry.Type = peUnknown; break;
        default: entry.Type = peOther; break;
        }
        return true;
    }
}

SysError TPosixDir::StatSelf(TPosixStat& out) const
{
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    return PosixStatFd(fd_, out);
}

// An empty rawName does not stand for the folder itself, as AT_EMPTY_PATH is not set; StatSelf is
// for that.
SysError TPosixDir::StatAt(const QByteArray& rawName, bool followLinks, TPosixStat& out) const
{
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    return StatxAt(fd_, rawName.constData(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

// directory must fit the entry: unlinkat refuses a folder without AT_REMOVEDIR and anything else
// with it. A folder must be empty; of a link, the link itself goes.
SysError TPosixDir::RemoveAt(const QByteArray& rawName, bool directory) const
{
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    if (unlinkat(fd_, rawName.constData(), directory ? AT_REMOVEDIR : 0) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

SysError TPosixDir::ChmodSelf(uint32_t mode) const
{
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    return PosixChmodFd(fd_, mode);
}

// Flags of 0 mean that a link is followed, so the mode lands on its target.
SysError TPosixDir::ChmodAt(const QByteArray& rawName, uint32_t mode) const
{
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    if (fchmodat(fd_, rawName.constData(), static_cast<mode_t>(mode & 07777), 0) != 0) return LastSysError();
    return ERROR_SUCCESS;
}

// Gives calls that take only a path a way through the open folder, such as "/proc/self/fd/7/name".
// It holds while this object stays open, and in this process only, as /proc/self differs for each.
QString TPosixDir::Anchored(const QString& name) const
{
    return QStringLiteral("/proc/self/fd/%1/").arg(fd_) + name;
}

}  // namespace corvasta
