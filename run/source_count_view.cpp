#include "run/source_count_view.h"

#include <atomic>

namespace corvasta {

namespace {

// Set on the windows' thread, read on the job's.
std::atomic<ISourceCountView*> installed{nullptr};

}  // namespace

ISourceCountView* SourceCountView()
{
    return installed.load();
}

TSourceCountViewScope::TSourceCountViewScope(ISourceCountView* view) : before_(installed.exchange(view))
{
}

TSourceCountViewScope::~TSourceCountViewScope()
{
    installed.store(before_);
}

}  // namespace corvasta
