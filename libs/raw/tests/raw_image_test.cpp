/*
 * Checks the raw image held in memory: which error its check reports first, what its description
 * keeps without the samples, the size it develops to, and how clipped samples are found and lifted
 * to white. The tests build on mosaic, a small valid RGGB image, and then edit it. Two of the
 * saturation tests hold a reference into the sample vector, so their edits reach the image and the
 * lifted values can be read back. Saturation points come as one optional level per colour, with
 * green at index 1.
 */
#include <gtest/gtest.h>

#include "zorva/raw/raw_image.h"

using namespace zorva::raw;

namespace {

// The sample count, the active area and the crop all agree with w and h, so check accepts the
// image as built and a failing case comes down to its own edit.
RawImage mosaic(std::size_t w, std::size_t h) {
    RawImage img;
    img.width = w;
    img.height = h;
    img.data = std::vector<std::uint16_t>(w * h, 0);
    img.cfa = Cfa::bayer_static("RGGB");
    img.active_area = img.default_crop = {0, 0, w, h};
    return img;
}

}  // namespace

TEST(RawImageCheck, FirstFailureInOrder) {
    struct Case {
        const char* name;
        void (*edit)(RawImage&);
        bool with_data;
        std::optional<RawError> expected;
    };
    // Several rows break more than one rule, which pins the order. Zero width also leaves 16
    // samples that no longer fit, yet the dimensions are reported; 2 samples per pixel would need
    // 32 values, yet the layout is refused first. The overflow row fails a bounds test that simply
    // adds: SIZE_MAX + 4 wraps round to 3, which seems to lie inside the 4 rows.
    const Case cases[] = {
        {"valid", [](RawImage&) {}, true, std::nullopt},
        {"zero width", [](RawImage& i) { i.width = 0; }, true, RawError::corrupt("bad dimensions")},
        {"0 samples", [](RawImage& i) { i.samples_per_pixel = 0; }, true, RawError::corrupt("bad dimensions")},
        {"5 samples", [](RawImage& i) { i.samples_per_pixel = 5; }, true, RawError::corrupt("bad dimensions")},
        {"2 samples", [](RawImage& i) { i.samples_per_pixel = 2; }, true, RawError::unsupported("2 samples per pixel")},
        {"metadata only", [](RawImage& i) { i.data = std::vector<std::uint16_t>{}; }, false, std::nullopt},
        {"empty data", [](RawImage& i) { i.data = std::vector<std::uint16_t>{}; }, true,
         RawError::corrupt("data length mismatch")},
        {"colour 3", [](RawImage& i) { i.cfa->pattern = {0, 1, 1, 3}; }, true,
         RawError::unsupported("CFA pattern RGG?")},
        {"17 x 1", [](RawImage& i) { i.cfa = Cfa{std::vector<std::uint8_t>(17, 1), 17, 1}; }, true,
         RawError::unsupported("CFA pattern GGGGGGGGGGGGGGGGG")},
        {"area width 0", [](RawImage& i) { i.active_area.width = 0; }, true,
         RawError::corrupt("active area outside image")},
        {"area one column past", [](RawImage& i) { i.active_area.x = 1; }, true,
         RawError::corrupt("active area outside image")},
        {"area overflow", [](RawImage& i) { i.active_area.y = SIZE_MAX; }, true,
         RawError::corrupt("active area outside image")},
    };
    for (const auto& c : cases) {
        // A fresh image for each case keeps one edit from carrying over into the next.
        RawImage img = mosaic(4, 4);
        c.edit(img);
        const auto r = img.check(c.with_data);
        if (c.expected) {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error(), *c.expected) << c.name;
        } else {
            // The streamed text is evaluated only when the expectation fails, which is when r does
            // hold an error; calling error() on a success would be undefined.
            EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
        }
    }
    EXPECT_EQ(RawError::corrupt("data length mismatch").message(), "corrupt raw data: data length mismatch");
}

