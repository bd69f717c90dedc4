#pragma once

#include <QString>

namespace corvasta {

// The sections of a task file that hold the tools' settings.
inline const QString kVerifySection = QStringLiteral("Verify");
inline const QString kCleanupSection = QStringLiteral("Cleanup");

}  // namespace corvasta
