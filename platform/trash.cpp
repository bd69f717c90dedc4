#include "platform/trash.h"

#include "platform/posix_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// The freedesktop trash: an entry is an info file "<name>.trashinfo" in
// <trash>/info (created exclusively, so two deletions never take one name)
// and the item itself renamed to <trash>/files/<name>. Items on the home
// volume go to the home trash, items on other volumes to that volume's
// $topdir/.Trash/$uid or $topdir/.Trash-$uid. Nothing is ever copied: an
// item no trash on its own volume can take stays where it is.

namespace corvasta {

namespace {

struct Trash {
    QString dir;         // holds files/ and info/
    QString pathBase;    // the Path key is relative to this ("" = absolute)
};

std::optional<struct stat> LStat(const QString& path)
{
    struct stat st{};
    if (lstat(EncodeFileName(path).constData(), &st) != 0) return std::nullopt;
    return st;
}

bool MakePrivateDir(const QString& path)
{
    if (mkdir(EncodeFileName(path).constData(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    const auto st = LStat(path);
    return st && S_ISDIR(st->st_mode);
}

bool Prepare(const QString& trashDir)
{
    return MakePrivateDir(trashDir) && MakePrivateDir(trashDir + QStringLiteral("/files")) &&
           MakePrivateDir(trashDir + QStringLiteral("/info"));
}

// The top folder of the volume a path lies on.
QString VolumeTop(const QString& path, dev_t device)
{
    QString top = QFileInfo(path).absolutePath();
    for (;;) {
        const QString parent = QFileInfo(top).absolutePath();
        if (parent == top) return top;
        const auto st = LStat(parent);
        if (!st || st->st_dev != device) return top;
        top = parent;
    }
}

std::optional<Trash> TrashFor(const QString& absolute, dev_t device)
{
    const QString homeTrash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/Trash");
    QDir().mkpath(QFileInfo(homeTrash).absolutePath());
    const auto dataDir = LStat(QFileInfo(homeTrash).absolutePath());
    if (dataDir && dataDir->st_dev == device) {
        if (!Prepare(homeTrash)) return std::nullopt;
        return Trash{homeTrash, QString()};
    }

    const QString top = VolumeTop(absolute, device);
    const QString uid = QString::number(getuid());
    // The shared trash must be a real folder with the sticky bit, else it is
    // not trusted (someone could have planted a link there).
    const QString shared = top + QStringLiteral("/.Trash");
    const auto sharedStat = LStat(shared);
    if (sharedStat && S_ISDIR(sharedStat->st_mode) && (sharedStat->st_mode & S_ISVTX)) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (Prepare(own)) return Trash{own, top};
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (!Prepare(own)) return std::nullopt;
    const auto ownStat = LStat(own);
    if (!ownStat || ownStat->st_uid != getuid()) return std::nullopt;
    return Trash{own, top};
}

}  // namespace

SysError MoveToTrash(const QString& path, const QString& reachedAs, TTrashItem kind)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString from = reachedAs.isEmpty() ? absolute : reachedAs;
    const auto item = LStat(from);
    if (!item) return LastSysError();
    if (absolute == QLatin1String("/")) return ERROR_ACCESS_DENIED;

    const auto trash = TrashFor(absolute, item->st_dev);
    if (!trash) return ERROR_NOT_SUPPORTED;
    if (absolute == trash->dir || absolute.startsWith(trash->dir + QLatin1Char('/'))) return ERROR_ACCESS_DENIED;

    const QString pathValue = trash->pathBase.isEmpty()
                                  ? absolute
                                  : QDir(trash->pathBase).relativeFilePath(absolute);
    const QByteArray info = "[Trash Info]\nPath=" + EncodeFileName(pathValue).toPercentEncoding("/") + "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() +
                            "\n";

    const QString baseName = QFileInfo(absolute).fileName();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name = attempt == 1 ? baseName : baseName + QLatin1Char('.') + QString::number(attempt);
        const QByteArray infoFile = EncodeFileName(trash->dir + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        const int fd = open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return LastSysError();
        }
        const bool written = write(fd, info.constData(), static_cast<size_t>(info.size())) == info.size();
        const bool closed = close(fd) == 0;
        if (!written || !closed) {
            const SysError error = written ? LastSysError() : ERROR_DISK_FULL;
            unlink(infoFile.constData());
            return error;
        }
        const QString target = trash->dir + QStringLiteral("/files/") + name;
        // The kind is looked at right before the rename, long after the
        // caller listed it.
        bool moved = false;
        const SysError err = kind == TTrashItem::NotFolder ? PosixRenameNoFolder(from, target, moved)
                                                           : PosixRenameNoReplace(from, target);
        if (err == ERROR_SUCCESS) return ERROR_SUCCESS;
        // A folder that could not be put back keeps its note: the trash
        // gives it back to its place.
        if (moved) return err;
        unlink(infoFile.constData());
        if (err == ERROR_ALREADY_EXISTS) continue;  // a left-over item without its info file
        return err == ERROR_NOT_SAME_DEVICE ? ERROR_NOT_SUPPORTED : err;
    }
    return ERROR_ALREADY_EXISTS;
}

}  // namespace corvasta
