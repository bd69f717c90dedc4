#pragma once
// The functions of foundation/system_services.h that ask logind, as the
// bus library hands them to the program's core library, which loads it
// when one of them is first called (app/bus_on_demand.cpp).
#include "foundation/system_services.h"

namespace corvasta {

struct TLogonSessionCalls {
    decltype(&CreateShutdownBlockReason) CreateShutdownBlock;
    decltype(&DestroyShutdownBlockReason) DestroyShutdownBlock;
    decltype(&SuspendComputer) Suspend;
    decltype(&InhibitSystem) Inhibit;
    decltype(&ReleaseInhibitor) Release;
    decltype(&WatchPowerSignals) WatchPower;
    decltype(&GetLogonTime) LogonTime;
    decltype(&GetActiveSessionCount) ActiveSessionCount;
    decltype(&RequestSessionAction) SessionAction;
    decltype(&OwnSessionClosing) SessionClosing;
};

}  // namespace corvasta

// The bus library's entry: its own definitions of those functions.
extern "C" const corvasta::TLogonSessionCalls* CorvastaLogonSessionCalls();

inline constexpr const char* LogonSessionCallsEntry = "CorvastaLogonSessionCalls";
