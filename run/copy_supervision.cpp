// Waiting for the copy worker: its progress arrives on the worker's own
// thread, the run waits with a deadline (last progress + the task's
// time-out), and a worker that stalls is let go, never killed.
#include "run/backup_run_impl.h"

#include "foundation/display_texts.h"
#include "platform/translation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace corvasta {

EngineError TBackupRun::WaitForCopyThread(QString& errText, int& ratio)
{
    errText.clear();
    ratio = -1;
    if (!copyThread_) return 0;
    for (;;) {
        const int64_t remaining = CopyTimeLeftMs();
        // A copy that completed while the run was busy elsewhere is done,
        // however long ago it last reported.
        if (remaining <= 0 && !copyThread_->Done()) break;
        const int64_t waitMs = std::clamp<int64_t>(remaining, 1, 1000);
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
            pending_.Replaced = copyThread_->Replaced();
            pending_.CopyMode = copyThread_->DestModeSet();
            const EngineError code = copyThread_->ErrorCode();
            if (code != 0) errText = copyThread_->SysErrorMsg();
            control_->DetachWorker(copyThread_.get());
            retiredCopy_ = std::move(copyThread_);
            observer_->StepProgress(100);
            return code;
        }
    }
    // Stalled: the worker is cut off and cancelled; it frees itself once
    // its blocked call returns.
    CutProgressLink();
    control_->DetachWorker(copyThread_.get());
    const EngineError code = TCopyThread::Abandon(std::unique_ptr<TCopyThread>(copyThread_.release()));
    observer_->StepProgress(100);
    return code;
}

int64_t TBackupRun::CopyTimeLeftMs()
{
    if (task_.Timeout <= 0) return std::numeric_limits<int64_t>::max();
    // A paused copy never times out. Each copy has its own time: another
    // one's progress says nothing about this one.
    std::atomic<int64_t>& last = progressLink_ ? progressLink_->LastProgressMs : lastProgressMs_;
    if (control_->Paused()) {
        // The copies in flight behind this one are held as well.
        const int64_t now = ClockMs();
        last = now;
        for (TCopyInFlight& later : inFlight_) later.Link->LastProgressMs = now;
    }
    return last.load() + static_cast<int64_t>(task_.Timeout) * 1000 - ClockMs();
}

void TBackupRun::WatchWorker(TCopyThread& worker)
{
    // Reports run on the worker's thread: only a speed limit's wait may
    // hold the worker, never the run's own work.
    worker.SetSynchronizedProgress(false);
    progressLink_ = std::make_shared<TProgressLink>();
    progressLink_->Run = this;
    progressLink_->LastProgressMs = ClockMs();
    progressLink_->LastTick = ClockMs();
    worker.SetOnProgress([link = progressLink_](TFileAction action, int64_t count, bool speedLimit) {
        ProgressHandler(link, action, count, speedLimit);
    });
    copySpeed_ = 0;
    lastProgressMs_ = ClockMs();
    control_->AttachWorker(&worker);
}

TFtpTransferWatch TBackupRun::FtpTransferWatch()
{
    TFtpTransferWatch watch;
    watch.Attach = [this](TCopyThread& worker) { WatchWorker(worker); };
    watch.Detach = [this](TCopyThread& worker) {
        CutProgressLink();
        control_->DetachWorker(&worker);
        observer_->StepProgress(100);
    };
    watch.Stalled = [this] { return CopyTimeLeftMs() <= 0; };
    watch.Canceled = [this] { return control_->Stopped(); };
    watch.Paused = [this] { return control_->Paused(); };
    watch.StallMs = task_.Timeout > 0 ? int64_t{task_.Timeout} * 1000 : 0;
    return watch;
}

// The user who answers the question cancels the run; a run that used up
// its allowance unattended failed, and says so rather than claim a cancel.
void TBackupRun::CountTimeOut(int number)
{
    --timeOutCount_;
    if (errorPrompts_) {
        if (!interaction_->Confirm(TRunQuestion::CancelAfterTimeout,
                                   Tr("Time out while copying files!\r\nCancel backup?")))
            return;
        control_->SetStopped();
        if (buStatus_ == bsOK) buStatus_ = bsCanceled;
        return;
    }
    if (timeOutCount_ > 0) return;
    control_->SetStopped();
    if (buStatus_ == bsOK) {
        buStatus_ = bsTimeout;
        timeOutNumber_ = number;
    }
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
    link->LastProgressMs = link->Run->ClockMs();
    // The run's progress state is shared by the copies in flight.
    std::unique_lock turn(link->Run->progressMutex_);
    link->Run->CopyProgress(action, count, speedLimit, lock, turn, *link);
}

// Runs on the worker's thread with the link and the run's progress state
// held. It lets go of both while it sleeps for the speed limit, and returns
// at once, touching the run no more, when the run cut the link meanwhile:
// the run may be gone by then (a copy given up on after its time-out).
void TBackupRun::CopyProgress(TFileAction action, int64_t count, bool speedLimit, std::unique_lock<std::mutex>& lock,
                              std::unique_lock<std::mutex>& turn, TProgressLink& link)
{
    lastProgressMs_ = ClockMs();
    if (link.LastTick < 0) link.LastTick = ClockMs();
    if (count < 0) {
        link.ItemSize = -count;
        observer_->Action(action);
        if (-count > task_.BufferSize) observer_->StepProgress(0);
        link.LastCount = 0;
        link.LastTick = ClockMs();
        return;
    }
    const int64_t size = link.ItemSize;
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
        const double needMs = static_cast<double>(count - link.LastCount) * 1000.0 / (static_cast<double>(limit) * 1024.0);
        while (static_cast<double>(t - link.LastTick) < needMs) {
            const double left = needMs - static_cast<double>(t - link.LastTick);
            turn.unlock();
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int64_t>(std::llround(left), 1, 50)));
            lock.lock();
            if (link.Detached || Stopped()) return;
            turn.lock();
            t = ClockMs();
        }
    }
    const int64_t e = t - link.LastTick;
    if (speedLimit && e > 0) {
        copyVol_ += count - link.LastCount;
        copyTime_ += std::max<int64_t>(e - control_->TakePausedMs(), 0);
        if (copyTime_ > 0) copySpeed_ = copyVol_ * 1000 / copyTime_;
        link.LastTick = t;
        link.LastCount = count;
    }
    if (copySpeed_.load() > 0) observer_->Speed(SizeStr(copySpeed_.load()) + QLatin1String("/s"));
    lastProgressMs_ = ClockMs();
    link.LastProgressMs = lastProgressMs_.load();
}

}  // namespace corvasta
