#pragma once
// Batch starts run side by side, any number of them. Each one that runs
// leaves a mark in the user's private instance folder, held by a lock for
// as long as it lives; a start with an end action (end:) closes one that
// runs there: that start lets the run in flight finish (a backup is not
// broken off for another start), then runs no further task and takes no
// end action of its own.
#include <QString>

#include <memory>

#include <sys/types.h>

namespace corvasta {

// The mark of this batch start; it goes with the object (or the process).
class TBatchInstanceMark {
public:
    TBatchInstanceMark(QString file, int fd);
    ~TBatchInstanceMark();
    TBatchInstanceMark(const TBatchInstanceMark&) = delete;
    TBatchInstanceMark& operator=(const TBatchInstanceMark&) = delete;

private:
    QString file_;
    int fd_;
};

// Null when the folder cannot be had or the mark cannot be made: the start
// then runs unmarked, and no end: start can close it.
std::unique_ptr<TBatchInstanceMark> MarkBatchInstance();

// Asks one other batch start that runs to close; marks left by starts that
// are gone are removed, and their process ids (maybe another program's by
// now) are left alone. Returns the id of the one asked, 0 when none runs.
pid_t CloseRunningBatchInstance();

// Another start asked this marked batch start to close.
bool BatchCloseRequested();

}  // namespace corvasta
