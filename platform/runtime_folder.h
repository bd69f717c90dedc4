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
// home the account database names. Empty when it cannot be made private:
// then failedAt names the folder that could not be made or is not private
// (the cache folder or the lock folder) and error is the errno of the
// failure, 0 when the name is taken by something else (a file, a link, a
// folder of another user or open to others). Without a home folder at all
// failedAt stays empty: that account has no place that all its starts share.
QString AccountLockFolder(QString* failedAt = nullptr, int* error = nullptr);

}  // namespace corvasta
