// The staging file of an entry deflated for a split archive is the file the
// writer made: it is never looked up by its name again, where another file
// could have been put meanwhile.
#include "engine/zip_write.h"
#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// Every open of a file in a folder, seen before it happens (the opener
// waits for the answer, so none is missed).
class OpenWatch {
public:
    explicit OpenWatch(const QString& dir)
    {
        fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_LARGEFILE);
        if (fd_ < 0) return;
        if (fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                          QFile::encodeName(dir).constData()) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] { Serve(); });
    }
    ~OpenWatch()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool Active() const { return fd_ >= 0; }
    QStringList Opened()
    {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    void Serve()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(fd_, buffer, sizeof(buffer));
            if (n <= 0) continue;
            ssize_t left = n;
            for (auto* m = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(m, left);
                 m = FAN_EVENT_NEXT(m, left)) {
                if (m->fd < 0) continue;
                char target[PATH_MAX];
                const QByteArray link = "/proc/self/fd/" + QByteArray::number(m->fd);
                const ssize_t length = readlink(link.constData(), target, sizeof(target));
                if (length > 0) {
                    std::lock_guard lock(mutex_);
                    opened_ << QFile::decodeName(QByteArray(target, static_cast<qsizetype>(length)));
                }
                const fanotify_response answer{m->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t written = write(fd_, &answer, sizeof(answer));
                close(m->fd);
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    QStringList opened_;
};

TEST(ZipStaging, TheStagingFileIsOpenedOnceByItsMaker)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    const QString staging = tmp.filePath(QStringLiteral("staging"));
    ASSERT_TRUE(QDir().mkpath(src));
    ASSERT_TRUE(QDir().mkpath(staging));
    // Larger than what is staged in memory (a sparse file: quick to read).
    const QString big = src + QStringLiteral("/big.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(StageInMemoryLimit + 1));
    }
    OpenWatch watch(staging);
    if (!watch.Active()) GTEST_SKIP() << "no open notifications here";
    {
        TZipWrite zip(tmp.filePath(QStringLiteral("split.zip")), src, 64 << 20);
        zip.SetTempDir(staging);
        zip.AddFile(big, QStringLiteral("big.bin"), true);
        zip.WriteDirectory();
    }
    const QStringList opened = watch.Opened();
    ASSERT_EQ(opened.size(), 1) << opened.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(opened.front().startsWith(staging + QStringLiteral("/.zip."))) << opened.front().toStdString();
    EXPECT_TRUE(QDir(staging).isEmpty());
}

}  // namespace
