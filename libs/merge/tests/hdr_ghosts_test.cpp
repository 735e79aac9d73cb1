// Ghost maps: the reduced grid and dilation radius per photo size and level, block means
// with coverage, the scene estimate the frames are compared with, and the mask plane.

#include <gtest/gtest.h>

#include <algorithm>

#include "zorva/merge/hdr.h"
#include "zorva/merge/hdr_steps.h"

namespace {

namespace hdr = zorva::merge::hdr;
namespace zr = zorva::raster;
using zorva::merge::Deghost;
using zorva::merge::frame::Frame;

TEST(HdrGhostGrid, ScaleAndRadiusByLongerSideAndLevel) {
    const struct {
        std::size_t longer, scale;
        unsigned low, medium, high;
    } cases[] = {
        {1000, 1, 2, 3, 5}, {2048, 1, 4, 6, 10}, {2049, 2, 2, 3, 5}, {6000, 3, 4, 6, 10}, {8193, 5, 3, 5, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longer);
        const unsigned want[] = {c.low, c.medium, c.high};
        const Deghost levels[] = {Deghost::Low, Deghost::Medium, Deghost::High};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto grid = hdr::map_grid(c.longer, hdr::ghost_level(levels[k])->radius_factor);
            EXPECT_EQ(grid.scale, c.scale);
            EXPECT_EQ(grid.radius, want[k]) << k;
        }
    }
    EXPECT_FALSE(hdr::ghost_level(Deghost::None));
    EXPECT_EQ(hdr::ghost_level(Deghost::Low)->threshold, 1.0f);
    EXPECT_EQ(hdr::ghost_level(Deghost::Medium)->threshold, 0.6f);
    EXPECT_EQ(hdr::ghost_level(Deghost::High)->threshold, 0.35f);
}

TEST(HdrShrink, BlockMeansOfTheCoveredPixels) {
    // 5 × 3 pixels in blocks of 2: a 3 × 2 grid whose right column and bottom row are cut.
    zr::RgbImage image = zr::RgbImage::from_fn(5, 3, [](std::size_t x, std::size_t y) {
        const float v = static_cast<float>(y * 5 + x);
        return zr::Rgb{v, 2 * v, -v};
    });
    const auto whole = hdr::shrink(image, 2, {});
    ASSERT_EQ(whole.image.width(), 3u);
    ASSERT_EQ(whole.image.height(), 2u);
    EXPECT_EQ(whole.image(0, 0).r, (0 + 1 + 5 + 6) / 4.0f);
    EXPECT_EQ(whole.image(2, 0).g, 2 * (4 + 9) / 2.0f);
    EXPECT_EQ(whole.image(2, 1).b, -14.0f);
    EXPECT_TRUE(std::ranges::all_of(whole.coverage.pixels(), [](float c) { return c == 1.0f; }));

    // Uncovered: pixel 0 and the whole block (1, 1) (pixels 12 and 13).
    std::vector<std::uint8_t> mask(15, 1);
    mask[0] = mask[12] = mask[13] = 0;
    const auto part = hdr::shrink(image, 2, mask);
    EXPECT_EQ(part.image(0, 0).r, (1 + 5 + 6) / 3.0f);
    EXPECT_EQ(part.coverage(0, 0), 0.75f);
    EXPECT_EQ(part.image(1, 1), (zr::Rgb{0, 0, 0}));
    EXPECT_EQ(part.coverage(1, 1), 0.0f);
    EXPECT_EQ(part.coverage(2, 1), 1.0f);

    const auto full = hdr::shrink(image, 1, {});
    EXPECT_EQ(full.image.pixels().size(), 15u);
    EXPECT_EQ(full.image(4, 2), image(4, 2));
}

Frame grey(std::size_t w, std::size_t h, float v) {
    Frame f;
    f.image = zr::RgbImage::filled(w, h, zr::Rgb{v, v, v});
    return f;
}

struct Scene {
    std::vector<Frame> frames;
    std::vector<hdr::Coverage> covered;
    std::vector<float> exposure;
    std::vector<std::size_t> order;
};

Scene bracket(std::vector<float> values, std::vector<float> exposure, std::size_t w = 24, std::size_t h = 16) {
    Scene s;
    for (const float v : values) s.frames.push_back(grey(w, h, v));
    s.covered.resize(values.size());
    s.exposure = std::move(exposure);
    for (std::size_t i = 0; i < values.size(); ++i) s.order.push_back(i);
    return s;
}

hdr::GhostMaps maps_of(const Scene& s, std::size_t reference, Deghost level) {
    const auto l = *hdr::ghost_level(level);
    return hdr::deghost_maps(s.frames, s.covered, s.exposure, s.order, reference, l.radius_factor, l.threshold);
}

float largest(const zr::Plane& p) { return *std::ranges::max_element(p.pixels()); }
float smallest(const zr::Plane& p) { return *std::ranges::min_element(p.pixels()); }

TEST(HdrGhostMaps, FramesThatDifferOnlyByTheirExposuresHaveNoGhosts) {
    const auto s = bracket({0.05f, 0.2f, 0.8f * 0.99f}, {0.25f, 1.0f, 3.96f});
    for (const Deghost level : {Deghost::Low, Deghost::Medium, Deghost::High}) {
        const auto g = maps_of(s, 1, level);
        ASSERT_EQ(g.maps.size(), 3u);
        EXPECT_EQ(g.scale, 1u);
        for (const auto& m : g.maps) {
            EXPECT_EQ(m.width(), 24u);
            EXPECT_EQ(largest(m), 0.0f);
        }
    }
}

