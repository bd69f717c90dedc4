// The gauge beside a type's size: green with a yellow bar growing from the
// bottom up to 1 MiB, red above with the red part growing, at the limits
// where its scale changes and where a quotient falls on a half.
#include "task/size_gauge.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(SizeGauge, LevelsAtTheLimitsOfItsScales)
{
    constexpr int64_t KiB = 1024, MiB = 1024 * KiB;
    const struct {
        int64_t bytes;
        bool large;
        int level;
    } cases[] = {
        {0, false, 0},
        {KiB, false, 0},
        {KiB + 1, false, 0},
        {30 * KiB, false, 2},   // 1.5 -> 2
        {50 * KiB, false, 2},   // 2.5 -> 2: halves go to the even number
        {70 * KiB, false, 4},   // 3.5 -> 4
        {100 * KiB, false, 5},
        {100 * KiB + 1, false, 6},  // just above half of 200 KiB, plus 5
        {MiB, false, 10},
        {MiB + 1, true, 1},
        {3 * MiB, true, 2},
        {10 * MiB, true, 5},
        {30 * MiB, true, 7},
        {1024 * MiB, true, 10},  // held at the top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const TSizeGauge g = SizeGaugeOf(c.bytes);
        EXPECT_EQ(g.Large, c.large);
        EXPECT_EQ(g.Level, c.level);
    }
}

}  // namespace
}  // namespace corvasta
