#pragma once
// Commands whose windows come in a later version tell the user so rather
// than doing nothing.
#include <QString>

#include <functional>

namespace corvasta {

// Tells the user that What is not there yet.
using TNotAvailable = std::function<void(const QString& what)>;

// The message of a command whose window comes later.
QString NotAvailableText(const QString& what);

}  // namespace corvasta
