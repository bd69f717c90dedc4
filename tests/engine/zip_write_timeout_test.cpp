// The zip writer after it gave up on a worker (its time-out), and entry
// names that come twice: the archive holds exactly the entries reported as
// added, back to back, and nothing a given-up worker does reaches it.
#include "engine/zip_archive_files.h"
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "engine_test_support.h"
#include "foundation/qstring_print.h"
#include "support/external_tool.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

uint32_t LE(const QByteArray& data, qsizetype at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(data[at + i]);
    return v;
}

// An unsplit archive whose entries follow one another with nothing between
// them, and whose central directory follows the last: "" or what is wrong.
QString GapsIn(const QString& archive, const QByteArray& password = QByteArray())
{
    const QByteArray bytes = GetFile(archive);
    TZipRead r(archive, password);
    r.ReadDirectory();
    std::vector<std::pair<int64_t, int64_t>> spans;  // offset, length
    for (int i = 0; i < r.Count(); ++i) {
        const TPkHeader& e = r.Entry(i);
        if (e.Offset + 30 > bytes.size()) return QStringLiteral("entry beyond the end");
        const int64_t header = 30 + LE(bytes, e.Offset + 26, 2) + LE(bytes, e.Offset + 28, 2);
        spans.emplace_back(e.Offset, header + e.CSize);
    }
    std::sort(spans.begin(), spans.end());
    int64_t next = 0;
    for (const auto& [offset, length] : spans) {
        if (offset != next) return QStringLiteral("bytes between entries at %1 (entry at %2)").arg(next).arg(offset);
        next = offset + length;
    }
    const qsizetype end = bytes.size() - 22;
    if (end < 0 || LE(bytes, end, 4) != 0x06054b50) return QStringLiteral("no end record");
    if (LE(bytes, end + 16, 4) != static_cast<uint32_t>(next))
        return QStringLiteral("central directory at %1, entries end at %2").arg(LE(bytes, end + 16, 4)).arg(next);
    return QString();
}

// The writer's error code of an add, 0 when it went through.
template <class Add>
int32_t AddCode(Add&& add)
{
    try {
        add();
    } catch (const EZipError& e) {
        return e.ZipError;
    }
    return 0;
}

// A source that hands out its first read and then holds the next one until
// the archive file changes its size (a writer going on with the archive)
// or half a second has passed.
class StallingDestination : public TStream {
public:
    StallingDestination(QString watched, int64_t size) : watched_(std::move(watched)), size_(size) {}

    int64_t Read(void* buffer, int64_t count) override
    {
        if (ownerBack) ++readsAfterOwnerBack;
        inRead = true;
        if (++reads_ >= 2) {
            const auto before = std::filesystem::file_size(watched_.toStdString());
            stalled = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (std::filesystem::file_size(watched_.toStdString()) == before &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const int64_t n = std::min(count, size_ - position_);
        std::memset(buffer, 'S', static_cast<size_t>(std::max<int64_t>(n, 0)));
        position_ += n;
        inRead = false;
        return n;
    }
    int64_t Write(const void*, int64_t) override { throw EWriteError(QStringLiteral("read-only"), ERROR_ACCESS_DENIED); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        if (origin == TSeekOrigin::soCurrent) offset += position_;
        else if (origin == TSeekOrigin::soEnd) offset += size_;
        position_ = offset;
        return position_;
    }
    int64_t Size() override { return size_; }

    std::atomic<bool> stalled{false};
    std::atomic<bool> inRead{false};
    std::atomic<bool> ownerBack{false};
    std::atomic<int> readsAfterOwnerBack{0};

private:
    QString watched_;
    int64_t size_;
    std::atomic<int> reads_{0};
    int64_t position_ = 0;
};

class ZipTimeoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("small%1.txt").arg(i);
            ASSERT_TRUE(PutFile(Path(name), QByteArray(3000 + i, static_cast<char>('a' + i))));
        }
        big = RandomData(6 << 20, 7);
        ASSERT_TRUE(PutFile(Path(QStringLiteral("big.bin")), big));
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    void Add(TZipWrite& w, const QString& name, bool compress = true)
    {
        w.AddFile(Path(name), name, compress);
    }

    // Every entry read back by name; data as the files hold them.
    void ExpectEntries(const QString& archive, const QStringList& names, const QByteArray& password = QByteArray())
    {
        TZipRead r(archive, password);
        r.ReadDirectory();
        QStringList found;
        for (int i = 0; i < r.Count(); ++i) {
            found << r.Filename(i);
            const QString out = Path(QStringLiteral("out.bin"));
            QFile::remove(out);
            r.ExtractToFile(i, out, false);
            EXPECT_EQ(GetFile(out), GetFile(Path(r.Filename(i)))) << r.Filename(i).toStdString();
        }
        EXPECT_EQ(found, names);
    }

