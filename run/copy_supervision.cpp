// Waiting for the copy worker: its progress arrives on the worker's own
// thread, the run waits with a deadline (last progress + the task's
// time-out), and a worker that stalls is let go, never killed.
#include "run/backup_run_impl.h"

#include "foundation/display_texts.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace corvasta {

EngineError TBackupRun::WaitForCopyThread(QString& errText, int& ratio)
{
    errText.clear();
    ratio = -1;
    if (!copyThread_) return 0;
    const int64_t timeoutMs = task_.Timeout > 0 ? static_cast<int64_t>(task_.Timeout) * 1000 : 0;
    for (;;) {
        int64_t waitMs = 1000;
        if (timeoutMs > 0) {
            // A paused copy never times out.
            if (control_->Paused()) lastProgressMs_ = ClockMs();
            const int64_t remaining = lastProgressMs_.load() + timeoutMs - ClockMs();
            if (remaining <= 0) break;
            waitMs = std::clamp<int64_t>(remaining, 1, 1000);
        }
        bool asked = false;
        const bool done = copyThread_->WaitUntilDone(
            [&asked] {
                const bool again = asked;
                asked = true;
                return again;
            },
            static_cast<int>(waitMs));
        if (done) {
            CutProgressLink();
            ratio = copyThread_->Ratio();
            const EngineError code = copyThread_->ErrorCode();
            if (code != 0) errText = copyThread_->SysErrorMsg();
            control_->DetachWorker();
            copyThread_.reset();
            observer_->StepProgress(100);
            return code;
        }
    }
    // Stalled: the worker is cut off and cancelled; it frees itself once
    // its blocked call returns.
    CutProgressLink();
    control_->DetachWorker();
    const EngineError code = TCopyThread::Abandon(std::unique_ptr<TCopyThread>(copyThread_.release()));
    observer_->StepProgress(100);
    return code;
}

void TBackupRun::CutProgressLink()
{
    if (!progressLink_) return;
    {
        std::lock_guard lock(progressLink_->Mutex);
        progressLink_->Detached = true;
    }
    progressLink_.reset();
}

void TBackupRun::ProgressHandler(const std::shared_ptr<TProgressLink>& link, TFileAction action, int64_t count,
                                 bool speedLimit)
{
    std::unique_lock lock(link->Mutex);
    if (link->Detached) return;
    link->Run->CopyProgress(action, count, speedLimit, lock, *link);
}

// Runs on the worker's thread with the link held; it lets go of the link
// only while it sleeps for the speed limit, and returns at once when the
// run cut the link meanwhile.
void TBackupRun::CopyProgress(TFileAction action, int64_t count, bool speedLimit, std::unique_lock<std::mutex>& lock,
                              TProgressLink& link)
{
    lastProgressMs_ = ClockMs();
    if (count < 0) {
        itemSize_ = -count;
        observer_->Action(action);
        if (-count > task_.BufferSize) observer_->StepProgress(0);
        lastCount_ = 0;
        lastTick_ = ClockMs();
        return;
    }
    const int64_t size = itemSize_.load();
    if (size <= 0) {
        observer_->StepProgress(0);
        return;
    }
    observer_->StepProgress(static_cast<int>(std::lround(static_cast<double>(count) * 100.0 / static_cast<double>(size))));
    const int64_t total = totalSize_.load();
    if (req_.Ctx.Settings.ViewSettings.SizeProgress && total > 0)
        observer_->TempTotalProgress(static_cast<int>(static_cast<double>(count) * 100.0 / static_cast<double>(total)));
    observer_->Elapsed(ClockMs());

    // The task's speed limit (kByte/s) holds the worker here until the
    // bytes since the last report have taken their time.
    const int64_t limit = speedLimit ? task_.Speed : 0;
    int64_t t = ClockMs();
    if (limit > 0) {
        const double needMs = static_cast<double>(count - lastCount_) * 1000.0 / (static_cast<double>(limit) * 1024.0);
        while (static_cast<double>(t - lastTick_) < needMs) {
            const double left = needMs - static_cast<double>(t - lastTick_);
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int64_t>(std::llround(left), 1, 50)));
            lock.lock();
            if (link.Detached || Stopped()) return;
            t = ClockMs();
        }
    }
    const int64_t e = t - lastTick_;
    if (speedLimit && e > 0) {
        copyVol_ += count - lastCount_;
        copyTime_ += std::max<int64_t>(e - control_->TakePausedMs(), 0);
        if (copyTime_ > 0) copySpeed_ = copyVol_ * 1000 / copyTime_;
        lastTick_ = t;
        lastCount_ = count;
    }
    if (copySpeed_.load() > 0) observer_->Speed(SizeStr(copySpeed_.load()) + QLatin1String("/s"));
    lastProgressMs_ = ClockMs();
}

}  // namespace corvasta
