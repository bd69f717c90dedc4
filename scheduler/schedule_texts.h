#pragma once
// The texts the task service exchanges: durations as ISO 8601 duration
// texts, points in time as XML date-time texts, and the display text of a
// date-time in the lists.
#include "foundation/time_types.h"

#include <QString>

#include <cstdint>

namespace corvasta {

// Empty for 0; otherwise P#DT#H#M#S with every part that is not 0, so that
// a duration of 36 hours stays 36 hours (P1DT12H).
QString SecondsToDuration(uint32_t seconds);
// Days, hours, minutes and seconds of a duration text (letter case ignored);
// years, months and weeks add nothing; 0 for a text not beginning with "P".
// A sum beyond 32 bits is held at the largest value.
uint32_t DurationToSeconds(const QString& text);

// Empty below 1.0. With the zone, the local offset in force at the value
// itself ("Z" for UTC), so that a boundary across a change of summer time
// names the right hour.
QString DateTimeToXmlTime(TDateTime value, bool withZone);
// The six numbers year to second as written (a zone suffix is not applied);
// zoned is true when text follows the seconds. Empty gives 0 and false; a
// text whose numbers form no valid date-time raises EConvertError.
TDateTime ParseXmlTime(const QString& text, bool& zoned);
TDateTime XmlTimeToDateTime(const QString& text);

// Empty before 2000-01-01; else short date and long time, the time left out
// at midnight.
QString DateTimeToText(TDateTime value);

}  // namespace corvasta
