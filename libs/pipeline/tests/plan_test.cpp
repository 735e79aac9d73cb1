/*
 * Checks how plan() turns a source, settings and a request into a Plan: output size, scale, view
 * window, stage keys, settings handle and airlight. Several tests run it over a small table of
 * cases and print the case name on failure; one goes on to sample pixels through the planned
 * frame. Small helpers build the source, the settings handle and the request. The expected numbers
 * rest on the default 300 x 200 source, so a new default size means working the tables out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "zorva/pipeline/masks/mattes.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace ds = zorva::develop::settings;
using zorva::pipeline::OutputKind;
using zorva::pipeline::PixelWindow;
using zorva::pipeline::Plan;
using zorva::pipeline::RenderRequest;
using zorva::pipeline::SourceInfo;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

// A 3:2 source with something in every pixel.
RgbImage source(std::size_t w = 300, std::size_t h = 200) {
    // Red grows by 0.002 a column and green by 0.003 a row, so a frame that is off by one pixel or
    // flipped differs by far more than the 1e-4 tolerance used when sampled pixels are compared.
    return RgbImage::from_fn(w, h, [](std::size_t x, std::size_t y) {
        return Rgb{0.1f + 0.002f * static_cast<float>(x), 0.2f + 0.003f * static_cast<float>(y),
                   0.3f + 0.1f * std::sin(static_cast<float>(x + y) * 0.1f)};
    });
}

// Each call allocates a new object, so a test that compares settings pointers has to keep the
// handle it passed in.
ds::SettingsHandle handle(ds::DevelopSettings d = {}) { return std::make_shared<const ds::DevelopSettings>(std::move(d)); }

// Width and height are a box that plan() fits the crop into, not the final size; without a window
// the whole output is asked for.
RenderRequest request(std::uint64_t w, std::uint64_t h, std::optional<PixelWindow> window = std::nullopt) {
    RenderRequest r;
    r.width = w;
    r.height = h;
    r.window = window;
    return r;
}

TEST(Plan, FitsTheRequestToTheCrop) {
    struct Case {
        const char* name;
        std::uint64_t w, h;
        std::uint64_t expected_w, expected_h;
    };
    // The crop is the whole 3:2 source, so the side that is too long gets cut. 1000 x 1000 keeps
    // its width and needs 1000 * 200 / 300 = 666.67 rows, hence 667; 3 x 1 needs 1 * 300 / 200 =
    // 1.5 columns, hence 2.
    const Case cases[] = {
        {"square_request_loses_height", 1000, 1000, 1000, 667},
        {"exact_aspect_stays", 1500, 1000, 1500, 1000},
        {"within_half_a_pixel_stays", 1501, 1000, 1501, 1000},
        {"one_pixel_too_tall", 1500, 1001, 1500, 1000},
        {"too_wide_loses_width", 3000, 1000, 1500, 1000},
        {"zero_counts_as_one", 0, 0, 1, 1},
        {"half_rounds_away_from_zero", 3, 1, 2, 1},
    };
    const RgbImage src = source();
    for (const Case& c : cases) {
        const Plan p = zorva::pipeline::plan(src, SourceInfo{}, handle(), request(c.w, c.h));
        EXPECT_EQ(p.render_width, c.expected_w) << c.name;
        EXPECT_EQ(p.render_height, c.expected_h) << c.name;
        // Scale is the source's long side at output size: 300 times output width over crop width.
        // The crop is 300 wide too, so it equals the output width here.
        EXPECT_DOUBLE_EQ(p.scale, 300.0 * static_cast<double>(c.expected_w) / 300.0) << c.name;
        EXPECT_FALSE(p.inner) << c.name;
        EXPECT_FALSE(p.frame.view) << c.name;
    }
}

TEST(Plan, NoiseReductionScale) {
    const RgbImage src = source();
    SourceInfo reduced;
    reduced.full_long_side = 1200;
    struct Case {
        const char* name;
        SourceInfo info;
        std::uint64_t w;
        float expected;
    };
    // The expected value is output width over the long side of the full photo, held to 1: 150 /
    // 300 = 0.5, and 900 / 300 stops at 1. The reduced copy counts against its 1200 pixel
    // original, so 300 / 1200 = 0.25 even though it is rendered at its own full size.
    const Case cases[] = {
        {"full_size", SourceInfo{}, 300, 1.0f},
        {"half_size", SourceInfo{}, 150, 0.5f},
        {"larger_than_the_source", SourceInfo{}, 900, 1.0f},
        {"reduced_copy_of_a_larger_photo", reduced, 300, 0.25f},
    };
    for (const Case& c : cases) {
        const Plan p = zorva::pipeline::plan(src, c.info, handle(), request(c.w, c.w));
        EXPECT_FLOAT_EQ(p.nr_scale, c.expected) << c.name;
        EXPECT_EQ(p.source_long_side, 300u) << c.name;
    }
}

TEST(Plan, WindowsAreClamped) {
    const RgbImage src = source();
    struct Case {
        const char* name;
        PixelWindow window;
        PixelWindow expected;
    };
    // The origin is held inside the 300 x 200 output first, then the size is cut to what remains,
    // with at least one pixel each way. From column 280 only 300 - 280 = 20 columns are left, and
    // 900, 900 moves to the last pixel, 299, 199.
    const Case cases[] = {
        {"inside", {10, 20, 50, 40}, {10, 20, 50, 40}},
        {"partly_outside", {280, 190, 100, 100}, {280, 190, 20, 10}},
        {"zero_width_renders_one_column", {15, 5, 0, 30}, {15, 5, 1, 30}},
        {"beyond_the_corner", {900, 900, 5, 5}, {299, 199, 1, 1}},
    };
    for (const Case& c : cases) {
        const Plan p = zorva::pipeline::plan(src, SourceInfo{}, handle(), request(300, 200, c.window));
        EXPECT_EQ(p.render_width, c.expected.width) << c.name;
        EXPECT_EQ(p.render_height, c.expected.height) << c.name;
        // The lines below dereference the view, so an empty one has to end the test here.
        ASSERT_TRUE(p.frame.view) << c.name;
        EXPECT_EQ(p.frame.view->x, static_cast<double>(c.expected.x)) << c.name;
        EXPECT_EQ(p.frame.view->y, static_cast<double>(c.expected.y)) << c.name;
        EXPECT_EQ(p.frame.view->full_w, 300.0) << c.name;
        EXPECT_EQ(p.frame.view->full_h, 200.0) << c.name;
        EXPECT_FALSE(p.inner) << c.name;
        // The scale stays that of the whole output.
        EXPECT_DOUBLE_EQ(p.scale, 300.0) << c.name;
    }
}

// A windowed plan samples exactly the window's pixels of the whole render.
TEST(Plan, NarrowedFrameSamplesTheWindow) {
    const RgbImage src = source();
    struct Case {
        const char* name;
        bool flip_h, flip_v;
        double angle;
        zorva::geom::Orientation orientation;
    };
    const Case cases[] = {
        {"plain", false, false, 0, zorva::geom::Orientation::Normal},
        {"flip_h", true, false, 0, zorva::geom::Orientation::Normal},
        {"flip_v", false, true, 0, zorva::geom::Orientation::Normal},
        {"both_flips_straightened", true, true, 6, zorva::geom::Orientation::Normal},
        {"turned_and_flipped", true, false, -4, zorva::geom::Orientation::Rotate90},
    };
    // It ends at column 101 and row 69, and has to fit inside the output of each case: a clamped
    // window would fail the size checks before any pixel is compared.
    const PixelWindow window{37, 21, 64, 48};
    for (const Case& c : cases) {
        ds::DevelopSettings d;
        d.crop.flip_h = c.flip_h;
        d.crop.flip_v = c.flip_v;
        d.crop.geometry.angle = c.angle;
        d.crop.geometry.rect = {0.1, 0.05, 0.9, 0.95};
        d.orientation = c.orientation;
        const auto h = handle(d);
        const Plan whole = zorva::pipeline::plan(src, SourceInfo{}, h, request(240, 240));
        const Plan part = zorva::pipeline::plan(src, SourceInfo{}, h, request(240, 240, window));
        ASSERT_EQ(part.render_width, window.width) << c.name;
        ASSERT_EQ(part.render_height, window.height) << c.name;
        const RgbImage all = whole.frame.sample(src, static_cast<std::uint32_t>(whole.render_width),
                                                static_cast<std::uint32_t>(whole.render_height));
        const RgbImage cut = part.frame.sample(src, static_cast<std::uint32_t>(part.render_width),
                                               static_cast<std::uint32_t>(part.render_height));
        for (std::size_t y = 0; y < window.height; ++y)
            for (std::size_t x = 0; x < window.width; ++x) {
                // Pixel 0, 0 of the part is pixel 37, 21 of the whole. ASSERT stops at the first
                // mismatch, where EXPECT could print thousands of lines for one wrong frame.
                const Rgb a = all(window.x + x, window.y + y), b = cut(x, y);
                ASSERT_NEAR(a.r, b.r, 1e-4f) << c.name << " " << x << "," << y;
                ASSERT_NEAR(a.g, b.g, 1e-4f) << c.name << " " << x << "," << y;
                ASSERT_NEAR(a.b, b.b, 1e-4f) << c.name << " " << x << "," << y;
            }
    }
}

TEST(Plan, KeysFollowWhatEachStageReads) {
    const RgbImage src = source();
    const ds::DevelopSettings base;
    const Plan p0 = zorva::pipeline::plan(src, SourceInfo{}, handle(base), request(150, 100));
    // Tells which keys differ from the base plan's, in the order sample, linear, noise reduction.
    // The request stays at 150 x 100, so a difference comes from the settings or the source info
    // alone.
    const auto keys = [&](const ds::DevelopSettings& d, const SourceInfo& info = {}) {
        const Plan p = zorva::pipeline::plan(src, info, handle(d), request(150, 100));
        return std::array<bool, 3>{p.sample_key != p0.sample_key, p.linear_key != p0.linear_key,
                                   p.nr_key != p0.nr_key};
    };
    using K = std::array<bool, 3>;
    ds::DevelopSettings exposure = base;
    exposure.light.exposure = 1.5;
    // Neither exposure nor clarity may touch these keys, or moving such a slider would look like a
    // change to the earlier stages.
    EXPECT_EQ(keys(exposure), (K{false, false, false}));
    ds::DevelopSettings masked = base;
    masked.effects.clarity = 40;
    EXPECT_EQ(keys(masked), (K{false, false, false}));
    ds::DevelopSettings crop = base;
    crop.crop.geometry.rect = {0.1, 0.1, 0.9, 0.9};
    EXPECT_EQ(keys(crop), (K{true, true, true}));
    ds::DevelopSettings colour_nr = base;
    colour_nr.detail.nr_color = 30;
    // Changes carry forward but not back: colour noise reduction alters its own key only, white
    // balance alters the linear key and the one after it, and a crop alters all three.
    EXPECT_EQ(keys(colour_nr), (K{false, false, true}));
    ds::DevelopSettings wb = base;
    wb.wb = {ds::WbMode::Custom, 4000, 3, ds::WbScale::Kelvin};
    EXPECT_EQ(keys(wb), (K{false, true, true}));
    ds::DevelopSettings optics = base;
    optics.optics().defringe_purple_amount = 5;
    EXPECT_EQ(keys(optics), (K{false, true, true}));
    ds::DevelopSettings spot = base;
    spot.spots.push_back(ds::Spot{});
    EXPECT_EQ(keys(spot), (K{false, true, true}));
    // The as-shot temperature comes with the source, not the settings, yet it has to reach the
    // keys as well.
    SourceInfo warm;
    warm.as_shot_temp = 3000;
    EXPECT_EQ(keys(base, warm), (K{false, true, true}));
    // Another size changes everything.
    const Plan small = zorva::pipeline::plan(src, SourceInfo{}, handle(base), request(75, 50));
    EXPECT_NE(small.sample_key, p0.sample_key);
    EXPECT_NE(small.nr_key, p0.nr_key);
}

TEST(Plan, SaneSettingsAreNotCopied) {
    const RgbImage src = source();
    const auto sane = handle();
    const Plan p = zorva::pipeline::plan(src, SourceInfo{}, sane, request(150, 100));
    EXPECT_EQ(p.settings.get(), sane.get());

    ds::DevelopSettings wild;
    wild.light.exposure = 99;  // past the slider's range
    const auto wild_handle = handle(wild);
    const Plan q = zorva::pipeline::plan(src, SourceInfo{}, wild_handle, request(150, 100));
    EXPECT_NE(q.settings.get(), wild_handle.get());
    EXPECT_NE(q.settings->light.exposure, 99.0);
    // Settings that were already corrected pass through as the same object, so planning again
    // neither copies them nor changes a key.
    const Plan r = zorva::pipeline::plan(src, SourceInfo{}, q.settings, request(150, 100));
    EXPECT_EQ(r.settings.get(), q.settings.get());
    EXPECT_EQ(r.sample_key, q.sample_key);
    EXPECT_EQ(r.linear_key, q.linear_key);
    EXPECT_EQ(r.nr_key, q.nr_key);
}

TEST(Plan, WholeFrameAirlightForWindowedDehaze) {
    const RgbImage src = source();
    ds::DevelopSettings hazy;
    hazy.effects.dehaze = 30;
    const PixelWindow window{10, 10, 40, 30};
    // A window sees only part of the picture, so its plan has to bring the airlight along; a
    // request without a window leaves it unset.
    EXPECT_TRUE(zorva::pipeline::plan(src, SourceInfo{}, handle(hazy), request(300, 200, window)).airlight);
    EXPECT_FALSE(zorva::pipeline::plan(src, SourceInfo{}, handle(hazy), request(300, 200)).airlight);
    EXPECT_FALSE(zorva::pipeline::plan(src, SourceInfo{}, handle(), request(300, 200, window)).airlight);
    ds::DevelopSettings local = hazy;
    local.effects.dehaze = 0;
    // Dehaze in a mask is enough to ask for it, even with the global slider at zero.
    local.masks.push_back(ds::Mask{});
    local.masks.back().adjust.dehaze = -20;
    EXPECT_TRUE(zorva::pipeline::plan(src, SourceInfo{}, handle(local), request(300, 200, window)).airlight);
    ds::DevelopSettings off = hazy;
    off.set_section_enabled("effects", false);
    EXPECT_FALSE(zorva::pipeline::plan(src, SourceInfo{}, handle(off), request(300, 200, window)).airlight);
    // The airlight is the whole frame's: every window gets the same.
    const auto a = zorva::pipeline::plan(src, SourceInfo{}, handle(hazy), request(300, 200, window)).airlight;
    const auto b = zorva::pipeline::plan(src, SourceInfo{}, handle(hazy), request(300, 200, PixelWindow{200, 100, 50, 50}))
                       .airlight;
    // The first expectation of this test made the same request as a and found a value, so this
    // cannot pass on two empty results.
    EXPECT_EQ(a, b);
}

TEST(Plan, MattesAndDeepWindows) {
    const RgbImage src = source();
    SourceInfo info;
    info.mattes = std::make_shared<const zorva::pipeline::masks::Mattes>();
    RenderRequest deep = request(300, 200, PixelWindow{5, 6, 7, 8});
    deep.kind = OutputKind::Deep16;
    const Plan p = zorva::pipeline::plan(src, info, handle(), deep);
    EXPECT_EQ(p.mattes.get(), info.mattes.get());
    EXPECT_EQ(p.render_width, 7u);
    EXPECT_EQ(p.render_height, 8u);
    EXPECT_FALSE(p.inner);
    EXPECT_TRUE(p.eyes.empty());
}

}  // namespace
