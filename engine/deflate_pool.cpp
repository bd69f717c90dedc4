#include "engine/deflate_pool.h"

#include <atomic>

#include "platform/thread_priority.h"

#include <QThread>

#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <new>

#include <unistd.h>

namespace corvasta {

namespace {

// A chunk's output when nothing compresses: the input, stored blocks of at
// most 64 KiB with 5 bytes each, and the closing empty block.
size_t OutputBound(size_t input)
{
    return input + (input / 16000 + 1) * 5 + 64;
}

}  // namespace

void TDeflateChunk::Wait() const
{
    done_.wait(false, std::memory_order_acquire);
}

void TDeflateChunk::MarkDone()
{
    done_.store(true, std::memory_order_release);
    done_.notify_all();
}

void TDeflateChunk::Fail(int result)
{
    Result = result;
    OutSize = 0;
    MarkDone();
}

void TDeflateChunk::Reset()
{
    InputSize = DictSize = OutSize = 0;
    Result = Z_OK;
    Last = false;
    Cancelled.store(false);
    done_.store(false);
}

void TDeflateChunk::Run(z_stream& z, int& zLevel)
{
    int rc = Z_OK;
    try {
        if (zLevel != Level) {
            if (zLevel != INT_MIN) deflateEnd(&z);
            zLevel = INT_MIN;
            z = z_stream{};
            rc = deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            if (rc != Z_OK) return Fail(rc);
            zLevel = Level;
        } else {
            rc = deflateReset(&z);
            if (rc != Z_OK) return Fail(rc);
        }
        if (DictSize > 0) {
            rc = deflateSetDictionary(&z, Input.data(), static_cast<uInt>(DictSize));
            if (rc != Z_OK) return Fail(rc);
        }
        const size_t own = InputSize - DictSize;
        const size_t bound = OutputBound(own);
        if (Output.size() < bound) Output.resize(bound);
        z.next_in = Input.data() + DictSize;
        z.avail_in = static_cast<uInt>(own);
        z.next_out = Output.data();
        z.avail_out = static_cast<uInt>(Output.size());
        // A sync flush ends the chunk on a byte boundary (an empty stored
        // block) without the final block, so that the next chunk's blocks
        // may follow directly. A full flush would write the same bytes; what
        // it adds, forgetting the history, means nothing to a state that
        // ends here, while the next chunk is meant to see this one's end.
        const int flush = Last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            rc = deflate(&z, flush);
            if (rc < 0 && rc != Z_BUF_ERROR) return Fail(rc);
            const bool complete = Last ? rc == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0;
            if (complete) break;
            if (z.avail_out > 0) return Fail(Z_BUF_ERROR);  // no progress although there is room
            const size_t used = Output.size();
            Output.resize(used + used / 2);
            z.next_out = Output.data() + used;
            z.avail_out = static_cast<uInt>(Output.size() - used);
        }
        OutSize = Output.size() - z.avail_out;
        if (Then) Then(*this);
    } catch (const std::bad_alloc&) {
        return Fail(Z_MEM_ERROR);
    }
    MarkDone();
}

// ---------------------------------------------------------------------------

namespace {
std::atomic<bool> reducedLoad{false};
}  // namespace

TLoadLimit::TLoadLimit(bool reduce) : previous_(reducedLoad.exchange(reduce)) {}

TLoadLimit::~TLoadLimit()
{
    reducedLoad = previous_;
}

bool TLoadLimit::Reduced()
{
    return reducedLoad;
}

int TDeflatePool::Cores()
{
    // Asked once: every compression stream wants to know.
    static const int cores = std::max(1, QThread::idealThreadCount());
    return reducedLoad ? 1 : cores;
}

TDeflatePool& TDeflatePool::Instance()
{
    return ForNice(CurrentThreadNice());
}

TDeflatePool& TDeflatePool::ForPriority(TThreadPriority Priority)
{
    return ForNice(std::max(CurrentThreadNice(), ThreadPriorityNice(Priority)));
}

TDeflatePool& TDeflatePool::ForNice(int nice)
{
    // One pool per nice value, each started by a thread of that value, whose
    // threads inherit it (raising a priority again would need privileges).
    // A forked child (a test on a private file system) inherits the pools
    // without their threads: it starts its own and leaves the parent's
    // alone, whose locks may have been held at the fork.
    // The crypto library is set up first: its clean-up at exit then runs
    // after the pools have ended their threads (which encrypt zip entries),
    // so that it still frees what it keeps for each of those threads.
    static const bool cryptoFirst =
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr) == 1;
    (void)cryptoFirst;
    static std::mutex guard;
    // A pool of one worker apart for the runs that keep to one core.
    static std::unique_ptr<TDeflatePool> pools[2][40];
    static pid_t owner = 0;
    static std::vector<TDeflatePool*> inherited;
    nice = std::clamp(nice, -20, 19);
    const int slot = nice + 20;
    std::lock_guard lock(guard);
    const pid_t self = getpid();
    if (owner != self) {
        for (auto& row : pools)
            for (auto& pool : row)
                if (pool) inherited.push_back(pool.release());
        owner = self;
    }
    auto& pool = pools[reducedLoad ? 1 : 0][slot];
    if (!pool) pool.reset(new TDeflatePool(Cores(), nice));
    return *pool;
}

TDeflatePool::TDeflatePool(int threads, int nice)
{
    threads_.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this, nice] { Work(nice); });
}

TDeflatePool::~TDeflatePool()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    // Nobody is left to wait for what was still queued, but fail it all the
    // same so that a waiter could never hang.
    for (auto& chunk : queue_) chunk->Fail(Z_STREAM_ERROR);
}

void TDeflatePool::Submit(std::shared_ptr<TDeflateChunk> chunk)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(chunk));
    }
    wake_.notify_one();
}

void TDeflatePool::Work(int nice)
{
    // Only ever lowered: a worker never runs above the thread that started
    // it.
    if (nice > CurrentThreadNice()) {
        for (const TThreadPriority p : {tpLower, tpLowest, tpIdle}) {
            if (ThreadPriorityNice(p) == nice) SetCurrentThreadPriority(p);
        }
    }
    z_stream z{};
    int zLevel = INT_MIN;  // no deflate state yet
    for (;;) {
        std::shared_ptr<TDeflateChunk> chunk;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) break;
            chunk = std::move(queue_.front());
            queue_.pop_front();
        }
        if (chunk->Cancelled.load(std::memory_order_relaxed)) chunk->Fail(Z_STREAM_ERROR);
        else chunk->Run(z, zLevel);
    }
    if (zLevel != INT_MIN) deflateEnd(&z);
}

}  // namespace corvasta
