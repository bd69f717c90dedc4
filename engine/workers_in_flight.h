#pragma once
// Workers kept in flight by a run that accounts their results in the order
// it started them: the backup's copies and the verification's compares.
// Each worker runs on a thread the copy workers keep for the next one (see
// TCopyThread); the run only decides how many may be under way and when it
// must account the first in line before starting another.
#include "engine/deflate_pool.h"

#include <algorithm>
#include <cstddef>
#include <deque>

namespace corvasta {

// Workers (done or not) that may wait to be accounted, per worker that may
// be working: each holds its worker until then.
inline constexpr size_t DoneWorkersPerWorking = 2;

// Workers that share nothing but their files: one per core, and at least a
// few, so that the run's own work (walking folders, accounting results) goes
// on beside them and a file that waits on the disk does not hold the rest.
inline size_t WorkersInFlightLimit()
{
    return std::max<size_t>(4, static_cast<size_t>(TDeflatePool::Cores()));
}

// Makes room for one more worker in inFlight (oldest first; Entry::Thread
// points at the worker). The first in line is accounted (finishOldest takes
// it off the front) as soon as it is done; the run waits for it only while
// limit workers are still working (a slow one in front does not hold back
// the cores behind it) or while many done ones wait behind it. Returns at
// once when stopped() holds: the caller then finishes what is left.
template <class Entry, class Stopped, class FinishOldest>
void MakeRoomInFlight(const std::deque<Entry>& inFlight, size_t limit, Stopped stopped, FinishOldest finishOldest)
{
    for (;;) {
        while (!inFlight.empty() && !stopped() && inFlight.front().Thread->Done()) finishOldest();
        if (inFlight.empty() || stopped()) return;
        const auto working = static_cast<size_t>(std::count_if(
            inFlight.begin(), inFlight.end(), [](const Entry& e) { return !e.Thread->Done(); }));
        if (working < limit && inFlight.size() < limit * DoneWorkersPerWorking) return;
        finishOldest();
    }
}

}  // namespace corvasta
