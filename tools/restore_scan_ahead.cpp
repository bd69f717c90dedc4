/*
 * Runs a scanner on its own thread and buffers the lines and failures it hands over until the
 * copying side takes them. Put is the scan's end of the buffer, WaitForFirst and Take are the
 * other end; one mutex and one condition variable guard the buffer and its flags. Finish makes the
 * next Put return false, joins the thread and gives the root count.
 */
#include "tools/restore_scan_ahead.h"

#include <iterator>

namespace corvasta {

TRestoreScanAhead::TRestoreScanAhead(TRestoreScanner& scanner, const QString& folder, const QString& mask)
{
    scanner.SetHandOver([this](std::vector<TFileTransferList::Line>&& lines, const QStringList& failures) {
        return Put(std::move(lines), failures);
    });
    thread_ = std::thread([this, &scanner, folder, mask] {
        const int roots = scanner.ScanRoots(folder, mask);
        // The hand-over captures this object, so the scanner lets go of it before the end is
        // announced.
        scanner.SetHandOver({});
        std::lock_guard lock(mutex_);
        roots_ = roots;
        ended_ = true;
        changed_.notify_all();
    });
}

TRestoreScanAhead::~TRestoreScanAhead()
{
    Finish();
}

bool TRestoreScanAhead::Put(std::vector<TFileTransferList::Line>&& lines, const QStringList& failures)
{
    std::unique_lock lock(mutex_);
    // A scan far ahead of the copies would hold the list of the whole
    // backup (a line a file): once there is a file, and so a pass that
    // takes, it waits until the pass took what was there.
    changed_.wait(lock, [this] { return stop_ || !file_ || lines_.size() < AheadLines; });
    if (stop_) return false;
    for (const TFileTransferList::Line& line : lines)
        if (line.Info.IsSelected && IsFileEntry(line.Info.FType)) file_ = true;
    if (lines_.empty()) lines_ = std::move(lines);
    else lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    failures_ += failures;
    changed_.notify_all();
    return true;
}

void TRestoreScanAhead::Move(TFileTransferList& list, QStringList& failures)
{
    list.AppendLines(std::move(lines_));
    // AppendLines need not leave the vector empty, and the waits test its size.
    lines_.clear();
    failures += failures_;
    failures_.clear();
    changed_.notify_all();
}

bool TRestoreScanAhead::WaitForFirst(TFileTransferList& list, QStringList& failures)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return file_ || ended_; });
    Move(list, failures);
    return file_ && !ended_;
}

bool TRestoreScanAhead::Take(TFileTransferList& list, QStringList& failures, std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    if (lines_.empty() && failures_.isEmpty() && !ended_)
        changed_.wait_for(lock, wait, [this] { return !lines_.empty() || !failures_.isEmpty() || ended_; });
    // Worked out before Move empties the buffer: the call that takes the last lines still gives
    // true, the next one false.
    const bool more = !ended_ || !lines_.empty() || !failures_.isEmpty();
    Move(list, failures);
    return more;
}

int TRestoreScanAhead::Finish()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Wakes a Put that waits at a full buffer. The lock is released before the join, because
        // the thread needs it for its last step.
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return roots_;
}

}  // namespace corvasta
