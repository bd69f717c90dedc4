/*
 * Joins the window lists of the separate libraries into one list, built afresh on each call, so a
 * test can go through them together.
 */
#pragma once
// Every window the program registers, from every library that makes windows.
#include "app/forms/app_window_list.h"
#include "foundation/forms/foundation_dialog_windows.h"
#include "foundation/forms/foundation_viewer_windows.h"
#include "run/forms/run_window_list.h"
#include "scheduler/forms/scheduler_window_list.h"
#include "services/forms/services_window_list.h"
#include "task/forms/task_window_list.h"
#include "tools/forms/tools_window_list.h"

namespace corvasta::testing {

inline TWindowList AllWindows()
{
    TWindowList all;
    // The order of the calls is the order of the result; a window listed by two libraries would
    // appear twice, as nothing here removes duplicates.
    for (TWindowList part : {FoundationDialogWindows(), FoundationViewerWindows(), RunWindows(), ServicesWindows(),
                             SchedulerWindows(), TaskWindows(), ToolsWindows(), AppWindows()})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace corvasta::testing
