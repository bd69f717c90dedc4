#pragma once
// Turns a task's FTP settings into a connected client standing in the
// task's base folder: what restore, verify and clean-up open their server
// with. Passwords missing from the settings and certificates nobody vouches
// for are put to the user where the caller has a window to ask in; a run
// without one fails instead of guessing.
#include "services/connection_params.h"
#include "services/ext_ftp.h"

#include <functional>
#include <memory>

namespace corvasta {

// Asks for a password (title, prompt); false when the user cancelled.
using TPasswordQuery = std::function<bool(const QString& title, const QString& prompt, QString& password)>;

struct TFtpOpenOptions {
    TPasswordQuery AskPassword;                 // none in a batch run
    TConfirmCertificate ConfirmCertificate;     // none in a batch run
    QString CaFile;                             // trusted besides the system's CA store
    QString LogName;                            // the protocol log; empty: "QxFtp.log" in the log folder
    // Given the client before it connects, so that another thread can
    // cancel the connecting (AbortTransfer), and null before a client that
    // failed to connect is freed.
    std::function<void(TExtFtp*)> Client;
};

// True for an empty pin and for the text of a SHA-256 digest (64 hex
// digits, optionally in pairs separated by ":" or blanks).
bool IsValidFingerprint(const QString& fingerprint);

// The connected client, or nullptr with the reason in error. The passwords
// asked for serve this connection only; ftpPar is not changed. A pinned
// Fingerprint lets a certificate through that the CA store does not
// vouch for; any other such certificate needs ConfirmCertificate.
std::unique_ptr<TExtFtp> OpenFtpConnection(const TFtpParams& ftpPar, const TFtpOpenOptions& options,
                                           QString& error);

}  // namespace corvasta
