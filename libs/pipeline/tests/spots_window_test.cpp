// The window a zoomed render computes for its spots and auto-masking brush strokes.
#include <gtest/gtest.h>

#include <limits>

#include "spot_scenes.h"
#include "zorva/pipeline/masks/brush.h"
#include "zorva/pipeline/spots.h"

namespace {

using namespace zorva::pipeline;
using namespace zorva_test;
using zorva::develop::settings::BrushShape;
using zorva::develop::settings::BrushStroke;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::Mask;
using zorva::develop::settings::MaskComponent;
using zorva::geom::Point;

geometry::Frame frame_of(std::uint32_t w, std::uint32_t h) {
    return geometry::Frame::with_lens(w, h, DevelopSettings{}, true, std::nullopt);
}

std::optional<PixelWindow> window_for(const DevelopSettings& d, std::uint64_t w, std::uint64_t h, PixelWindow requested) {
    return spots::window_for_reads_checked(d, frame_of(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)),
                                           w, h, requested, static_cast<double>(std::max(w, h)));
}

DevelopSettings with_spots(std::vector<zorva::develop::settings::Spot> list) {
    DevelopSettings d;
    d.spots = std::move(list);
    return d;
}

TEST(SpotWindow, SpotsPullInTheirSources) {
    // A 1000 × 1000 output at scale 1000: size 0.01 is a radius of 10, and a spot at (0.2, 0.2)
    // reads [180, 220] round its point (two radii), its source shifted by the offset.
    const PixelWindow around{150, 150, 100, 100};
    const struct {
        const char* what;
        std::vector<zorva::develop::settings::Spot> spots;
        PixelWindow requested;
        std::optional<PixelWindow> expected;
    } cases[] = {
        {"no spots: unchanged, even partly outside", {}, {900, 900, 500, 500}, PixelWindow{900, 900, 500, 500}},
        {"a placed source to the right",
         {circle(SpotMode::Heal, 0.2, 0.2, 0.01, Point{0.5, 0.0})}, around, PixelWindow{150, 150, 570, 100}},
        {"a clone's source up and left",
         {circle(SpotMode::Clone, 0.2, 0.2, 0.01, Point{-0.1, -0.12})}, around, PixelWindow{80, 60, 170, 190}},
        {"no source yet: 4.2 radii more round the spot",
         {circle(SpotMode::Heal, 0.2, 0.2, 0.01, std::nullopt)}, around, PixelWindow{138, 138, 124, 124}},
        {"a spot away from the window changes nothing",
         {circle(SpotMode::Heal, 0.8, 0.8, 0.01, Point{-0.6, -0.6})}, around, around},
        // Listed before the spot it depends on: the second pass takes it in.
        {"a chain: the source lies under another spot, whose source comes too",
         {circle(SpotMode::Heal, 0.5, 0.2, 0.01, Point{0.3, 0.0}), circle(SpotMode::Clone, 0.2, 0.2, 0.01, Point{0.3, 0.0})},
         around, PixelWindow{150, 150, 670, 100}},
        {"sources beyond the output are clamped to it",
         {circle(SpotMode::Heal, 0.2, 0.2, 0.01, Point{0.9, 0.0})}, around, PixelWindow{150, 150, 850, 100}},
        {"undefined spots are ignored",
         {circle(SpotMode::Heal, std::numeric_limits<double>::quiet_NaN(), 0.2, 0.01, Point{0.5, 0.0})}, around, around},
        // A fill reads three radii round its points and no source, whatever offset it holds.
        {"a fill spot", {circle(SpotMode::Fill, 0.2, 0.2, 0.01, Point{0.5, 0.0})}, {200, 200, 10, 10},
         PixelWindow{170, 170, 60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(window_for(with_spots(c.spots), 1000, 1000, c.requested), c.expected);
    }
}

TEST(SpotWindow, NoneWhenTheWindowWouldPass8192Pixels) {
    // 12000 pixels wide: a window from 0 to 4000 holding a spot whose source lies 8000 to its right.
    const auto d = with_spots({circle(SpotMode::Heal, 2000.0 / 12000.0, 0.5, 0.001, Point{8000.0 / 12000.0, 0.0})});
    EXPECT_EQ(window_for(d, 12000, 8000, {0, 3000, 4000, 1000}), std::nullopt);
    // 6000 to its right still fits.
    const auto near = with_spots({circle(SpotMode::Heal, 2000.0 / 12000.0, 0.5, 0.001, Point{6000.0 / 12000.0, 0.0})});
    const auto w = window_for(near, 12000, 8000, {0, 3000, 4000, 1000});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->x, 0u);
    EXPECT_EQ(w->width, 8000u + 24u);
    // A chain that passes the limit only on its second pass.
    const auto chain = with_spots({circle(SpotMode::Clone, 7000.0 / 12000.0, 0.5, 0.001, Point{4000.0 / 12000.0, 0.0}),
                                   circle(SpotMode::Clone, 2000.0 / 12000.0, 0.5, 0.001, Point{5000.0 / 12000.0, 0.0})});
    EXPECT_EQ(window_for(chain, 12000, 8000, {0, 3000, 4000, 1000}), std::nullopt);
}

// A mask with one brush component holding the strokes.
Mask brush_mask(std::vector<BrushStroke> strokes, bool visible) {
    Mask m;
    m.visible = visible;
    MaskComponent c;
    c.shape.value = BrushShape{std::move(strokes)};
    m.components.push_back(std::move(c));
    return m;
}

BrushStroke dot(double x, double y, double size, bool auto_mask) {
    BrushStroke s;
    s.points = {{x, y}};
    s.size = size;
    s.auto_mask = auto_mask;
    return s;
}

TEST(SpotWindow, AutoMaskingDabsOverTheWindowTakeInTheirSurroundings) {
    const PixelWindow around{400, 400, 100, 100};
    const double radius = masks::brush_dabs(dot(0.41, 0.45, 0.02, true), frame_of(1000, 1000), 1000, 1000).radius;
    ASSERT_GT(radius, 1.0);
    const auto half = static_cast<std::uint64_t>(2.5 * radius);
    const struct {
        const char* what;
        std::vector<Mask> masks;
        std::optional<PixelWindow> expected;
    } cases[] = {
        {"an auto-masking dab on the window's edge", {brush_mask({dot(0.41, 0.45, 0.02, true)}, true)},
         PixelWindow{410 - half, 400, 100 + half - 10, 100}},
        {"a plain stroke reads nothing round it", {brush_mask({dot(0.41, 0.45, 0.02, false)}, true)}, around},
        {"a hidden mask's strokes do not count", {brush_mask({dot(0.41, 0.45, 0.02, true)}, false)}, around},
        {"a dab whose square misses the window", {brush_mask({dot(0.1, 0.1, 0.02, true)}, true)}, around},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DevelopSettings d;
        d.masks = c.masks;
        EXPECT_EQ(window_for(d, 1000, 1000, around), c.expected);
    }
    // A stroke of more than 200,000 dabs adds nothing: it goes back and forth across the output
    // at the smallest radius, half a pixel a dab.
    BrushStroke long_stroke = dot(0.0, 0.0, 0.0001, true);
    long_stroke.points.clear();
    for (int i = 0; i < 130; ++i) long_stroke.points.push_back({i % 2 ? 0.999 : 0.001, 0.3 + 0.003 * i});
    ASSERT_GT(masks::brush_dabs(long_stroke, frame_of(1000, 1000), 1000, 1000).dabs.size(), 200'000u);
    DevelopSettings d;
    d.masks = {brush_mask({long_stroke}, true)};
    EXPECT_EQ(window_for(d, 1000, 1000, around), around);
    // With the strokes, a spot over the grown window pulls in its source.
    DevelopSettings both;
    both.masks = {brush_mask({dot(0.41, 0.45, 0.02, true)}, true)};
    both.spots = {circle(SpotMode::Heal, 0.37, 0.45, 0.005, Point{0.0, 0.3})};
    const auto grown = window_for(both, 1000, 1000, around);
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->y + grown->height, 760u);
}

}  // namespace
