#include "engine/deflate_pool.h"

#include <atomic>

#include "platform/thread_priority.h"

#include <QThread>

#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <unistd.h>

namespace corvasta {

namespace {

// A chunk's output when nothing compresses: the input, stored blocks of at
// most 64 KiB with 5 bytes each, and the closing empty block.
size_t OutputBound(size_t input)
{
    return input + (input / 16000 + 1) * 5 + 64;
}

// Below this a judgement costs more than it can save.
constexpr size_t JudgedFrom = 1024;

// Bytes the Huffman coding of the bytes alone would save, from their
// frequencies (the order-0 entropy). Even random bytes show a saving of
// about 23 bytes whatever their length (the estimate's own bias), which a
// block's code table costs more than.
double FrequencySaving(const uint8_t* data, size_t size)
{
    uint32_t counts[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i) ++counts[0][data[i]];
    const double n = static_cast<double>(size);
    double bits = 0;
    for (int b = 0; b < 256; ++b) {
        const uint32_t c = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
        if (c != 0) bits += c * std::log2(n / c);
    }
    return (8.0 * n - bits) / 8.0;
}

// Whether 8-byte sequences of data recur in data or in the history before
// it: a sequence is sampled where its own hash says so (one in 64), so that
// both copies of a repeat are sampled at the same place whatever their
// distance and alignment; more than one sample in 64 seen before means
// matches worth searching for.
bool Recurs(const uint8_t* data, size_t size, const uint8_t* history, size_t historySize)
{
    thread_local std::vector<uint64_t> table;
    size_t entries = 64;
    while (entries < (size + historySize) / 16) entries *= 2;  // at most half full
    if (table.size() < entries) table.resize(entries);
    std::fill_n(table.begin(), entries, 0);
    const size_t mask = entries - 1;
    bool zeroSeen = false;
    size_t samples = 0;
    size_t repeats = 0;
    const auto sample = [&](const uint8_t* bytes, size_t length, bool counted) {
        for (size_t i = 0; i + 8 <= length; ++i) {
            uint64_t v;
            std::memcpy(&v, bytes + i, 8);
            const uint64_t h = v * 0x9E3779B97F4A7C15ull;
            if ((h >> 58) != 0) continue;
            samples += counted ? 1 : 0;
            bool seen = false;
            if (v == 0) {
                seen = zeroSeen;
                zeroSeen = true;
            } else {
                for (size_t s = (h >> 20) & mask;; s = (s + 1) & mask) {
                    if (table[s] == v) {
                        seen = true;
                        break;
                    }
                    if (table[s] == 0) {
                        table[s] = v;
                        break;
                    }
                }
            }
            repeats += counted && seen ? 1 : 0;
        }
    };
    if (history) sample(history, historySize, false);
    sample(data, size, true);
    return repeats * 64 > samples;
}

}  // namespace

bool LooksIncompressible(const uint8_t* data, size_t size, const uint8_t* history, size_t historySize)
{
    if (size < JudgedFrom) return false;
    if (FrequencySaving(data, size) >= static_cast<double>(size) / 100.0 + 64.0) return false;
    // Only the window's worth before data can be referred to.
    const size_t window = history ? std::min(historySize, DeflateDictionarySize) : 0;
    return !Recurs(data, size, history ? history + (historySize - window) : nullptr, window);
}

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
        const size_t own = InputSize - DictSize;
        // Bytes deflate cannot shrink are stored: level 0 of the same state.
        const int level = Level != Z_NO_COMPRESSION && LooksIncompressible(Input.data() + DictSize, own, Input.data(), DictSize)
                              ? Z_NO_COMPRESSION
                              : Level;
        if (zLevel == INT_MIN) {
            z = z_stream{};
            rc = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            if (rc != Z_OK) return Fail(rc);
            zLevel = level;
        } else {
            rc = deflateReset(&z);
            if (rc != Z_OK) return Fail(rc);
            if (zLevel != level) {
                // Right after a reset this only sets the parameters.
                rc = deflateParams(&z, level, Z_DEFAULT_STRATEGY);
                if (rc != Z_OK) return Fail(rc);
                zLevel = level;
            }
        }
        if (DictSize > 0 && level != Z_NO_COMPRESSION) {
            rc = deflateSetDictionary(&z, Input.data(), static_cast<uInt>(DictSize));
            if (rc != Z_OK) return Fail(rc);
        }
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
