#pragma once
// How far a restore, verify or clean-up has come, told to whatever watches
// the run: "Found: ..." while the backup is scanned, then the share of the
// files handled on the total bar (and the tray), the item's bar and the
// speed of the copies, and the time since the start. Every method may be
// called from any thread; a worker's progress handler runs on the worker.
#include "engine/engine_codes.h"
#include "run/run_interfaces.h"
#include "tools/ftp_fetch.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace corvasta {

class TToolProgress {
public:
    // trayText: what the tray's tooltip names before the share (the task's
    // name; the icon's owner names the action). observer may be empty:
    // nothing is told.
    TToolProgress(TRunObserver* observer, const QString& trayText);

    TRunObserver* Observer() const { return observer_; }
    // The scan has found count files so far; folder: where it is now
    // (empty: no new place to show).
    void Found(int count, const QString& folder = QString());
    // The files the run expects to handle; 0: not known (the bar stays).
    void SetTotal(int files);
    int Total() const { return total_.load(); }
    // done files of the total are handled, whatever their result.
    void FilesDone(int done);
    // The handler a copy or compare worker reports its bytes to.
    TFileProgressEvent WorkerHandler();
    // done of total files of a server's backup came (or failed) to be read
    // locally, the last one by its server path; the total bar shows the
    // share until the run's own files take it over.
    void Fetched(int done, int total, const QString& serverPath);
    // The same as a handler for the fetch of the data.
    TFtpFetchProgress FetchHandler();
    // The time since the start, shown now.
    void ShowElapsed();
    // One file is handled: the window shows it with what became of it
    // (hint) and the run's counts so far in its two lines (line2 empty:
    // left as it is).
    void Handled(const QString& path, const QString& hint, int64_t size, const QString& line1,
                 const QString& line2 = QString());

private:
    void AddBytes(int64_t bytes);

    TRunObserver* observer_;
    QString trayText_;
    QElapsedTimer clock_;
    std::atomic<int> total_{0};
    std::atomic<int> lastPercent_{-1};
    // Workers and the run tell the time side by side: the clock is read
    // and told under one lock, so no earlier reading follows a later one.
    std::mutex elapsedMutex_;
    std::mutex speedMutex_;
    int64_t bytes_ = 0;         // since the start, of all workers
    int64_t lastShownMs_ = -1;  // when the speed was last shown
};

// The closing display of a run in a window: its kind, heading, two lines
// and colour (a value with red in its low byte).
struct TToolEnd {
    TResultStatus Status = psOK;
    QString Heading;
    QString Line1;
    QString Line2;
    uint32_t Color = 0x503000;
};
inline constexpr uint32_t EndColorNormal = 0x503000;
inline constexpr uint32_t EndColorError = 0x0000FF;

// The words of the scan's count: "Found: 12 files".
QString FoundText(int count);

}  // namespace corvasta
