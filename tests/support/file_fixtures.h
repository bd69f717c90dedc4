#pragma once
// Small helpers for tests that work on real files in temporary folders.
#include "support/own_mounts.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvasta::testing {

inline bool WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(data) == data.size();
}

// Incompressible data, the same for the same seed.
inline QByteArray RandomBytes(qsizetype size, quint32 seed = 1)
{
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>(gen.generate() & 0xFF);
    return data;
}

// The names in a folder (hidden ones too), sorted.
inline QStringList FilesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names;
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return f.readAll();
}

// Every entry below root, links not followed: relative name -> content
// (folders "<dir>", links "-> target").
inline std::map<QString, QByteArray> TreeBelow(const QString& root)
{
    std::map<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QFileInfo fi(f);
        entries[QDir(root).relativeFilePath(f)] = fi.isSymLink() ? ("-> " + fi.symLinkTarget().toUtf8())
                                                  : fi.isDir()   ? QByteArray("<dir>")
                                                                 : ReadBytes(f);
    }
    return entries;
}

inline struct stat StatOf(const QString& path, bool follow = true)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (follow) ::stat(name.constData(), &st);
    else ::lstat(name.constData(), &st);
    return st;
}

inline bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Sets the last-write (and last-access) time to secs since 1970 UTC.
inline void SetMtime(const QString& path, int64_t secs, long nsec = 0)
{
    timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(secs);
    ts[0].tv_nsec = nsec;
    ts[1] = ts[0];
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0);
}

inline int64_t MtimeNs(const QString& path)
{
    const struct stat st = StatOf(path);
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

inline bool IsRoot()
{
    return geteuid() == 0;
}

// A temporary folder on a file system with user extended attributes
// (tmpfs in /dev/shm has them); null when none can be had.
inline std::unique_ptr<QTemporaryDir> XattrTempDir()
{
    for (const char* base : {"/dev/shm", "/tmp"}) {
        auto dir = std::make_unique<QTemporaryDir>(QString::fromLatin1(base) + QStringLiteral("/corvasta-test-XXXXXX"));
        if (!dir->isValid()) continue;
        const QString probe = dir->filePath(QStringLiteral("probe"));
        WriteBytes(probe, "x");
        const bool ok = setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
        QFile::remove(probe);
        if (ok) return dir;
    }
    return nullptr;
}

// Sets the time zone for the life of the object (POSIX TZ strings need no
// zone database).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) old_ = std::string(old);
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// A small tmpfs mounted on an empty folder for the life of the object (a
// full disk, a mount point inside a tree), in the test program's own mount
// namespace only (support/own_mounts.h). Check Mounted() and skip the test
// with Reason() when it failed.
class ScopedTmpfs {
public:
    ScopedTmpfs(const QString& mountPoint, int sizeKiB) : path_(QFile::encodeName(mountPoint))
    {
        reason_ = WhyNoOwnMounts();
        if (!reason_.isEmpty()) return;
        const std::string options = "size=" + std::to_string(sizeKiB) + "k,mode=0777";
        mounted_ = mount("corvasta-test", path_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!mounted_) reason_ = QStringLiteral("cannot mount a tmpfs on %1: %2").arg(mountPoint, QString::fromLocal8Bit(strerror(errno)));
    }
    ~ScopedTmpfs()
    {
        if (mounted_) umount2(path_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    std::string Reason() const { return reason_.toStdString(); }

private:
    QByteArray path_;
    QString reason_;
    bool mounted_ = false;
};

}  // namespace corvasta::testing
