#pragma once
// What the last run of a scheduled task ended with, in words. The service
// keeps the program's own exit code: those the program gives are read as
// the program means them; anything else is a system or service code.
#include <QString>

#include <cstdint>

namespace corvasta {

QString LastResultText(int32_t result);

}  // namespace corvasta
