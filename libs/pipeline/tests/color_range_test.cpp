/*
 * Checks two ways of reading a picture before it is edited. subject_hint takes packed RGB bytes
 * and returns a relative point drawn towards contrast, while color_range_sample takes a linear
 * picture with its develop settings and returns an OkLab triple at a relative point. Both return
 * an empty result when they cannot answer. The last test joins sampling to rendering: the sampled
 * colour goes into a mask of the same settings, and the rendered mask must cover the sampled
 * patch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "settings_handle.h"
#include "zorva/pipeline/local/color_range.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
namespace visualize = zorva::pipeline::visualize;
using namespace zorva::pipeline;
using zorva::pipeline::local::color_range_sample;
using zorva::pipeline::local::subject_hint;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

std::vector<std::uint8_t> grey_bytes(std::size_t w, std::size_t h, std::uint8_t v) {
    // Three interleaved bytes per pixel without row padding, the layout that checks relies on when
    // it indexes 3 * (y * w + x) + c.
    return std::vector<std::uint8_t>(w * h * 3, v);
}

// A square of black and white checks of `size` pixels at (x0, y0).
void checks(std::vector<std::uint8_t>& rgb, std::size_t w, std::size_t x0, std::size_t y0, std::size_t size) {
    // Nothing is clamped here, so the caller must keep the whole square inside the picture.
    for (std::size_t y = y0; y < y0 + size; ++y)
        for (std::size_t x = x0; x < x0 + size; ++x) {
            // Checks are 3 pixels wide and counted from the picture's origin, not from x0 and y0.
            // At y = 25, x = 30 gives 10 + 8 = 18, even, so 5; x = 33 gives 19, so 250.
            const std::uint8_t v = ((x / 3 + y / 3) % 2) ? 250 : 5;
            for (int c = 0; c < 3; ++c) rgb[3 * (y * w + x) + static_cast<std::size_t>(c)] = v;
        }
}

TEST(SubjectHint, RefusesTooSmallOrShortPictures) {
    EXPECT_FALSE(subject_hint(grey_bytes(7, 100, 128), 7, 100));
    const auto bytes = grey_bytes(20, 20, 128);
    // One byte short of the 1200 that 20 × 20 needs, so the length must be checked against the
    // stated size.
    EXPECT_FALSE(subject_hint(std::span(bytes).first(20 * 20 * 3 - 1), 20, 20));
}

TEST(SubjectHint, FollowsContrastInsideTheCentralEllipse) {
    const std::size_t w = 120, h = 80;
    const auto flat = subject_hint(grey_bytes(w, h, 128), w, h);
    ASSERT_TRUE(flat);
    // Without contrast the hint rests slightly below the centre, at (0.5, 0.55).
    EXPECT_NEAR((*flat)[0], 0.5, 0.01);
    EXPECT_NEAR((*flat)[1], 0.55, 0.01);
    // Busy texture in the far corner, outside the ellipse, does not move it.
    auto corner = grey_bytes(w, h, 128);
    checks(corner, w, 0, 0, 15);
    const auto c = subject_hint(corner, w, h);
    ASSERT_TRUE(c);
    EXPECT_NEAR((*c)[0], (*flat)[0], 0.01);
    EXPECT_NEAR((*c)[1], (*flat)[1], 0.01);
    // Inside it, texture pulls the hint towards itself.
    auto inside = grey_bytes(w, h, 128);
    checks(inside, w, 30, 25, 20);
    const auto in = subject_hint(inside, w, h);
    ASSERT_TRUE(in);
    // The square's middle is at about (40/120, 35/80) = (0.33, 0.44), so both bounds lie between
    // it and the resting point.
    EXPECT_LT((*in)[0], 0.45);
    EXPECT_LT((*in)[1], 0.5);
}

using zorva_test::handle;

RenderRequest request(std::uint64_t w, std::uint64_t h) {
    RenderRequest r;
    r.width = w;
    r.height = h;
    return r;
}

TEST(ColorRangeSample, GreyAtEachExposure) {
    const RgbImage grey = RgbImage::filled(40, 30, Rgb{0.18f, 0.18f, 0.18f});
    struct Case {
        const char* name;
        double exposure, expected_value;
    };
    // One stop doubles 0.18 to 0.36, and the expected value is then v / (1 + v): 0.36 / 1.36 is
    // about 0.265, whose cube root is 0.642.
    for (const Case& c : {Case{"exposure_0", 0.0, 0.18 / 1.18}, Case{"exposure_plus_1", 1.0, 0.36 / 1.36}}) {
        ds::DevelopSettings d;
        d.light.exposure = c.exposure;
        const auto lab = color_range_sample(grey, SourceInfo{}, handle(d), request(40, 30), 0.5, 0.5);
        ASSERT_TRUE(lab) << c.name;
        // OkLab lightness of a neutral grey is its cube root.
        EXPECT_NEAR((*lab)[0], std::cbrt(c.expected_value), 2e-3) << c.name;
        EXPECT_NEAR((*lab)[1], 0.0, 1e-3) << c.name;
        EXPECT_NEAR((*lab)[2], 0.0, 1e-3) << c.name;
    }
}

TEST(ColorRangeSample, CornerBlockAndPointsOutsideTheCrop) {
    // Only the 2 × 2 corner is dark grey: the corner sample is that grey exactly.
    const RgbImage img = RgbImage::from_fn(40, 30, [](std::size_t x, std::size_t y) {
        return x < 2 && y < 2 ? Rgb{0.05f, 0.05f, 0.05f} : Rgb{0.8f, 0.8f, 0.8f};
    });
    const auto corner = color_range_sample(img, SourceInfo{}, handle({}), request(40, 30), 0.0, 0.0);
    ASSERT_TRUE(corner);
    EXPECT_NEAR((*corner)[0], std::cbrt(0.05 / 1.05), 2e-3);
    ds::DevelopSettings cropped;
    cropped.crop.geometry.rect = {0.25, 0.25, 0.75, 0.75};
    // The point is relative to the uncropped picture: 0.05 lies outside the kept 0.25 to 0.75, so
    // there is nothing to sample.
    EXPECT_FALSE(color_range_sample(img, SourceInfo{}, handle(cropped), request(40, 30), 0.05, 0.05));
    EXPECT_TRUE(color_range_sample(img, SourceInfo{}, handle(cropped), request(40, 30), 0.5, 0.5));
}

// A colour-range mask made from a sample at a patch selects that patch, fully, in the next
// render (its alpha shown white on black).
TEST(ColorRangeSample, SelectsThePatchInTheNextRender) {
    const RgbImage img = RgbImage::from_fn(60, 40, [](std::size_t x, std::size_t y) {
        return x >= 10 && x < 25 && y >= 10 && y < 25 ? Rgb{0.5f, 0.08f, 0.05f} : Rgb{0.1f, 0.3f, 0.45f};
    });
    ds::DevelopSettings d;
    d.light.exposure = 0.4;
    // 17.5 is the centre of pixel 17, the middle of the patch that spans 10 to 24 both ways.
    const auto lab = color_range_sample(img, SourceInfo{}, handle(d), request(60, 40), 17.5 / 60, 17.5 / 40);
    ASSERT_TRUE(lab);
    ds::ColorRangeShape shape;
    shape.samples.push_back(*lab);
    ds::MaskComponent component;
    component.shape = ds::MaskShape{shape};
    ds::Mask mask;
    mask.id = 1;
    mask.components.push_back(component);
    d.masks.push_back(mask);
    RenderRequest r = request(60, 40);
    r.overlay.kind = visualize::SingleMask{{255, 255, 255}, 100, visualize::MaskView::WhiteOnBlack, 1};
    const auto picture = render(img, SourceInfo{}, handle(d), r).image;
    EXPECT_EQ(picture.at(17, 17).g, 255);
    // A pixel near the patch's edge must be selected as fully as its middle.
    EXPECT_EQ(picture.at(11, 23).g, 255);
    EXPECT_EQ(picture.at(45, 30).g, 0);
}

}  // namespace