    static bool WorkersGone()
    {
        return Eventually([] { return TCopyThread::AbandonedCount() == 0; }, 30000);
    }

    QTemporaryDir dir;
    QByteArray big;
};

TEST_F(ZipTimeoutTest, AStreamGivenUpOnReachesNeitherTheArchiveNorItsSourceAgain)
{
    const QString archive = Path(QStringLiteral("stream.zip"));
    TZipWrite w(archive, dir.path(), QByteArray(), 0, 65536);
    Add(w, QStringLiteral("small1.txt"));
    StallingDestination source(archive, 1 << 20);
    w.OnTimeout = [&] { return source.stalled.load(); };
    EXPECT_EQ(AddCode([&] { w.AddStream(source, QStringLiteral("stream.bin"), false); }), 0x4111);
    source.ownerBack = true;
    EXPECT_FALSE(source.inRead.load()) << "the caller may free its stream once the add returned";
    w.OnTimeout = nullptr;
    // The writer goes on while the given-up worker still has a block in hand.
    Add(w, QStringLiteral("small2.txt"));
    ASSERT_TRUE(WorkersGone());
    Add(w, QStringLiteral("small3.txt"));
    w.WriteDirectory();
    EXPECT_EQ(source.readsAfterOwnerBack.load(), 0);
    EXPECT_EQ(GapsIn(archive).toStdString(), "");
    const ToolResult t = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    EXPECT_EQ(t.ExitCode, 0) << t.Output.toStdString();
    ExpectEntries(archive, {QStringLiteral("small1.txt"), QStringLiteral("small2.txt"), QStringLiteral("small3.txt")});
}

// The worker of a file, or the copy of its staged data into the segments,
// given up on at various points: that entry fails with the time-out, and the
// archive goes on with the next entries as if it had never been tried.
TEST_F(ZipTimeoutTest, AFileGivenUpOnLeavesTheArchiveWhole)
{
    enum When { AtOnce, WhilePlaced };
    const struct {
        const char* name;
        int64_t maxSize;
        QByteArray password;
        bool compress;
        When when;
    } cases[] = {
        {"deflated into the archive", 0, {}, true, AtOnce},
        {"stored into the archive", 0, {}, false, AtOnce},
        {"encrypted into the archive", 0, "secret", true, AtOnce},
        {"deflated into a staging stream", 1 << 20, {}, true, AtOnce},
        {"staged data placed into segments", 1 << 20, {}, true, WhilePlaced},
        {"stored file placed into segments", 1 << 20, {}, false, WhilePlaced},
        {"encrypted and placed into segments", 1 << 20, "secret", true, WhilePlaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = Path(QStringLiteral("file.zip"));
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("file.*")})) QFile::remove(Path(f));
        {
            TZipWrite w(archive, dir.path(), c.maxSize, c.password, 0, 65536);
            Add(w, QStringLiteral("small1.txt"), c.compress);
            bool placing = false;
            w.OnProgress = [&](TFileAction action, int64_t, bool) {
                if (action == acZipCopy || action == acSegmentCopy) placing = true;
            };
            w.OnTimeout = [&] { return c.when == AtOnce || placing; };
            EXPECT_EQ(AddCode([&] { Add(w, QStringLiteral("big.bin"), c.compress); }), 0x4111);
            w.OnTimeout = nullptr;
            w.OnProgress = nullptr;
            Add(w, QStringLiteral("small2.txt"), c.compress);
            Add(w, QStringLiteral("small3.txt"), c.compress);
            ASSERT_TRUE(WorkersGone());
            w.WriteDirectory();
            EXPECT_NO_THROW(w.Verify());
            EXPECT_EQ(w.Count(), 3);
        }
        if (c.maxSize == 0) {
            EXPECT_EQ(GapsIn(archive, c.password).toStdString(), "");
            if (c.password.isEmpty()) {
                const ToolResult t = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
                EXPECT_EQ(t.ExitCode, 0) << t.Output.toStdString();
            }
        }
        ExpectEntries(archive, {QStringLiteral("small1.txt"), QStringLiteral("small2.txt"), QStringLiteral("small3.txt")},
                      c.password);
    }
}

