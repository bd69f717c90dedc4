#pragma once
// The questions a run asks while its progress window is shown: a missing
// medium or share password of the destination checks, the account of a
// share that refused the task's, and the time slot
// of a start that wants it asked. Starts without windows never come here
// and keep answering without asking.
namespace corvasta {

class TZeigFortschritt;

// Installs the destination prompts of the windows and lets Window ask for
// a time slot with the time slot dialog.
void InstallWindowPrompts(TZeigFortschritt& Window);

}  // namespace corvasta
