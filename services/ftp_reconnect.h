#pragma once
// The rule by which an FTP operation survives a broken line: an operation
// that failed because the connection went (the client's own retries
// included) is tried again on a new connection, in the folder it ran in,
// as often as the task allows connection attempts; only then is the
// connection lost. An operation the server answered is never repeated.
#include "services/ext_ftp.h"

#include <QString>

#include <functional>

namespace corvasta {

enum class TFtpTry { Done, Failed, Lost };

// op runs standing in dir (empty: wherever a new connection starts).
// tookEffect, after a new connection: whether the broken attempt did its
// work before the line broke. canceled: a failure then is a failure, not a
// reason to connect again.
TFtpTry TryAcrossReconnects(TExtFtp& ftp, int attempts, const QString& dir, const std::function<bool()>& op,
                            const std::function<bool()>& tookEffect, const std::function<bool()>& canceled);

}  // namespace corvasta
