/*
 * Keeps a stamp of one watched file and runs the callback when a newly taken stamp differs from
 * it. Watch chooses the file, stamps it and sets the paths; both watcher signals then lead to
 * Check, which compares, stores and calls.
 */
#include "foundation/file_change_watch.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace corvasta {

TFileChangeWatch::TFileChangeWatch(std::function<void()> changed) : changed_(std::move(changed))
{
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, [this] { Check(); });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] { Check(); });
}

TFileChangeWatch::TStamp TFileChangeWatch::StampOf(const QString& file)
{
    TStamp s;
    struct stat st {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0) return s;
    s.Exists = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Size = st.st_size;
    s.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

void TFileChangeWatch::Watch(const QString& file)
{
    const QString absolute = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    if (absolute == file_) return;
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    file_ = absolute;
    // Stamped before the paths are added: a write in between raises no signal of its own, but the
    // next Check sees the difference.
    stamp_ = StampOf(file_);
    if (file_.isEmpty()) return;
    const QString folder = QFileInfo(file_).absolutePath();
    if (QFileInfo(folder).isDir()) watcher_.addPath(folder);
    if (stamp_.Exists) watcher_.addPath(file_);
}

void TFileChangeWatch::Check()
{
    const TStamp now = StampOf(file_);
    // A replaced file is a new one: its watch is set again.
    if (now.Exists && !watcher_.files().contains(file_)) watcher_.addPath(file_);
    if (now == stamp_) return;
    // Stored before the callback runs, so that a callback which calls Watch does not have the new
    // file's stamp overwritten.
    stamp_ = now;
    if (changed_) changed_();
}

}  // namespace corvasta
