#include "run/read_ahead.h"

#include "engine/copy_thread.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace corvasta {

TReadAhead::TReadAhead(int threads, size_t ahead) : shared_(std::make_shared<TShared>(std::max<size_t>(1, ahead)))
{
    // Without a thread of its own (the system gives no more) every folder
    // is read by the walk itself.
    try {
        for (int i = 0; i < threads; ++i) {
            std::thread t([shared = shared_]() mutable {
                const bool givenUp = Work(*shared);
                // Let go of the results before the program may end.
                shared.reset();
                if (givenUp) TCopyThread::AbandonedWorkEnds();
            });
            std::lock_guard lock(shared_->Mutex);
            ++shared_->Alive;
            t.detach();
        }
    } catch (const std::exception&) {
    }
}

TReadAhead::~TReadAhead()
{
    std::unique_lock lock(shared_->Mutex);
    shared_->Stop = true;
    // Nothing read ahead is held for a thread that stays in a read.
    shared_->Queue.clear();
    shared_->ByKey.clear();
    shared_->Changed.notify_all();
    // Threads waiting for work end at once; one in a read is let go, and
    // the program does not pull its libraries from under it at exit while
    // it is still there.
    shared_->Changed.wait(lock, [&] { return shared_->Alive == shared_->Reading; });
    shared_->GivenUp = shared_->Reading;
    for (int i = 0; i < shared_->GivenUp; ++i) TCopyThread::AbandonedWorkBegins();
}

void TReadAhead::Request(std::vector<TJobPtr> jobs)
{
    if (jobs.empty()) return;
    TShared& sh = *shared_;
    {
        std::lock_guard lock(sh.Mutex);
        for (const TJobPtr& j : jobs) {
            if (const auto old = sh.ByKey.constFind(j->Key()); old != sh.ByKey.constEnd()) {
                sh.Queue.erase(std::find(sh.Queue.begin(), sh.Queue.end(), old.value()));
                sh.ByKey.remove(j->Key());
            }
        }
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
            sh.ByKey.insert((*it)->Key(), *it);
            sh.Queue.push_front(std::move(*it));
        }
    }
    sh.Changed.notify_all();
}

std::shared_ptr<TReadAheadJob> TReadAhead::Take(const QString& key)
{
    TShared& sh = *shared_;
    std::unique_lock lock(sh.Mutex);
    const auto found = sh.ByKey.constFind(key);
    if (found == sh.ByKey.constEnd()) return nullptr;
    const TJobPtr job = found.value();
    while (sh.Queue.front() != job) {
        sh.ByKey.remove(sh.Queue.front()->Key());
        sh.Queue.pop_front();
    }
    sh.Queue.pop_front();
    sh.ByKey.remove(key);
    // The window of folders read ahead has moved on.
    sh.Changed.notify_all();
    if (job->state_ == TReadAheadJob::TState::Queued) return nullptr;
    sh.Changed.wait(lock, [&] { return job->state_ == TReadAheadJob::TState::Done; });
    return job->read_ ? job : nullptr;
}

bool TReadAhead::Work(TShared& sh)
{
    std::unique_lock lock(sh.Mutex);
    for (;;) {
        TJobPtr job;
        sh.Changed.wait(lock, [&] {
            if (sh.Stop) return true;
            const size_t window = std::min(sh.Ahead, sh.Queue.size());
            for (size_t i = 0; i < window; ++i) {
                if (sh.Queue[i]->state_ == TReadAheadJob::TState::Queued) {
                    job = sh.Queue[i];
                    return true;
                }
            }
            return false;
        });
        if (sh.Stop) break;
        job->state_ = TReadAheadJob::TState::Running;
        ++sh.Reading;
        lock.unlock();

        bool read = true;
        try {
            job->Read();
        } catch (const std::exception&) {
            read = false;
        }

        lock.lock();
        --sh.Reading;
        job->read_ = read;
        job->state_ = TReadAheadJob::TState::Done;
        sh.Changed.notify_all();
    }
    --sh.Alive;
    const bool givenUp = sh.GivenUp > 0;
    if (givenUp) --sh.GivenUp;
    sh.Changed.notify_all();
    return givenUp;
}

}  // namespace corvasta
