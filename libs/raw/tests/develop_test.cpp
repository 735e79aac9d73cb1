/*
 * Builds small raw images in memory and checks what normalising, developing and binning make of
 * them. The Bayer helper gives a complete image and a test then changes the fields it is about;
 * width, height and samples per pixel must agree with the sample count, or normalising returns an
 * error. Normalising cuts to the active area, subtracts black and scales, and the crop is counted
 * from that area's corner. Black levels also follow the active area, while the colour pattern is
 * held from the image origin; the expected values follow those two rules.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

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
    // The four blacks repeat from the corner of the active area, row by row: 10 and 20 on its even
    // rows, 30 and 40 on its odd rows.
    img.black = BlackLevel{{10, 20, 30, 40}, {}, {}, 2, 2};
    img.active_area = {1, 1, 4, 3};
    const auto n = img.normalized();
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_EQ(n->width, 4u);
    EXPECT_EQ(n->cfa->name(), "BGGR");  // the area starts at column 1, row 1
    // One scale serves all four blacks: white less their mean, 4095 - 25 = 4070. The white sample
    // over a black of 10 therefore comes to 4085 / 4070, a little above 1, and is not cut back.
    const float scale = 1.0f / (4095.0f - 25.0f);
    EXPECT_EQ(n->samples[0], (4095.0f - 10.0f) * scale);  // image (1, 1) is area (0, 0): black 10
    EXPECT_EQ(n->samples[1], (0.0f - 20.0f) * scale);
    EXPECT_EQ(n->samples[4], (1000.0f - 30.0f) * scale);
    EXPECT_EQ(n->samples[5], (1000.0f - 40.0f) * scale);

    RawImage flat = bayer(2, 2, 100);
    // White less black is 0 here, so a plain 1 / (white - black) would divide by zero; 100 - 50
    // stays 50.
    flat.white = {50.0f};
    flat.black = BlackLevel::uniform(50.0f);  // white equal to black: only shifted
    EXPECT_EQ(flat.normalized()->samples[0], 50.0f);

    RawImage rgb = bayer(2, 1);
    rgb.cfa.reset();
    rgb.samples_per_pixel = 3;
    rgb.data = std::vector<std::uint16_t>{1000, 500, 250, 0, 0, 1000};
    rgb.white = {1000.0f};
    EXPECT_EQ(rgb.normalized()->samples, (zorva::raster::PixelVec<float>{1.0f, 0.5f, 0.25f, 0, 0, 1.0f}));
    RawImage broken = bayer(2, 2);
    broken.width = 3;
    EXPECT_EQ(broken.normalized().error(), RawError::corrupt("data length mismatch"));
}

// Every sample is its value less BlackLevel::at of its place, scaled, over rows longer than the
// spans a row is normalised in and for each kind of black: repeats wider than one pixel, row and
// column deltas, several samples per pixel, a repeat wider than a span; float data with samples
// that scale to no number become 0.
TEST(Normalize, EachSampleLessTheBlackOfItsPlace) {
    struct Case {
        const char* name;
        std::size_t spp;
        BlackLevel black;
        bool floats;
    };
    std::vector<float> wide_values(40 * 3);
    for (std::size_t i = 0; i < wide_values.size(); ++i) wide_values[i] = 100.0f + static_cast<float>(i);
    std::vector<float> rows(5), cols(150);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = 0.25f * static_cast<float>(i);
    // These deltas repeat every 7 columns and a two-column black pattern every 2, so the pair
    // comes round only after 14 columns, and a slip of one column changes the expected value.
    for (std::size_t i = 0; i < cols.size(); ++i) cols[i] = 0.5f * static_cast<float>(i % 7);
    const Case cases[] = {
        {"one black", 1, BlackLevel::uniform(64.0f), false},
        {"2 x 2 repeat with row deltas", 1, BlackLevel{{10, 20, 30, 40}, {}, rows, 2, 2}, false},
        {"3-column repeat", 1, BlackLevel{{10, 20, 30}, {}, {}, 1, 3}, false},
        {"column deltas", 1, BlackLevel{{10, 20, 30, 40}, cols, rows, 2, 2}, false},
        {"three samples per pixel", 3, BlackLevel{{1, 2, 3, 4, 5, 6}, {}, rows, 1, 2}, false},
        {"a repeat wider than a span", 3, BlackLevel{wide_values, {}, {}, 1, 40}, false},
        {"float samples", 1, BlackLevel{{10, 20, 30, 40}, {}, rows, 2, 2}, true},
    };
    const std::size_t w = 150, h = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage img = bayer(w, h);
        if (c.spp != 1) img.cfa.reset();
        img.samples_per_pixel = c.spp;
        img.black = c.black;
        std::vector<std::uint16_t> s(w * h * c.spp);
        // 37 shares no factor with 4096, so values repeat only after 4096 samples. The largest
        // image here has 150 * 5 * 3 = 2250, so no two samples are equal and a misplaced one
        // shows.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint16_t>((i * 37) % 4096);
        if (c.floats) {
            std::vector<float> f(s.begin(), s.end());
            f[3] = std::numeric_limits<float>::infinity();
            f[w + 1] = std::numeric_limits<float>::quiet_NaN();
            img.data = f;
        } else {
            img.data = s;
        }
        const auto n = img.normalized();
        ASSERT_TRUE(n) << n.error().message();
        ASSERT_EQ(n->samples.size(), s.size());
        const float scale = 1.0f / (4095.0f - c.black.mean());
        for (std::size_t r = 0; r < h; ++r)
            for (std::size_t x = 0; x < w; ++x)
                for (std::size_t p = 0; p < c.spp; ++p) {
                    const std::size_t i = (r * w + x) * c.spp + p;
                    const bool broken = c.floats && (i == 3 || i == w + 1);
                    // Compared for exact equality, so the expected value takes its float steps in
                    // a fixed order: subtract, then multiply by the scale. Dividing by the range
                    // instead could differ in the last bit.
                    const float want = broken ? 0.0f : (static_cast<float>(s[i]) - c.black.at(x, r, p, c.spp)) * scale;
                    ASSERT_EQ(n->samples[i], want) << "row " << r << " column " << x << " plane " << p;
                }
    }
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
    // The crop of width 0 is still set, so the whole image is developed and its 8 rows are
    // stretched to 16.
    img.pixel_aspect = 2.0f;
    EXPECT_EQ(img.develop(0)->height(), 8u * 2);
    img.pixel_aspect = 1.005f;
    EXPECT_EQ(img.develop(0)->height(), 8u);
    EXPECT_EQ(img.develop_crop(16, 8), (Rect{0, 0, 16, 8}));
    // A crop that runs past the image is cut, not refused: 16 - 4 = 12 columns and 8 - 2 = 6 rows
    // remain.
    img.default_crop = {4, 2, 100, 100};
    EXPECT_EQ(img.develop_crop(16, 8), (Rect{4, 2, 12, 6}));
}

// The develop that lets the mosaic go gives the same picture at every quality, and leaves
// no mosaic behind, also when the data cannot be developed.
TEST(Develop, ReleasingTheMosaicGivesTheSamePicture) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(0, 4095);
    RawImage img = bayer(64, 48);
    for (auto& v : std::get<std::vector<std::uint16_t>>(img.data)) v = static_cast<std::uint16_t>(level(rng));
    img.default_crop = {2, 1, 60, 44};
    for (const std::uint8_t quality : {0, 1, 2}) {
        // develop_releasing empties the image it is called on, so each quality works on a fresh
        // copy and img stays whole for the next round.
        RawImage given = img;
        const auto kept = img.develop(quality);
        const auto released = given.develop_releasing(quality);
        ASSERT_TRUE(kept && released) << int{quality};
        EXPECT_EQ(*released, *kept) << int{quality};
        // std::get throws if the variant has changed type, so the released data must still be a
        // vector of 16-bit samples, only empty.
        EXPECT_TRUE(std::get<std::vector<std::uint16_t>>(given.data).empty()) << int{quality};
    }
    RawImage broken = bayer(2, 2);
    broken.width = 3;
    EXPECT_FALSE(broken.develop_releasing(0));
    EXPECT_TRUE(std::get<std::vector<std::uint16_t>>(broken.data).empty());
}

TEST(Binning, WhichFactorsBin) {
    RawImage img = bayer(8, 8);
    EXPECT_TRUE(img.can_bin(2));
    EXPECT_FALSE(img.can_bin(3));
    EXPECT_FALSE(img.can_bin(1));
    // The X-Trans pattern is 6 x 6. A 3 x 3 block of it holds all three colours, while a 2 x 2
    // block can be green alone.
    img.cfa = Cfa::xtrans();
    EXPECT_FALSE(img.can_bin(2));
    EXPECT_TRUE(img.can_bin(3));
    RawImage tall = bayer(8, 8);
    tall.pixel_aspect = 1.5f;
    EXPECT_FALSE(tall.can_bin(2));
    RawImage rgb = bayer(8, 8);
    rgb.samples_per_pixel = 3;
    EXPECT_FALSE(rgb.can_bin(2));
    // Starting one column in, the first row of RGGB reads green, red and the second blue, green:
    // colours 1, 0, 2, 1, with one red, two greens and one blue.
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
    // The block's greens are 4095 and 1000. One reached the clip level, so this call keeps the
    // maximum, 1.0, where the masked call below gives the mean and reports the clip in its flags.
    EXPECT_EQ((*kept)->pixels()[0].g, 4095.0f * scale);
    EXPECT_EQ((*kept)->pixels()[0].r, v);
    const auto masked = img.develop_binned_masked(2, 0.99f);
    ASSERT_TRUE(masked && *masked);
    EXPECT_EQ((*masked)->first.pixels()[0].g, (4095.0f * scale + v) * 0.5f);
    // Bit 1 stands for green, so the first of the 4 x 2 blocks has the flag 1 << 1 = 2.
    EXPECT_EQ((*masked)->second, (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    // With an opcode in this list the call still succeeds but holds no picture, so success alone
    // does not mean there is one to read.
    img.opcodes3.push_back(opcodes::Opcode{opcodes::TrimBounds{}});
    EXPECT_FALSE(*img.develop_binned(2, 0.99f));

    RawImage big = bayer(600, 400);
    EXPECT_EQ((*big.develop_binned(4, 0.99f))->width(), 150u);
    EXPECT_EQ((*big.develop_binned(4, 0.99f))->height(), 100u);
}

// Every binned pixel is each colour's mean over its block, or its maximum where that reached the
// clip level, for Bayer and X-Trans patterns whose phase is moved by the active area and the
// crop, with one black level and with a black level per cell.
TEST(Binning, EachPixelIsItsBlocksMeanPerColour) {
    struct Case {
        const char* name;
        Cfa cfa;
        std::size_t factor;
        bool per_cell_black;
    };
    const Case cases[] = {
        {"Bayer by 2", Cfa::bayer_static("GRBG"), 2, false},
        {"Bayer RGGB by 2", Cfa::bayer_static("RGGB"), 2, false},
        {"Bayer GBRG by 2, black per cell", Cfa::bayer_static("GBRG"), 2, true},
        {"Bayer BGGR by 2", Cfa::bayer_static("BGGR"), 2, false},
        {"Bayer by 4, black per cell", Cfa::bayer_static("RGGB"), 4, true},
        {"Bayer by 8", Cfa::bayer_static("BGGR"), 8, false},
        {"X-Trans by 3", Cfa::xtrans(), 3, false},
        {"X-Trans by 6, black per cell", Cfa::xtrans(), 6, true},
    };
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawImage img = bayer(77, 59);
        img.cfa = c.cfa;
        img.white = {16383.0f};
        img.black = c.per_cell_black ? BlackLevel{{500, 510, 520, 530}, {}, {}, 2, 2} : BlackLevel::uniform(512.0f);
        img.active_area = {3, 1, 73, 57};
        img.default_crop = {1, 3, 70, 50};
        auto& s = std::get<std::vector<std::uint16_t>>(img.data);
        // About one sample in eight is white and reaches the clip level with either black. The
        // rest end at 15599, which scales to about 0.95, and start above the largest black, 530,
        // so none of them is clipped or negative.
        for (auto& v : s) v = static_cast<std::uint16_t>(rng() % 8 == 0 ? 16383 : 600 + rng() % 15000);
        ASSERT_TRUE(img.can_bin(c.factor));

        // Only whole blocks count: by 4, the 70 x 50 crop gives 17 x 12, and its last two columns
        // and rows are left out.
        const std::size_t f = c.factor, J = 70 / f, K = 50 / f;
        const float scale = 1.0f / (16383.0f - img.black.mean());
        for (const bool keep : {false, true}) {
            const auto r = img.bin(f, keep, 0.99f);
            ASSERT_TRUE(r && *r);
            const auto& [picture, flags] = **r;
            ASSERT_EQ(picture.width(), J);
            ASSERT_EQ(picture.height(), K);
            for (std::size_t k = 0; k < K; ++k)
                for (std::size_t q = 0; q < J; ++q) {
                    std::array<double, 3> sum{}, top{-1e9, -1e9, -1e9};
                    std::array<int, 3> count{};
                    for (std::size_t a = 0; a < f; ++a)
                        for (std::size_t b = 0; b < f; ++b) {
                            const std::size_t col = 1 + q * f + b, row = 3 + k * f + a;  // in the active area
                            const std::size_t x = 3 + col, y = 1 + row;
                            // The pattern is looked up at the image position, the black level
                            // below at the position in the active area. Using one position for
                            // both could shift the phase of one of them.
                            const int colour = c.cfa.pattern[x % c.cfa.width + c.cfa.width * (y % c.cfa.height)];
                            const double v = (s[y * 77 + x] - img.black.at(col, row)) * scale;
                            sum[colour] += v, ++count[colour];
                            top[colour] = std::max(top[colour], v);
                        }
                    const auto& got = picture.pixels()[k * J + q];
                    const std::array<float, 3> channels{got.r, got.g, got.b};
                    std::uint8_t flag = 0;
                    for (int ch = 0; ch < 3; ++ch) {
                        const bool clipped = top[ch] >= 0.99;
                        if (clipped) flag |= static_cast<std::uint8_t>(1 << ch);
                        // Each block holds every colour at the factors used, so count is never
                        // zero.
                        const double want = clipped && keep ? top[ch] : sum[ch] / count[ch];
                        EXPECT_NEAR(channels[ch], want, 1e-5) << "block " << q << ", " << k << " colour " << ch;
                    }
                    EXPECT_EQ(flags[k * J + q], flag) << "block " << q << ", " << k;
                }
        }
    }
}
