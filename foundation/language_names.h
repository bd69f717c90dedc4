#pragma once
// Dates name their days and months in the program's language, not the
// system locale's, so that a German window never says "Tuesday".
#include "foundation/format_settings.h"

#include <QString>

namespace corvasta {

// The names of days and months of s in the language of langCode ("de");
// an empty or unknown code takes the system locale's.
void UseLanguageNames(TFormatSettings& s, const QString& langCode);

}  // namespace corvasta
