#pragma once
// Reading ahead of a depth-first walk on helper threads: the walk names the
// folders it reads next, in the order it will read them, and takes each
// one's result when it gets there. What a job reads and holds is its own;
// the queue only keeps the order, the window and the threads.
#include <QHash>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace corvasta {

// One folder's read: Read runs on a helper thread and keeps what it read in
// the job itself (a thrown exception leaves the job unread: the walk then
// reads the folder itself and meets the failure where it can report it).
class TReadAheadJob {
public:
    explicit TReadAheadJob(QString key) : key_(std::move(key)) {}
    virtual ~TReadAheadJob() = default;
    const QString& Key() const { return key_; }

protected:
    virtual void Read() = 0;

private:
    friend class TReadAhead;
    enum class TState { Queued, Running, Done };
    QString key_;
    TState state_ = TState::Queued;
    bool read_ = false;
};

// A depth-first walk reads the subfolders of the folder it has just read
// before that folder's later siblings, so jobs asked for go before all
// asked for earlier. Only the next `ahead` jobs in that order are read;
// results read and not taken yet are held until the walk takes or passes
// them (at most `ahead` for each level of folders the walk is in).
class TReadAhead {
public:
    TReadAhead(int threads, size_t ahead);
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The jobs, in walk order, that the walk takes next. A key asked for
    // again is read once, where it is asked now.
    void Request(std::vector<std::shared_ptr<TReadAheadJob>> jobs);
    // The job of key, once read; null when it was not asked for, not begun
    // yet, or not read (the caller then reads the folder itself). Jobs
    // asked for before it and not taken are dropped: the walk went past
    // them.
    std::shared_ptr<TReadAheadJob> Take(const QString& key);

private:
    using TJobPtr = std::shared_ptr<TReadAheadJob>;
    // What the queue and its threads share: a thread still in a read when
    // the queue goes (a share that stopped answering, say) is not waited
    // for, and holds this until it returns.
    struct TShared {
        explicit TShared(size_t ahead) : Ahead(ahead) {}
        const size_t Ahead;
        std::mutex Mutex;
        std::condition_variable Changed;
        std::deque<TJobPtr> Queue;      // walk order
        QHash<QString, TJobPtr> ByKey;  // the same jobs by key
        bool Stop = false;
        int Alive = 0;      // threads not ended
        int Reading = 0;    // of them, in a read
        int GivenUp = 0;    // of them, let go while in a read
    };
    // A helper thread's loop; true when it was let go in a read.
    static bool Work(TShared& shared);

    std::shared_ptr<TShared> shared_;
};

}  // namespace corvasta
