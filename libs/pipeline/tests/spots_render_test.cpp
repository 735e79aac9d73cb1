// Spots through the render: a zoomed render computes what its spots read, so the window
// shows what the whole render shows there.
#include <gtest/gtest.h>

#include <random>

#include "settings_handle.h"
#include "spot_scenes.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/spots.h"

namespace {

using namespace zorva::pipeline;
using namespace zorva_test;
using zorva::develop::settings::DevelopSettings;
using zorva::geom::Point;

constexpr std::uint64_t OUT_W = 900, OUT_H = 600;

std::shared_ptr<const RgbImage> photo() {
    static const auto image = std::make_shared<const RgbImage>(textured(1200, 800));
    return image;
}

// The linear picture after the spots (noise reduction off, so the stage's own image) of the
// requested window: cut from the whole render, or from the zoomed render's grown window.
RgbImage linear_window(const DevelopSettings& d, const std::optional<PixelWindow>& window, const PixelWindow& cut) {
    RenderRequest req;
    req.width = OUT_W;
    req.height = OUT_H;
    req.window = window;
    StageCache cache(2);
    const auto settings = handle(d);
    render_cached(photo(), SourceInfo{}, settings, req, &cache);
    const Plan p = plan(*photo(), SourceInfo{}, settings, req);
    const auto entry = cache.lookup(p.sample_key, photo());
    if (!entry || !entry->nr) {
        ADD_FAILURE() << "no linear stage in the cache";
        return {};
    }
    if (!window) return entry->nr->crop(cut.x, cut.y, cut.width, cut.height);
    const PixelWindow inner = p.inner.value_or(PixelWindow{0, 0, p.render_width, p.render_height});
    return entry->nr->crop(inner.x, inner.y, inner.width, inner.height);
}

// Fifty clone and heal spots in a chain across the picture: each one's source lies under the
// next, the last one's far to the right.
std::vector<Spot> chain_of_spots() {
    std::vector<Spot> out;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-0.004, 0.004);
    for (int i = 0; i < 50; ++i) {
        const double x = 0.12 + 0.015 * i, y = 0.3 + 0.004 * i;
        const double next_x = 0.12 + 0.015 * (i + 1), next_y = 0.3 + 0.004 * (i + 1);
        out.push_back(circle(i % 2 ? SpotMode::Clone : SpotMode::Heal, x, y, 0.008,
                             Point{next_x - x + jitter(rng), next_y - y + jitter(rng)}, 40.0));
    }
    // The chain runs from its end back to the window: every pass takes in one more link.
    std::reverse(out.begin(), out.end());
    return out;
}

TEST(SpotRender, AZoomedRenderShowsWhatTheWholeRenderShows) {
    const struct {
        const char* what;
        std::vector<Spot> spots;
        PixelWindow window;
    } cases[] = {
        {"heal with its source outside the window",
         {circle(SpotMode::Heal, 0.3, 0.4, 0.02, Point{0.35, 0.2})}, {230, 200, 80, 80}},
        {"clone with its source outside the window",
         {circle(SpotMode::Clone, 0.3, 0.4, 0.02, Point{-0.2, 0.3}, 10.0)}, {230, 200, 80, 80}},
        {"fill reaching into the window", {circle(SpotMode::Fill, 0.3, 0.4, 0.015, std::nullopt)}, {250, 210, 90, 70}},
        // Its box reaches three radii left of its point, past the two radii of its
        // destination, while its offset points right.
        {"fill at the window's edge, its offset elsewhere",
         {circle(SpotMode::Fill, 0.31, 0.4, 0.02, Point{0.3, 0.0})}, {282, 180, 100, 100}},
        {"fifty spots in a chain", chain_of_spots(), {100, 160, 40, 40}},
        // Whole or zoomed, the plan gives them the same searched sources.
        {"spots without sources",
         {circle(SpotMode::Heal, 0.3, 0.4, 0.02, std::nullopt), circle(SpotMode::Clone, 0.45, 0.42, 0.01, std::nullopt)},
         {250, 220, 60, 60}},
        {"overlapping modes",
         {circle(SpotMode::Fill, 0.5, 0.5, 0.01, std::nullopt), circle(SpotMode::Clone, 0.52, 0.5, 0.02, Point{0.0, -0.3}),
          circle(SpotMode::Heal, 0.48, 0.52, 0.015, Point{0.2, 0.25})},
         {420, 280, 60, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DevelopSettings d;
        d.spots = c.spots;
        const RgbImage whole = linear_window(d, std::nullopt, c.window);
        const RgbImage zoomed = linear_window(d, c.window, c.window);
        ASSERT_EQ(zoomed.width(), c.window.width);
        ASSERT_EQ(zoomed.height(), c.window.height);
        ASSERT_EQ(whole.width(), zoomed.width());
        float worst = 0;
        for (std::size_t i = 0; i < whole.pixel_count(); ++i) {
            const Rgb a = whole.pixels()[i], b = zoomed.pixels()[i];
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
        EXPECT_LE(worst, 1e-5f);
        // The spots did change the window.
        DevelopSettings none;
        EXPECT_FALSE(same_pixels(linear_window(none, std::nullopt, c.window), whole));
    }
}

TEST(SpotRender, ThePlanGivesSourcelessSpotsTheirSources) {
    DevelopSettings d;
    d.spots = {circle(SpotMode::Heal, 0.3, 0.4, 0.02, std::nullopt), circle(SpotMode::Clone, 0.6, 0.5, 0.01, std::nullopt),
               circle(SpotMode::Heal, 0.6, 0.5, 0.01, Point{0.1, 0.1})};
    const auto preview = spots::search_preview(*photo(), SourceInfo{}, d);
    for (const bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "zoomed" : "whole");
        RenderRequest req;
        req.width = OUT_W;
        req.height = OUT_H;
        if (zoomed) req.window = PixelWindow{100, 100, 200, 200};
        const Plan p = plan(*photo(), SourceInfo{}, handle(d), req);
        ASSERT_EQ(p.settings->spots.size(), 3u);
        EXPECT_EQ(p.settings->spots[0].source_offset, spots::pick_source(preview, d.spots[0], std::nullopt));
        EXPECT_EQ(p.settings->spots[1].source_offset, spots::pick_source(preview, d.spots[1], std::nullopt));
        EXPECT_TRUE(p.settings->spots[0].source_offset);
        EXPECT_EQ(p.settings->spots[2].source_offset, (Point{0.1, 0.1}));
        // A zoomed render's window grew to take in the first spot's source.
        EXPECT_EQ(p.inner.has_value(), zoomed);
    }
}

}  // namespace
