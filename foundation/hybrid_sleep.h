#pragma once
// Hybrid sleep: the system suspends with its memory also written to disk.
// Offered only where logind lets this user ask for it without a password.
#include "foundation/system_services.h"

#include <QString>

namespace corvasta {

// False without logind or where it does not answer "yes".
bool HybridSleepAvailable();
// Asks logind for a hybrid sleep (never interactive); Error gets logind's
// reason for a refusal, or why it could not be asked.
TSessionReply RequestHybridSleep(QString& Error);

}  // namespace corvasta