TEST(RawImageModel, FormatNamesAndRectClip) {
    EXPECT_EQ(format_name(RawFormat::Dng), "Dng");
    EXPECT_EQ(format_name(RawFormat::CfaTiff), "CfaTiff");
    EXPECT_EQ(format_name(RawFormat::OtherTiff), "OtherTiff");
    // The origin stays and the size is cut to what is left: 50 - 8 = 42 columns and 20 - 8 = 12
    // rows.
    EXPECT_EQ((Rect{8, 8, 100, 100}.clipped(50, 20)), (Rect{8, 8, 42, 12}));
    // An origin past the right edge is pulled back to 50 with width 0, while the height of 10
    // still fits into the 12 rows left.
    EXPECT_EQ((Rect{80, 8, 10, 10}.clipped(50, 20)), (Rect{50, 8, 0, 10}));
}

TEST(RawImageModel, InfoKeepsTheDescriptionWithoutSamples) {
    RawImage img = mosaic(6, 4);
    img.metadata.make = "Maker";
    img.default_crop = {1, 1, 4, 2};
    img.orientation = zorva::base::Orientation::Rotate90;
    // info() must leave the image usable, so the 6 x 4 = 24 samples are counted after it;
    // into_info() takes the image as an rvalue and comes last.
    const RawInfo copied = img.info();
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(img.data).size(), 24u);
    const RawInfo moved = std::move(img).into_info();
    EXPECT_EQ(moved.metadata.make, "Maker");
    EXPECT_EQ(moved.default_crop, copied.default_crop);
    EXPECT_EQ(moved.cfa, copied.cfa);
    EXPECT_EQ(moved.orientation, zorva::base::Orientation::Rotate90);
}

TEST(RawImageModel, DevelopedSize) {
    RawInfo info;
    info.active_area = {0, 0, 6000, 4000};
    info.default_crop = {10, 10, 1, 3000};  // too thin: ignored
    EXPECT_EQ(info.developed_size(), (std::pair<std::size_t, std::size_t>{6000, 4000}));
    info.pixel_aspect = 2.0f;
    // The aspect stretches the height and leaves the width: 4000 x 2 = 8000.
    EXPECT_EQ(info.developed_size(), (std::pair<std::size_t, std::size_t>{6000, 8000}));
    info.pixel_aspect = 1.005f;
    // An aspect this close to 1 is ignored; applying it would give 4020 rows.
    EXPECT_EQ(info.developed_size(), (std::pair<std::size_t, std::size_t>{6000, 4000}));
    info.default_crop = {100, 50, 5000, 9999};  // cut at the area's edge
    // Below row 50 there are 4000 - 50 = 3950 rows. The aspect of 1.005 is still set here and
    // still changes nothing.
    EXPECT_EQ(info.developed_size(), (std::pair<std::size_t, std::size_t>{5000, 3950}));
    info.default_crop = {7000, 0, 10, 10};  // origin past the area: the whole area
    EXPECT_EQ(info.developed_size(), (std::pair<std::size_t, std::size_t>{6000, 4000}));
}

namespace {

// A 64 x 64 RGGB mosaic at white 16383, black 512: every colour spread over the lower range,
// and `clipped` green samples sitting at 15,000.
RawImage early_green(std::size_t clipped) {
    RawImage img = mosaic(64, 64);
    img.white = {16383.0f};
    img.black = BlackLevel::uniform(512.0f);
    auto& s = std::get<std::vector<std::uint16_t>>(img.data);
    std::size_t placed = 0;
    for (std::size_t y = 0; y < 64; ++y)
        for (std::size_t x = 0; x < 64; ++x) {
            const bool green = (x + y) % 2 == 1;
            // Each position gets its own value, from 600 to 600 + 4095 x 2 = 8790, so no level
            // repeats and none comes near 15,000.
            std::uint16_t v = static_cast<std::uint16_t>(600 + (x * 64 + y) * 2);
            if (green && placed < clipped) v = 15000, ++placed;
            s[y * 64 + x] = v;
        }
    // Samples 1 and 3 are green and among the first ones placed, so these two writes replace
    // clipped values: early_green(300) leaves 298 samples at 15,000.
    s[1] = 16383;  // already at white: stays
    s[3] = 16382;
    return img;
}

}  // namespace

