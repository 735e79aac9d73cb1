// Exposure ratios from the pixels: which pixels count, how many are read, the median, the
// fallbacks and the chain out from the reference.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zorva/merge/hdr_steps.h"

namespace {

namespace hdr = zorva::merge::hdr;
namespace zr = zorva::raster;
using zorva::merge::frame::Frame;

// Offsets are natural logarithms, so one EV is ln 2 and dividing by it converts an offset to EV.
constexpr double LN2 = std::numbers::ln2;

// Builds a frame of one colour, so that all its pixels pass or fail the rules together and the
// median is that one ratio.
Frame uniform(std::size_t w, std::size_t h, zr::Rgb v, bool raw = false, float clip = 1.0f) {
    Frame f;
    f.image = zr::RgbImage::filled(w, h, v);
    f.is_raw = raw;
    f.clip = clip;
    return f;
}

TEST(HdrLogRatio, WhichPixelsCount) {
    // The ratio is ln(green of b ÷ green of a). A pixel is refused if a channel of either frame
    // reaches 0.8 of its clip level, or if green in a is too dark: 0.04 is refused in rendered
    // frames but accepted in raw ones, where 0.01 is refused. NaN in red is passed over, but NaN
    // in green leaves no ratio to take.
    const struct {
        const char* name;
        zr::Rgb a, b;
        bool raw;
        std::optional<double> want;
    } cases[] = {
        {"identical", {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, false, 0.0},
        {"twice_as_bright", {0.1f, 0.2f, 0.1f}, {0.2f, 0.4f, 0.2f}, false, std::log(0.4f / 0.2f)},
        {"darker_at_clip_limit", {0.8f, 0.2f, 0.1f}, {0.2f, 0.4f, 0.2f}, false, std::nullopt},
        {"brighter_at_clip_limit", {0.1f, 0.2f, 0.1f}, {0.2f, 0.4f, 0.8f}, false, std::nullopt},
        {"just_under_clip_limit", {0.1f, 0.2f, 0.1f}, {0.2f, 0.4f, 0.79f}, false, std::log(0.4f / 0.2f)},
        {"green_at_rendered_floor", {0.1f, 0.04f, 0.1f}, {0.2f, 0.4f, 0.2f}, false, std::nullopt},
        {"green_above_raw_floor", {0.1f, 0.04f, 0.1f}, {0.2f, 0.4f, 0.2f}, true, std::log(0.4f / 0.04f)},
        {"green_at_raw_floor", {0.1f, 0.01f, 0.1f}, {0.2f, 0.4f, 0.2f}, true, std::nullopt},
        {"nan_channel_ignored", {NAN, 0.2f, 0.1f}, {0.2f, 0.4f, 0.2f}, false, std::log(0.4f / 0.2f)},
        {"nan_green_refused", {0.1f, NAN, 0.1f}, {0.2f, 0.4f, 0.2f}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 32 × 32 gives 1024 pixels, well above the 500 samples needed, so an empty result can
        // only come from the pixel rules. Empty masks mean full coverage.
        const auto got = hdr::log_ratio(uniform(32, 32, c.a, c.raw), uniform(32, 32, c.b, c.raw), {}, {});
        ASSERT_EQ(got.has_value(), c.want.has_value());
        // Exact equality works because the expected values are float logarithms widened to double;
        // computing them in double would give slightly different numbers.
        if (got) EXPECT_EQ(*got, *c.want);
    }
}

TEST(HdrLogRatio, TheClipLevelOfEachFrameCounts) {
    // 0.9 is under 0.8 of a clip of 1.2, not of 1.0.
    const auto a = uniform(32, 32, {0.9f, 0.3f, 0.3f}, false, 1.2f);
    EXPECT_TRUE(hdr::log_ratio(a, uniform(32, 32, {0.3f, 0.6f, 0.3f}), {}, {}));
    // The same 0.9 in b meets the default clip of 1.0, where the limit is 0.8, so nothing is
    // accepted.
    EXPECT_FALSE(hdr::log_ratio(a, uniform(32, 32, {0.9f, 0.6f, 0.3f}), {}, {}));
}

TEST(HdrLogRatio, PixelsOutsideEitherCoverageDoNotCount) {
    // b disagrees with a outside its left quarter, which is all one mask or the other covers.
    Frame a = uniform(48, 48, {0.2f, 0.2f, 0.2f});
    Frame b = uniform(48, 48, {0.4f, 0.4f, 0.4f});
    // One byte per pixel, row by row. The left quarter holds 12 × 48 = 576 pixels, just enough to
    // stay above 500 samples when only it is covered.
    std::vector<std::uint8_t> left(48 * 48, 0);
    for (std::size_t y = 0; y < 48; ++y)
        for (std::size_t x = 0; x < 48; ++x) {
            if (x < 12) left[y * 48 + x] = 1;
            else b.image(x, y) = {0.05f, 0.05f, 0.05f};
        }
    EXPECT_EQ(hdr::log_ratio(a, b, {}, left), std::log(0.4f / 0.2f));
    EXPECT_EQ(hdr::log_ratio(a, b, left, {}), std::log(0.4f / 0.2f));
    // Without masks, 1728 of the 2304 pixels show 0.05, so the median moves to their ratio.
    EXPECT_EQ(hdr::log_ratio(a, b, {}, {}), std::log(0.05f / 0.2f));
    // A mask full of zeros covers nothing, unlike an empty one, which covers everything.
    EXPECT_FALSE(hdr::log_ratio(a, b, std::vector<std::uint8_t>(48 * 48, 0), {}));
}

TEST(HdrLogRatio, ImagesOf800000PixelsOrMoreAreSampled) {
    // Even pixels are clipped in a, odd ones usable: read in full, the odd ones give the
    // median; read at every second pixel, only clipped pixels are met.
    for (const auto& [pixels, read_in_full] : {std::pair{std::size_t{799'999}, true}, {std::size_t{800'000}, false}}) {
        SCOPED_TRACE(pixels);
        Frame a = uniform(pixels, 1, {0.2f, 0.2f, 0.2f});
        const Frame b = uniform(pixels, 1, {0.4f, 0.4f, 0.4f});
        // Red alone is raised above the 0.8 limit. Green keeps its usable value, so it is the clip
        // rule that refuses these pixels.
        for (std::size_t x = 0; x < pixels; x += 2) a.image(x, 0) = {0.95f, 0.2f, 0.2f};
        const auto got = hdr::log_ratio(a, b, {}, {});
        EXPECT_EQ(got.has_value(), read_in_full);
    }
}

TEST(HdrLogRatio, FiveHundredSamplesGiveTheUpperMedianFewerNone) {
    for (const std::size_t accepted : {499u, 500u, 501u}) {
        SCOPED_TRACE(accepted);
        Frame a = uniform(1000, 1, {0.95f, 0.1f, 0.1f});  // refused unless made usable below
        Frame b = uniform(1000, 1, {0.2f, 0.2f, 0.2f});
        // Accepted pixel k is brighter in b by a factor that grows with k, in reverse order.
        for (std::size_t k = 0; k < accepted; ++k) {
            a.image(k, 0) = {0.1f, 0.1f, 0.1f};
            // The ratios are all different, so the result shows which pixel was picked. With 500
            // accepted, index 250 in sorted order is pixel 249, with factor 1.251; the lower
            // middle would be pixel 250, with 1.250.
            b.image(k, 0).g = 0.1f * (1.0f + 0.001f * static_cast<float>(accepted - k));
        }
        const auto got = hdr::log_ratio(a, b, {}, {});
        if (accepted < 500) {
            EXPECT_FALSE(got);
            continue;
        }
        // Sorted ascending, index count ÷ 2 holds the sample of pixel accepted - 1 - count ÷ 2.
        const std::size_t k = accepted - 1 - accepted / 2;
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, static_cast<double>(std::log(b.image(k, 0).g / 0.1f)));
    }
}

// The three vectors run in parallel, with one entry per frame in the same order.
struct Bracket {
    std::vector<Frame> frames;
    std::vector<hdr::Coverage> covered;
    std::vector<float> luma;
};

// Frames too small for 500 samples, so that the fallbacks decide.
Bracket tiny(std::vector<float> luma) {
    Bracket b;
    for (const float l : luma) {
        b.frames.push_back(uniform(10, 10, {l, l, l}));
        b.covered.emplace_back();
    }
    // Moved only after the loop, which still reads the values.
    b.luma = std::move(luma);
    return b;
}

TEST(HdrExposures, FallbacksAndTheChainFromTheReference) {
    // Metadata comes before luma: in the first case the lumas are equal, so only the metadata can
    // give 2 EV. Without metadata the luma ratio decides, with a floor of 0.000001 that keeps a
    // black frame from dividing by zero. Steps between neighbours add up away from the reference:
    // EVs of 0, 1, 3 and 4 with reference 2 give -3, -2, 0 and 1.
    const struct {
        const char* name;
        Bracket bracket;
        std::optional<std::vector<double>> metadata;
        std::size_t reference;
        std::vector<double> offsets;
    } cases[] = {
        {"metadata_two_ev_apart", tiny({0.2f, 0.2f}), std::vector<double>{-1, 1}, 1, {-2 * LN2, 0}},
        {"luma_ratio_four", tiny({0.05f, 0.2f}), std::nullopt, 1, {-std::log(static_cast<double>(0.2f / 0.05f)), 0}},
        {"luma_floored", tiny({0.0f, 0.2f}), std::nullopt, 1, {-std::log(static_cast<double>(0.2f / 0.000001f)), 0}},
        {"three_chained", tiny({0.05f, 0.1f, 0.4f}), std::vector<double>{0, 1, 3}, 1, {-LN2, 0, 2 * LN2}},
        {"four_chained", tiny({0.05f, 0.1f, 0.4f, 0.8f}), std::vector<double>{0, 1, 3, 4}, 2,
         {-3 * LN2, -2 * LN2, 0, LN2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = hdr::normalise_exposures(c.bracket.frames, c.bracket.covered, c.bracket.luma, c.metadata,
                                                  c.reference);
        ASSERT_EQ(got.offsets.size(), c.offsets.size());
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_NEAR(got.offsets[i], c.offsets[i], 1e-12) << i;
            // Relative exposure and EV are compared exactly because both are derived from the
            // offset that was returned, rounding included.
            EXPECT_EQ(got.relative[i], static_cast<float>(std::exp(got.offsets[i]))) << i;
            EXPECT_EQ(got.ev[i], got.offsets[i] / LN2) << i;
        }
        EXPECT_EQ(got.relative[c.reference], 1.0f);
        // The chain starts at the reference, so its offset is exactly 0, not a rounded sum.
        EXPECT_EQ(got.offsets[c.reference], 0.0);
    }
}

TEST(HdrExposures, PixelsWinOverTheMetadata) {
    // The metadata says 3 EV; the pixels say 1.
    std::vector<Frame> frames{uniform(32, 32, {0.1f, 0.1f, 0.1f}), uniform(32, 32, {0.2f, 0.2f, 0.2f})};
    const std::vector<hdr::Coverage> covered(2);
    const std::vector<float> luma{0.1f, 0.2f};
    const auto got = hdr::normalise_exposures(frames, covered, luma, std::vector<double>{0, 3}, 1);
    EXPECT_EQ(got.offsets[0], -static_cast<double>(std::log(0.2f / 0.1f)));
    // The tolerance is wider here because the pixel ratio is a logarithm taken in float.
    EXPECT_NEAR(got.ev[0], -1.0, 1e-6);
}

}  // namespace
