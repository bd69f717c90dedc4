/*
 * Guards compare modes: range-checks stored numbers before the cast, and limits the choices when
 * sizes cannot be compared.
 */
#include "task/compare_settings_rules.h"

namespace corvasta {

TCompareMode CompareModeOf(int Value)
{
    return Value >= cmNewer && Value <= cmSizeOnly ? static_cast<TCompareMode>(Value) : cmNewer;
}

bool CompareModeOffered(TCompareMode Mode, bool NoSizeCompare)
{
    return !NoSizeCompare || Mode == cmNewer || Mode == cmExact;
}

}  // namespace corvasta
