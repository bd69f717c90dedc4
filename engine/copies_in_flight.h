#pragma once
// Copies kept in flight on their workers and accounted in the order they
// were started: the one rule the runs that copy many files share (the
// backup's copies, the restore's).
#include "engine/deflate_pool.h"

#include <algorithm>
#include <cstddef>

namespace corvasta {

// How many copies may be working at once where they share nothing but the
// disks: a copy per core (compressing small files keeps them all busy), and
// at least a few, so that the run's own work (times and attributes of
// finished copies) goes on beside the copying.
inline size_t CopiesInFlightPerMachine()
{
    return std::max<size_t>(4, static_cast<size_t>(TDeflatePool::Cores()));
}

// Before the next copy is started: the copies at the front that are done are
// accounted (finishOldest takes the front one off and accounts it). The run
// waits for the first only while limit copies are still working (a slow one
// in front does not hold back the cores behind it), or while many done
// ones wait behind it: each holds its worker until it is accounted.
template <class Copies, class IsDone, class FinishOldest, class Stopped>
void MakeRoomInFlight(Copies& inFlight, size_t limit, IsDone isDone, FinishOldest finishOldest, Stopped stopped)
{
    constexpr size_t DoneCopiesPerWorking = 2;
    for (;;) {
        while (!inFlight.empty() && !stopped() && isDone(inFlight.front())) finishOldest();
        if (inFlight.empty() || stopped()) return;
        const auto working = static_cast<size_t>(
            std::count_if(inFlight.begin(), inFlight.end(), [&](const auto& c) { return !isDone(c); }));
        if (working < limit && inFlight.size() < limit * DoneCopiesPerWorking) return;
        finishOldest();
    }
}

}  // namespace corvasta
