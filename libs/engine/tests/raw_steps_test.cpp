// Steps of loading a raw photo that depend on its facts alone: the lens correction its
// opcodes carry, the bin factor for a wanted size and the clipped white of a camera matrix.

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "zorva/engine/files/embedded_lens.h"
#include "zorva/engine/files/load.h"
#include "zorva/raw/raw_image.h"

namespace {

namespace op = zorva::raw::opcodes;
using zorva::engine::files::bin_factor;
using zorva::engine::files::clipped_white;
using zorva::engine::files::embedded_lens;
using zorva::raw::RawInfo;

// Describes an image whose active area and crop both cover all of it, so a test changes just the
// fact it is about. The crop is given as left, top, width and height.
RawInfo info_of(std::size_t w, std::size_t h, std::vector<op::Opcode> ops) {
    RawInfo info;
    info.width = w;
    info.height = h;
    info.active_area = {0, 0, w, h};
    info.default_crop = {0, 0, w, h};
    info.opcodes3 = std::move(ops);
    return info;
}

op::Opcode warp(std::vector<std::array<double, 6>> sets, double cx = 0.5, double cy = 0.5) {
    return op::Opcode{op::WarpRectilinear{std::move(sets), cx, cy}};
}

// Sets the first and the last of the 19 values and leaves the rest zero. The first, k0, serves as
// a marker by which a test recognises the stage made from this opcode.
op::Opcode warp2(double k0, bool reciprocal = false) {
    op::WarpRectilinear2 w;
    std::array<double, 19> set{};
    set[0] = k0;
    set[18] = 2.0;
    w.sets = {set};
    w.reciprocal = reciprocal;
    return op::Opcode{w};
}

op::Opcode vignette() { return op::Opcode{op::FixVignetteRadial{{0.1, 0.2, 0.0, 0.0, 0.0}, 0.5, 0.5}}; }

// Distances run between pixel centres, so 101 x 51 pixels span 100 x 50. Half that diagonal is
// about 55.90 pixels, and divided by the width of 101 it gives a radius of about 0.5535. The
// centre maps to (0.5 * 100 + 0.5) / 101 = 0.5.
TEST(EmbeddedLens, WarpAndVignetteOfAnUncroppedDngAreCentredWithHalfTheDiagonal) {
    const auto lens = embedded_lens(info_of(101, 51, {warp({{1, 0.01, 0.002, 0, 0, 0}}), vignette()}));
    ASSERT_TRUE(lens);
    ASSERT_TRUE(lens->warp);
    ASSERT_TRUE(lens->vignette);
    const double radius = std::hypot(100.0, 50.0) / 2.0 / 101.0;
    for (const auto& [center, r] : {std::pair{lens->warp->center, lens->warp->radius},
                                    std::pair{lens->vignette->center, lens->vignette->radius}}) {
        EXPECT_DOUBLE_EQ(center.x, 0.5);
        EXPECT_DOUBLE_EQ(center.y, 0.5);
        EXPECT_DOUBLE_EQ(r, radius);
    }
    // One plane serves all three channels.
    for (const auto& plane : lens->warp->planes) EXPECT_EQ(plane, (std::array<double, 6>{1, 0.01, 0.002, 0, 0, 0}));
    EXPECT_EQ(lens->vignette->k, (std::array<double, 5>{0.1, 0.2, 0, 0, 0}));
    // A lone warp of the older kind stays in the warp field and makes no stage.
    EXPECT_FALSE(lens->has_stages());
}

// As soon as the newer warp opcode is present, an older one between such opcodes becomes a stage
// too, which keeps the order of the corrections. There are three stages, so the fourth opcode,
// with k0 = 3, has no place.
TEST(EmbeddedLens, BothWarpGenerationsBecomeStagesInOrderAndAFourthIsDropped) {
    const auto lens =
        embedded_lens(info_of(64, 48, {warp2(1.0, true), warp({{1.5, 0.1, 0.2, 0.3, 0.4, 0.5}}), warp2(2.0), warp2(3.0)}));
    ASSERT_TRUE(lens);
    EXPECT_FALSE(lens->warp);
    ASSERT_TRUE(lens->stages[0] && lens->stages[1] && lens->stages[2]);
    EXPECT_TRUE(lens->stages[0]->reciprocal);
    EXPECT_EQ(lens->stages[0]->planes[0][0], 1.0);
    // The opcode had one set, but the third plane is read: the set is repeated for the other
    // channels after its conversion.
    const auto& converted = lens->stages[1]->planes[2];
    EXPECT_FALSE(lens->stages[1]->reciprocal);
    // The first four of the six old coefficients go to slots 0, 2, 4 and 6, the last two to slots
    // 15 and 16. Slot 18 becomes 1,000,000, and the others are zero.
    const std::array<double, 19> want{1.5, 0, 0.1, 0, 0.2, 0, 0.3, 0, 0, 0, 0, 0, 0, 0, 0, 0.4, 0.5, 0, 1'000'000};
    EXPECT_EQ(converted, want);
    // The value 2 shows that the third opcode filled the last stage and was not overwritten by the
    // fourth.
    EXPECT_EQ(lens->stages[2]->planes[1][0], 2.0);
}

// One zero side discards the whole crop, its offset of 10 and its usable height included. The
// centre is then (0.25 * 79 + 0.5) / 80 = 0.253125 across and (0.75 * 59 + 0.5) / 60, about
// 0.7458, down.
TEST(EmbeddedLens, AZeroWidthCropFallsBackToTheWholeImage) {
    auto info = info_of(80, 60, {warp({{1, 0, 0, 0, 0, 0}}, 0.25, 0.75)});
    info.default_crop = {10, 10, 0, 40};
    const auto lens = embedded_lens(info);
    ASSERT_TRUE(lens && lens->warp);
    EXPECT_DOUBLE_EQ(lens->warp->center.x, (0.25 * 79 + 0.5) / 80);
    EXPECT_DOUBLE_EQ(lens->warp->center.y, (0.75 * 59 + 0.5) / 60);
}

// The optical centre stays where it was in the full image and is restated in the crop: (50 - 20) /
// 60 = 0.5 across and (40 - 10) / 40 = 0.75 down. The radius is still half the full image's
// diagonal, about 63.33 pixels, but counted in crop widths of 60, so it comes to about 1.056 and
// may exceed 1.
TEST(EmbeddedLens, ACropMovesTheCentreAndScalesTheRadius) {
    auto info = info_of(100, 80, {vignette()});
    info.default_crop = {20, 10, 60, 40};
    const auto lens = embedded_lens(info);
    ASSERT_TRUE(lens && lens->vignette);
    EXPECT_DOUBLE_EQ(lens->vignette->center.x, (49.5 + 0.5 - 20) / 60);
    EXPECT_DOUBLE_EQ(lens->vignette->center.y, (39.5 + 0.5 - 10) / 40);
    EXPECT_DOUBLE_EQ(lens->vignette->radius, std::hypot(49.5, 39.5) / 60);
}

// A trim opcode corrects no lens. An image one pixel wide or high has a span of zero between its
// pixel centres on that side, and one such side is enough to get no correction.
TEST(EmbeddedLens, NothingWithoutLensOpcodesOrForAOnePixelImage) {
    EXPECT_FALSE(embedded_lens(info_of(64, 48, {op::Opcode{op::TrimBounds{0, 0, 4, 4}}})));
    EXPECT_FALSE(embedded_lens(info_of(1, 48, {vignette()})));
    EXPECT_FALSE(embedded_lens(info_of(64, 1, {vignette()})));
}

TEST(EmbeddedLens, IsTurnedWithThePhoto) {
    auto info = info_of(100, 50, {vignette()});
    info.opcodes3 = {op::Opcode{op::FixVignetteRadial{{0.1, 0, 0, 0, 0}, 0.2, 0.5}}};
    const auto upright = embedded_lens(info);
    info.orientation = zorva::base::Orientation::Rotate180;
    const auto turned = embedded_lens(info);
    ASSERT_TRUE(upright && turned);
    EXPECT_NEAR(turned->vignette->center.x, 1.0 - upright->vignette->center.x, 1e-12);
    EXPECT_NEAR(turned->vignette->center.y, 1.0 - upright->vignette->center.y, 1e-12);
}

// ---- bin factor ----

zorva::raw::RawImage mosaic(std::size_t long_side, zorva::raw::Cfa cfa) {
    // Gives the facts alone, without samples: a 3:2 image with no crop, so a long side of 6000
    // goes with a short one of 4000.
    zorva::raw::RawImage raw;
    raw.width = long_side;
    raw.height = long_side * 2 / 3;
    raw.active_area = {0, 0, raw.width, raw.height};
    raw.default_crop = raw.active_area;
    raw.cfa = std::move(cfa);
    return raw;
}

// Every block of 2 to 8 cells holds all three colours.
zorva::raw::Cfa latin_square() { return zorva::raw::Cfa{{0, 1, 2, 1, 2, 0, 2, 0, 1}, 3, 3}; }
// One row R G B: a 2 x 2 block misses a colour, a 3 x 3 one does not.
zorva::raw::Cfa stripes() { return zorva::raw::Cfa{{0, 1, 2}, 3, 1}; }

// by_two selects the colour pattern, latin_square or stripes. A factor of nullopt means that the
// photo is loaded without binning.
struct BinCase {
    const char* name;
    bool by_two;
    std::uint64_t max_side;
    std::optional<std::size_t> factor;
};

class BinFactor : public testing::TestWithParam<BinCase> {};

TEST_P(BinFactor, ChoosesTheLargestFactorThatStillCoversTheSize) {
    const BinCase c = GetParam();
    const auto raw = mosaic(6000, c.by_two ? latin_square() : stripes());
    // Both patterns can be binned by 3, and only one by 2. These checks hold the patterns to that,
    // since the expected factors rest on it.
    ASSERT_EQ(raw.can_bin(2), c.by_two);
    ASSERT_TRUE(raw.can_bin(3));
    EXPECT_EQ(bin_factor(raw, c.max_side), c.factor);
}

// From 6000 pixels, 8 leaves 750 for a wanted 600, 6 leaves 1000 for 1000, 4 leaves 1500 for 1300
// and 3 leaves 2000 for 2000. Two cases accept less than was asked: 3300 is binned by 2 to 3000,
// and 2600 by 3 to 2000 where 2 is not possible. At 3400, or at 3300 without binning by 2, the
// shortfall is too large and the full raw is used.
INSTANTIATE_TEST_SUITE_P(Sizes, BinFactor,
                         testing::Values(BinCase{"Side600By8", true, 600, 8}, BinCase{"Side1000By6", true, 1000, 6},
                                         BinCase{"Side1300By4", true, 1300, 4}, BinCase{"Side2000By3", true, 2000, 3},
                                         BinCase{"Side2600RelaxedBy3", false, 2600, 3},
                                         BinCase{"Side3300By2", true, 3300, 2},
                                         BinCase{"Side3300NotBinnableBy2", false, 3300, std::nullopt},
                                         BinCase{"Side3400Full", true, 3400, std::nullopt},
                                         BinCase{"FullSize", true, UINT64_MAX, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinFactor, ACropUnderTwoPixelsCountsTheWholeRaw) {
    auto raw = mosaic(6000, latin_square());
    // If this crop counted, its long side of 4000 would leave just 500 at factor 8. The answer 8
    // shows that the raw's own 6000 was used.
    raw.default_crop = {0, 0, 1, 4000};
    EXPECT_EQ(bin_factor(raw, 600), 8u);
    // A usable crop does count: 2000 / 3 is about 667 and covers 600, while 2000 / 4 = 500 does
    // not.
    raw.default_crop = {0, 0, 2000, 1000};
    EXPECT_EQ(bin_factor(raw, 600), 3u);
}

// ---- clipped white ----

struct WhiteCase {
    const char* name;
    zorva::color::Mat3 m;
    std::array<float, 3> white;
};

class ClippedWhite : public testing::TestWithParam<WhiteCase> {};

// clipped_white gives one value for each camera channel, or 1, 1, 1 when the matrix yields no
// usable white.
TEST_P(ClippedWhite, IsTheCameraWhiteOrNeutral) {
    const auto got = clipped_white(GetParam().m);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], GetParam().white[k], 1e-6) << k;
}

// The three weights add up to 1, so the identity matrix gives a white of 1. Here they weigh the
// diagonal entries 2, 1 and 0.5, which comes to 1.23305.
const double Y1 = 0.2627 * 2 + 0.678 + 0.0593 * 0.5;
// For the diagonal matrix each channel is Y1 divided by its own entry: about 0.617, 1.233 and
// 2.466. The last three fall back to neutral for different reasons: the second row is twice the
// first, so there is no inverse; the determinant is just 0.001999, so an inverse exists but is
// poorly determined; and an entry of 20 gives a white of about 0.30, 5.99 and 5.99, which is too
// far out.
INSTANTIATE_TEST_SUITE_P(
    Matrices, ClippedWhite,
    testing::Values(
        WhiteCase{"Identity", zorva::color::Mat3::identity(), {1, 1, 1}},
        WhiteCase{"Diagonal", zorva::color::Mat3::diag(2, 1, 0.5),
                  {static_cast<float>(0.5 * Y1), static_cast<float>(Y1), static_cast<float>(2 * Y1)}},
        WhiteCase{"Singular", zorva::color::Mat3{{1, 2, 3, 2, 4, 6, 0, 0, 1}}, {1, 1, 1}},
        WhiteCase{"IllConditioned", zorva::color::Mat3{{1, 0.999, 0, 0.999, 1, 0, 0, 0, 1}}, {1, 1, 1}},
        WhiteCase{"WhiteOutOfRange", zorva::color::Mat3::diag(20, 1, 1), {1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
