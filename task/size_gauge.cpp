/*
 * Turns a byte count into a gauge colour and a level from 0 to 10, with fine steps for the lower
 * half of each colour and ten times coarser ones above.
 */
#include "task/size_gauge.h"

#include <algorithm>

namespace corvasta {

namespace {

// bytes / unit, rounded to the nearest whole number, halves to the even one.
int64_t RoundedQuotient(int64_t bytes, int64_t unit)
{
    const int64_t q = bytes / unit;
    const int64_t twice = 2 * (bytes % unit);
    if (twice > unit || (twice == unit && q % 2 != 0)) return q + 1;
    return q;
}

}  // namespace

TSizeGauge SizeGaugeOf(int64_t bytes)
{
    constexpr int64_t KiB = 1024, MiB = 1024 * KiB;
    TSizeGauge g;
    int64_t level = 0;
    if (bytes <= MiB) {
        // 100 KiB gives 5 and one byte more gives 6, so the two scales join.
        if (bytes > KiB) level = bytes > 100 * KiB ? RoundedQuotient(bytes, 200 * KiB) + 5 : RoundedQuotient(bytes, 20 * KiB);
    } else {
        g.Large = true;
        level = bytes > 10 * MiB ? RoundedQuotient(bytes, 20 * MiB) + 5 : RoundedQuotient(bytes, 2 * MiB);
    }
    g.Level = static_cast<int>(std::min<int64_t>(level, 10));
    return g;
}

}  // namespace corvasta
