#include "foundation/background_flush.h"
#include "foundation/ext_file_stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace corvasta;

namespace {

// What a flush on the way reports for each kind of descriptor: a failure
// must reach the writer (the system tells it to one flush only), while a
// descriptor that cannot be flushed at all is no failure of the data.
TEST(BackgroundFlush, FailuresReachTheWriterAndUnflushableDescriptorsAreNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("f")));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int regular = open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(regular, 0);
    ASSERT_EQ(write(regular, "data", 4), 4);
    const int closed = open(file.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(closed, 0);
    close(closed);

    struct Case {
        const char* what;
        int fd;
        bool fails;
    } const cases[] = {{"regular file", regular, false}, {"pipe", pipeFds[1], false}, {"closed descriptor", closed, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBackgroundFlush flush(c.fd);
        flush.Request();
        flush.Request();
        // A request not yet taken up when the writer finishes is left to
        // the flush that ends the file: wait for the thread to take it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (c.fails && flush.Failure() == ERROR_SUCCESS && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const SysError finished = flush.Finish();
        EXPECT_EQ(finished != ERROR_SUCCESS, c.fails);
        EXPECT_EQ(flush.Failure(), finished);
        flush.Request();  // after the end: no thread, no change
        EXPECT_EQ(flush.Finish(), finished);
    }
    close(regular);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// A file written past several flush steps, and rewritten after a seek
// while a flush may be running, holds exactly what was written.
TEST(BackgroundFlush, LargeStreamWriteKeepsItsContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("large"));
    std::vector<char> block(1 << 20);
    const int blocks = 200;
    {
        TExtFileStream out(name, fmCreate);
        out.FlushInSteps();
        for (int i = 0; i < blocks; ++i) {
            std::fill(block.begin(), block.end(), static_cast<char>(i));
            ASSERT_EQ(out.Write(block.data(), static_cast<int64_t>(block.size())), static_cast<int64_t>(block.size()));
        }
        out.Seek(0, TSeekOrigin::soBeginning);
        ASSERT_EQ(out.Write("head", 4), 4);
        EXPECT_EQ(out.Close(), ERROR_SUCCESS);
    }
    QFile in(name);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_EQ(in.size(), int64_t(blocks) << 20);
    EXPECT_EQ(in.read(4), QByteArray("head"));
    for (int i = 0; i < blocks; ++i) {
        const QByteArray got = in.read(i == 0 ? (1 << 20) - 4 : 1 << 20);
        ASSERT_EQ(got, QByteArray(got.size(), static_cast<char>(i))) << "block " << i;
    }
}

}  // namespace
