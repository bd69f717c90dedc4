#pragma once
// The user's private folder for what lives only as long as the session:
// the locks and the socket by which starts of the program find each other.
#include <QString>

namespace corvasta {

// "corvasta" in the session's runtime folder (mode 0700, made when
// missing); where that is unset or not the user's own (cron, su), a folder
// of the user's own in the user's cache folder, never in the temporary
// folder that every user can write to. Empty when it cannot be made
// private.
QString PrivateRuntimeFolder();

// A folder of the user's own that every start of this user finds, whatever
// its environment (runtime folder, HOME) says: in the cache folder of the
// home the account database names. Empty when it cannot be made private.
QString AccountLockFolder();

}  // namespace corvasta
