// How a copy worker runs: on a thread kept for reuse, paused, cancelled or
// abandoned by its owner, and telling its progress on the owner's thread.
#include "engine/copy_thread.h"

#include <linux/capability.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace corvasta {

namespace {

std::atomic<int> abandonedWorkers{0};

// The capabilities the calling thread acts with. They belong to a thread
// and pass to the threads it starts, like its nice value: a worker handed
// to a thread kept from another owner must not read what its owner may not.
std::pair<uint64_t, uint64_t> ThreadCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return {~uint64_t{0}, ~uint64_t{0}};
    return {static_cast<uint64_t>(data[1].effective) << 32 | data[0].effective,
            static_cast<uint64_t>(data[1].permitted) << 32 | data[0].permitted};
}

}  // namespace

// A thread that runs workers one after the other. Idle threads wait in a
// list of the process for a limited time. A worker runs only on a thread
// that has the priority and rights a thread of its own would have had:
// made for the same priority by an owner of the same nice value and
// capabilities (a new thread inherits its creator's, and a thread that
// lowered its priority cannot raise it again).
struct TCopyThread::TWorkerSlot {
    std::mutex Mutex;
    std::condition_variable Changed;
    TCopyThread* Job = nullptr;  // the worker handed over and not yet run
    uint64_t Assigned = 0;       // workers handed over so far
    uint64_t Finished = 0;       // workers returned so far
    TThreadPriority Priority = tpNormal;
    int OwnerNice = 0;           // of the thread that made this one
    std::pair<uint64_t, uint64_t> OwnerRights;  // its capabilities

    // Idle threads wait this long for the next worker, and at most this
    // many wait: enough for a run with a copy on every core and as many
    // returning, so that none is ended only to be started again.
    static constexpr std::chrono::seconds IdleLimit{10};
    static constexpr size_t MaxIdle = 16;

    struct Pool {
        std::mutex Mutex;
        std::vector<std::shared_ptr<TWorkerSlot>> Idle;
    };
    // Never destroyed: idle threads may still wait on it while the process
    // ends. A child process made by fork has none of these threads (and the
    // list's lock may have been held by one of them): it starts a list of
    // its own.
    static Pool*& Current()
    {
        static Pool* pool = [] {
            pthread_atfork(nullptr, nullptr, [] { Current() = new Pool; });
            return new Pool;
        }();
        return pool;
    }
    static Pool& Threads() { return *Current(); }

    // Hands worker to an idle thread of its priority, or to a new one.
    static std::shared_ptr<TWorkerSlot> Run(TCopyThread* worker, TThreadPriority priority)
    {
        const int ownerNice = RememberedThreadNice();
        const std::pair<uint64_t, uint64_t> ownerRights = ThreadCapabilities();
        std::shared_ptr<TWorkerSlot> slot;
        {
            Pool& pool = Threads();
            std::lock_guard lock(pool.Mutex);
            for (auto it = pool.Idle.rbegin(); it != pool.Idle.rend(); ++it) {
                if ((*it)->Priority != priority || (*it)->OwnerNice != ownerNice || (*it)->OwnerRights != ownerRights)
                    continue;
                slot = *it;
                pool.Idle.erase(std::next(it).base());
                break;
            }
        }
        if (slot) {
            {
                std::lock_guard lock(slot->Mutex);
                slot->Job = worker;
                worker->jobNumber_ = ++slot->Assigned;
            }
            slot->Changed.notify_all();
            return slot;
        }
        slot = std::make_shared<TWorkerSlot>();
        slot->Priority = priority;
        slot->OwnerNice = ownerNice;
        slot->OwnerRights = ownerRights;
        slot->Job = worker;
        worker->jobNumber_ = ++slot->Assigned;
        std::thread(Main, slot).detach();
        return slot;
    }

    // Waits until the worker with the given number has returned.
    void WaitFinished(uint64_t number)
    {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [&] { return Finished >= number; });
    }

    static void Main(std::shared_ptr<TWorkerSlot> slot)
    {
        SetCurrentThreadPriority(slot->Priority);
        for (;;) {
            TCopyThread* worker = nullptr;
            {
                std::unique_lock lock(slot->Mutex);
                if (!slot->Changed.wait_for(lock, IdleLimit, [&] { return slot->Job != nullptr; })) {
                    lock.unlock();
                    if (Unlist(slot)) return;
                    // Taken from the list meanwhile: its worker is on the way.
                    lock.lock();
                    slot->Changed.wait(lock, [&] { return slot->Job != nullptr; });
                }
                worker = slot->Job;
            }
            const bool reusable = worker->ThreadMain();
            // What the crypto library keeps for this thread is given back
            // with each worker: a kept thread may end at any time, also
            // after the library's own clean-up at exit, which could then no
            // longer free it.
            OPENSSL_thread_stop();
            {
                std::lock_guard lock(slot->Mutex);
                slot->Job = nullptr;
            }
            // Listed before the owner hears of the return, so that its next
            // worker finds this thread.
            const bool listed = reusable && List(slot);
            {
                std::lock_guard lock(slot->Mutex);
                ++slot->Finished;
            }
            slot->Changed.notify_all();
            if (!listed) return;
        }
    }

    static bool List(const std::shared_ptr<TWorkerSlot>& slot)
    {
        Pool& pool = Threads();
        std::lock_guard lock(pool.Mutex);
        if (pool.Idle.size() >= MaxIdle) return false;
        pool.Idle.push_back(slot);
        return true;
    }

    static bool Unlist(const std::shared_ptr<TWorkerSlot>& slot)
    {
        Pool& pool = Threads();
        std::lock_guard lock(pool.Mutex);
        const auto it = std::find(pool.Idle.begin(), pool.Idle.end(), slot);
        if (it == pool.Idle.end()) return false;
        pool.Idle.erase(it);
        return true;
    }
};

