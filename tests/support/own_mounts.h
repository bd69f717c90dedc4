#pragma once
// The test's thread in a mount namespace of its own, for as long as the
// object lives: what it mounts there is seen by this thread alone (and by
// /proc/self/mounts, which is the main thread's view) and vanishes with the
// namespace; nothing propagates to or from the machine. The windows under
// test run on this thread, so they see the mounts as the program would.
//
// A thread of a program with other threads may leave its namespace this
// way (its file-system context becomes its own); the namespace it had is
// entered again at the end. Threads started meanwhile stay in the new one,
// which differs from the machine's only by what the test left mounted.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace corvasta::testing {

class OwnMounts {
public:
    OwnMounts()
    {
        original_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (original_ < 0 || unshare(CLONE_NEWNS) != 0) return;
        entered_ = true;
        valid_ = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }
    ~OwnMounts()
    {
        if (entered_) setns(original_, CLONE_NEWNS);
        if (original_ >= 0) close(original_);
    }
    OwnMounts(const OwnMounts&) = delete;
    OwnMounts& operator=(const OwnMounts&) = delete;

    // False where no namespace can be made (the test needs root).
    bool Valid() const { return valid_; }

    // A small tmpfs on folder; false when it cannot be mounted.
    static bool MountTmpfs(const QString& folder)
    {
        return mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=256k") == 0;
    }
    // folder seen again at onto.
    static bool Bind(const QString& folder, const QString& onto)
    {
        return mount(QFile::encodeName(folder).constData(), QFile::encodeName(onto).constData(), nullptr, MS_BIND,
                     nullptr) == 0;
    }
    static bool Unmount(const QString& folder) { return umount(QFile::encodeName(folder).constData()) == 0; }

private:
    int original_ = -1;
    bool entered_ = false;
    bool valid_ = false;
};

}  // namespace corvasta::testing
