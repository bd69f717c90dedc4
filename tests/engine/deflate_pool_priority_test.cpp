// Work handed to the deflate workers by a thread that stands for workers of
// another priority runs at that priority, and never above the thread that
// hands it over.
#include "engine/deflate_pool.h"
#include "platform/thread_priority.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvasta;

namespace {

// The nice value a chunk's follow-up step saw on its worker.
int NiceOnWorker(TDeflatePool& pool)
{
    auto chunk = std::make_shared<TDeflateChunk>();
    chunk->Input.assign(1000, 'x');
    chunk->InputSize = chunk->Input.size();
    chunk->Last = true;
    int seen = -100;
    chunk->Then = [&seen](TDeflateChunk&) { seen = CurrentThreadNice(); };
    pool.Submit(chunk);
    chunk->Wait();
    EXPECT_EQ(chunk->Result, Z_OK);
    return seen;
}

TEST(DeflatePoolPriority, WorkersRunAtTheRequestedPriorityButNeverAboveTheCaller)
{
    // Each case on a thread of its own: a nice value once raised stays.
    struct Case {
        TThreadPriority Caller;
        TThreadPriority Requested;
        int Expected;
    };
    const Case cases[] = {
        {tpNormal, tpLowest, 10},
        {tpNormal, tpIdle, 19},
        {tpLower, tpNormal, 5},   // the caller's lower priority wins
        {tpLowest, tpLower, 10},  // never raised back
    };
    for (const Case& c : cases) {
        int seen = -100;
        int caller = -100;
        std::thread t([&] {
            SetCurrentThreadPriority(c.Caller);
            caller = CurrentThreadNice();
            seen = NiceOnWorker(TDeflatePool::ForPriority(c.Requested));
        });
        t.join();
        if (caller < CurrentThreadNice()) continue;  // the test process itself runs lower
        EXPECT_EQ(seen, std::max(c.Expected, caller)) << c.Caller << " " << c.Requested;
    }
}

}  // namespace
