#pragma once

#include <QString>

namespace corvasta {

// A line of a run's log that details the line before it starts with this.
inline const QString kLogIndent = QStringLiteral("      ");

}  // namespace corvasta
