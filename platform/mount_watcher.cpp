/*
 * Keeps one descriptor on the process's mount table; each exception event on it rereads the table
 * and then emits Changed.
 */
#include "platform/mount_watcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace corvasta {

TMountWatcher::TMountWatcher(QObject* parent) : QObject(parent)
{
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // The mark stays until the table is read again from its start.
        char buffer[4096];
        ::lseek(fd_, 0, SEEK_SET);
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
        emit Changed();
    });
}

TMountWatcher::~TMountWatcher()
{
    // The notifier goes first, so that it never watches a descriptor number that is already
    // closed.
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace corvasta

#include "moc_mount_watcher.cpp"