TEST(Saturation, GreenClippingEarlyIsFoundAndLifted) {
    RawImage img = early_green(300);
    auto& s = std::get<std::vector<std::uint16_t>>(img.data);
    s[3] = 15000;
    // With sample 3 set back, 299 greens share the level 15,000. Red and blue have no repeated
    // level, so they get no point.
    const auto points = img.saturation_points();
    EXPECT_FALSE(points[0]);
    ASSERT_TRUE(points[1]);
    EXPECT_EQ(*points[1], 15000);
    EXPECT_FALSE(points[2]);
    s[3] = 16382;  // between the point and white: lifted too
    const std::size_t changed = img.lift_clipped_samples();
    EXPECT_EQ(s[1], 16383);
    EXPECT_EQ(s[3], 16383);
    EXPECT_EQ(changed, 299u);  // 298 samples at 15,000 and sample 3
    // After lifting, no green may remain from 15,000 up to just below white.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (((i % 64) + (i / 64)) % 2 == 1) {
            EXPECT_TRUE(s[i] < 15000 || s[i] == 16383) << i;
        }
    }
}

// A tall mosaic is searched in bands of rows on several workers. Its clipped greens are spread
// so thinly that no band alone holds enough of them to count as a level; the active area starts
// at an odd column and row, and the clipped red and blue outside it are neither counted nor lifted.
TEST(Saturation, ClippingSpreadOverTheWholeHeightIsFound) {
    RawImage img = mosaic(64, 1024);
    img.white = {16383.0f};
    img.black = BlackLevel::uniform(512.0f);
    img.active_area = {1, 3, 62, 1020};
    auto& s = std::get<std::vector<std::uint16_t>>(img.data);
    for (std::size_t y = 0; y < 1024; ++y)
        for (std::size_t x = 0; x < 64; ++x) s[y * 64 + x] = static_cast<std::uint16_t>(600 + (x * 97 + y * 13) % 7000);
    std::size_t placed = 0;
    // Rows 3, 7, ... 1019 give 255 samples, one in every four rows: 256 rows hold only 64 of them,
    // too few on their own where 100 are needed.
    for (std::size_t y = 3; y < 1023; y += 4, ++placed) s[y * 64 + 6] = 15000;  // green: odd row, even column
    for (std::size_t y = 0; y < 1024; y += 2) s[y * 64] = 15000;  // red, column 0 lies outside
    const auto points = img.saturation_points();
    EXPECT_FALSE(points[0]);
    ASSERT_TRUE(points[1]);
    EXPECT_EQ(*points[1], 15000);
    EXPECT_FALSE(points[2]);
    // The count equals the 255 greens, so the 512 samples set in column 0 were left out.
    EXPECT_EQ(img.lift_clipped_samples(), placed);
    EXPECT_EQ(s[0], 15000);
    EXPECT_EQ(s[3 * 64 + 6], 16383);
}

TEST(Saturation, NothingWhenPreconditionsFail) {
    const auto none = [](const RawImage& img) {
        const auto p = img.saturation_points();
        return !p[0] && !p[1] && !p[2];
    };
    EXPECT_TRUE(none(early_green(50)));  // fewer than 100 samples at the peak
    RawImage flt = early_green(300);
    flt.data = std::vector<float>(64 * 64, 0.5f);
    EXPECT_TRUE(none(flt));
    RawImage linear = early_green(300);
    linear.cfa.reset();
    EXPECT_TRUE(none(linear));
    RawImage high = early_green(300);
    // White lies above 65535, the largest value a 16-bit sample can hold.
    high.white = {70000.0f};
    EXPECT_TRUE(none(high));
    RawImage narrow = early_green(300);
    // White minus black is 128 here, so the upper half spans 64.
    narrow.black = BlackLevel::uniform(16383.0f - 128.0f);  // upper half narrower than 65 levels
    EXPECT_TRUE(none(narrow));
    RawImage img = early_green(50);
    EXPECT_EQ(img.lift_clipped_samples(), 0u);
}
