#pragma once
// Workers kept in flight by a run that accounts their results in the order
// it started them: the backup's copies, the restore's copies and the
// verification's compares. Each worker runs on a thread the copy workers
// keep for the next one (see TCopyThread); the run only decides how many may
// be under way and when it must account the first in line before starting
// another.
#include "engine/deflate_pool.h"

#include <algorithm>
#include <cstddef>

namespace corvasta {

// Workers (done or not) that may wait to be accounted, per worker that may
// be working: each holds its worker until then.
inline constexpr size_t DoneWorkersPerWorking = 2;

// Workers that share nothing but their files: one per core (compressing
// small files keeps them all busy), and at least a few, so that the run's
// own work (walking folders, times and attributes of finished files,
// accounting results) goes on beside them and a file that waits on the disk
// does not hold the rest.
inline size_t WorkersInFlightLimit()
{
    return std::max<size_t>(4, static_cast<size_t>(TDeflatePool::Cores()));
}

// Makes room for one more worker in inFlight (oldest first). The first in
// line is accounted (finishOldest takes it off the front) as soon as isDone
// says so; the run waits for it only while limit workers are still working
// (a slow one in front does not hold back the cores behind it) or while many
// done ones wait behind it. Returns at once when stopped() holds: the caller
// then finishes what is left.
template <class InFlight, class IsDone, class FinishOldest, class Stopped>
void MakeRoomInFlight(const InFlight& inFlight, size_t limit, IsDone isDone, FinishOldest finishOldest, Stopped stopped)
{
    for (;;) {
        while (!inFlight.empty() && !stopped() && isDone(inFlight.front())) finishOldest();
        if (inFlight.empty() || stopped()) return;
        const auto working = static_cast<size_t>(
            std::count_if(inFlight.begin(), inFlight.end(), [&](const auto& e) { return !isDone(e); }));
        if (working < limit && inFlight.size() < limit * DoneWorkersPerWorking) return;
        finishOldest();
    }
}

}  // namespace corvasta
