#pragma once
// Each test program run as root has a mount namespace of its own, made by
// its main before any thread starts (so that every thread, and every
// program a test starts, sees it): what its tests mount is seen by it
// alone, never by the machine or by a test running beside it, and goes
// with it even when it is killed. The tests' mount helpers mount nowhere
// else.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace corvasta::testing {

// Holds the number of the namespace the test program made for itself.
inline constexpr const char* kOwnMountsVariable = "CORVASTA_TEST_MOUNTS";

// Whether this process is in the namespace its test program made.
inline bool InOwnMounts()
{
    const char* own = std::getenv(kOwnMountsVariable);
    struct stat st {};
    return own && stat("/proc/self/ns/mnt", &st) == 0 && std::to_string(st.st_ino) == own;
}

// Why a test cannot mount here; empty when it can.
inline QString WhyNoOwnMounts()
{
    if (InOwnMounts()) return QString();
    return QStringLiteral("mounting needs root: a test program makes its own mount namespace only when run as root");
}

// Within that, OwnMounts puts the test's thread in a mount namespace of
// its own for as long as the object lives (the windows under test run on
// this thread, so they see the mounts as the program would); the namespace
// it had is entered again at the end. Threads started meanwhile stay in
// the new one.
class OwnMounts {
public:
    OwnMounts()
    {
        original_ = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        // Entering a namespace moves the thread to its root folder: the
        // folder it worked in is taken back with the namespace.
        workingDir_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (original_ < 0 || unshare(CLONE_NEWNS) != 0) return;
        entered_ = true;
        valid_ = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }
    ~OwnMounts()
    {
        if (entered_ && setns(original_, CLONE_NEWNS) == 0 && workingDir_ >= 0 && fchdir(workingDir_) != 0)
            std::abort();  // a test left somewhere else would read and write in the wrong place
        if (original_ >= 0) close(original_);
        if (workingDir_ >= 0) close(workingDir_);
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
    int workingDir_ = -1;
    bool entered_ = false;
    bool valid_ = false;
};

}  // namespace corvasta::testing
