/*
 * Holds one maker slot that scopes fill and later restore by moving, so a count asks the slot for
 * its view and gets null while the slot is empty.
 */
#include "task/source_count_view.h"

namespace corvasta {

namespace {

// Installed and used on the windows' thread only.
TCountViewMaker& Installed()
{
    static TCountViewMaker maker;
    return maker;
}

}  // namespace

std::unique_ptr<ISourceCountView> MakeEditorCountView(std::function<void()> onCancel)
{
    return Installed() ? Installed()(std::move(onCancel)) : nullptr;
}

TEditorCountViewScope::TEditorCountViewScope(TCountViewMaker maker) : before_(std::move(Installed()))
{
    Installed() = std::move(maker);
}

TEditorCountViewScope::~TEditorCountViewScope()
{
    Installed() = std::move(before_);
}

}  // namespace corvasta
