/*
 * Turns command-line items into a bit mask of start flags, and filters items by that mask. One
 * item is matched against keywords; the list functions loop over that match, either OR-ing the
 * results or dropping items marked sfElevate.
 */
#include "app/start_flags.h"

#include "foundation/string_utils.h"

namespace corvasta {

namespace {

bool Abbreviates(const QString& option, const char* keyword)
{
    return IsOptionPrefix(option, QLatin1String(keyword));
}

// "name:value" with name abbreviating the keyword and a value.
bool HasValue(const QString& option, const char* keyword)
{
    QString value = option;
    return ReadOptionValue(value, QLatin1String(keyword)) && !value.isEmpty();
}

}  // namespace

uint8_t ClassifyOption(const QString& param)
{
    QString option;
    if (ClassifyParam(param, &option) != TParamKind::pkOption) return 0;
    uint8_t flags = 0;
    // Kept apart from the else chain below, so an option can gain sfBatch and one more flag.
    for (const char* keyword : {"force", "clean", "restore", "verify", "showlog"})
        if (Abbreviates(option, keyword)) flags |= sfBatch;
    // The first match wins, so order settles short forms: one that fits both edit and elevate
    // counts as edit.
    if (Abbreviates(option, "auto")) flags |= sfAuto;
    else if (Abbreviates(option, "edit")) flags |= sfEdit;
    else if (HasValue(option, "ini")) flags |= sfSettings;
    else if (Abbreviates(option, "portable")) flags |= sfSettings;
    else if (HasValue(option, "end")) flags |= sfEnd;
    else if (HasValue(option, "directory")) flags |= sfBatch;
    else if (Abbreviates(option, "elevate")) flags |= sfElevate;
    return flags;
}

uint8_t CollectStartFlags(const QStringList& items)
{
    uint8_t flags = 0;
    for (const QString& item : items) flags |= ClassifyOption(item);
    return flags;
}

QStringList ElevationParams(const QStringList& items)
{
    QStringList params;
    for (const QString& item : items)
        if ((ClassifyOption(item) & sfElevate) == 0) params << item;
    return params;
}

}  // namespace corvasta
