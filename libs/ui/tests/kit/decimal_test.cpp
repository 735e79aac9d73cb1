// Rounding to shown decimals as the number reads, not as its binary value lies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/ui/kit/decimal.h"

namespace {

TEST(KitDecimal, HalvesRoundAwayFromZeroAsTheyRead) {
    const struct {
        double value;
        int decimals;
        double rounded;
    } cases[] = {
        {0.635, 2, 0.64},          // stored as 0.63499999999999998
        {1.005, 2, 1.01},          // 1.00499999999999989
        {2.675, 2, 2.68},          // 2.67499999999999982
        {0.645, 2, 0.65},          // 0.64500000000000002: over the half already
        {-0.635, 2, -0.64},
        {0.25 * 2.54, 2, 0.64},    // a product just under 0.635
        {0.6349999, 2, 0.63},      // under the half as it reads
        {4.45, 1, 4.5},
        {2.5, 0, 3},
        {-2.5, 0, -3},
        {0.49, 0, 0},
        {1234567.125, 2, 1234567.13},
        {1.0 / 3, 3, 0.333},
    };
    for (const auto& c : cases) EXPECT_EQ(zorva::ui::kit::rounded_decimal(c.value, c.decimals), c.rounded) << c.value;
}

TEST(KitDecimal, ValuesTooLargeToScaleComeBackAsTheyWere) {
    const double huge = std::numeric_limits<double>::max();
    EXPECT_EQ(zorva::ui::kit::rounded_decimal(huge, 2), huge);
    EXPECT_EQ(zorva::ui::kit::rounded_decimal(-huge, 2), -huge);
    EXPECT_TRUE(std::isnan(zorva::ui::kit::rounded_decimal(std::nan(""), 2)));
}

}  // namespace
