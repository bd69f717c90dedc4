#pragma once
// What the run's start and its end share in the log. Not for other users of
// the run.
#include <QString>

namespace corvasta::backup_run_parts {

inline const QString kIndent = QStringLiteral("  ");

}  // namespace corvasta::backup_run_parts