void TCopyThread::Start()
{
    std::lock_guard lock(lifeMutex_);
    if (started_) return;
    started_ = true;
    running_ = true;
    try {
        slot_ = TWorkerSlot::Run(this, priority_);
    } catch (...) {
        running_ = false;
        throw;
    }
}

bool TCopyThread::ThreadMain()
{
    workerId_ = std::this_thread::get_id();
    HookEncryption(true);
    try {
        Execute();
    } catch (const std::exception& e) {
        if (!finished_) SetExceptionMessage(e);
    } catch (...) {
    }
    if (!finished_) {
        // Only a failure nobody named leads here: count it as one of the
        // destination, as a stream error that no stage expected.
        try {
            Finish(EngineCode(errError, errWrite));
        } catch (...) {
        }
        if (!finished_) {
            HookEncryption(false);
            finished_ = true;
            FError = FErrFlag | EngineCode(errError, errWrite);
            std::lock_guard lock(syncMutex_);
            done_.store(true, std::memory_order_release);
        }
        syncChanged_.notify_all();
    }
    CloseStreams();
    DiscardDest();

    bool selfDelete = false;
    {
        std::lock_guard lock(lifeMutex_);
        running_ = false;
        selfDelete = abandoned_;
    }
    if (selfDelete) {
        --abandonedWorkers;
        delete this;  // abandoned by its owner: nobody else holds it
        return false;
    }
    return true;
}

void TCopyThread::HookEncryption(bool on)
{
    if (!FCrypting) return;
    if (on) {
        FCrypting->SetEvent(&FEvent);
        FCrypting->OnProgress = [this](TFileAction a, int64_t c, bool s) { DoProgress(a, c, s); };
    } else {
        FCrypting->SetEvent(nullptr);
        FCrypting->OnProgress = nullptr;
    }
}

void TCopyThread::Detach()
{
    {
        std::lock_guard lock(controlMutex_);
        stopping_ = true;
    }
    FUserBreak = true;
    FEvent.SetEvent();
    {
        std::lock_guard lock(syncMutex_);
        detached_ = true;
    }
    syncChanged_.notify_all();
}

void TCopyThread::StopWorker()
{
    std::shared_ptr<TWorkerSlot> slot;
    {
        std::lock_guard lock(lifeMutex_);
        slot = std::move(slot_);
    }
    if (!slot) return;
    Detach();
    slot->WaitFinished(jobNumber_);
}

EngineError TCopyThread::Abandon(std::unique_ptr<TCopyThread> worker)
{
    constexpr EngineError code = EngineCode(errError, errTimeout);
    if (!worker) return code;
    worker->Detach();
    {
        std::lock_guard lock(worker->lifeMutex_);
        if (worker->running_) {
            worker->abandoned_ = true;
            worker->slot_.reset();
            ++abandonedWorkers;
            worker.release();  // the worker frees itself when it returns
            return code;
        }
    }
    worker.reset();
    return code;
}

int TCopyThread::AbandonedCount()
{
    return abandonedWorkers.load();
}

void TCopyThread::AbandonedWorkBegins()
{
    ++abandonedWorkers;
}

void TCopyThread::AbandonedWorkEnds()
{
    --abandonedWorkers;
}

void TCopyThread::SetPaused(bool value)
{
    std::lock_guard lock(controlMutex_);
    if (stopping_ || Done() || FPaused.load() == value) return;
    FPaused = value;
    if (value) FEvent.ResetEvent();
    else FEvent.SetEvent();
}

void TCopyThread::CancelThread()
{
    FUserBreak = true;
}

void TCopyThread::Cancel()
{
    SetPaused(false);
    CancelThread();
}

void TCopyThread::ProcessSynchronized()
{
    std::unique_lock lock(syncMutex_);
    if (!syncCall_ || syncRunning_) return;
    const std::function<void()>* call = syncCall_;
    syncRunning_ = true;
    lock.unlock();
    try {
        (*call)();
    } catch (...) {
        // A failing handler must not end the owner's wait or the worker.
    }
    lock.lock();
    syncCall_ = nullptr;
    syncRunning_ = false;
    lock.unlock();
    syncChanged_.notify_all();
}

bool TCopyThread::WaitUntilDone(const TTimeOutEvent& giveUp, int sleepMs, const std::function<void()>& idle)
{
    for (;;) {
        ProcessSynchronized();
        if (Done()) return true;
        if (giveUp && giveUp()) return false;
        if (idle) idle();
        std::unique_lock lock(syncMutex_);
        syncChanged_.wait_for(lock, std::chrono::milliseconds(std::max(sleepMs, 0)),
                              [this] { return (syncCall_ && !syncRunning_) || Done(); });
    }
}

void TCopyThread::DoProgress(TFileAction AAction, int64_t ACount, bool ASpeedLimit)
{
    if (!FOnProgress || detached_.load()) return;
    FAction = AAction;
    FCount = ACount;
    FEnableSpLimit = ASpeedLimit;
    const std::function<void()> call = [&] { FOnProgress(AAction, ACount, ASpeedLimit); };
    if (!synchronized_) {
        try {
            call();
        } catch (...) {
        }
        return;
    }
    std::unique_lock lock(syncMutex_);
    if (detached_) return;
    syncCall_ = &call;
    lock.unlock();
    syncChanged_.notify_all();
    lock.lock();
    // Until the owner has run it, or the owner let the worker go before it
    // got to it (a call being run is always waited for: it uses this frame).
    syncChanged_.wait(lock, [&] { return syncCall_ != &call || (detached_ && !syncRunning_); });
    if (syncCall_ == &call) syncCall_ = nullptr;
}

}  // namespace corvasta
