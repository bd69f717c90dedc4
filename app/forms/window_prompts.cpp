#include "app/forms/window_prompts.h"

#include "foundation/forms/destination_prompts.h"
#include "run/forms/progress_window.h"
#include "services/forms/logon_dialog.h"
#include "services/network_shares.h"
#include "task/forms/time_slot_dialog.h"

#include <memory>

namespace corvasta {

void InstallWindowPrompts(TZeigFortschritt& Window)
{
    InstallDestinationPrompts(std::make_shared<TWindowDestinationPrompts>());
    // A share that refuses the task's account asks for another one.
    InstallLogonPrompt(WindowLogonPrompt());
    Window.TimeSlotPrompt = [](const TTimePeriod& period) -> std::optional<TTimePeriod> {
        TTimePeriod chosen = period;
        if (!SelectTimeSlot(chosen)) return std::nullopt;
        return chosen;
    };
}

}  // namespace corvasta
