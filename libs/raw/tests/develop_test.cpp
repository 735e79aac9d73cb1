#include <gtest/gtest.h>

#include "zorva/raw/binned.h"
#include "zorva/raw/raw_image.h"

using namespace zorva::raw;

namespace {

RawImage bayer(std::size_t w, std::size_t h, std::uint16_t value = 1000) {
    RawImage img;
    img.width = w;
    img.height = h;
    img.data = std::vector<std::uint16_t>(w * h, value);
    img.cfa = Cfa::bayer_static("RGGB");
    img.active_area = img.default_crop = {0, 0, w, h};
    img.white = {4095.0f};
    return img;
}

}  // namespace

TEST(Normalize, LevelsAndPhase) {
    RawImage img = bayer(6, 4);
    auto& s = std::get<std::vector<std::uint16_t>>(img.data);
    s[7] = 4095;  // white: 1.0
    s[8] = 0;     // below black: negative
    img.black = BlackLevel{{10, 20, 30, 40}, {}, {}, 2, 2};
    img.active_area = {1, 1, 4, 3};
    const auto n = img.normalized();
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_EQ(n->width, 4u);
    EXPECT_EQ(n->cfa->name(), "BGGR");  // the area starts at column 1, row 1
    const float scale = 1.0f / (4095.0f - 25.0f);
    EXPECT_EQ(n->samples[0], (4095.0f - 10.0f) * scale);  // image (1, 1) is area (0, 0): black 10
    EXPECT_EQ(n->samples[1], (0.0f - 20.0f) * scale);
    EXPECT_EQ(n->samples[4], (1000.0f - 30.0f) * scale);
    EXPECT_EQ(n->samples[5], (1000.0f - 40.0f) * scale);

    RawImage flat = bayer(2, 2, 100);
    flat.white = {50.0f};
    flat.black = BlackLevel::uniform(50.0f);  // white equal to black: only shifted
    EXPECT_EQ(flat.normalized()->samples[0], 50.0f);

    RawImage rgb = bayer(2, 1);
    rgb.cfa.reset();
    rgb.samples_per_pixel = 3;
    rgb.data = std::vector<std::uint16_t>{1000, 500, 250, 0, 0, 1000};
    rgb.white = {1000.0f};
    EXPECT_EQ(rgb.normalized()->samples, (std::vector<float>{1.0f, 0.5f, 0.25f, 0, 0, 1.0f}));
    RawImage broken = bayer(2, 2);
    broken.width = 3;
    EXPECT_EQ(broken.normalized().error(), RawError::corrupt("data length mismatch"));
}

TEST(Develop, CropAndPixelAspect) {
    RawImage img = bayer(16, 8, 2000);
    img.default_crop = {2, 1, 10, 4};
    auto dev = img.develop(0);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->width(), 10u);
    EXPECT_EQ(dev->height(), 4u);
    img.default_crop = {0, 0, 0, 4};  // width 0: not cropped
    EXPECT_EQ(img.develop(0)->width(), 16u);
    img.pixel_aspect = 2.0f;
    EXPECT_EQ(img.develop(0)->height(), 8u * 2);
    img.pixel_aspect = 1.005f;
    EXPECT_EQ(img.develop(0)->height(), 8u);
    EXPECT_EQ(img.develop_crop(16, 8), (Rect{0, 0, 16, 8}));
    img.default_crop = {4, 2, 100, 100};
    EXPECT_EQ(img.develop_crop(16, 8), (Rect{4, 2, 12, 6}));
}

TEST(Binning, WhichFactorsBin) {
    RawImage img = bayer(8, 8);
    EXPECT_TRUE(img.can_bin(2));
    EXPECT_FALSE(img.can_bin(3));
    EXPECT_FALSE(img.can_bin(1));
    img.cfa = Cfa::xtrans();
    EXPECT_FALSE(img.can_bin(2));
    EXPECT_TRUE(img.can_bin(3));
    RawImage tall = bayer(8, 8);
    tall.pixel_aspect = 1.5f;
    EXPECT_FALSE(tall.can_bin(2));
    RawImage rgb = bayer(8, 8);
    rgb.samples_per_pixel = 3;
    EXPECT_FALSE(rgb.can_bin(2));
    const auto l = binned::block_layout(Cfa::bayer_static("RGGB"), 1, 0, 2);
    EXPECT_EQ(l.colours, (std::vector<std::uint8_t>{1, 0, 2, 1}));
    EXPECT_EQ(l.counts, (std::array<std::size_t, 3>{1, 2, 1}));
}

TEST(Binning, MeansMaximaAndFlags) {
    RawImage img = bayer(8, 4, 1000);
    auto& s = std::get<std::vector<std::uint16_t>>(img.data);
    s[1] = 4095;  // the first block's green reaches white
    img.default_crop = {0, 0, 1, 1};  // narrower than the factor: the whole area
    const auto kept = img.develop_binned(2, 0.99f);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ((*kept)->width(), 4u);
    EXPECT_EQ((*kept)->height(), 2u);
    const float scale = 1.0f / 4095.0f, v = 1000.0f * scale;
    EXPECT_EQ((*kept)->pixels()[0].g, 4095.0f * scale);
    EXPECT_EQ((*kept)->pixels()[0].r, v);
    const auto masked = img.develop_binned_masked(2, 0.99f);
    ASSERT_TRUE(masked && *masked);
    EXPECT_EQ((*masked)->first.pixels()[0].g, (4095.0f * scale + v) * 0.5f);
    EXPECT_EQ((*masked)->second, (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    img.opcodes3.push_back(opcodes::Opcode{opcodes::TrimBounds{}});
    EXPECT_FALSE(*img.develop_binned(2, 0.99f));

    RawImage big = bayer(600, 400);
    EXPECT_EQ((*big.develop_binned(4, 0.99f))->width(), 150u);
    EXPECT_EQ((*big.develop_binned(4, 0.99f))->height(), 100u);
}
