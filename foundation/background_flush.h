#pragma once

#include "platform/sys_errors.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvasta {

// Makes what was written to a descriptor durable on a thread of its own,
// while the writer goes on. A disk that keeps written data in a cache of its
// own empties it only when told to; told once at the end of a large file, it
// left the run waiting a third of a second on data handed over long before.
// The writer must learn of a failure: the system reports it to one flush
// only, so a later flush of the same file says nothing.
class TBackgroundFlush {
public:
    explicit TBackgroundFlush(int fd) : fd_(fd) {}
    ~TBackgroundFlush() { Finish(); }
    TBackgroundFlush(const TBackgroundFlush&) = delete;
    TBackgroundFlush& operator=(const TBackgroundFlush&) = delete;

    // Asks for a flush of all written so far; one still running covers
    // part of it, and the next request the rest.
    void Request();
    // The first failure of a flush so far, without waiting.
    SysError Failure();
    // Waits for the flush running, if any, and ends the thread; a request
    // not yet taken up is left to the flush that ends the file. The first
    // failure of any flush. The descriptor may be closed afterwards.
    SysError Finish();

private:
    void Run();

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool requested_ = false;
    bool stopping_ = false;
    SysError failure_ = ERROR_SUCCESS;
};

}  // namespace corvasta
