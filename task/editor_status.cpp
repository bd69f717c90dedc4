#include "task/editor_status.h"

#include "foundation/program_identity.h"
#include "platform/translation.h"
#include "task/source_count.h"

namespace corvasta {

bool CountFollowsEdit(TCountCause cause, bool noAutoUpdate)
{
    switch (cause) {
    case ccShown:
    case ccFiltersApplied: return true;
    case ccTagged:
    case ccFilesEdited:
    case ccFilesAdded: return !noAutoUpdate;
    }
    return true;
}

bool CountShowsStatus(TCountCause cause, bool noAutoUpdate)
{
    switch (cause) {
    case ccShown: return true;
    // Counts that follow an edit by themselves are quick (the source holds
    // few files): a window flashing up at each click would only get in the
    // way.
    case ccTagged:
    case ccFilesEdited: return false;
    case ccFilesAdded:
    case ccFiltersApplied: return noAutoUpdate;
    }
    return true;
}

namespace {

QString ProgramPrefix()
{
    return ProgramVersionInfo.InternalName + QStringLiteral(" - ");
}

}  // namespace

QString ScanStatusTitle()
{
    return ProgramPrefix() + Tr("Scanning directories");
}

QString ScanFoundText(int32_t files, int64_t bytes)
{
    return Tr("Found: ") + CountPhrase(files, bytes);
}

QString FilterStatusTitle(const QString& taskCaption)
{
    return ProgramPrefix() + taskCaption;
}

QString FilterStatusText()
{
    return Tr("Applying directory filters");
}

TStatusShowing StatusShowing(bool programMinimised)
{
    return {!programMinimised, true};
}

TStatusEnd StatusEnd(bool editorVisible, bool sourceListCanFocus)
{
    return {true, true, editorVisible && sourceListCanFocus};
}

}  // namespace corvasta
