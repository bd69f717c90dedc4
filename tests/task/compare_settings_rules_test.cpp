// The compare modes the compare settings dialog offers and keeps.
#include "task/compare_settings_rules.h"

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

TEST(CompareSettingsRules, StoredValuesAndOfferedModes)
{
    EXPECT_EQ(CompareModeOf(0), cmNewer);
    EXPECT_EQ(CompareModeOf(1), cmExact);
    EXPECT_EQ(CompareModeOf(2), cmTimeSize);
    EXPECT_EQ(CompareModeOf(3), cmSizeOnly);
    // Numbers just past either end of 0 to 3 fall back to cmNewer instead of failing, so a setting
    // out of range still gives a usable mode.
    EXPECT_EQ(CompareModeOf(4), cmNewer);
    EXPECT_EQ(CompareModeOf(-1), cmNewer);
    for (TCompareMode m : {cmNewer, cmExact, cmTimeSize, cmSizeOnly}) EXPECT_TRUE(CompareModeOffered(m, false));
    // With the second argument true, the same function withdraws two of the four modes it offers
    // otherwise.
    EXPECT_TRUE(CompareModeOffered(cmNewer, true));
    EXPECT_TRUE(CompareModeOffered(cmExact, true));
    EXPECT_FALSE(CompareModeOffered(cmTimeSize, true));
    EXPECT_FALSE(CompareModeOffered(cmSizeOnly, true));
}

}  // namespace
}  // namespace corvasta::testing
