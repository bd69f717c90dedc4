#pragma once
// Helpers shared by the copy-engine tests: fixture data, running a worker
// to its end, and streams that misbehave on purpose.
#include "engine/copy_thread.h"
#include "foundation/stream.h"
#include "platform/sys_errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace corvasta::testing {

// The password of the tests of keys and AES archives.
inline const QByteArray ThePassword = "correct horse battery staple";

// The threads a test started from its construction on that still run. The
// threads that ran before are left out: where tests share one process (the
// checking build), an earlier test's thread may still be ending, and one
// that ends meanwhile must not make room for one the test left behind.
// Thread ids are handed out in turn, so a new thread does not take an
// earlier one's id within a test.
class NewThreads {
public:
    NewThreads() : before_(Ids()) {}

    // Those still running, by id and name; empty when none is.
    QString Running() const
    {
        QStringList running;
        for (const QString& id : Ids()) {
            if (before_.contains(id)) continue;
            QFile name(QStringLiteral("/proc/self/task/") + id + QStringLiteral("/comm"));
            running << id + QLatin1Char(' ') +
                           (name.open(QIODevice::ReadOnly) ? QString::fromUtf8(name.readAll().trimmed()) : QString());
        }
        return running.join(QStringLiteral(", "));
    }

    // Waits up to ms milliseconds for every one to end.
    bool AllEnded(int ms = 5000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!Running().isEmpty()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    static QStringList Ids()
    {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QStringList before_;
};

inline QByteArray HexOf(const uint8_t* data, int length)
{
    return QByteArray(reinterpret_cast<const char*>(data), length).toHex();
}

inline QByteArray RandomData(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>(gen.generate() & 0xFF);
    return data;
}

inline uint32_t Crc32(const QByteArray& data)
{
    return static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(data.size())));
}

inline bool PutFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(data) == data.size();
}

inline QByteArray GetFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// Every entry of a folder, hidden ones included.
inline QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The sizes every copy kind is tried with, for a block size of 64 KiB: empty,
// one byte, exactly one block, one block and a byte, a few MiB.
inline constexpr int TestBlock = 0x10000;
inline const qsizetype FixtureSizes[] = {0, 1, TestBlock, TestBlock + 1, 3 * 1024 * 1024 + 321};

// Starts a worker and waits for it (servicing its progress reports);
// gives up after a minute so a hang fails instead of blocking the run.
inline EngineError RunWorker(TCopyThread& worker)
{
    worker.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    if (!worker.WaitUntilDone([&] { return std::chrono::steady_clock::now() > deadline; }, 5)) return -1;
    return worker.ErrorCode();
}

// Polls cond for up to ms milliseconds.
template <class Cond>
bool Eventually(Cond cond, int ms = 5000)
{
    for (int i = 0; i < ms; i += 2) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// Abandoned workers count themselves out just before their threads end;
// what the threads do last (freeing the thread-local state of the
// libraries they used) comes after that. The wait goes on until the
// process's threads stop dwindling, so that a test's exit never meets a
// thread halfway out (the leak checker takes that state for lost).
inline bool AbandonedWorkersGone(int before, int ms = 5000)
{
    if (!Eventually([&] { return TCopyThread::AbandonedCount() == before; }, ms)) return false;
    int last = -1;
    int steady = 0;
    for (int waited = 0; waited < ms && steady < 5; waited += 20) {
        const int threads = static_cast<int>(
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        steady = threads == last ? steady + 1 : 0;
        last = threads;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A memory stream that hands out at most chunk bytes per read, as a network
// file system may.
class TDribbleStream : public TMemoryStream {
public:
    TDribbleStream(QByteArray data, int64_t chunk) : TMemoryStream(std::move(data)), chunk_(chunk) {}
    int64_t Read(void* buffer, int64_t count) override { return TMemoryStream::Read(buffer, std::min(count, chunk_)); }

private:
    int64_t chunk_;
};

// Writes fail with the given exception after limit bytes.
template <class E>
class TFailingWriteStream : public TMemoryStream {
public:
    TFailingWriteStream(int64_t limit, E error) : limit_(limit), error_(std::move(error)) {}
    int64_t Write(const void* buffer, int64_t count) override
    {
        if (Size() + count > limit_) throw error_;
        return TMemoryStream::Write(buffer, count);
    }

private:
    int64_t limit_;
    E error_;
};

// Accepts nothing and says so (a short count, no exception).
class TRefusingStream : public TMemoryStream {
public:
    int64_t Write(const void*, int64_t) override { return 0; }
};

// Reading raises; used to prove that a stage did not read at all.
class TUnreadableStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    int64_t Read(void*, int64_t) override { throw EReadError(QStringLiteral("read attempted"), ERROR_READ_FAULT); }
};

}  // namespace corvasta::testing
