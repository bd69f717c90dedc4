#pragma once
// What the last run of a scheduled task ended with, in words. The service
// keeps the program's own exit code: those the program gives are read as
// the program means them; anything else is a system or service code.
#include "foundation/program_vocabulary.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// Kind: what the task's program runs, whose words its errors are told in.
QString LastResultText(int32_t result, TRunKind kind = TRunKind::rkBackup);

// The hint of a last run's result wherever a list shows it: the cause the
// run recorded (what a start the gate refused said), then what the code
// means, each wrapped at 50 characters at blanks where there are some.
// With a cause, a code without a known meaning adds nothing to it; without
// one, the code's text stands alone. Empty for a run that went well.
QString ResultHint(int32_t result, const QString& cause = QString(), TRunKind kind = TRunKind::rkBackup);

}  // namespace corvasta
