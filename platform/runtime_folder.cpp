#include "platform/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <vector>

#include <pwd.h>

#include <sys/stat.h>
#include <unistd.h>

namespace corvasta {

namespace {

// Where a folder could not be had, and why (an errno, 0 when its name is
// taken by something that is not private).
struct TFolderFault {
    QString At;
    int Error = 0;
};

// A folder of this user's that nobody else can enter, made when missing:
// what lies in it decides which runs may start. Empty when the name is
// taken by something else.
QString PrivateFolder(const QString& folder, bool create, TFolderFault* fault = nullptr)
{
    if (folder.isEmpty()) return QString();
    const QByteArray path = QFile::encodeName(folder);
    const auto failed = [&](int error) {
        if (fault) *fault = {folder, error};
        return QString();
    };
    if (create && mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return failed(errno);
    struct stat st{};
    if (lstat(path.constData(), &st) != 0) return failed(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return failed(0);
    if ((st.st_mode & 07777) != 0700 && (!create || chmod(path.constData(), 0700) != 0)) return failed(create ? errno : 0);
    return folder;
}

// The user's cache folder, made when missing, when only the user (or the
// system) can put anything into it: a name in a folder others may write
// to could be taken by them first.
QString OwnCacheFolder(const QString& cache, TFolderFault* fault = nullptr)
{
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) return QString();
    const QByteArray path = QFile::encodeName(cache);
    const auto failed = [&](int error) {
        if (fault) *fault = {cache, error};
        return QString();
    };
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        if (!QDir().mkpath(cache)) return failed(error);
    }
    struct stat st{};
    if (stat(path.constData(), &st) != 0) return failed(errno);
    if (!S_ISDIR(st.st_mode)) return failed(0);
    if (st.st_uid != geteuid() && st.st_uid != 0) return failed(0);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return failed(0);
    return cache;
}

}  // namespace

QString PrivateRuntimeFolder()
{
    const QString runtime = PrivateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), false);
    if (!runtime.isEmpty()) return PrivateFolder(runtime + QStringLiteral("/corvasta"), true);
    // Never the shared temporary folder: anyone can make a name there first
    // (a folder of the right name but not private is refused, and the lock
    // with it).
    const QString cache = OwnCacheFolder(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    if (cache.isEmpty()) return QString();
    return PrivateFolder(cache + QStringLiteral("/corvasta-runtime-") + QString::number(geteuid()), true);
}

QString AccountLockFolder(QString* failedAt, int* error)
{
    struct passwd entry{};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QString();
    const QString home = QFile::decodeName(found->pw_dir);
    if (!QDir::isAbsolutePath(home) || !QFileInfo(home).isDir()) return QString();
    TFolderFault fault;
    const QString cache = OwnCacheFolder(home + QStringLiteral("/.cache"), &fault);
    const QString folder =
        cache.isEmpty() ? QString()
                        : PrivateFolder(cache + QStringLiteral("/corvasta-tasks-") + QString::number(geteuid()), true, &fault);
    if (folder.isEmpty()) {
        if (failedAt) *failedAt = fault.At;
        if (error) *error = fault.Error;
    }
    return folder;
}

}  // namespace corvasta
