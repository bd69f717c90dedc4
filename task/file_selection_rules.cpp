/*
 * Turns the file selection controls of a source into stored rules and limits, and tells which
 * controls each choice needs. The layout functions start from a structure with everything hidden
 * and switch on what the mode uses, so an unlisted mode shows nothing extra. Only ApplySizeLimits
 * writes into its caller's data; the others return a new value.
 */
#include "task/file_selection_rules.h"

#include "foundation/display_texts.h"
#include "foundation/number_texts.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

TAttrMode AttrModeOf(bool include, bool exclude)
{
    // "Only" wins when both boxes are ticked.
    if (include) return amInclude;
    return exclude ? amExclude : amIgnore;
}

namespace {

// Parses into a local first, so a text that is unreadable or negative leaves value as it was; an
// unchanged text succeeds without being parsed.
bool ReadLimit(const QString& typed, const QString& shown, int64_t& value)
{
    if (typed.trimmed() == shown.trimmed()) return true;
    int64_t v = 0;
    if (!TryStrToByteSize(typed.trimmed(), v) || v < 0) return false;
    value = v;
    return true;
}

}  // namespace

int ApplySizeLimits(int flags, const TSizeTexts& texts, TSizeLimits& limits)
{
    // The maximum goes first and a bad one returns at once. With flags 3 and "Between", a good
    // maximum is already stored when a bad minimum gives 1.
    if ((flags & 2) && (limits.Mode == szSmaller || limits.Mode == szBetween) &&
        !ReadLimit(texts.Max, texts.ShownMax, limits.MaxSize))
        return 2;
    if ((flags & 1) && (limits.Mode == szLarger || limits.Mode == szBetween) &&
        !ReadLimit(texts.Min, texts.ShownMin, limits.MinSize))
        return 1;
    return 0;
}

QString SizeLimitText(int64_t bytes)
{
    return SizeStr(bytes);
}

TTimeMode TimeSlotMode(int index)
{
    // The range check comes before the cast, so -1, a list without a selection, gives tmAll.
    return index >= 1 && index <= tmUpdate ? static_cast<TTimeMode>(index) : tmAll;
}

TSizeLayout SizeLayoutOf(TSizeMode mode)
{
    TSizeLayout l;
    switch (mode) {
    case szSmaller:
        l.Max = true;
        l.MaxRow = 1;
        break;
    case szLarger:
        l.Min = true;
        l.MinRow = 2;
        break;
    case szBetween:
        // "Between" places its edits on rows 1 and 3; a single edit sits on the row of its own
        // mode.
        l.Min = l.Max = l.And = true;
        l.MinRow = 1;
        l.MaxRow = 3;
        break;
    default: break;
    }
    return l;
}

TTimeSlotLayout TimeSlotLayoutOf(TTimeMode mode)
{
    TTimeSlotLayout l;
    l.Reference = mode != tmAll;
    switch (mode) {
    case tmNewer: l.FromDate = true; break;
    case tmOlder: l.ToDate = true; break;
    case tmSpan: l.FromDate = l.ToDate = l.FromTo = true; break;
    case tmToday: l.FromDate = l.FromTime = true; break;
    case tmLastDays:
    case tmPrevDays: l.Days = true; break;
    case tmUpdate: l.Since = true; break;
    default: break;
    }
    // Derived from the flags set above, so it must follow the switch. tmToday gets it through
    // FromDate; tmUpdate has no value to enter and does not.
    l.Apply = l.FromDate || l.ToDate || l.Days;
    return l;
}

QString FileFilterText(const TTextFilter& filter)
{
    switch (filter.Mode()) {
    case fmInclude: return SafeFormat(Tr("only %s"), filter.Filter());
    case fmExclude: return SafeFormat(Tr("all except %s"), filter.Filter());
    default: return Tr("All files");
    }
}

QString FileFilterHint(const TTextFilter& filter)
{
    QString hint = filter.Filter();
    return hint.replace(filter.Separator(), QLatin1Char('\n'));
}

TDateTime DayTimeOf(int hour, int minute)
{
    // A time is a fraction of a day of 1440 minutes: 18:00 is 1080 / 1440 = 0.75. The cast keeps
    // the division from being done in integers.
    return static_cast<TDateTime>(hour * 60 + minute) / 1440.0;
}

}  // namespace corvasta
