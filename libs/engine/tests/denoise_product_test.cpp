// Mixing the denoised picture into the plain one, and the readers that have no file to read yet.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zorva/engine/develop/denoise_product.h"

namespace {

namespace product = zorva::engine::product;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

RgbImage filled(std::size_t w, std::size_t h, float v) {
    return RgbImage(w, h, std::vector<Rgb>(w * h, Rgb{v, v, v}));
}

// The plain picture is all 0 and the denoised one all 2, so a pixel reads twice the amount used:
// 0.25 gives 0.5, -1 clamps to 0, and 2 clamps to 1 and gives 2. Plus infinity gives 0, not the
// full mix, so the finite check has to come before the clamp.
TEST(DenoiseProduct, BlendMixesByTheAmountClampedAndZeroWhenNotFinite) {
    struct Case {
        double amount;
        float expected;
    } const cases[] = {{0.25, 0.5f}, {-1.0, 0.0f}, {2.0, 2.0f}, {std::nan(""), 0.0f},
                       {std::numeric_limits<double>::infinity(), 0.0f}, {-std::numeric_limits<double>::infinity(), 0.0f}};
    for (const auto& c : cases) {
        auto plain = filled(3, 2, 0.0f);
        ASSERT_TRUE(product::blend(plain, filled(3, 2, 2.0f), c.amount)) << c.amount;
        for (const auto& p : plain.pixels()) EXPECT_EQ(p.r, c.expected) << c.amount;
    }
}

// Both pictures hold six pixels, so comparing pixel counts would let this pair through; width and
// height must each match. The refusal comes before any pixel is written.
TEST(DenoiseProduct, BlendOfAnotherSizeLeavesThePictureAlone) {
    auto plain = filled(3, 2, 1.0f);
    EXPECT_FALSE(product::blend(plain, filled(2, 3, 5.0f), 1.0));
    for (const auto& p : plain.pixels()) EXPECT_EQ(p.g, 1.0f);
}

TEST(DenoiseProduct, NoPictureCanBeReadYet) {
    const zorva::base::ErrorCause none{zorva::base::ErrorKind::NotFound, "no denoised picture"};
    EXPECT_EQ(product::read_header_at("/tmp/any.bndn").error(), none);
    EXPECT_EQ(product::read("/tmp/any.bndn", "key", 1).error(), none);
    EXPECT_EQ(product::read_window("/tmp/any.bndn", "key", product::Window{0, 0, 4, 4}, 2).error(), none);
}

}  // namespace
