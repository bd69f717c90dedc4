/*
 * Translates codes between a run and its display, and carries pause and cancel requests from other
 * threads to the run and its copy workers. Pause and Cancel change the state under one mutex, pass
 * it on to the attached workers and then wake the threads waiting on the condition variable. The
 * run attaches each worker and blocks in WaitWhilePaused, while paused time gathers until
 * TakePausedMs collects it.
 */
#include "run/run_interfaces.h"

#include "engine/copy_thread.h"
#include "foundation/display_texts.h"

#include <algorithm>

namespace corvasta {

int ActionToModalResult(int action)
{
    switch (action) {
    case 1: return mrShutdown;
    case 2: return mrLogOff;
    case 3: return mrStandby;
    case 4: return mrHibernate;
    default: return mrActionNone;
    }
}

TBuResult ModalResultToBuResult(int closingCode)
{
    // The log flag is masked off first, so 0x109 is read as 9 and gives brShutdown.
    switch (closingCode & ~mrShowLogFlag) {
    case mrCanceled: return brError;
    case mrShutdown: return brShutdown;
    case mrLogOff: return brLogOff;
    case mrStandby: return brStandby;
    case mrHibernate: return brHibernate;
    case mrRepeat: return brRepeat;
    default: return brOK;
    }
}

QString CopiedOfTaskText(const TRunCounters& c)
{
    // With TaskFiles at -1 the maximum is ProcessedFiles; with 100 selected and 40 processed it is
    // 100.
    const int files = std::max(c.TaskFiles, c.ProcessedFiles);
    const int64_t bytes = c.TaskBytes >= 0 ? std::max(c.TaskBytes, c.ProcessedBytes) : c.ProcessedBytes;
    return CopiedFilesText(c.CopiedFiles, files, c.CopiedBytes, bytes);
}

bool ErrorPromptsAllowed(TInteraction mode)
{
    return mode == iaPrompt || mode == iaErrorPrompt;
}

bool MediumPromptsAllowed(TInteraction mode)
{
    return ErrorPromptsAllowed(mode) || mode == iaQuietError;
}

int RunWaitValue(TInteraction mode, int autoWaitTime)
{
    switch (mode) {
    case iaDelay: return autoWaitTime;
    case iaQuiet: return -1;
    case iaErrorPrompt: return autoWaitTime + 4096;
    case iaQuietError: return -2;
    default: return 0;
    }
}

// --- TRunControl ---------------------------------------------------------------

void TRunControl::notify()
{
    { std::lock_guard lock(mutex_); }
    // The mutex was taken and released just before, so a waiter that had tested its condition is
    // already asleep and gets this wake-up.
    changed_.notify_all();
}

void TRunControl::Pause(bool on)
{
    {
        std::lock_guard lock(mutex_);
        // A repeated pause must not restart pauseStart_, or the time paused so far would be lost.
        if (paused_.load() == on) return;
        paused_ = on;
        if (on) {
            pauseStart_ = std::chrono::steady_clock::now();
        } else {
            pausedMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               pauseStart_)
                             .count();
        }
        for (TCopyThread* w : workers_)
            if (!w->Done()) w->SetPaused(on);
    }
    changed_.notify_all();
}

void TRunControl::Cancel(bool all)
{
    {
        std::lock_guard lock(mutex_);
        // A cancel of all tasks is never weakened by a later cancel of this one.
        if (all || cancelStatus_.load() == bsOK) cancelStatus_ = all ? bsCancelAll : bsCanceled;
        stopped_ = true;
        // A cancel ends an open pause and books its time, as resuming would.
        if (paused_) {
            paused_ = false;
            pausedMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               pauseStart_)
                             .count();
        }
        for (TCopyThread* w : workers_) w->Cancel();
    }
    changed_.notify_all();
}

void TRunControl::StopWaiting()
{
    stopWait_ = true;
    notify();
}

void TRunControl::Reset()
{
    std::lock_guard lock(mutex_);
    stopped_ = false;
    paused_ = false;
    cancelStatus_ = bsOK;
    stopWait_ = false;
    workers_.clear();
    pausedMs_ = 0;
}

void TRunControl::AttachWorker(TCopyThread* worker)
{
    std::lock_guard lock(mutex_);
    if (!worker) return;
    workers_.push_back(worker);
    // A worker attached late takes over the current state; under the mutex no Pause or Cancel can
    // slip in between.
    if (stopped_) worker->Cancel();
    else if (paused_) worker->SetPaused(true);
}

void TRunControl::DetachWorker(TCopyThread* worker)
{
    std::lock_guard lock(mutex_);
    // The list holds plain pointers that Pause and Cancel dereference, so a worker must be
    // detached before it is destroyed.
    std::erase(workers_, worker);
}

void TRunControl::WaitWhilePaused()
{
    std::unique_lock lock(mutex_);
    // SetStopped leaves paused_ set, so the stop has to be tested as well.
    const auto goesOn = [this] { return !paused_.load() || stopped_.load(); };
    if (goesOn()) return;
    ++held_;
    // Whoever waits for the run to hold (WaitFor) is woken.
    changed_.notify_all();
    changed_.wait(lock, goesOn);
    --held_;
}

int64_t TRunControl::TakePausedMs()
{
    std::lock_guard lock(mutex_);
    int64_t ms = pausedMs_;
    pausedMs_ = 0;
    if (paused_) {
        const auto now = std::chrono::steady_clock::now();
        ms += std::chrono::duration_cast<std::chrono::milliseconds>(now - pauseStart_).count();
        // Moving the start avoids counting twice: paused at 0 ms and asked at 300, it returns 300;
        // a resume at 500 adds only 200.
        pauseStart_ = now;
    }
    return ms;
}

}  // namespace corvasta
