#pragma once
// The questions a run asks while its progress window is shown: a missing
// medium or share password of the destination checks, the account of a
// share that refused the task's, the encryption password of a task that
// stores none, and the time slot of a start that wants it asked. Starts
// without windows never come here
// and keep answering without asking.
namespace corvasta {

class TZeigFortschritt;

// Installs the destination prompts of the windows (passwords in the
// password prompt) and lets Window ask for the encryption password and a
// time slot in their dialogs.
void InstallWindowPrompts(TZeigFortschritt& Window);

// Gives the service dialogs' "Insert placeholder" buttons the placeholder
// dialog and their waits for a server the status window; every windowed
// start does it before its first window.
void InstallPlaceholderButtons();

}  // namespace corvasta
