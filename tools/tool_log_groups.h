#pragma once

#include <QString>

namespace corvasta {

// The letter a tool's errors carry in the log, telling whose they are.
inline const QString kCleanupLogGroup = QStringLiteral("C");
inline const QString kRestoreLogGroup = QStringLiteral("R");
inline const QString kVerifyLogGroup = QStringLiteral("V");

}  // namespace corvasta
