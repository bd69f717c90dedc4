#pragma once
// The scan of a backup on a thread of its own, handing what it found to
// the copy pass while it goes on: the first folders are copied while the
// later ones are read, instead of the whole backup being listed first.
// The scanner decides what is final when (see TRestoreScanner::SetHandOver);
// everything else of the pass stays on the run's thread.
#include "tools/file_transfer_list.h"
#include "tools/restore_scan.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace corvasta {

class TRestoreScanAhead {
public:
    // Starts scanner.ScanRoots(folder, mask); the scanner is the scan
    // thread's until Finish.
    TRestoreScanAhead(TRestoreScanner& scanner, const QString& folder, const QString& mask);
    // Stops the scan where it is and waits for it.
    ~TRestoreScanAhead();
    TRestoreScanAhead(const TRestoreScanAhead&) = delete;
    TRestoreScanAhead& operator=(const TRestoreScanAhead&) = delete;

    // Waits until the scan has handed over a file to restore, or has ended;
    // what it handed over goes to the end of list, its failures to
    // failures. True: a file came and the scan may still go on.
    bool WaitForFirst(TFileTransferList& list, QStringList& failures);
    // What came since, the same way, waiting up to wait when nothing did.
    // False once the scan has ended and everything it found was taken.
    bool Take(TFileTransferList& list, QStringList& failures, std::chrono::milliseconds wait);
    // Stops the scan at its next hand-over (when it still goes on) and
    // waits for its end: what ScanRoots gave. The scanner is the caller's
    // again; what was not taken stays untaken.
    int Finish();

private:
    bool Put(std::vector<TFileTransferList::Line>&& lines, const QStringList& failures);
    // Moves what came into list and failures; the caller holds the lock.
    void Move(TFileTransferList& list, QStringList& failures);

    // The lines found and not yet taken the scan goes on beyond.
    static constexpr size_t AheadLines = 2048;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TFileTransferList::Line> lines_;
    QStringList failures_;
    bool file_ = false;   // a file to restore was handed over
    bool ended_ = false;
    bool stop_ = false;
    int roots_ = 0;
    std::thread thread_;
};

}  // namespace corvasta
