#pragma once
// The engine's deflate workers: one set of threads (one per core, started
// on first use) shared by every compression stream that splits a large
// input into chunks. A chunk is compressed on its own with the 32 KiB of
// input before it as the dictionary, so the ratio stays close to that of
// one stream, and ends on a byte boundary (or, the last one, with the final
// block), so that the outputs written one after the other form one raw
// deflate stream.
#include <zlib.h>

#include "engine/unset_bytes.h"
#include "platform/thread_priority.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

// The window of raw deflate data: what a chunk may refer back to.
inline constexpr size_t DeflateDictionarySize = 32 * 1024;

// Whether deflate would gain next to nothing on these bytes (compressed,
// encrypted or random content): coding the bytes by their frequencies would
// save under about 1 %, and no 8-byte sequence recurs among positions
// picked by their content. Such bytes are stored as they are (deflate's
// level 0), which costs a copy where the search for matches that are not
// there costs as much as compressing text. Inputs under 1 KiB are never
// judged so. History: the input just before data (up to deflate's window),
// whose repeats in data count as matches.
bool LooksIncompressible(const uint8_t* data, size_t size, const uint8_t* history = nullptr,
                         size_t historySize = 0);

struct TDeflateChunk {
    // The dictionary (the input just before this chunk, up to 32 KiB)
    // followed by the chunk's own input. Input and Output are always
    // written before they are read (up to InputSize and OutSize).
    TUnsetBytes Input;
    size_t DictSize = 0;
    size_t InputSize = 0;  // bytes of Input in use, dictionary included
    int Level = Z_DEFAULT_COMPRESSION;
    bool Last = false;

    TUnsetBytes Output;
    size_t OutSize = 0;
    int Result = Z_OK;  // zlib's error code when the chunk failed

    // Run on the worker after a successful compression, before the chunk
    // is marked done (the owner's further work on the output, such as
    // encrypting it); it must not throw.
    std::function<void(TDeflateChunk&)> Then;

    // Set by the owner when it no longer wants the result: a chunk still
    // waiting is then skipped.
    std::atomic<bool> Cancelled{false};

    bool Done() const { return done_.load(std::memory_order_acquire); }
    void Wait() const;

    // Compresses Input into Output with z, a raw deflate state of this
    // thread (reset here), and marks the chunk done.
    void Run(z_stream& z, int& zLevel);
    // Marks the chunk done with an error, without compressing.
    void Fail(int result);

    // For reuse by the same owner.
    void Reset();

private:
    void MarkDone();
    std::atomic<bool> done_{false};
};

// While one lives, the engine's workers (compression, encryption, folder
// reading) keep to one core: a backup that is to leave the processor to
// other work ("Reduce CPU usage"). Workers started before keep their count.
class TLoadLimit {
public:
    explicit TLoadLimit(bool reduce);
    ~TLoadLimit();
    TLoadLimit(const TLoadLimit&) = delete;
    TLoadLimit& operator=(const TLoadLimit&) = delete;

    static bool Reduced();

private:
    bool previous_;
};

class TDeflatePool {
public:
    // The engine's pool for chunks of streams written by threads of the
    // calling thread's priority (nice value), started on the first call by
    // such a thread: its workers run at the priority of the copy workers
    // they serve, so that a backup run in the background stays there.
    static TDeflatePool& Instance();
    // The pool whose workers run at Priority, or at the calling thread's
    // priority when that is lower: for work handed over by a thread that
    // runs at another priority than the workers it stands for.
    static TDeflatePool& ForPriority(TThreadPriority Priority);
    // The cores this process may run on: the workers' count. One while a
    // TLoadLimit asks for a reduced load.
    static int Cores();

    int Threads() const { return static_cast<int>(threads_.size()); }
    void Submit(std::shared_ptr<TDeflateChunk> chunk);

    ~TDeflatePool();
    TDeflatePool(const TDeflatePool&) = delete;
    TDeflatePool& operator=(const TDeflatePool&) = delete;

private:
    TDeflatePool(int threads, int nice);
    static TDeflatePool& ForNice(int nice);
    friend class TLoadLimit;
    void Work(int nice);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<TDeflateChunk>> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace corvasta
