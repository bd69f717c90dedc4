#pragma once
// Scheduling priority of worker threads. Lower priorities lower the
// calling thread's nice value; raising above normal needs privileges this
// program does not ask for and is left out without an error.
namespace corvasta {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Applies priority to the calling thread, never raising it above what the
// thread already has.
void SetCurrentThreadPriority(TThreadPriority priority);

// The nice value SetCurrentThreadPriority gives, or -1 for the priorities
// that keep the inherited one.
int ThreadPriorityNice(TThreadPriority priority);

// The calling thread's nice value (0 normal, 19 idle), which the threads it
// starts begin with.
int CurrentThreadNice();

// The same, asked of the system once per thread and then remembered: for a
// thread that starts workers file after file. The program changes a
// thread's nice value only through SetCurrentThreadPriority, which keeps
// what is remembered right; a change made around it is not seen.
int RememberedThreadNice();

}  // namespace corvasta
