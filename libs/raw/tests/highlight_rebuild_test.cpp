#include "zorva/raw/highlight_rebuild.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::raw::highlight {
namespace {

Px times(const Px& a, const Px& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }

RebuildParams params(const Px& wb, const Px& white = {1, 1, 1}, float t = 0.99f) {
    const float top = std::max({0.0f, wb[0], wb[1], wb[2]});
    const float sum = (white[0] + white[1]) + white[2];
    return {wb, t, t * top, white, {white[0] / sum, white[1] / sum, white[2] / sum}, sum};
}

TEST(HighlightRebuild, FittingColourRestoresTheClippedChannel) {
    // True white-balanced pixel = colour * 5 = (2.5, 1.5, 1.0); red clips at 0.99 (raw 1.25).
    const Px colour = {0.5f, 0.3f, 0.2f};
    const Px wb = {2.0f, 2.0f, 2.0f};
    const Px p = {0.99f, 0.75f, 0.5f};
    const Px pe = times(p, wb);
    const auto r = rebuild(p, pe, {true, false, false}, colour, 0.99f, 0.99f * 2.0f);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[1], pe[1]);
    EXPECT_EQ((*r)[2], pe[2]);
    EXPECT_NEAR((*r)[0], 2.5f, 1e-5f);
}

// Whatever the colour, an unclipped channel keeps its value and a clipped one never drops.
TEST(HighlightRebuild, NeverLowersClippedNorChangesUnclippedChannels) {
    const Px colours[] = {{0.8f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.5f}, {0.0f, 0.5f, 0.5f}, {0.33f, 0.34f, 0.33f}};
    const Px pixels[] = {{0.99f, 0.5f, 0.2f}, {1.2f, 0.98f, 0.1f}, {0.3f, 1.0f, 0.9f}, {0.05f, 0.99f, 0.0f}};
    const ClipFlags flags[] = {{true, false, false}, {true, false, false}, {false, true, false}, {false, true, true}};
    const Px wb = {1.9f, 1.0f, 1.4f};
    for (const Px& c : colours) {
        for (std::size_t i = 0; i < 4; ++i) {
            const Px pe = times(pixels[i], wb);
            const auto r = rebuild(pixels[i], pe, flags[i], c, 0.99f, 0.99f * 1.9f);
            if (!r) continue;
            for (int k = 0; k < 3; ++k) {
                if (flags[i][k]) {
                    EXPECT_GE((*r)[k], pe[k]);
                } else {
                    EXPECT_EQ((*r)[k], pe[k]);
                }
            }
        }
    }
}

TEST(HighlightRebuild, UnusableColourGivesNone) {
    const Px p = {0.99f, 0.4f, 0.3f}, pe = p;
    EXPECT_FALSE(rebuild(p, pe, {true, false, false}, {0.999f, 0.0005f, 0.0005f}, 0.99f, 0.99f));
    EXPECT_FALSE(rebuild(p, pe, {true, true, true}, {0.3f, 0.4f, 0.3f}, 0.99f, 0.99f));
}

TEST(HighlightRebuild, Contradiction) {
    const Px colour = {0.4f, 0.4f, 0.2f};
    // All clipped: nothing to contradict.
    EXPECT_EQ(contradiction({1, 1, 1}, {1, 1, 1}, {true, true, true}, colour, 0.99f), 0.0f);
    // A pixel of exactly the colour fits.
    EXPECT_EQ(contradiction({0.4f, 0.4f, 0.2f}, {0.4f, 0.4f, 0.2f}, {false, false, false}, colour, 0.99f), 0.0f);
    // Red clipped at 0.99 while green says the scale is at most 0.1 / 0.4: red would need
    // 0.99 / 0.4 -- log2(0.99 / 0.1) stops too much.
    const float c = contradiction({0.99f, 0.1f, 0.05f}, {0.99f, 0.1f, 0.05f}, {true, false, false}, colour, 0.99f);
    EXPECT_NEAR(c, std::log2(0.99f / 0.1f), 1e-5f);
}

TEST(HighlightRebuild, AllChannelsClippedBecomeNeutralWhite) {
    const Px wb = {2.0f, 1.0f, 1.5f}, white = {1.1f, 1.0f, 0.9f};
    const auto rp = params(wb, white);
    const Px out = rebuild_pixel({1.0f, 1.0f, 1.0f}, {true, true, true}, rp, {0.5f, 0.2f, 1.0f}, std::nullopt);
    const float m = 2.0f;  // max(pe) = 2.0 > cap 1.98
    EXPECT_FLOAT_EQ(out[0], white[0] * m / wb[0]);
    EXPECT_FLOAT_EQ(out[1], white[1] * m / wb[1]);
    EXPECT_FLOAT_EQ(out[2], white[2] * m / wb[2]);
}

TEST(HighlightRebuild, ConfidentSourceColourDecides) {
    // The true white-balanced pixel (3.0, 1.5, 0.5) has the source colour's shares; its red
    // clips at 0.99 (raw 1.5). Green and blue have headroom, so nothing is neutralised.
    const Px wb = {2.0f, 2.0f, 1.5f};
    const auto rp = params(wb);
    const Px p = {0.99f, 0.75f, 0.5f / 1.5f};
    const Px out = rebuild_pixel(p, {true, false, false}, rp, {0.6f, 0.1f, 1.0f}, std::nullopt);
    EXPECT_EQ(out[1], p[1]);
    EXPECT_EQ(out[2], p[2]);
    EXPECT_NEAR(out[0], 1.5f, 1e-5f);
}

}  // namespace
}  // namespace zorva::raw::highlight
