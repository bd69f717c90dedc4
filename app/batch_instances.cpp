#include "app/batch_instances.h"

#include "app/instance_manager.h"
#include "platform/file_locks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <unistd.h>

namespace corvasta {

namespace {

const QLatin1String MarkPrefix("batch-");
const QLatin1String CloseSuffix(".close");

// The mark of this process, while it has one.
std::atomic<const TBatchInstanceMark*> ownMark{nullptr};
QString ownCloseFile;

}  // namespace

TBatchInstanceMark::TBatchInstanceMark(QString file, int fd) : file_(std::move(file)), fd_(fd)
{
    // A request left for an earlier process of the same number is not ours.
    QFile::remove(file_ + CloseSuffix);
    ownCloseFile = file_ + CloseSuffix;
    ownMark = this;
}

TBatchInstanceMark::~TBatchInstanceMark()
{
    ownMark = nullptr;
    QFile::remove(file_ + CloseSuffix);
    PosixReleaseLockFile(file_, fd_);
}

std::unique_ptr<TBatchInstanceMark> MarkBatchInstance()
{
    const QString folder = InstanceFolder();
    if (folder.isEmpty()) return nullptr;
    const QString file = folder + QLatin1Char('/') + MarkPrefix + QString::number(getpid());
    int fd = -1;
    if (PosixHoldLockFile(file, fd) != ERROR_SUCCESS || fd < 0) return nullptr;
    return std::make_unique<TBatchInstanceMark>(file, fd);
}

pid_t CloseRunningBatchInstance()
{
    const QString folder = InstanceFolder();
    if (folder.isEmpty()) return 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({MarkPrefix + QLatin1Char('*')}, QDir::Files, QDir::Name)) {
        if (name.endsWith(CloseSuffix)) continue;
        bool ok = false;
        const pid_t pid = name.mid(MarkPrefix.size()).toInt(&ok);
        if (!ok || pid <= 0 || pid == getpid()) continue;
        const QString file = dir.filePath(name);
        // The lock is what tells a running start: a name alone may be left
        // over from one that was killed, and its number reused since.
        int fd = -1;
        if (PosixHoldLockFile(file, fd) == ERROR_SUCCESS && fd >= 0) {
            QFile::remove(file + CloseSuffix);
            PosixReleaseLockFile(file, fd);
            continue;
        }
        if (!PosixWriteLockHeld(file)) continue;
        QFile request(file + CloseSuffix);
        if (request.open(QIODevice::WriteOnly)) return pid;
    }
    return 0;
}

bool BatchCloseRequested()
{
    return ownMark.load() && QFileInfo::exists(ownCloseFile);
}

}  // namespace corvasta