TEST(HdrGhostMaps, TwiceThePredictionIsAGhostFromMediumOn) {
    // Frame 0 shows twice what the reference predicts everywhere, well above the raw noise
    // floor: a score just under ln 2.
    auto s = bracket({0.2f, 0.4f}, {0.25f, 1.0f});
    for (auto& f : s.frames) f.is_raw = true;
    const struct {
        Deghost level;
        bool ghost;
    } cases[] = {{Deghost::Low, false}, {Deghost::Medium, true}, {Deghost::High, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        const auto g = maps_of(s, 1, c.level);
        EXPECT_EQ(largest(g.maps[1]), 0.0f);  // the reference's
        if (c.ghost) EXPECT_GT(smallest(g.maps[0]), 0.999f);
        else EXPECT_EQ(largest(g.maps[0]), 0.0f);
        EXPECT_LE(largest(g.maps[0]), 1.0f);
    }
}

TEST(HdrGhostMaps, AFrameCoveringLessThanHalfABlockHasNoGhostThere) {
    // 4096 × 8 pixels: blocks of 2 × 2, of which frame 0 covers two pixels or one.
    auto s = bracket({0.1f, 0.2f}, {0.25f, 1.0f}, 4096, 8);
    const auto covering = [](std::size_t rows) {
        std::vector<std::uint8_t> mask(4096 * 8, 0);
        for (std::size_t y = 0; y < 8; y += rows)
            for (std::size_t x = 0; x < 4096; x += 2) mask[y * 4096 + x] = 1;
        return mask;
    };
    s.covered[0] = covering(1);
    const auto half = maps_of(s, 1, Deghost::High);
    EXPECT_EQ(half.scale, 2u);
    EXPECT_GT(smallest(half.maps[0]), 0.999f);
    s.covered[0] = covering(2);
    EXPECT_EQ(largest(maps_of(s, 1, Deghost::High).maps[0]), 0.0f);
}

TEST(HdrGhostMaps, ChannelsClippedInFrameAndPredictionScoreNothing) {
    // The brighter frame is clipped where the reference predicts more than its clip level.
    const auto s = bracket({0.2f, 1.0f}, {1.0f, 8.0f});
    EXPECT_EQ(largest(maps_of(s, 0, Deghost::High).maps[1]), 0.0f);
}

TEST(HdrGhostMaps, AClippedReferenceIsEstimatedFromTheNearestUsableDarkerFrame) {
    // Reference at 0.9 of its clip; frame 1 (e = 0.5) clipped too; frame 0 (e = 0.25) usable:
    // the scene is 0.1 ÷ 0.25 = 0.4, which frame 0 matches and frame 1 (0.95 for 0.2) does not.
    auto s = bracket({0.1f, 0.95f, 0.9f}, {0.25f, 0.5f, 1.0f});
    const auto g = maps_of(s, 2, Deghost::High);
    EXPECT_EQ(largest(g.maps[0]), 0.0f);
    EXPECT_GT(smallest(g.maps[1]), 0.999f);
    EXPECT_EQ(largest(g.maps[2]), 0.0f);
    // With frame 0 clipped as well the darkest still serves: 0.9 ÷ 0.25 = 3.6 predicts frame 1
    // at 1.8, clipped, as frame 1 is.
    s.frames[0] = grey(24, 16, 0.9f);
    EXPECT_EQ(largest(maps_of(s, 2, Deghost::High).maps[1]), 0.0f);
}

TEST(HdrGhostMaps, ADarkReferenceIsEstimatedFromTheNearestUsableBrighterFrame) {
    // The reference (0.003 of its clip) is too dark; frame 2 (e = 4) sees the scene at 0.05,
    // and frame 3 (e = 16) at 0.3 disagrees with it.
    const auto s = bracket({0.00075f, 0.003f, 0.2f, 0.3f}, {0.25f, 1.0f, 4.0f, 16.0f});
    const auto g = maps_of(s, 1, Deghost::High);
    EXPECT_EQ(largest(g.maps[2]), 0.0f);
    EXPECT_GT(smallest(g.maps[3]), 0.999f);
}

TEST(HdrGhostMaskPlane, LargestMapOverTheOtherFramesAtFullResolution) {
    hdr::GhostMaps g;
    g.scale = 2;
    g.maps.push_back(zr::Plane(2, 1, zr::PixelVec<float>{0.0f, 0.5f}));
    g.maps.push_back(zr::Plane(2, 1, zr::PixelVec<float>{1.0f, 1.0f}));  // the reference's
    g.maps.push_back(zr::Plane(2, 1, zr::PixelVec<float>{0.25f, 0.0f}));
    const auto plane = hdr::ghost_mask_plane(g, 1, 4, 2);
    ASSERT_EQ(plane.width(), 4u);
    ASSERT_EQ(plane.height(), 2u);
    // Full-resolution x maps to (x + 0.5) ÷ 2 on the map: 0.25, 0.75, 1.25, 1.75.
    const float want[] = {0.25f, 0.1875f, 0.375f, 0.5f};
    for (std::size_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(plane(x, y), want[x]) << x << "," << y;
}

}  // namespace
