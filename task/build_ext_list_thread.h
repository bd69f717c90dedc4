#pragma once
// Counts one source of the editor on a thread of its own, so that a source
// of many files never holds up the window: the editor hands over a copy of
// the source, shows the folders as they are counted, can cancel, and takes
// the counted copy back when the thread is done.
#include "task/source_count.h"

#include <QThread>

#include <atomic>

namespace corvasta {

class TBuildExtListThread : public QThread {
    Q_OBJECT
public:
    // index: the source-list entry the count is for.
    TBuildExtListThread(int index, const TExtensionList& source, TCountEnv env, QObject* parent = nullptr);
    ~TBuildExtListThread() override;

    int Index() const { return index_; }
    // Read after Counted: the source with its new counts (the copy handed
    // over, unchanged when the count failed).
    const TExtensionList& Source() const { return source_; }
    void Cancel() { cancel_.store(true); }
    bool Cancelled() const { return cancel_.load(); }

signals:
    // Now and then while counting (queued to the thread that made this):
    // the folder being counted and the included files found so far.
    void Counting(const QString& folder, int files, qint64 bytes);
    // ok false: the folder is missing or the count was cancelled.
    void Counted(bool ok);

protected:
    void run() override;

private:
    int index_;
    TExtensionList source_;
    TCountEnv env_;
    std::atomic<bool> cancel_{false};
    bool ok_ = false;
};

}  // namespace corvasta
