#pragma once
// A server certificate nobody vouches for, put to the person at a window:
// accepted for one connection, and, when they say so, trusted for the task
// from then on by its fingerprint, stored in the task file's FTP settings.
// Runs without a window take a stored fingerprint as well, and refuse a
// server that presents another certificate.
#include "services/line_session.h"

#include <QString>

#include <functional>

namespace corvasta {

// "Accept this certificate for this connection?" with what the certificate
// says of itself and why it did not verify.
QString FtpCertificateQuestion(const TCertificateInfo& cert);
// Asked after the certificate was accepted: trust it for the task?
QString FtpTrustQuestion(const TCertificateInfo& cert);

// The questions for one certificate, as a window and a run with a window
// both put them: a certificate already accepted (accepted holds its
// fingerprint) passes without a question; otherwise it is accepted only on
// Yes, and, when the task can keep it (canTrust), trusted on a second Yes
// (trusted takes its fingerprint). ask puts a question and tells the Yes.
bool ConfirmFtpCertificate(const TCertificateInfo& cert, bool canTrust, const std::function<bool(const QString&)>& ask,
                           QString& accepted, QString& trusted);

// Writes the fingerprint as "Fingerprint" into the section "Ftp" of the task
// file, keeping everything else of the file as it is; false with the reason
// (naming the file) when the file cannot be read or replaced.
bool StoreFtpFingerprint(const QString& taskFile, const QString& fingerprint, QString& error);

}  // namespace corvasta