// Freed at once after it gave up on a worker: what the worker still does
// goes nowhere (the checking build sees every stray access).
TEST_F(ZipTimeoutTest, AWriterFreedWhileAWorkerItGaveUpOnStillRuns)
{
    for (const QByteArray& password : {QByteArray(), QByteArray("secret")}) {
        const QString archive = Path(QStringLiteral("freed.zip"));
        auto w = std::make_unique<TZipWrite>(archive, dir.path(), password, 0, 65536);
        w->OnTimeout = [] { return true; };
        EXPECT_EQ(AddCode([&] { Add(*w, QStringLiteral("big.bin")); }), 0x4111);
        w.reset();
        EXPECT_TRUE(WorkersGone());
        EXPECT_TRUE(QFile::remove(archive));
    }
    // The same for a split archive while the staged data are placed.
    const QString archive = Path(QStringLiteral("split.zip"));
    auto w = std::make_unique<TZipWrite>(archive, dir.path(), 1 << 20, QByteArray(), 0, 65536);
    bool placing = false;
    w->OnProgress = [&](TFileAction action, int64_t, bool) {
        if (action == acZipCopy || action == acSegmentCopy) placing = true;
    };
    w->OnTimeout = [&] { return placing; };
    EXPECT_EQ(AddCode([&] { Add(*w, QStringLiteral("big.bin"), false); }), 0x4111);
    w.reset();
    EXPECT_TRUE(WorkersGone());
}

TEST_F(ZipTimeoutTest, AnEntryNameIsWrittenOnce)
{
    QDir().mkpath(Path(QStringLiteral("folder")));
    const QString archive = Path(QStringLiteral("names.zip"));
    {
        TZipWrite w(archive, dir.path());
        w.AddDir(Path(QStringLiteral("folder")));
        Add(w, QStringLiteral("small1.txt"));
        EXPECT_TRUE(w.HasEntry(QStringLiteral("small1.txt")));
        EXPECT_TRUE(w.HasEntry(QStringLiteral("folder"), true));
        EXPECT_FALSE(w.HasEntry(QStringLiteral("folder")));
        const int64_t size = QFileInfo(archive).size();

        // A second folder entry of a name is left out; a second file entry
        // is refused (file exists), whatever the way it comes.
        w.AddDir(Path(QStringLiteral("folder")));
        w.AddDir(Path(QStringLiteral("folder")), QStringLiteral("folder/"));
        EXPECT_EQ(AddCode([&] { w.AddFile(Path(QStringLiteral("small2.txt")), QStringLiteral("small1.txt"), true); }),
                  0x4114);
        EXPECT_FALSE(w.ErrorFlag());
        TMemoryStream stream(QByteArray("stream data"));
        EXPECT_EQ(AddCode([&] { w.AddStream(stream, QStringLiteral("small1.txt"), true); }), 0x4114);
        EXPECT_EQ(QFileInfo(archive).size(), size);
        EXPECT_EQ(w.Count(), 2);

        // Added ahead: against the archive and against what waits with it.
        TFindData find;
        find.FileSize = 3002;
        const int first = w.AddFileAhead(Path(QStringLiteral("small2.txt")), QStringLiteral("small2.txt"), find, true);
        const int second = w.AddFileAhead(Path(QStringLiteral("small3.txt")), QStringLiteral("small2.txt"), find, true);
        const int third = w.AddFileAhead(Path(QStringLiteral("small3.txt")), QStringLiteral("small1.txt"), find, true);
        std::map<int, int32_t> codes;
        for (const auto& r : w.TakeFinished(true)) codes[r.Id] = r.Code;
        EXPECT_EQ(codes[first], 0);
        EXPECT_EQ(codes[second], 0x114);
        EXPECT_EQ(codes[third], 0x114);

        // A folder entry taken back may come again.
        w.AddDir(Path(QStringLiteral("folder")), QStringLiteral("other"));
        EXPECT_EQ(w.RemLastDir(), QStringLiteral("other/"));
        EXPECT_FALSE(w.HasEntry(QStringLiteral("other"), true));
        w.AddDir(Path(QStringLiteral("folder")), QStringLiteral("other"));
        w.WriteDirectory();
    }
    TZipRead r(archive, QByteArray());
    r.ReadDirectory();
    QStringList names;
    for (int i = 0; i < r.Count(); ++i) names << r.Filename(i);
    EXPECT_EQ(names, (QStringList{"folder/", "small1.txt", "small2.txt", "other/"}));
    const ToolResult t = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    EXPECT_EQ(t.ExitCode, 0) << t.Output.toStdString();
}

}  // namespace
