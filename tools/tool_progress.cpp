/*
 * Turns counts of files and bytes into the percentages, speed and time that the observer is told.
 * The fetch and later the run's own files feed the same total bar, and both compare with the last
 * percentage told, so an unchanged share is not sent again. Byte counts enter through the worker
 * handlers, are summed under a lock and leave as one speed for all workers. The handlers keep a
 * bare pointer to this object, so it must outlive them.
 */
#include "tools/tool_progress.h"

#include "foundation/display_texts.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <cmath>
#include <memory>

namespace corvasta {

QString FoundText(int count)
{
    return Tr("Found: ") + FormatCountText(Tr("No files"), Tr("1 file"), Tr("%u files"), count, true);
}

TToolProgress::TToolProgress(TRunObserver* observer, const QString& trayText)
    : observer_(observer), trayText_(trayText)
{
    clock_.start();
}

void TToolProgress::Found(int count, const QString& folder)
{
    if (!observer_) return;
    if (!folder.isEmpty()) observer_->Prompt(ssDir, QString(), folder, 0);
    observer_->StatusLine(1, FoundText(count));
    ShowElapsed();
}

void TToolProgress::SetTotal(int files)
{
    total_ = files;
    // No share equals -1, so the next FilesDone tells its percentage even if it is the one told
    // last.
    lastPercent_ = -1;
}

void TToolProgress::FilesDone(int done)
{
    if (!observer_) return;
    const int total = total_.load();
    if (total > 0) {
        // done is capped at total, so the bar cannot pass 100: 1 of 3 gives 33, and 7 of 5 gives
        // 100.
        const int percent =
            static_cast<int>(std::lround(100.0 * static_cast<double>(std::min(done, total)) / static_cast<double>(total)));
        if (lastPercent_.exchange(percent) != percent) {
            observer_->TotalProgress(percent);
            observer_->TrayProgress(trayText_, percent);
        }
    }
    ShowElapsed();
}

void TToolProgress::Handled(const QString& path, const QString& hint, int64_t size, const QString& line1,
                            const QString& line2)
{
    if (!observer_) return;
    observer_->Prompt(ssFile, hint, path, size);
    observer_->StatusLine(1, line1);
    if (!line2.isEmpty()) observer_->StatusLine(2, line2);
}

void TToolProgress::Fetched(int done, int total, const QString& serverPath)
{
    if (!observer_ || total <= 0) return;
    if (!serverPath.isEmpty()) observer_->Prompt(ssFile, QString(), serverPath, 0);
    observer_->StatusLine(1, SafeFormat(Tr("Read from the FTP server: %d of %d files"), done, total));
    const int percent =
        static_cast<int>(std::lround(100.0 * static_cast<double>(std::min(done, total)) / static_cast<double>(total)));
    if (lastPercent_.exchange(percent) != percent) {
        observer_->TotalProgress(percent);
        observer_->TrayProgress(trayText_, percent);
    }
    // The run's own share starts again from nothing.
    if (done >= total) lastPercent_ = -1;
    ShowElapsed();
}

TFtpFetchProgress TToolProgress::FetchHandler()
{
    if (!observer_) return {};
    return [this](int done, int total, const QString& serverPath) { Fetched(done, total, serverPath); };
}

void TToolProgress::ShowElapsed()
{
    if (!observer_) return;
    std::lock_guard lock(elapsedMutex_);
    observer_->Elapsed(clock_.elapsed());
}

void TToolProgress::AddBytes(int64_t bytes)
{
    int64_t speed = -1;
    // Read before the lock, so a worker may get in with an older time than the one last shown; the
    // difference is then negative and it shows nothing.
    const int64_t ms = clock_.elapsed();
    {
        std::lock_guard lock(speedMutex_);
        bytes_ += bytes;
        // Shown twice a second at most: the window draws no faster.
        if (ms > 0 && (lastShownMs_ < 0 || ms - lastShownMs_ >= 500)) {
            lastShownMs_ = ms;
            // The average since the start, not the momentary rate: 3,000,000 bytes after 1500 ms
            // give 2,000,000 per second.
            speed = bytes_ * 1000 / ms;
        }
    }
    if (speed >= 0) {
        observer_->Speed(SizeStr(speed) + QLatin1String("/s"));
        ShowElapsed();
    }
}

TFileProgressEvent TToolProgress::WorkerHandler()
{
    if (!observer_) return {};
    // Each worker's own item: its size and the bytes it told already.
    struct TItem {
        int64_t Size = 0;
        int64_t Last = 0;
    };
    // Copies of the handler share this item, while another call of WorkerHandler makes a new one.
    // It has no lock, so one handler serves one worker at a time.
    auto item = std::make_shared<TItem>();
    return [this, item](TFileAction action, int64_t count, bool) {
        // A negative count opens an item and carries its size: -4096 starts one of 4096 bytes.
        if (count < 0) {
            item->Size = -count;
            item->Last = 0;
            observer_->Action(action);
            observer_->StepProgress(0);
            return;
        }
        if (item->Size > 0)
            observer_->StepProgress(static_cast<int>(
                std::lround(static_cast<double>(std::min(count, item->Size)) * 100.0 / static_cast<double>(item->Size))));
        // Counts within an item are running totals, so only the growth is added: 1000 and then
        // 1500 add 1000 and 500.
        if (count > item->Last) {
            AddBytes(count - item->Last);
            item->Last = count;
        }
    };
}

}  // namespace corvasta
