/*
 * Tests gain maps from the arithmetic up to finished files. The gains, ranges and bytes of compute
 * are set against values worked out here, the metadata's ISO and XMP forms against expected bytes
 * and text, and whole JPEGs against exiftool, djpeg and a Python reconstruction. In the file tests
 * compute's image and metadata go into encode_jpeg, and parse_markers then finds the parts again
 * in the result. The pseudo-random picture starts from a fixed state, so a failure repeats on the
 * next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "encode_fixtures.h"
#include "python_ref.h"
#include "tools.h"
#include "zorva/codecs/gainmap.h"
#include "zorva/codecs/jpeg.h"

namespace zorva::codecs::gainmap {
namespace {

using encode::EncodeImage;
using encode::U16;
using encode::U8;
using test::Bytes;

// The weights add up to 1, so a grey pixel's luminance is its component value; tests on grey
// pictures can state gains directly.
constexpr std::array<float, 3> REC709_WEIGHTS = {0.2126f, 0.7152f, 0.0722f};
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

// Reads four bytes, highest first. Each is widened before its shift, as a plain byte would become
// a signed int and 0x80 << 24 wouldn't fit it. The caller must make sure that `at + 3` lies inside
// the buffer.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The ISO block as the map JPEG carries it: our reader gives what follows its name.
Bytes iso_block(const Bytes& map_jpeg) {
    const auto m = jpeg::parse_markers(map_jpeg);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value; the early return then keeps a missing block from being dereferenced.
    EXPECT_TRUE(m && m->gain_map_meta);
    if (!m || !m->gain_map_meta) return {};
    // 27 characters and the closing NUL make 28; without the explicit length the NUL would be
    // dropped and the comparison with to_iso would be one byte off.
    Bytes b = test::text_bytes(std::string("urn:iso:std:iso:ts:21496:-1\0", 28));
    b.insert(b.end(), m->gain_map_meta->begin(), m->gain_map_meta->end());
    return b;
}

// Metadata of the shape a one-channel map has, each value repeated for the three channels. Tests
// that need something else change fields afterwards.
GainMapMeta single(float lo, float hi) {
    GainMapMeta m;
    // The floor keeps the capacity range from being empty when `hi` is 0, since is_valid refuses
    // equal capacities.
    m.hdr_capacity_max = std::max(hi, 0.001f);
    m.gain_map_min = {lo, lo, lo};
    m.gain_map_max = {hi, hi, hi};
    m.gamma = {1, 1, 1};
    m.offset_sdr = m.offset_hdr = {0.015625f, 0.015625f, 0.015625f};
    return m;
}

TEST(GainMap, BlocksAtTheEdgesAreNarrower) {
    // A 3 x 3 picture at scale 2: blocks of 4, 2, 2 and 1 pixels. Grey pixels, HDR = SDR x 2^g
    // with g the pixel's own gain, so each map value is the mean of its block's gains.
    const float gains[9] = {0, 1, 2, 1, 1, 0.5f, 3, 2, 1};
    std::vector<float> sdr(27), hdr(27);
    const float k = 0.015625f;
    for (std::size_t i = 0; i < 9; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            sdr[3 * i + c] = 0.25f;
            // The gain formula log2((hdr + k) / (sdr + k)) solved for hdr. For a gain of 1, hdr is
            // 0.265625 * 2 - 0.015625 = 0.515625, and adding k to both sides gives back a ratio of
            // exactly 2.
            hdr[3 * i + c] = (0.25f + k) * std::exp2(gains[i]) - k;
        }
    }
    const auto r = compute(sdr, hdr, 3, 3, REC709_WEIGHTS, {.scale = 2, .gamma = 1, .offset = k});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->image.width, 2u);
    EXPECT_EQ(r->image.height, 2u);
    EXPECT_EQ(r->image.channels, 1);
    // Pixels 0, 1, 3 and 4 form the first block, 2 and 5 the second, 6 and 7 the third, and 8 the
    // last. Dividing by the real number of pixels matters: the lone corner pixel keeps its gain of
    // 1.
    const float means[4] = {(0 + 1 + 1 + 1) / 4.0f, (2 + 0.5f) / 2, (3 + 2) / 2.0f, 1};
    // The smallest mean is 0.75, yet the range starts at 0, because it is extended to take in "no
    // gain".
    EXPECT_NEAR(r->meta.gain_map_min[0], 0.0f, 1e-5);  // never above 0
    EXPECT_NEAR(r->meta.gain_map_max[0], 2.5f, 1e-5);
    for (std::size_t i = 0; i < 4; ++i) {
        // With a range of 0 to 2.5 and gamma 1, the last block's mean of 1 is stored as 1 / 2.5 *
        // 255 = 102, and the third block's 2.5 as 255.
        EXPECT_EQ(r->image.pixels[i], static_cast<std::uint8_t>(std::lround(means[i] / 2.5f * 255))) << i;
    }
    EXPECT_FLOAT_EQ(r->meta.hdr_capacity_max, r->meta.gain_map_max[0]);
}

TEST(GainMap, WhatTheGainsAndRangesComeTo) {
    const float k = 0.015625f;
    struct Case {
        const char* name;
        std::vector<float> sdr, hdr;
        float want_gain;  // of the one map pixel
    };
    // With k = 1/64 the first ratio is 1.015625 / 0.515625, about 1.97 instead of 2. The offset
    // also keeps black finite: black SDR under white gives a ratio of 65, about 6 stops, where
    // plain division would give infinity.
    const Case cases[] = {
        // Twice the light in HDR, the offset keeping the ratio below 2.
        {"offset_softens_the_ratio", {0.5f, 0.5f, 0.5f}, {1, 1, 1}, std::log2((k + 1) / (k + 0.5f))},
        // Negative and NaN components count as black.
        {"negative_and_nan_are_black", {0.5f, 0.5f, 0.5f}, {-1, NAN_F, -3}, std::log2(k / (k + 0.5f))},
        {"black_sdr", {0, 0, 0}, {1, 1, 1}, std::log2((k + 1) / k)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = compute(c.sdr, c.hdr, 1, 1, REC709_WEIGHTS, {.scale = 1, .gamma = 1, .offset = k});
        ASSERT_TRUE(r) << r.error().message();
        // The range compute should report: its minimum is capped at 0 and its maximum lies at
        // least 0.0001 above the minimum. For the darkened case both are near -5.04, so the
        // maximum can be negative.
        const float lo = std::min(c.want_gain, 0.0f), hi = std::max(c.want_gain, lo + 0.0001f);
        EXPECT_NEAR(r->meta.gain_map_min[0], lo, 1e-5);
        EXPECT_NEAR(r->meta.gain_map_max[0], hi, 1e-5);
        // A one-channel map repeats its range for the other channels, so a reader may take
        // whichever it likes.
        EXPECT_EQ(r->meta.gain_map_min[2], r->meta.gain_map_min[0]);
    }
    // The same picture twice: no gain anywhere.
    std::vector<float> same(4 * 4 * 3, 0.3f);
    const auto r = compute(same, same, 4, 4, REC709_WEIGHTS, {.scale = 4, .gamma = 1, .offset = k});
    ASSERT_TRUE(r);
    // With no gain at all the floors show: the range is 0 to 0.0001, so scaling gains to bytes
    // doesn't divide by zero, and the capacity gets its own, larger floor of 0.001.
    EXPECT_EQ(r->meta.gain_map_min[0], 0.0f);
    EXPECT_FLOAT_EQ(r->meta.gain_map_max[0], 0.0001f);
    EXPECT_FLOAT_EQ(r->meta.hdr_capacity_max, 0.001f);
    EXPECT_EQ(r->meta.hdr_capacity_min, 0.0f);
    EXPECT_EQ(r->image.pixels, Bytes{0});
    EXPECT_TRUE(r->meta.use_base_color_space);
    EXPECT_TRUE(r->meta.is_valid());
    // Three channels: each its own gain and range; the gamma shapes the bytes.
    const std::vector<float> sdr = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, hdr = {0.5f, 1.0f, 2.0f, 0.5f, 0.5f, 0.5f};
    // The first pixel has gains in green and blue but none in red; the second has none at all. So
    // each channel must come out with a range of its own, red with just the floor.
    const auto three = compute(sdr, hdr, 2, 1, REC709_WEIGHTS, {.scale = 1, .gamma = 2, .offset = k, .multi_channel = true});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->image.channels, 3);
    EXPECT_TRUE(three->meta.multi_channel);
    EXPECT_NEAR(three->meta.gain_map_max[1], std::log2((k + 1) / (k + 0.5f)), 1e-5);
    EXPECT_NEAR(three->meta.gain_map_max[2], std::log2((k + 2) / (k + 0.5f)), 1e-5);
    EXPECT_FLOAT_EQ(three->meta.gain_map_max[0], 0.0001f);
    EXPECT_EQ(three->meta.gamma[1], 2.0f);
    // In green and blue the first pixel sits at the top of the range and the second at the bottom.
    // 1 and 0 stay as they are under any positive gamma, so the bytes are 255 and 0; red, without
    // gain, is 0 in both.
    EXPECT_EQ(three->image.pixels, (Bytes{0, 255, 255, 0, 0, 0}));
}

// Gains to a millionth of a stop, or of their size: far finer than the map's bytes.
double gain_tolerance(long double want) { return 1e-6 * std::max(1.0, std::fabs(static_cast<double>(want))); }

// One pixel, luminance from red alone, so that the gain is log2 of the exact ratio of two
// floats: ratios from 2^-120 to 2^120, around the powers of two and their square roots, and
// beyond what a float holds.
TEST(GainMap, GainOfOnePixelOverTheWholeRange) {
    constexpr std::array<float, 3> RED = {1, 0, 0};
    struct Case {
        const char* name;
        float sdr, hdr, k;
    };
    // "two" subtracts the offset beforehand, so the sums are exactly 0.5 and 1. In "past_a_float"
    // the ratio is about 3e38 / 1e-40 = 3e78, far above the largest float, though its logarithm,
    // about 261, is an ordinary number.
    const Case cases[] = {
        {"just_above_one", 1.0f, 1.0009766f, 0.015625f},
        {"just_below_one", 1.0f, 0.9990234f, 0.015625f},
        {"two", 0.5f - 0.015625f, 1.0f - 0.015625f, 0.015625f},
        {"root_two_below", 1.0f, 1.4142133f, 1e-30f},
        {"root_two_above", 1.0f, 1.4142138f, 1e-30f},
        {"darker", 0.75f, 0.1f, 0.015625f},
        {"bright_highlight", 0.2f, 37.5f, 0.015625f},
        {"up_120_stops", 1.0f, 1.329228e36f, 1e-30f},
        {"down_120_stops", 1.329228e36f, 1.0f, 1e-30f},
        {"past_a_float", 0.0f, 3e38f, 1e-40f},
        {"down_past_a_float", 3e38f, 0.0f, 1e-40f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint32_t scale : {1u, 2u, 4u}) {
            SCOPED_TRACE(scale);
            // A block of scale x scale equal pixels has the one pixel's gain.
            const std::size_t side = scale, n = side * side * 3;
            std::vector<float> sdr(n, 0.0f), hdr(n, 0.0f);
            // Green and blue stay 0 and have no weight, so red alone sets the luminance.
            for (std::size_t i = 0; i < n; i += 3) sdr[i] = c.sdr, hdr[i] = c.hdr;
            const auto r = compute(sdr, hdr, side, side, RED, {.scale = scale, .gamma = 1, .offset = c.k});
            ASSERT_TRUE(r) << r.error().message();
            // The sums are made in float and widened before the division: the rounding of the sums
            // is then part of the expected value, while the quotient can't overflow.
            const double want = std::log2(static_cast<double>(c.k + c.hdr) / static_cast<double>(c.k + c.sdr));
            // A gain above 0 is found at the top of the range and a lower one at the bottom,
            // because the minimum never rises above 0.
            EXPECT_NEAR(want > 0 ? r->meta.gain_map_max[0] : r->meta.gain_map_min[0], want, gain_tolerance(want));
        }
    }
}

// Random pixels over a picture wider than the pieces it is taken in, with edge blocks on the
// right and at the bottom: each map value against the mean of its block's gains in long double,
// and the bytes against those means quantised.
TEST(GainMap, EveryBlockIsTheMeanOfItsGainsWhereverItLies) {
    const float k = 0.015625f;
    // 601 leaves a remainder of 1 at scales 2 and 4, so the last column of blocks is a single
    // pixel wide.
    const std::size_t w = 601;
    for (const std::uint32_t s : {1u, 2u, 4u}) {
        for (const bool multi : {false, true}) {
            SCOPED_TRACE(std::to_string(s) + (multi ? " three channels" : " one channel"));
            // The height gives three rows of blocks at each scale: 3, 5 or 9 pixel rows. For
            // scales 2 and 4 the last of them is just one pixel high.
            const std::size_t h = 2 * s + 1, n = multi ? 3 : 1;
            std::vector<float> sdr(w * h * 3), hdr(w * h * 3);
            std::uint64_t state = 12345;
            const auto next = [&] {  // log-uniform over 2^-8 .. 2^8, with some black
                // A linear congruential step; the product is meant to wrap, which is well defined
                // for unsigned integers.
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                // The top 53 bits, as many as a double holds exactly, divided by 2^53, which gives
                // a value from 0 up to but not including 1.
                const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
                return u < 0.02 ? 0.0f : static_cast<float>(std::exp2(16.0 * u - 8.0));
            };
            for (std::size_t i = 0; i < sdr.size(); ++i) sdr[i] = next(), hdr[i] = next();
            const auto r = compute(sdr, hdr, w, h, REC709_WEIGHTS, {.scale = s, .gamma = 1, .offset = k, .multi_channel = multi});
            ASSERT_TRUE(r) << r.error().message();
            // Division rounded up, so that a partial block still gets its map pixel: at scale 4,
            // (601 + 3) / 4 = 151.
            const std::size_t mw = (w + s - 1) / s, mh = (h + s - 1) / s;
            ASSERT_EQ(r->image.width, mw);
            ASSERT_EQ(r->image.height, mh);
            std::vector<long double> means(mw * mh * n);
            // Start values far outside the possible gains, which are below 15 stops either way for
            // these inputs, so the first mean replaces both.
            std::array<long double, 3> lo{1e30L, 1e30L, 1e30L}, hi{-1e30L, -1e30L, -1e30L};
            for (std::size_t my = 0; my < mh; ++my) {
                for (std::size_t mx = 0; mx < mw; ++mx) {
                    for (std::size_t c = 0; c < n; ++c) {
                        long double sum = 0;
                        std::size_t count = 0;
                        // The block is cut off at the picture's edge, and `count` follows the
                        // pixels really visited; at scale 4 the corner block is the mean of one
                        // pixel.
                        for (std::size_t y = my * s; y < std::min((my + 1) * s, h); ++y) {
                            for (std::size_t x = mx * s; x < std::min((mx + 1) * s, w); ++x) {
                                const float* a = &sdr[(y * w + x) * 3];
                                const float* b = &hdr[(y * w + x) * 3];
                                // The luminance is weighted in float and only the logarithm is
                                // taken in long double, so the reference differs from compute in
                                // the precision of the gain, not in its input.
                                const float ya = multi ? a[c] : REC709_WEIGHTS[0] * a[0] + REC709_WEIGHTS[1] * a[1] + REC709_WEIGHTS[2] * a[2];
                                const float yb = multi ? b[c] : REC709_WEIGHTS[0] * b[0] + REC709_WEIGHTS[1] * b[1] + REC709_WEIGHTS[2] * b[2];
                                // The mean is taken over the gains, not over the light: pixels of
                                // 0 and 2 stops give 1 stop, whereas averaging their ratios 1 and
                                // 4 would give log2(2.5), about 1.32.
                                sum += std::log2(static_cast<long double>(k + yb) / static_cast<long double>(k + ya));
                                ++count;
                            }
                        }
                        const long double mean = sum / count;
                        // Channels are interleaved like the map's own samples, so one index serves
                        // both arrays in the comparison below.
                        means[(my * mw + mx) * n + c] = mean;
                        lo[c] = std::min(lo[c], mean);
                        hi[c] = std::max(hi[c], mean);
                    }
                }
            }
            std::size_t off_by_one = 0;
            for (std::size_t c = 0; c < n; ++c) {
                // The reference minimum is capped at 0 before comparing, as compute's is; the
                // maximum needs no such step here, since it lies well above the floor.
                EXPECT_NEAR(r->meta.gain_map_min[c], std::min(lo[c], 0.0L), gain_tolerance(lo[c]));
                EXPECT_NEAR(r->meta.gain_map_max[c], hi[c], gain_tolerance(hi[c]));
            }
            for (std::size_t i = 0; i < means.size(); ++i) {
                const std::size_t c = i % n;
                // Scales by the range that compute reports, not by the reference's `lo` and `hi`,
                // because that is the range a reader undoes the bytes with.
                const long double x = (means[i] - r->meta.gain_map_min[c]) / (r->meta.gain_map_max[c] - r->meta.gain_map_min[c]);
                // The reported range is rounded to float, so an extreme mean may fall a hair
                // outside it; the clamp brings it back to 0 or 255.
                const long want = std::lround(static_cast<double>(std::clamp(x, 0.0L, 1.0L) * 255));
                const long got = r->image.pixels[i];
                ASSERT_LE(std::abs(got - want), 1) << "map sample " << i;
                off_by_one += got != want;
            }
            // Only means within float rounding of a step between two bytes may land on the other.
            EXPECT_LE(off_by_one, means.size() / 1000) << off_by_one;
        }
    }
}

// A block holding an infinite value has an infinite mean, stored as 0; the blocks beside it
// keep theirs.
TEST(GainMap, AnInfiniteValueZeroesItsBlockOnly) {
    const float k = 0.015625f, inf = std::numeric_limits<float>::infinity();
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "three channels" : "one channel");
        // Two blocks of 2 x 2 side by side, equal in every pixel until the infinity is put in.
        std::vector<float> sdr(4 * 2 * 3, 0.25f), hdr(4 * 2 * 3, 1.0f);
        hdr[3 * 1 + 1] = inf;  // pixel (1, 0), green: block 0
        const auto r = compute(sdr, hdr, 4, 2, REC709_WEIGHTS, {.scale = 2, .gamma = 1, .offset = k, .multi_channel = multi});
        ASSERT_TRUE(r) << r.error().message();
        const float gain = std::log2((k + 1.0f) / (k + 0.25f));
        // The infinity must stay out of the range as well, or the neighbour would be squeezed to
        // 0. With one channel it reaches the map through the luminance, with three through green
        // alone, hence the index.
        EXPECT_FLOAT_EQ(r->meta.gain_map_max[multi ? 1 : 0], gain);
        const std::size_t n = multi ? 3 : 1;
        EXPECT_EQ(r->image.pixels[multi ? 1 : 0], 0) << "the block with the infinity";
        // Samples from `n` on belong to the second block. Its gain is the largest finite one, so
        // it is stored as 255.
        for (std::size_t c = 0; c < n; ++c) EXPECT_EQ(r->image.pixels[n + c], 255) << "the block beside it";
        if (multi) {
            EXPECT_EQ(r->image.pixels[0], 255) << "red, finite in the same block";
        }
    }
}

TEST(GainMap, ComputeRefusals) {
    const std::vector<float> px(4 * 4 * 3, 0.5f);
    struct Case {
        const char* name;
        std::size_t w, h;
        std::size_t sdr_floats;
        GainMapOptions o;
        const char* message;
    };
    // The first case has a width whose product with the height wraps around, so it must be caught
    // before sizes are compared. The 47 floats are one short of 4 * 4 * 3 = 48, and NaN and
    // infinity must fail the option check along with 0.
    const Case cases[] = {
        {"size_overflows", std::numeric_limits<std::size_t>::max(), 2, 48, {}, "gain map: image too large"},
        {"zero_width", 0, 4, 48, {}, "gain map: SDR and HDR renditions must match the image size"},
        {"short_sdr", 4, 4, 47, {}, "gain map: SDR and HDR renditions must match the image size"},
        {"scale_3", 4, 4, 48, {.scale = 3}, "gain map: scale must be 1, 2 or 4, gamma and offset positive"},
        {"gamma_0", 4, 4, 48, {.gamma = 0}, "gain map: scale must be 1, 2 or 4, gamma and offset positive"},
        {"offset_nan", 4, 4, 48, {.offset = NAN_F}, "gain map: scale must be 1, 2 or 4, gamma and offset positive"},
        {"gamma_infinite", 4, 4, 48, {.gamma = std::numeric_limits<float>::infinity()},
         "gain map: scale must be 1, 2 or 4, gamma and offset positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the SDR side is cut down; the HDR side keeps its 48 floats in every case.
        const auto r = compute(std::span(px).first(c.sdr_floats), px, c.w, c.h, REC709_WEIGHTS, c.o);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), std::string("encode error: ") + c.message);
    }
}

TEST(GainMap, NumberText) {
    struct Case {
        float v;
        const char* want;
    };
    // At most six decimals, with trailing zeros dropped and no exponent: 3.1415927 becomes
    // 3.141593 and 1e9 is written out. Values that round to zero lose their sign, and NaN and
    // infinity become "0", so the XMP always gets a plain decimal.
    const Case cases[] = {{1.0f, "1"},          {2.5f, "2.5"},         {0.5f, "0.5"},     {-0.25f, "-0.25"}, {0.0000001f, "0"},
                          {-0.0000001f, "0"},   {NAN_F, "0"},          {-0.0f, "0"},      {0.015625f, "0.015625"},
                          {1e9f, "1000000000"}, {std::numeric_limits<float>::infinity(), "0"}, {3.1415927f, "3.141593"}};
    for (const Case& c : cases) EXPECT_EQ(num(c.v), c.want) << c.v;
}

TEST(GainMap, Validity) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so the table can hold a
        // change as data.
        void (*spoil)(GainMapMeta&);
        bool valid;
    };
    // Equal gains are valid, as a picture without gain in a channel may have them, but equal
    // capacities are not: readers divide by the capacity range when they weigh the map by the
    // display's headroom.
    const Case cases[] = {
        {"as_computed", [](GainMapMeta&) {}, true},
        {"capacity_equal", [](GainMapMeta& m) { m.hdr_capacity_min = m.hdr_capacity_max; }, false},
        {"gamma_zero", [](GainMapMeta& m) { m.gamma[2] = 0; }, false},
        {"min_above_max", [](GainMapMeta& m) { m.gain_map_min[1] = m.gain_map_max[1] + 1; }, false},
        {"min_equal_max", [](GainMapMeta& m) { m.gain_map_min[1] = m.gain_map_max[1]; }, true},
        {"offset_nan", [](GainMapMeta& m) { m.offset_hdr[0] = NAN_F; }, false},
        {"capacity_infinite", [](GainMapMeta& m) { m.hdr_capacity_max = std::numeric_limits<float>::infinity(); }, false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so one case's damage doesn't reach the next.
        GainMapMeta m = single(-0.5f, 2.0f);
        c.spoil(m);
        EXPECT_EQ(m.is_valid(), c.valid) << c.name;
    }
}

TEST(GainMap, IsoBlock) {
    GainMapMeta m = single(-0.5f, 2.0f);
    const Bytes one = m.to_iso();
    // 28 bytes of name, 4 of versions, 1 of flags, 16 for the two headrooms and 40 for one channel
    // make 89.
    ASSERT_EQ(one.size(), 89u);
    EXPECT_EQ(std::string(one.begin(), one.begin() + 28), std::string("urn:iso:std:iso:ts:21496:-1\0", 28));
    EXPECT_EQ(be32(one, 28), 0u);  // both versions
    EXPECT_EQ(one[32], 0x40);      // one channel, base colour space
    // Numbers are stored as a 32-bit numerator and denominator in turn. Here the denominators are
    // a million, so the minimum headroom is 0 / 1000000 and the maximum 2000000 / 1000000.
    EXPECT_EQ(be32(one, 33), 0u);
    EXPECT_EQ(be32(one, 37), 1000000u);
    EXPECT_EQ(be32(one, 41), 2000000u);  // headroom 2 stops
    // The gain minimum is signed: -0.5 is stored as -500000 over a million, so the word has to be
    // read back as a signed integer.
    EXPECT_EQ(static_cast<std::int32_t>(be32(one, 49)), -500000);
    EXPECT_EQ(be32(one, 53), 1000000u);
    EXPECT_EQ(be32(one, 57), 2000000u);
    EXPECT_EQ(be32(one, 65), 1000000u);  // gamma 1
    EXPECT_EQ(be32(one, 73), 15625u);    // offsets 1/64
    EXPECT_EQ(be32(one, 81), 15625u);
    m.multi_channel = true;
    m.gain_map_min[2] = -1e9f;  // saturates
    m.gamma[1] = 3.0f;
    const Bytes three = m.to_iso();
    // Two further channels of 40 bytes each: 89 + 80 = 169.
    ASSERT_EQ(three.size(), 169u);
    // The bit for the base colour space, 0x40, stays set and the one for several channels, 0x80,
    // joins it.
    EXPECT_EQ(three[32], 0xC0);
    // Channel blocks start at byte 49 and are 40 long; the gamma comes after the minimum and
    // maximum, 16 bytes in. That puts the second channel's gamma at 49 + 40 + 16 = 105.
    EXPECT_EQ(be32(three, 49 + 40 + 16), 3000000u);
    // -1e9 times a million is far below what 32 bits hold, so the third channel's minimum stops at
    // -2^31, which is 0x80000000.
    EXPECT_EQ(be32(three, 49 + 80), 0x80000000u);
}

// The attributes and elements readers look for, in one line.
TEST(GainMap, GainMapXmp) {
    const std::string one = single(0, 2.5f).to_gain_map_xmp();
    EXPECT_EQ(one.find('\n'), std::string::npos);
    EXPECT_TRUE(one.starts_with("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                                "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"))
        << one;
    EXPECT_TRUE(one.ends_with("</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"));
    // With one channel each value is a plain attribute. Searching for the whole element at once
    // also fixes the order of the attributes and the form of the numbers.
    EXPECT_NE(one.find("<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" hdrgm:Version=\"1.0\" "
                       "hdrgm:HDRCapacityMin=\"0\" hdrgm:HDRCapacityMax=\"2.5\" hdrgm:BaseRenditionIsHDR=\"False\" "
                       "hdrgm:GainMapMin=\"0\" hdrgm:GainMapMax=\"2.5\" hdrgm:Gamma=\"1\" hdrgm:OffsetSDR=\"0.015625\" "
                       "hdrgm:OffsetHDR=\"0.015625\"></rdf:Description>"),
              std::string::npos)
        << one;
    // The same headroom appears in two units: HDRGainMapHeadroom is linear, 2^2.5 = 5.656854,
    // while AlternateHeadroom stays in stops, 2.5.
    EXPECT_NE(one.find("<rdf:Description rdf:about=\"\" xmlns:apdi=\"http://ns.apple.com/pixeldatainfo/1.0/\" "
                       "xmlns:HDRGainMap=\"http://ns.apple.com/HDRGainMap/1.0/\" xmlns:HDRToneMap=\"http://ns.apple.com/HDRToneMap/1.0/\">"
                       "<apdi:AuxiliaryImageType>urn:com:apple:photo:2020:aux:hdrgainmap</apdi:AuxiliaryImageType>"
                       "<apdi:NativeFormat>1278226488</apdi:NativeFormat><apdi:StoredFormat>1278226488</apdi:StoredFormat>"
                       "<HDRGainMap:HDRGainMapVersion>131072</HDRGainMap:HDRGainMapVersion>"
                       "<HDRGainMap:HDRGainMapHeadroom>5.656854</HDRGainMap:HDRGainMapHeadroom>"
                       "<HDRToneMap:AlternateHeadroom>2.5</HDRToneMap:AlternateHeadroom>"),
              std::string::npos)
        << one;
    const auto count = [](const std::string& s, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    };
    // There is one such list item per channel; the three-channel block below must have three.
    EXPECT_EQ(count(one, "<rdf:li rdf:parseType=\"Resource\">"), 1u);
    EXPECT_NE(one.find("<HDRToneMap:BaseHeadroom>0</HDRToneMap:BaseHeadroom><HDRToneMap:BaseColorIsWorkingColor>True"
                       "</HDRToneMap:BaseColorIsWorkingColor><HDRToneMap:Version>1</HDRToneMap:Version></rdf:Description>"),
              std::string::npos);

    // Three channels, equal gammas, different minima.
    GainMapMeta m = single(-1, 2);
    // Whether a value is an attribute or a list depends on the values, not on the channel count:
    // the equal gammas stay one attribute, and the differing minima become an rdf:Seq.
    m.multi_channel = true;
    m.gain_map_min = {-1, -0.5f, 0};
    const std::string three = m.to_gain_map_xmp();
    EXPECT_NE(three.find(" hdrgm:Gamma=\"1\""), std::string::npos);
    // The attribute form must be gone once the list is there, or the property would be given
    // twice.
    EXPECT_EQ(three.find(" hdrgm:GainMapMin="), std::string::npos);
    EXPECT_NE(three.find("<hdrgm:GainMapMin><rdf:Seq><rdf:li>-1</rdf:li><rdf:li>-0.5</rdf:li><rdf:li>0</rdf:li></rdf:Seq></hdrgm:GainMapMin>"),
              std::string::npos)
        << three;
    EXPECT_EQ(count(three, "<rdf:li rdf:parseType=\"Resource\">"), 3u);
    EXPECT_NE(three.find("<apdi:NativeFormat>875836518</apdi:NativeFormat>"), std::string::npos);
}

TEST(GainMap, PrimaryXmp) {
    const std::string d = "<D/>";
    const std::string two = "<x><rdf:RDF>a</rdf:RDF><rdf:RDF>b</rdf:RDF></x>";
    // With two closing tags the addition goes before the last one, and the text around it stays
    // byte for byte.
    EXPECT_EQ(merge_xmp(test::text_bytes(two), d), "<x><rdf:RDF>a</rdf:RDF><rdf:RDF>b<D/></rdf:RDF></x>");
    // Without XMP from the caller a complete packet is made around the addition. The same text is
    // expected below for input that can't be merged into.
    const std::string fresh = merge_xmp(std::nullopt, d);
    EXPECT_EQ(fresh, "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                     "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><D/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
    EXPECT_EQ(merge_xmp(test::text_bytes("<x:xmpmeta/>"), d), fresh);  // no end tag to put it before
}

TEST(GainMap, MpfPlaceholder) {
    const Bytes m = mpf_placeholder();
    // 4 bytes of "MPF" and NUL, an 8-byte TIFF header, 2 for the entry count, three entries of 12,
    // 4 for the next IFD, and two image records of 16 make 86.
    ASSERT_EQ(m.size(), 86u);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 14), (Bytes{'M', 'P', 'F', 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 3}));
    EXPECT_EQ(Bytes(m.begin() + 14, m.begin() + 26), (Bytes{0xB0, 0, 0, 7, 0, 0, 0, 4, '0', '1', '0', '0'}));
    // Offsets count from the TIFF header, which is 4 bytes in, so the value 50 points at byte 54,
    // where the first image record starts.
    EXPECT_EQ(be32(m, 46), 50u);
    EXPECT_EQ(be32(m, 54), 0x20030000u);
    EXPECT_EQ(be32(m, 70), 0x00050000u);
    // The sizes and offsets of both images are still 0, as they aren't known before the JPEGs
    // exist; the finished file's values are checked in PhotoFileAsReadersSeeIt.
    for (const std::size_t at : {58, 62, 66, 74, 78, 82}) EXPECT_EQ(be32(m, at), 0u) << at;
}

TEST(GainMap, EncodeRefusals) {
    const Bytes px(8 * 8 * 4, 100);
    const std::vector<std::uint16_t> deep(8 * 8 * 3);
    const Bytes wide(std::size_t{65536} * 3, 1);
    const GainMapImage map{Bytes(16, 5), 4, 4, 1}, rgb_map{Bytes(48, 5), 4, 4, 3}, short_map{Bytes(15, 5), 4, 4, 1};
    const GainMapMeta meta = single(0, 2);
    GainMapMeta flat = meta;
    flat.hdr_capacity_min = flat.hdr_capacity_max;
    struct Case {
        const char* name;
        EncodeImage base;
        const GainMapImage& map;
        GainMapMeta meta;
        const char* message;
    };
    // The first case has two faults and so fixes the order: bit depth is refused before
    // dimensions. The short base is one byte under 8 * 8 * 3 = 192, and the short map one under 4
    // * 4 = 16.
    const Case cases[] = {
        {"sixteen_bits_and_too_wide", {U16(deep), 70000, 1, 3}, map, meta, "gain map JPEG needs an 8-bit base image"},
        {"grey_base", {U8(px), 8, 8, 1}, map, meta, "gain map JPEG needs an RGB base image"},
        {"short_base", {U8(px).first(191), 8, 8, 3}, map, meta, "gain map JPEG needs an RGB base image"},
        {"too_wide", {U8(wide), 65536, 1, 3}, map, meta, "JPEG dimensions are limited to 65535"},
        {"short_map", {U8(px), 8, 8, 4}, short_map, meta, "gain map image is malformed"},
        {"capacity_flat", {U8(px), 8, 8, 4}, map, flat, "gain map metadata doesn't match the map"},
        {"three_channel_map_one_channel_meta", {U8(px), 8, 8, 4}, rgb_map, meta, "gain map metadata doesn't match the map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = encode_jpeg(c.base, c.map, c.meta, 90, 0, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), std::string("encode error: ") + c.message);
    }
    // Too large an XMP of the caller's, once merged, is the segment writer's error.
    const Bytes big = test::text_bytes("<rdf:RDF>" + std::string(65400, ' ') + "</rdf:RDF>");
    // By itself the block would fit: 65419 bytes and the 29-byte XMP signature stay below the
    // 65533 a segment can carry. What the merge adds takes it over the limit.
    const auto r = encode_jpeg({U8(px), 8, 8, 4}, map, meta, 90, 0, {.xmp = big});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "encode error: XMP larger than one APP1 segment (extended XMP not supported)");
}

// The sRGB curve back to linear light. Bytes up to 10 fall on the straight part, as 10 / 255 is
// about 0.039; from 11 on the power curve applies.
float srgb_to_linear(std::uint8_t v) {
    const float x = v / 255.0f;
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// The photo as SDR, and as HDR with its highlights lifted by up to 3 stops (each channel by
// its own brightness when `per_channel`).
struct Pair {
    // The bytes that become the primary image; `sdr` holds the same samples in linear light, as
    // compute wants them.
    Bytes sdr8;
    std::vector<float> sdr, hdr;
    std::uint32_t w = 0, h = 0;
};

// Expects three interleaved channels in `src`. `per_channel` should match the multi_channel option
// given to compute: one common factor per pixel can be restored from a one-channel map, separate
// factors need three.
Pair flower_pair(const test::Pixels& src, bool per_channel) {
    Pair p;
    p.w = static_cast<std::uint32_t>(src.width);
    p.h = static_cast<std::uint32_t>(src.height);
    p.sdr8.assign(src.samples.begin(), src.samples.end());
    p.sdr.resize(p.sdr8.size());
    p.hdr.resize(p.sdr8.size());
    const auto lift = [](float v) {
        // A smooth step from 0.25 to 1, so shadows are left alone and the lift sets in without an
        // edge. At 0.625, t is 0.5 and the factor 2^1.5, about 2.8; at 1 it is 2^3 = 8.
        const float t = std::clamp((v - 0.25f) / 0.75f, 0.0f, 1.0f);
        return std::exp2(3.0f * t * t * (3 - 2 * t));
    };
    for (std::size_t i = 0; i < p.sdr8.size() / 3; ++i) {
        float* s = &p.sdr[3 * i];
        for (std::size_t c = 0; c < 3; ++c) s[c] = srgb_to_linear(p.sdr8[3 * i + c]);
        const float y = REC709_WEIGHTS[0] * s[0] + REC709_WEIGHTS[1] * s[1] + REC709_WEIGHTS[2] * s[2];
        for (std::size_t c = 0; c < 3; ++c) p.hdr[3 * i + c] = s[c] * lift(per_channel ? s[c] : y);
    }
    return p;
}

// What exiftool, djpeg and a reconstruction by the ISO 21496-1 formula make of the file.
TEST(GainMap, PhotoFileAsReadersSeeIt) {
    test::require_tool("exiftool");
    test::require_tool("djpeg");
    test::TempDir dir;
    const Pair pair = flower_pair(test::flower(dir), false);
    const auto gm = compute(pair.sdr, pair.hdr, pair.w, pair.h, REC709_WEIGHTS, {});
    ASSERT_TRUE(gm) << gm.error().message();
    // The brightest parts are lifted by 3 stops, but the offset and the averaging over blocks take
    // a little off the measured maximum, hence the wide tolerance.
    EXPECT_NEAR(gm->meta.hdr_capacity_max, 3.0f, 0.2f);
    const Bytes xmp = test::creator_xmp(), exif = test::exif_block();
    const auto file = encode_jpeg({U8(pair.sdr8), pair.w, pair.h, 3}, gm->image, gm->meta, 90, 2, {.exif = exif, .xmp = xmp, .dpi = 300});
    ASSERT_TRUE(file) << file.error().message();
    const auto path = dir / "hdr.jpg";
    test::write_file(path, *file);

    // exiftool 12.57 knows no ISO 21496-1 segment: that is its one complaint, and a minor one.
    auto r = test::exiftool("-validate -warning -a " + test::shell_quote(path));
    EXPECT_EQ(r.output, "Validate                        : 1 Warning (minor)\n"
                        "Warning                         : [minor] Unknown APP2 segment\n");
    // The groups exiftool lists for a real Ultra HDR file, and the caller's own XMP.
    const std::string sky = std::string(ZORVA_SOURCE_DIR) + "/tests/data/oiio-images/jpeg/ultrahdr/sky.jpg";
    // The reference file goes through the same check, so a group name that this exiftool doesn't
    // print fails there first and isn't blamed on our file.
    const auto theirs = test::exiftool("-a -G1 -s " + test::shell_quote(sky));
    r = test::exiftool("-a -G1 -s " + test::shell_quote(path));
    for (const char* group : {"[MPF0]", "[MPImage1]", "[MPImage2]", "[XMP-hdrgm]", "[XMP-Container]"}) {
        EXPECT_NE(theirs.output.find(group), std::string::npos) << group << "\n" << theirs.output;
        EXPECT_NE(r.output.find(group), std::string::npos) << group << "\n" << r.output;
    }
    EXPECT_NE(r.output.find("[XMP-dc]"), std::string::npos) << r.output;
    // The second MP image is our gain-map JPEG, whose length the container names.
    const auto m = jpeg::parse_markers(*file);
    ASSERT_TRUE(m && m->mpf);
    const Bytes& f = *file;
    // `mpf_pos` is the position of the TIFF header, after the 4 bytes of "MPF" and NUL, so a field
    // at byte 58 of the placeholder is found at h + 54 here. `p` and `g` are the sizes of the
    // primary and of the map.
    const std::size_t h = m->mpf_pos, p = be32(f, h + 54), g = be32(f, h + 70);
    // The first image's offset is 0 by definition, whereas the second's counts from the TIFF
    // header and not from the start of the file, so `h` has to be added before comparing.
    EXPECT_EQ(be32(f, h + 58), 0u);
    EXPECT_EQ(be32(f, h + 74) + h, p);
    // The two images fill the file, with nothing between or after them.
    EXPECT_EQ(p + g, f.size());
    const Bytes primary(f.begin(), f.begin() + p), map_jpeg(f.begin() + p, f.end());
    // exiftool follows the MPF offsets by itself here, which checks them independently of the
    // arithmetic above.
    r = test::run("exiftool -b -MPImage2 " + test::shell_quote(path) + " > " + test::shell_quote(dir / "map.jpg"));
    EXPECT_EQ(test::read_file(dir / "map.jpg"), map_jpeg);
    r = test::exiftool("-s -s -s -XMP-Container:DirectoryItemLength " + test::shell_quote(path));
    EXPECT_EQ(r.output, std::to_string(g) + "\n");
    // The primary keeps the caller's XMP, and 4:2:0 chroma.
    ASSERT_TRUE(m->xmp);
    EXPECT_NE(m->xmp->find("Ada Zorva"), std::string::npos);
    // The map's length is stated in the XMP container as well as in the MPF segment, and readers
    // may use either, so the two must agree.
    EXPECT_NE(m->xmp->find("Item:Length=\"" + std::to_string(g) + "\""), std::string::npos);
    // Both images decode.
    test::write_file(dir / "primary.jpg", primary);
    for (const char* name : {"primary.jpg", "map.jpg"}) {
        EXPECT_EQ(test::run("djpeg " + test::shell_quote(dir / name) + " > /dev/null").status, 0) << name;
    }
    // The map JPEG carries its own XMP and the ISO block.
    const auto mm = jpeg::parse_markers(map_jpeg);
    ASSERT_TRUE(mm);
    // The block must survive the trip through the file unchanged, name included.
    EXPECT_EQ(iso_block(map_jpeg), gm->meta.to_iso());
    ASSERT_TRUE(mm->xmp);
    EXPECT_EQ(*mm->xmp, gm->meta.to_gain_map_xmp());
}

// Debian has no gain-map reader: numpy rebuilds the HDR picture from our decoder's pixels of
// both images and the ISO block, by ISO 21496-1's formula.
TEST(GainMap, ReconstructionGivesTheHdrBack) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::uint32_t scale;
        bool multi;
    };
    // The photo is loaded once for all cases; only the HDR rendition made from it differs.
    const test::Pixels flower = test::flower(dir);
    for (const Case& c : {Case{"scale_1", 1, false}, Case{"scale_2", 2, false}, Case{"scale_4", 4, false},
                          Case{"three_channels", 2, true}}) {
        SCOPED_TRACE(c.name);
        const Pair pair = flower_pair(flower, c.multi);
        const auto gm = compute(pair.sdr, pair.hdr, pair.w, pair.h, REC709_WEIGHTS, {.scale = c.scale, .multi_channel = c.multi});
        ASSERT_TRUE(gm) << gm.error().message();
        const auto file = encode_jpeg({U8(pair.sdr8), pair.w, pair.h, 3}, gm->image, gm->meta, 90, 0, {});
        ASSERT_TRUE(file) << file.error().message();
        const auto m = jpeg::parse_markers(*file);
        ASSERT_TRUE(m && m->mpf);
        const std::size_t p = be32(*file, m->mpf_pos + 54);
        const Bytes primary(file->begin(), file->begin() + p), map_jpeg(file->begin() + p, file->end());
        // Each half is decoded as a JPEG of its own, cut at the primary's size, so neither decode
        // can lean on the other's data. The map is asked for in its own channel count, 1 or 3.
        const auto sdr = jpeg::decode_primary(primary, 3);
        const auto map = jpeg::decode_primary(map_jpeg, gm->image.channels);
        ASSERT_TRUE(sdr && map);
        test::write_file(dir / "primary.raw", std::get<std::vector<std::uint8_t>>(sdr->buf));
        test::write_file(dir / "map.raw", std::get<std::vector<std::uint8_t>>(map->buf));
        test::write_file(dir / "iso.bin", iso_block(map_jpeg));
        Bytes hdr(pair.hdr.size() * 4);
        // Copies the raw floats in the machine's own byte order, four bytes each.
        std::memcpy(hdr.data(), pair.hdr.data(), hdr.size());
        test::write_file(dir / "hdr.f32", hdr);
        std::string out;
        // The script gets the directory of the files just written and both pictures' sizes, since
        // raw samples carry no dimensions. The file names are the same in each case, so a case
        // overwrites the one before.
        ASSERT_TRUE(test::python().run(std::string(ZORVA_TEST_DIR) + "/py/gainmap_reconstruct.py",
                                           test::shell_quote((dir / "hdr.f32").parent_path()) + " " + std::to_string(pair.w) + " " + std::to_string(pair.h) + " " +
                                               std::to_string(gm->image.width) + " " + std::to_string(gm->image.height) + " " +
                                               std::to_string(gm->image.channels),
                                           out))
            << out;
        const auto got = zorva_test::parse_named(out);
        ASSERT_TRUE(got.contains("median")) << out;
        // 0.05 stops is a factor of about 1.035. Taking the median keeps a few pixels that JPEG
        // compression has damaged badly from deciding the result.
        EXPECT_LT(got.at("median").at(0), 0.05) << out;
        std::printf("gain map %s: median |log2 error| %.4f stops\n", c.name, got.at("median").at(0));
    }
}

TEST(GainMap, AskingFor422GivesA420Primary) {
    const Bytes px = test::gradient(32, 32, 3);
    const GainMapImage map{Bytes(16 * 16, 7), 16, 16, 1};
    // The 1 before the metadata asks for 4:2:2, as 0 and 2 stand for 4:4:4 and 4:2:0 elsewhere.
    const auto file = encode_jpeg({U8(px), 32, 32, 3}, map, single(0, 1), 90, 1, {});
    ASSERT_TRUE(file) << file.error().message();
    const auto m = jpeg::parse_markers(*file);
    ASSERT_TRUE(m);
    // Y's sampling in the first frame header.
    const Bytes& f = *file;
    // Starts after the two bytes of the start marker and leaves room for the byte read at i + 11.
    // The primary comes before the map in the file, so the first header found is the primary's.
    for (std::size_t i = 2; i + 12 < f.size(); ++i) {
        if (f[i] == 0xFF && f[i + 1] == 0xC0) {
            // After the marker come 2 bytes of length, 1 of precision, 4 of size, the component
            // count and the first component's id, so its sampling is at 11. 0x22 means two by two,
            // which is 4:2:0; 4:2:2 would show as 0x21.
            EXPECT_EQ(f[i + 11], 0x22);
            return;
        }
    }
    // Reached only if the search ends without a baseline frame header, so a file of another kind
    // can't pass unnoticed.
    FAIL() << "no frame header";
}

}  // namespace
}  // namespace zorva::codecs::gainmap
