/*
 * Repeats an operation that lost its line, on a new connection and back in dir, after asking
 * tookEffect so that finished work is not done twice.
 */
#include "services/ftp_reconnect.h"

#include <algorithm>

namespace corvasta {

TFtpTry TryAcrossReconnects(TExtFtp& ftp, int attempts, const QString& dir, const std::function<bool()>& op,
                            const std::function<bool()>& tookEffect, const std::function<bool()>& canceled)
{
    attempts = std::max(1, attempts);
    for (int round = 0;; ++round) {
        if (op()) return TFtpTry::Done;
        if (ftp.Connected() || (canceled && canceled())) return TFtpTry::Failed;
        // The first run is not counted: attempts 2 allows three runs.
        if (round >= attempts) return TFtpTry::Lost;
        if (!ftp.DoConnect(attempts)) return TFtpTry::Lost;
        if (!dir.isEmpty() && !ftp.ChangeToDir(dir)) {
            if (!ftp.Connected()) continue;
            return TFtpTry::Failed;
        }
        if (tookEffect && tookEffect()) return TFtpTry::Done;
    }
}

}  // namespace corvasta
