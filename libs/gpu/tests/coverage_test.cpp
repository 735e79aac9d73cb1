/*
 * Checks coverage_mask, which packs one bit per output pixel into 32-bit words, against
 * Warp::covers asked pixel by pixel. Both tests take the out_to_src map from a frame's sample plan
 * and give the same map to the mask and to the per-pixel test, so a difference can come from the
 * mask alone. Rows are padded to whole words, and the shared helper demands that the padding stays
 * zero.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "warp_cases.h"
#include "zorva/gpu/render/coverage.h"

namespace zorva::gpu::render {
namespace {

using test::Frame;
using test::Warp;

bool bit(const std::vector<std::uint32_t>& mask, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
    // A row starts on a new word and its leftmost pixel is the lowest bit: with w = 33 a row takes
    // 2 words, so x = 32, y = 1 is bit 0 of word 3.
    return (mask[std::size_t{y} * ((w + 31) / 32) + x / 32] >> (x % 32)) & 1u;
}

// Every bit against the per-pixel test, and nothing past the width.
void expect_per_pixel(const std::vector<std::uint32_t>& mask, const Warp& warp, const geom::Affine& m, std::uint32_t w,
                      std::uint32_t h, const std::string& what) {
    const std::uint32_t words = (w + 31) / 32;
    ASSERT_EQ(mask.size(), std::size_t{h} * words) << what;
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) wrong += bit(mask, w, x, y) != warp.covers(m, x, y);
        // Without the guard a width of 32 would shift by 0 and demand that the whole last word be
        // clear.
        if (w % 32) EXPECT_EQ(mask[std::size_t{y} * words + words - 1] >> (w % 32), 0u) << what << " row " << y;
    }
    EXPECT_EQ(wrong, 0u) << what;
}

TEST(GpuCoverageTest, AnIdentityWarpCoversEveryPixel) {
    for (const auto& [w, h] : {std::pair{33u, 17u}, std::pair{32u, 16u}, std::pair{100u, 41u}, std::pair{1u, 1u}}) {
        const Frame f = test::plain_frame(w, h);
        const Warp warp = Warp::neutral(w, h);
        const auto m = f.sample_plan(w, h, w, h).out_to_src;
        const auto mask = coverage_mask(warp, m, w, h);
        expect_per_pixel(mask, warp, m, w, h, fmt::format("{}x{}", w, h));
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) ASSERT_TRUE(bit(mask, w, x, y)) << x << "," << y;
        if (w == 33) {
            // 33 set bits fill the first word and leave bit 0 of the second.
            EXPECT_EQ(mask[0], ~0u);
            EXPECT_EQ(mask[1], 1u);
        }
    }
    EXPECT_TRUE(coverage_mask(Warp::neutral(5, 5), {}, 0, 5).empty());
    EXPECT_TRUE(coverage_mask(Warp::neutral(5, 5), {}, 5, 0).empty());
}

// Whole blocks settled at once give the bits that testing each pixel gives, also on blocks
// that straddle the picture's edge.
TEST(GpuCoverageTest, EqualsThePerPixelTestUnderEveryWarp) {
    for (const auto& [w, h] : {std::pair{640u, 427u}, std::pair{301u, 200u}}) {
        for (const auto& c : test::warp_cases(640, 427)) {
            const auto m = c.frame.sample_plan(640, 427, w, h).out_to_src;
            const auto mask = coverage_mask(*c.frame.warp, m, w, h);
            expect_per_pixel(mask, *c.frame.warp, m, w, h, fmt::format("{} {}x{}", c.name, w, h));
            std::size_t clear = 0;
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) clear += !bit(mask, w, x, y);
            if (c.name.starts_with("pincushion") || c.name == "perspective")
                EXPECT_GT(clear, 0u) << c.name << ": no edge to test";
        }
    }
}

}  // namespace
}  // namespace zorva::gpu::render
