/*
 * Holds one installed maker and calls it on request, while scope objects swap it out and back;
 * nested scopes must therefore end in reverse order of their creation.
 */
#include "task/status_view.h"

namespace corvasta {

namespace {

// Installed and used on the windows' thread only.
TStatusViewMaker& InstalledStatusMaker()
{
    static TStatusViewMaker maker;
    return maker;
}

}  // namespace

std::unique_ptr<IStatusView> ShowEditorStatus(const QString& title, const QString& text)
{
    return InstalledStatusMaker() ? InstalledStatusMaker()(title, text) : nullptr;
}

// before_ takes the old maker before the body overwrites it.
TEditorStatusViewScope::TEditorStatusViewScope(TStatusViewMaker maker) : before_(std::move(InstalledStatusMaker()))
{
    InstalledStatusMaker() = std::move(maker);
}

TEditorStatusViewScope::~TEditorStatusViewScope()
{
    InstalledStatusMaker() = std::move(before_);
}

}  // namespace corvasta
