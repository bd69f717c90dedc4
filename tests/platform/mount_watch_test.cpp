// The watch on the mount table sees a file system mounted and unmounted
// (in a mount namespace of a child process, where the test may mount), each
// change once, and nothing while nothing changes.
//
// A namespace starts with copies of the mounts of the one it came from, and
// the kernel detaches such a copy, marking the table, when the folder it
// stands on is removed elsewhere. No test mounts in the machine's namespace
// (support/own_mounts.h), so none of theirs is copied here and any mark
// but the test's own is a fault.
#include "platform/mount_watch.h"
#include "support/tiny_fs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>

namespace corvasta {
namespace {

TEST(MountWatch, AMountAndAnUnmountAreEachSeenOnce)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString outer = tmp.filePath(QStringLiteral("outer"));
    ASSERT_TRUE(QDir().mkpath(outer));
    // The watch sees the child's own table, which nothing else on the
    // machine changes: its mounts propagate neither way.
    struct stat machine {};
    ASSERT_EQ(stat("/proc/self/ns/mnt", &machine), 0);
    const int rc = testing::InTinyFileSystem(outer, 256, [&] {
        struct stat own {};
        if (stat("/proc/self/ns/mnt", &own) != 0 || own.st_ino == machine.st_ino) return 13;
        TMountWatch watch;
        if (!watch.Valid()) return 1;
        if (watch.Changed(200)) return 2;  // nothing changed yet
        const QByteArray inner = QFile::encodeName(outer + QStringLiteral("/inner"));
        if (!QDir().mkpath(QString::fromUtf8(inner))) return 10;
        if (mount("tmpfs", inner.constData(), "tmpfs", 0, "size=64k") != 0) return 11;
        if (!watch.Changed(2000)) return 3;
        if (watch.Changed(200)) return 4;  // the same change once
        if (umount(inner.constData()) != 0) return 12;
        if (!watch.Changed(2000)) return 5;
        if (watch.Changed(200)) return 6;  // the unmount once too
        return 0;
    });
    if (rc == -1) {
        GTEST_SKIP() << "no mount namespace can be made here (it needs root or user namespaces)";
    }
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace corvasta
