/*
 * Checks the inputs prepared for AVIF encoding: quality and speed mapping, Rec. 601 planes from
 * integer pixels, and PQ or HLG planes with their light levels from float pixels. The tests are
 * tables of small one-row images, compared by exact code values, mostly for the first pixel. A
 * second pixel is there where a result depends on the whole image, such as whether an alpha plane
 * is needed or the average light level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "zorva/codecs/avif_planes.h"

namespace zorva::codecs::encode {
namespace {

TEST(Av1Settings, QuantiserAndSpeedFromTheExportSettings) {
    struct Case {
        int quality, quantiser;
    };
    // Higher quality means a lower quantiser. The ends show the clamping: 255 behaves like 100,
    // and 0 gives the same 252 as 1. The points between pin a curve that is not linear.
    for (const Case c : {Case{100, 0}, {95, 33}, {90, 66}, {82, 119}, {80, 121}, {50, 159}, {25, 191}, {1, 252},
                         {0, 252}, {255, 0}}) {
        EXPECT_EQ(av1_quantiser(static_cast<std::uint8_t>(c.quality)), c.quantiser) << "quality " << c.quality;
    }
    struct Speed {
        int given, used;
    };
    // Speeds are held to 1..10, so 0 becomes 1 and 11 becomes 10.
    for (const Speed s : {Speed{0, 1}, {1, 1}, {8, 8}, {10, 10}, {11, 10}, {200, 10}}) {
        EXPECT_EQ(av1_speed(static_cast<std::uint8_t>(s.given)), s.used) << "speed " << s.given;
    }
}

// One pixel's Y, Cb, Cr (and alpha, -1 for no plane) for 8- and 16-bit inputs of every
// channel count: 8-bit codes of 8-bit samples, 10-bit codes of 16-bit ones.
TEST(Rec601Planes, PixelsAndAlpha) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> px;  // one or two pixels; 8-bit when `eight`
        bool eight;
        std::uint8_t channels;
        int y, cb, cr, alpha;  // of the first pixel; alpha -1: no plane
    };
    // Codes are full range. For 16-bit red, Y is 0.299 * 1023 = 306 and Cr is 512 + 511.5, cut to
    // 1023. An alpha plane appears as soon as one pixel is not opaque: rgba16_second_clear has an
    // opaque first pixel, 1023, yet keeps the plane because of the second.
    const Case cases[] = {
        {"grey16_white", {65535}, false, 1, 1023, 512, 512, -1},
        {"grey16_black", {0}, false, 1, 0, 512, 512, -1},
        {"grey8_white", {255}, true, 1, 255, 128, 128, -1},  // 8-bit pictures, 8-bit codes
        {"rgb16_red", {65535, 0, 0}, false, 3, 306, 339, 1023, -1},  // Cr clamps at the top
        {"rgb8_blue", {0, 0, 255}, true, 3, 29, 255, 107, -1},
        {"grey_alpha16_full", {30000, 65535}, false, 2, 468, 512, 512, -1},
        {"grey_alpha16_half", {30000, 32768}, false, 2, 468, 512, 512, 512},
        {"rgba16_all_opaque", {1000, 2000, 3000, 65535, 4000, 5000, 6000, 65535}, false, 4, 28, 522, 503, -1},
        {"rgba16_second_clear", {1000, 2000, 3000, 65535, 4000, 5000, 6000, 0}, false, 4, 28, 522, 503, 1023},
        {"rgba8_all_opaque", {10, 20, 30, 255}, true, 4, 18, 135, 122, -1},
        {"rgba8_one_below", {10, 20, 30, 254}, true, 4, 18, 135, 122, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Narrowing loses nothing for the 8-bit cases, whose values fit a byte; the 16-bit cases
        // do not use this copy.
        const std::vector<std::uint8_t> px8(c.px.begin(), c.px.end());
        const std::uint32_t w = static_cast<std::uint32_t>(c.px.size() / c.channels);
        const EncodeImage image = c.eight ? EncodeImage{U8(px8), w, 1, c.channels} : EncodeImage{U16(c.px), w, 1, c.channels};
        const YuvPlanes p = rec601_planes(image);
        EXPECT_EQ(p.depth, c.eight ? 8 : 10);
        // A failed ASSERT leaves the whole test, so the element reads below do not touch an empty
        // plane.
        ASSERT_EQ(p.y.size(), w);
        EXPECT_EQ(p.y[0], c.y);
        EXPECT_EQ(p.cb[0], c.cb);
        EXPECT_EQ(p.cr[0], c.cr);
        if (c.alpha < 0) {
            EXPECT_TRUE(p.alpha.empty());
        } else {
            ASSERT_EQ(p.alpha.size(), w);
            EXPECT_EQ(p.alpha[0], c.alpha);
        }
    }
}

TEST(HdrPlanes, PqAndHlgSignalsAndLightLevels) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> px;  // RGB per pixel
        bool hlg;
        int y, cb, cr;  // of the first pixel
        int max_cll, max_fall;
    };
    // Input 1.0 stands for 203 cd/m². An input of 100 would be 20300, so it clips at the PQ peak
    // of 10000, whereas infinity counts as black. Black reports light levels of 1, not 0. For the
    // red highlight MaxCLL is 10 * 203 = 2030, and MaxFALL is 0.2627 * 2030 / 2, about 267,
    // averaged over its two pixels.
    const Case cases[] = {
        {"pq_diffuse_white", {1, 1, 1}, false, 594, 512, 512, 203, 203},
        {"hlg_diffuse_white", {1, 1, 1}, true, 767, 512, 512, 203, 203},
        {"pq_black", {0, 0, 0, 0, 0, 0}, false, 0, 512, 512, 1, 1},
        {"hlg_black", {0, 0, 0}, true, 0, 512, 512, 1, 1},
        {"pq_not_finite_is_black", {nan, -inf, inf}, false, 0, 512, 512, 1, 1},
        {"pq_negative_is_black", {-2, -1, -0.5f}, false, 0, 512, 512, 1, 1},
        {"pq_above_peak_clips", {100, 100, 100}, false, 1023, 512, 512, 10000, 10000},
        // a bright red highlight beside black: MaxCLL its red, MaxFALL half its luminance
        {"pq_red_highlight", {10, 0, 0, 0, 0, 0}, false, 223, 393, 936, 2030, 267},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t w = static_cast<std::uint32_t>(c.px.size() / 3);
        const HdrPlanes h = hdr_planes(w, 1, c.px, c.hlg);
        ASSERT_EQ(h.planes.y.size(), w);
        EXPECT_EQ(h.planes.y[0], c.y);
        EXPECT_EQ(h.planes.cb[0], c.cb);
        EXPECT_EQ(h.planes.cr[0], c.cr);
        EXPECT_TRUE(h.planes.alpha.empty());
        EXPECT_EQ(h.max_cll, c.max_cll);
        EXPECT_EQ(h.max_fall, c.max_fall);
    }
}

}  // namespace
}  // namespace zorva::codecs::encode
