// YCbCr to RGB against hand-computed pixels: matrices, ranges, depths, chroma upsampling and
// alpha.
#include "heif_test_util.h"
#include "zorva/heif/ycc.h"

namespace zorva::heif::test {
namespace {

// A picture of w x h with every sample of each plane given row-major.
Picture picture(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t cf, std::vector<std::uint16_t> y,
                std::vector<std::uint16_t> cb = {}, std::vector<std::uint16_t> cr = {}) {
    Picture p;
    p.width = w;
    p.height = h;
    p.bit_depth = depth;
    p.chroma_format = cf;
    p.planes = {std::move(y), std::move(cb), std::move(cr)};
    p.stride = {w, chroma_width(w, cf), chroma_width(w, cf)};
    return p;
}

std::array<std::uint16_t, 3> one_pixel(std::uint8_t depth, std::uint16_t matrix, bool full, std::uint16_t y,
                                       std::uint16_t cb, std::uint16_t cr) {
    const Planes planes(picture(1, 1, depth, 3, {y}, {cb}, {cr}));
    const auto rgb = ycc::to_rgb16(planes, matrix, full, false, false);
    EXPECT_TRUE(rgb.has_value());
    if (!rgb) return {};
    return {(*rgb)[0], (*rgb)[1], (*rgb)[2]};
}

TEST(HeifYcc, HandComputedPixels) {
    struct Case {
        const char* name;
        std::uint8_t depth;
        std::uint16_t matrix;
        bool full;
        std::uint16_t y, cb, cr;
        std::array<std::uint16_t, 3> rgb;
    };
    const Case cases[] = {
        {"limited black", 8, 6, false, 16, 128, 128, {0, 0, 0}},
        {"limited white", 8, 6, false, 235, 128, 128, {65535, 65535, 65535}},
        // R = 1.402 x 0.5 = 0.701; G = -0.357 clamped; B = 0.
        {"limited BT.601 red", 8, 6, false, 16, 128, 240, {45940, 0, 0}},
        {"limited above white clamps", 8, 6, false, 255, 128, 128, {65535, 65535, 65535}},
        {"limited below black clamps", 8, 6, false, 0, 128, 128, {0, 0, 0}},
        {"10-bit full white", 10, 1, true, 1023, 512, 512, {65535, 65535, 65535}},
        {"10-bit full black", 10, 1, true, 0, 512, 512, {0, 0, 0}},
        {"10-bit full mid grey", 10, 1, true, 512, 512, 512, {32800, 32800, 32800}},
        // Identity: G from Y, B from Cb, R from Cr.
        {"identity", 8, 0, true, 100, 50, 200, {200 * 257, 100 * 257, 50 * 257}},
        // YCgCo: R = Y - Cg + Co, G = Y + Cg, B = Y - Cg - Co (Cg +20, Co -10).
        {"YCgCo", 8, 8, true, 128, 148, 118, {98 * 257, 148 * 257, 118 * 257}},
        // BT.709 full: R = 1.5748 x 50 / 255 = 0.30878.
        {"BT.709 full red", 8, 1, true, 0, 128, 178, {20236, 0, 0}},
        // 16-bit limited black.
        {"16-bit limited black", 16, 6, false, 16 * 256, 32768, 32768, {0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(one_pixel(c.depth, c.matrix, c.full, c.y, c.cb, c.cr), c.rgb) << c.name;
}

TEST(HeifYcc, MatrixCodesThatShareWeights) {
    const auto at = [](std::uint16_t m) { return one_pixel(8, m, false, 120, 90, 170); };
    EXPECT_EQ(at(2), at(6));  // unspecified converts as BT.601
    EXPECT_EQ(at(3), at(6));
    EXPECT_EQ(at(5), at(6));
    EXPECT_EQ(at(11), at(6));
    EXPECT_EQ(at(10), at(9));
    EXPECT_NE(at(9), at(6));
    EXPECT_NE(at(1), at(6));
    EXPECT_NE(at(4), at(6));
    EXPECT_NE(at(7), at(1));
}

TEST(HeifYcc, MonochromeFillsAllThreeChannels) {
    const Planes planes(picture(2, 1, 8, 0, {0, 255}));
    const auto rgb = ycc::to_rgb16(planes, 6, true, true, false);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(*rgb, (std::vector<std::uint16_t>{0, 0, 0, 65535, 65535, 65535, 65535, 65535}));
}

TEST(HeifYcc, Refusals) {
    for (const std::uint8_t depth : {7, 17}) {
        EXPECT_FALSE(ycc::to_rgb16(Planes(picture(1, 1, depth, 0, {0})), 6, true, false, false)) << int(depth);
    }
    EXPECT_FALSE(ycc::to_rgb16(Planes(picture(0, 1, 8, 0, {})), 6, true, false, false));
    // A luma plane one row short.
    Picture p = picture(2, 2, 8, 0, {1, 2});
    EXPECT_FALSE(ycc::to_rgb16(Planes(std::move(p)), 6, true, false, false));
    // A chroma plane too narrow for 4:4:4.
    Picture q = picture(2, 1, 8, 3, {1, 2}, {3}, {4, 5});
    q.stride[1] = 1;
    EXPECT_FALSE(ycc::to_rgb16(Planes(std::move(q)), 6, true, false, false));
}

std::vector<std::uint16_t> chroma_row(const Planes& planes, std::uint32_t y, bool interpolate) {
    const std::uint32_t cw = chroma_width(planes.width(), planes.chroma_format());
    std::vector<std::uint16_t> near(cw), far(cw), out(planes.width());
    EXPECT_TRUE(ycc::chroma_at(planes, 0, y, interpolate, near, far, out));
    return out;
}

TEST(HeifYcc, ChromaRepeatedWithoutInterpolation) {
    // 4:2:0 of odd width 5: chroma width 3; columns 0..4 take 0, 0, 1, 1, 2.
    const Planes planes(picture(5, 2, 8, 1, std::vector<std::uint16_t>(10, 0), {10, 20, 30}, {0, 0, 0}));
    EXPECT_EQ(chroma_row(planes, 1, false), (std::vector<std::uint16_t>{10, 10, 20, 20, 30}));
    // The switch is ignored for 4:4:4.
    const Planes full(picture(3, 1, 8, 3, {0, 0, 0}, {7, 8, 9}, {0, 0, 0}));
    EXPECT_EQ(chroma_row(full, 0, true), (std::vector<std::uint16_t>{7, 8, 9}));
}

TEST(HeifYcc, ChromaInterpolation) {
    // 4:2:2: column 0 clamps its neighbour to itself; odd columns lean right, even left.
    const Planes p422(picture(6, 1, 8, 2, std::vector<std::uint16_t>(6, 0), {100, 200, 40}, {0, 0, 0}));
    EXPECT_EQ(chroma_row(p422, 0, true), (std::vector<std::uint16_t>{100, 125, 175, 160, 80, 40}));
    // 4:2:0 of 4 x 4 over chroma rows [10, 50] and [90, 130].
    const Planes p420(picture(4, 4, 8, 1, std::vector<std::uint16_t>(16, 0), {10, 50, 90, 130}, {0, 0, 0, 0}));
    EXPECT_EQ(chroma_row(p420, 0, true), (std::vector<std::uint16_t>{10, 20, 40, 50}));
    // Row 1 (odd) mixes in row 1 below: x 1 = (9*10 + 3*50 + 3*90 + 130 + 8) >> 4 = 40.
    EXPECT_EQ(chroma_row(p420, 1, true), (std::vector<std::uint16_t>{30, 40, 60, 70}));
    // Row 2 (even) mixes in row 0 above: x 2 = (9*130 + 3*90 + 3*50 + 10 + 8) >> 4 = 100.
    EXPECT_EQ(chroma_row(p420, 2, true), (std::vector<std::uint16_t>{70, 80, 100, 110}));
}

TEST(HeifYcc, AlphaScaledFromItsOwnDepth) {
    const Planes colour(picture(3, 1, 8, 0, {0, 0, 0}));
    auto rgba = ycc::to_rgb16(colour, 6, true, true, false);
    ASSERT_TRUE(rgba);
    EXPECT_EQ((*rgba)[3], 65535);  // before put_alpha
    const Planes alpha(picture(3, 1, 8, 0, {255, 128, 0}));
    ASSERT_TRUE(ycc::put_alpha(alpha, *rgba));
    EXPECT_EQ((*rgba)[3], 65535);
    EXPECT_EQ((*rgba)[7], 32896);
    EXPECT_EQ((*rgba)[11], 0);
    const Planes ten(picture(1, 1, 10, 0, {1023}));
    std::vector<std::uint16_t> one(4, 0);
    ASSERT_TRUE(ycc::put_alpha(ten, one));
    EXPECT_EQ(one[3], 65535);
    Picture missing = picture(3, 2, 8, 0, {1, 2, 3});  // second row absent
    std::vector<std::uint16_t> two_rows(24, 0);
    EXPECT_FALSE(ycc::put_alpha(Planes(std::move(missing)), two_rows));
}

}  // namespace
}  // namespace zorva::heif::test
