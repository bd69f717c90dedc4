#pragma once
// What shows the count of the sources that comes before a run (every ticked
// source with the task's ScanDirectories, else those whose counts are
// stale): the status window of a run with windows, nothing in a run without
// them. The windows install it around the runs they show, as they do the
// mail's sending.
//
// The job calls it on its own thread. The user's cancel reaches the count
// through the run's TRunControl and ends the job before anything is copied.
#include <QString>

#include <cstdint>

namespace corvasta {

class ISourceCountView {
public:
    virtual ~ISourceCountView() = default;
    virtual void CountBegins() = 0;
    // The folder being counted, and what the source holds so far.
    virtual void CountFolder(const QString& folder) = 0;
    virtual void CountFound(int32_t files, int64_t bytes) = 0;
    virtual void CountEnds() = 0;
};

// The view the runs of this program show their counts in (null: none).
ISourceCountView* SourceCountView();

// Installs a view for as long as the scope lasts, then the one before.
class TSourceCountViewScope {
public:
    explicit TSourceCountViewScope(ISourceCountView* view);
    ~TSourceCountViewScope();
    TSourceCountViewScope(const TSourceCountViewScope&) = delete;
    TSourceCountViewScope& operator=(const TSourceCountViewScope&) = delete;

private:
    ISourceCountView* before_;
};

}  // namespace corvasta
