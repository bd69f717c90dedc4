#pragma once
// The checks of a mail account before it is used or saved, and the test
// mail that shows whether it works.
#include "services/connection_params.h"

#include <QString>

namespace corvasta {

class TSendrix;

// The first problem of the settings as the user reads it; empty when there
// is none. Order: server, user name, a recipient, an address among sender
// and reply address, a password the task file can store whole.
QString CheckSettings(const TMailData& data);

// Sends the test mail to every recipient with the protocol log on
// (logFile). Empty on success, else the error text with one line per error.
QString SendTestMail(TSendrix& mailer, const TMailData& data, const QString& logFile);

// The sender of a report or test: a text without "@" is a display name for
// the reply address.
void SetMailSender(TSendrix& mailer, const TMailData& data);

// "Error during mail delivery (SMTP: host:port)" and the detail lines of
// the last Send, each after indent.
QString MailErrorText(const TSendrix& mailer, const QString& indent);

}  // namespace corvasta
