/*
 * Tests how brush strokes become dabs, how dabs become a mask's alpha, and how a budget limits the
 * work of one render. A table of cases checks the dab positions and pressures of a first stroke,
 * the plane that the strokes paint, or both, mostly on an even grey picture. Further tests cover
 * the stroke's derived values, the two functions that append dabs and pressures, and a stroke that
 * follows tone. The budget tests count log messages, so each starts its capture before the work
 * that may log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mask_scenes.h"
#include "zorva/base/log_capture.h"
#include "zorva/develop/document.h"
#include "zorva/pipeline/masks/brush.h"
#include "zorva/pipeline/masks/evaluate.h"

using namespace zorva::pipeline::masks;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::Mask;
using zorva::develop::settings::MaskComponent;
using zorva::develop::settings::MaskShape;
using zorva::geom::Point;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva_test::frame_of;
using zorva_test::log_luminance;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
// Searched for inside the logged lines. If the logged wording changes, the tests that count it
// fail, but the one that expects no such line would pass without checking anything.
constexpr const char* TOO_DENSE = "masks: brush strokes too dense for one render; some were left out";

// A stroke given in output pixels of a w × h render of an uncropped w × h picture.
BrushStroke stroke_px(std::uint32_t w, std::uint32_t h, double radius, const std::vector<Point>& px,
                      std::vector<float> pressure = {}) {
    BrushStroke s;
    // The size is a fraction of the long edge: a radius of 8 in a 128 × 64 render is 0.0625.
    // Feather 0 gives a hard edge, so covered pixels can be compared exactly.
    s.size = radius / std::max(w, h);
    s.feather = 0;
    for (const Point& p : px) s.points.push_back({p.x / w, p.y / h});
    s.pressure = std::move(pressure);
    return s;
}

// Points from a to b (a excluded) every `step` pixels.
std::vector<Point> line(Point a, Point b, double step) {
    std::vector<Point> out;
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    // The step is rounded so that a whole number of steps ends on b: 115 pixels in steps of 2 make
    // 58 steps of about 1.98. Leaving a out lets segments be joined without repeating the shared
    // point, which is why the lists below start with their first point.
    const auto n = static_cast<int>(std::lround(d / step));
    for (int k = 1; k <= n; ++k) out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
    return out;
}

std::vector<Point> cat(std::vector<std::vector<Point>> parts) {
    std::vector<Point> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Picture {
    zorva::raster::RgbImage image;
    Plane log_l;
};

// Columns before `split` take `left` and the rest `right`, so a split of 0 makes an even picture.
// The luminance plane is made from the same image and must match it, as both are handed to the
// brush.
Picture grey(std::uint32_t w, std::uint32_t h, float left, float right, std::uint32_t split) {
    Picture p;
    p.image = zorva::raster::RgbImage::from_fn(w, h, [&](std::size_t x, std::size_t) {
        const float v = x < split ? left : right;
        return Rgb{v, v, v};
    });
    p.log_l = log_luminance(p.image);
    return p;
}

Plane render(const std::vector<BrushStroke>& strokes, std::uint32_t w, std::uint32_t h, BrushBudget* budget = nullptr) {
    // 0.18 is the grey that the log-luminance plane is measured from, so the plane is about 0
    // everywhere.
    const Picture p = grey(w, h, 0.18f, 0.18f, 0);
    return brush_alpha(BrushShape{strokes}, frame_of(w, h), w, h, p.image, p.log_l, budget);
}

// Starts from 0, so an empty plane gives 0.
float max_of(const Plane& p) {
    float m = 0;
    for (float v : p.pixels()) m = std::max(m, v);
    return m;
}

}  // namespace

namespace {

// A stroke with its feather, flow and density set (the others as `stroke_px` leaves them).
BrushStroke with(BrushStroke s, double feather, double flow, double density, bool erase = false) {
    s.feather = feather;
    s.flow = flow;
    s.density = density;
    s.erase = erase;
    return s;
}

// Corner to corner and back with the smallest radius: about 274 dabs a segment, 5 million
// in all.
BrushStroke zigzag(std::uint32_t w, std::uint32_t h, std::size_t points) {
    std::vector<Point> pts;
    std::vector<float> pressure;
    for (std::size_t i = 0; i < points; ++i) {
        pts.push_back(i % 2 ? Point{w - 2.0, h - 2.0} : Point{2, 2});
        // Pressures are given so that the dab list gets a pressure list of its own; a stroke
        // without them yields none.
        pressure.push_back(0.5f);
    }
    return stroke_px(w, h, 0.5, pts, pressure);
}

}  // namespace

// Strokes given in output pixels of a 128 × 64 render (powers of two: pixel positions survive
// the trip through normalised coordinates exactly). Each case states the dabs of its first
// stroke, what the strokes render to, or both.
TEST(BrushStrokes, Cases) {
    constexpr std::uint32_t W = 128, H = 64;
    using Check = std::function<void(const BrushDabs& first, const Plane& alpha)>;
    struct Case {
        const char* name;
        std::vector<BrushStroke> strokes;
        // When this is unset, neither dabs nor pressures are compared. When it is set, an empty
        // `pressures` means that the stroke must yield none.
        std::optional<std::vector<Point>> dabs;
        std::vector<float> pressures;
        Check check;
    };
    const auto px = [&](double radius, std::vector<Point> pts, std::vector<float> pressure = {}) {
        return stroke_px(W, H, radius, std::move(pts), std::move(pressure));
    };
    // The two strokes cross at (60, 32), where the result depends on which of them comes last.
    const BrushStroke across = px(6, cat({{{5, 32}}, line({5, 32}, {120, 32}, 2)}));
    const BrushStroke down = px(6, cat({{{60, 2}}, line({60, 2}, {60, 62}, 2)}));
    const auto nothing = [](const BrushDabs&, const Plane& a) { EXPECT_EQ(a, Plane::filled(W, H, 0.0f)); };
    // Dabs lie a quarter of the radius apart but at least half a pixel: radius 8 gives 2, while
    // radius 1 would give 0.25 and is raised to 0.5. A point that nearly repeats the last one goes
    // together with its pressure: in `repeated_point_dropped` 0.9 vanishes, and the middle dab
    // gets 0.4, halfway from 0.2 to 0.6. In `density_50` the stroke runs over itself with full
    // flow, and the alpha still stops at 0.5.
    const std::vector<Case> cases = {
        {"one_point", {px(4, {{30, 20}}, {0.6f})}, {{{30, 20}}}, {0.6f}, {}},
        {"a_quarter_radius_apart", {px(8, {{10, 10}, {20, 10}})}, cat({{{10, 10}}, line({10, 10}, {20, 10}, 2)}), {}, {}},
        {"half_pixel_floor", {px(1, {{10, 10}, {12, 10}})}, cat({{{10, 10}}, line({10, 10}, {12, 10}, 0.5)}), {}, {}},
        {"repeated_point_dropped",
         {px(8, {{10, 10}, {10, 10 + 1e-7}, {14, 10}}, {0.2f, 0.9f, 0.6f})},
         {{{10, 10}, {12, 10}, {14, 10}}},
         {0.2f, 0.4f, 0.6f},
         {}},
        {"leaving_and_reentering",
         {px(2, {{50, 30}, {50, -50}, {60, -50}, {60, 30}})},
         cat({{{50, 30}}, line({50, 30}, {50, -2}, 0.5), {{60, -2}}, line({60, -2}, {60, 30}, 0.5)}),
         {},
         [](const BrushDabs&, const Plane& a) {
             // Dabs are kept down to y = -2, one radius beyond the edge, because a dab centred
             // outside can still reach into the picture.
             EXPECT_EQ(a(50, 0), 1.0f);
             EXPECT_EQ(a(55, 1), 0.0f);  // the stretch outside laid nothing down
             EXPECT_EQ(a(60, 0), 1.0f);
         }},
        {"wholly_outside", {px(2, {{-50, -50}, {-60, 200}, {-3, 70}})}, {{}}, {}, nothing},
        {"non_finite_point_skipped", {px(8, {{10, 10}, {NaN, 5}, {14, 10}})}, {{{10, 10}, {12, 10}, {14, 10}}}, {}, {}},
        {"pressure_followed_along_a_segment",
         {px(8, {{10, 10}, {18, 10}}, {0.2f, 1.0f})},
         {{{10, 10}, {12, 10}, {14, 10}, {16, 10}, {18, 10}}},
         {0.2f, 0.4f, 0.6f, 0.8f, 1.0f},
         {}},
        {"pressure_zero", {px(20, {{30, 30}}, {0.0f})}, {{{30, 30}}}, {0.0f}, nothing},
        {"pressure_half",
         {px(20, {{30, 30}}, {0.5f})},
         {{{30, 30}}},
         {0.5f},
         [](const BrushDabs&, const Plane& a) {
             EXPECT_FLOAT_EQ(a(30, 30), 0.5f);       // flow times pressure
             // Pressure narrows the dab as well as weakening it. The centre of pixel 40 is about
             // 10.5 pixels from the dab, inside the 11, and that of pixel 42 about 12.5.
             EXPECT_FLOAT_EQ(a(30 + 10, 30), 0.5f);  // within 0.55 × 20 = 11 px
             EXPECT_EQ(a(30 + 12, 30), 0.0f);        // beyond it
         }},
        {"density_50",
         {with(px(6, cat({{{10, 20}}, line({10, 20}, {70, 20}, 1), line({70, 20}, {10, 20}, 1)})), 0, 100, 50)},
         {},
         {},
         [](const BrushDabs&, const Plane& a) { EXPECT_EQ(max_of(a), 0.5f); }},
        {"feather_0",
         {with(px(8, {{20, 20}}), 0, 60, 100)},
         {},
         {},
         [](const BrushDabs& d, const Plane& a) {
             // The inner radius reaches the outer one, so there is no fall-off: pixel centres
             // within 8 pixels get the flow of 0.6 and the others exactly 0.
             EXPECT_EQ(d.inner, d.radius);
             for (std::size_t y = 0; y < H; ++y)
                 for (std::size_t x = 0; x < W; ++x)
                     ASSERT_EQ(a(x, y), std::hypot(x + 0.5 - 20, y + 0.5 - 20) <= 8 ? 0.6f : 0.0f) << x << "," << y;
         }},
        {"feather_100",
         {with(px(8, {{20, 20}}), 100, 100, 100)},
         {},
         {},
         [](const BrushDabs& d, const Plane& a) {
             // The fall-off begins at the centre itself. The nearest pixel centre is already 0.7
             // pixels away, so its alpha is only required to come close to 1; pixel 29 is 9.5
             // away, beyond the radius of 8.
             EXPECT_EQ(d.inner, 0.0);
             EXPECT_GT(a(20, 20), 0.95f);
             EXPECT_GT(a(22, 20), a(24, 20));
             EXPECT_GT(a(24, 20), a(26, 20));
             EXPECT_EQ(a(29, 20), 0.0f);
         }},
        {"erase_after_paint",
         {across, with(down, 0, 100, 100, true)},
         {},
         {},
         [](const BrushDabs&, const Plane& a) {
             // The erasing stroke clears the crossing and leaves the rest of the painted one
             // alone.
             EXPECT_EQ(a(10, 32), 1.0f);
             EXPECT_EQ(a(60, 32), 0.0f);
         }},
        {"paint_after_erase",
         {with(down, 0, 100, 100, true), across},
         {},
         {},
         [](const BrushDabs&, const Plane& a) {
             // With the order reversed the paint wins at the crossing, and erasing where nothing
             // was painted leaves 0.
             EXPECT_EQ(a(60, 32), 1.0f);
             EXPECT_EQ(a(60, 10), 0.0f);
         }},
        {"stops_at_the_dab_cap",
         {zigzag(W, H, 18'300)},
         {},
         {},
         [](const BrushDabs& d, const Plane&) {
             // The cap is 2^22 dabs, which the zigzag of 18,300 points exceeds. The pressure list
             // has to stop at the same length, since pressures belong to dabs by index.
             EXPECT_EQ(d.dabs.size(), 4'194'304u);
             EXPECT_EQ(d.pressures.size(), 4'194'304u);
             // Later points are ignored: the stroke ends mid-segment.
             EXPECT_NE(d.dabs.back().x, 2.0);
             EXPECT_NE(d.dabs.back().x, W - 2.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrushDabs d = brush_dabs(c.strokes.front(), frame_of(W, H), W, H);
        // W is the long edge here, so the size times W gives the radius in pixels, with half a
        // pixel as the least.
        EXPECT_DOUBLE_EQ(d.radius, std::max(c.strokes.front().size * W, 0.5));
        if (c.dabs) {
            ASSERT_EQ(d.dabs.size(), c.dabs->size());
            for (std::size_t i = 0; i < c.dabs->size(); ++i) {
                EXPECT_NEAR(d.dabs[i].x, (*c.dabs)[i].x, 1e-9) << i;
                EXPECT_NEAR(d.dabs[i].y, (*c.dabs)[i].y, 1e-9) << i;
            }
            ASSERT_EQ(d.pressures.size(), c.pressures.size());
            for (std::size_t i = 0; i < c.pressures.size(); ++i) EXPECT_FLOAT_EQ(d.pressures[i], c.pressures[i]) << i;
        }
        if (!c.check) continue;
        // The cap's stroke renders under the budget; only its dab list is looked at.
        c.check(d, d.dabs.size() > 1'000'000 ? Plane{} : render(c.strokes, W, H));
    }
}

TEST(BrushDabs, RadiusFlowDensityAndFeatherFromTheStroke) {
    // 0.2 pixels is raised to 0.5. The feather of 25 % then puts the inner radius at 0.5 × 0.75 =
    // 0.375, and the density of 250 is held to 1.
    BrushStroke s = stroke_px(200, 100, 0.2, {{5, 5}});  // below half a pixel
    s.flow = 40;
    s.density = 250;
    s.feather = 25;
    const BrushDabs d = brush_dabs(s, frame_of(200, 100), 200, 100);
    EXPECT_EQ(d.radius, 0.5);
    EXPECT_EQ(d.inner, 0.375);
    EXPECT_FLOAT_EQ(d.flow, 0.4f);
    EXPECT_EQ(d.density, 1.0f);
    // Half the output size: half the radius in pixels.
    BrushStroke big = stroke_px(200, 100, 20, {{5, 5}});
    // The size is 20 / 200 = 0.1 of the long edge, and 0.1 × 100 = 10 pixels.
    EXPECT_DOUBLE_EQ(brush_dabs(big, frame_of(200, 100), 100, 50).radius, 10.0);
}

TEST(BrushDabs, PushDabsAndPressures) {
    std::vector<Point> dabs;
    // The result tells whether the point was used. One that is not finite, or that lies almost on
    // the previous point, adds nothing; without a previous point a single dab is laid at the point
    // itself.
    EXPECT_FALSE(push_dabs(dabs, std::nullopt, NaN, 1, 4));
    EXPECT_TRUE(push_dabs(dabs, std::nullopt, 1, 1, 4));
    EXPECT_FALSE(push_dabs(dabs, Point{1, 1}, 1 + 1e-7, 1, 4));
    EXPECT_EQ(dabs.size(), 1u);
    // At most a million steps per segment.
    EXPECT_TRUE(push_dabs(dabs, Point{0, 0}, 1e9, 0, 1));
    // A segment of 10^9 pixels would need far more dabs than allowed. The cap widens their spacing
    // rather than cutting the segment short, so the last dab still lands exactly on the end point.
    EXPECT_EQ(dabs.size(), 1u + MAX_SEGMENT_DABS);
    EXPECT_EQ(dabs.back().x, 1e9);

    // The 9 stands for what earlier segments left behind and must stay in front.
    std::vector<float> p{9};
    push_pressures(p, 0, 0, 1);
    EXPECT_EQ(p.size(), 1u);
    // Four steps from 0 to 1 leave out the starting pressure, which the segment before has already
    // added, and end exactly on the last one.
    push_pressures(p, 4, 0, 1);
    EXPECT_EQ(p, (std::vector<float>{9, 0.25f, 0.5f, 0.75f, 1}));
}

TEST(BrushStrokes, AnAutoMaskedStrokeStopsAtAnEdgeOfDifferentTone) {
    const std::uint32_t W = 80, H = 60;
    const Picture p = grey(W, H, 0.02f, 0.5f, 40);  // dark left, bright right
    // The stroke runs down column 34 with a radius of 10, so it reaches about 4 pixels past the
    // edge at column 40. The two sides are log2(0.5 / 0.02), about 4.6 stops, apart.
    BrushStroke s = stroke_px(W, H, 10, cat({{{34, 5}}, line({34, 5}, {34, 55}, 2)}));
    const Plane plain = brush_alpha(BrushShape{{s}}, frame_of(W, H), W, H, p.image, p.log_l);
    EXPECT_EQ(plain(42, 30), 1.0f);
    // Nothing else changes between the two renders, so any difference comes from the tone check.
    s.auto_mask = true;
    const Plane masked = brush_alpha(BrushShape{{s}}, frame_of(W, H), W, H, p.image, p.log_l);
    EXPECT_EQ(masked(34, 30), 1.0f);
    EXPECT_GT(masked(39, 30), 0.9f);
    EXPECT_LT(masked(41, 30), 0.1f);
    EXPECT_LT(masked(43, 30), 0.05f);
}

// ---- the render budget ---------------------------------------------------------------------

TEST(BrushBudget, TakesWhatFitsThenRefusesEverythingWithOneWarning) {
    zorva::base::log::Capture log;
    // The allowance is 1,024 visits for each output pixel, here 2 × 1. After 2,020 there are 28
    // left, and the prefix takes 10 of them.
    BrushBudget b(2, 1);  // 2,048 visits
    EXPECT_TRUE(b.take(2020));
    EXPECT_EQ(b.take_prefix({10, 30, 5, 1}), 1u);  // 30 no longer fits in the 18 left
    EXPECT_TRUE(b.exhausted());
    // Even a request that would still fit is refused once something did not, so what gets painted
    // is a leading part of the work without gaps. The later refusals add no further warning.
    EXPECT_FALSE(b.take(1));
    EXPECT_EQ(b.take_prefix({1}), 0u);
    const auto lines = log.lines();
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(TOO_DENSE) != std::string::npos; }),
              1);
}

namespace {

// Strokes wandering over the picture: each point a fifth of the radius on from the last.
std::vector<BrushStroke> wandering(std::size_t strokes, std::size_t points, double size, unsigned seed) {
    // The seed is fixed, so each run draws the same strokes.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1), turn(-0.4, 0.4);
    std::vector<BrushStroke> out;
    for (std::size_t s = 0; s < strokes; ++s) {
        BrushStroke b;
        b.size = size;
        Point p{u(rng), u(rng)};
        double heading = u(rng) * 6.283;
        for (std::size_t i = 0; i < points; ++i) {
            b.points.push_back(p);
            heading += turn(rng);
            // At 640 × 427, 1.5 times the height is about the width, so steps are about equally
            // long in pixels in all directions.
            p = {p.x + std::cos(heading) * size / 5, p.y + std::sin(heading) * size / 5 * 1.5};
            // Turns the heading back at a border: π minus the heading reverses x, and the negated
            // heading reverses y. The point is then clamped, as it has already stepped outside.
            if (p.x < 0 || p.x > 1) heading = 3.14159 - heading;
            if (p.y < 0 || p.y > 1) heading = -heading;
            p = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
        }
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace

TEST(BrushBudget, ADenseOrdinaryDocumentRendersAsWithoutIt) {
    // 200 strokes of 500 points at 3 % of the long edge.
    const auto strokes = wandering(200, 500, 0.03, 5);
    zorva::base::log::Capture log;
    // No budget is passed here, and the plane must equal the unlimited one exactly: the limit may
    // not change an ordinary document at all.
    const Plane limited = render(strokes, 640, 427);
    BrushBudget unlimited = BrushBudget::unlimited();
    const Plane free = render(strokes, 640, 427, &unlimited);
    EXPECT_TRUE(limited == free);
    for (const std::string& l : log.lines()) EXPECT_EQ(l.find(TOO_DENSE), std::string::npos) << l;
}

TEST(BrushBudget, ACraftedDocumentStopsWithinItAndSaysSo) {
    // 60 strokes of 20,000 points with a radius of half the long edge: about 10^10 pixel visits
    // asked of a 64 × 48 render, which may spend 1,024 × 64 × 48.
    auto strokes = wandering(60, 20'000, 0.5, 9);
    // One more in the margin outside the left edge: each dab still costs at least a visit.
    BrushStroke margin;
    margin.size = 0.001;
    // The dabs sit 0.3 pixels left of the picture, from y = 1 to y = 47. Their radius is raised to
    // half a pixel, which reaches 0.2 pixels into the picture but not the first pixel centres at
    // 0.5.
    for (int i = 0; i < 20'000; ++i) margin.points.push_back({-0.3 / 64, (1 + 46.0 * i / 20'000) / 48});
    // Placed first, so its cost is charged before that of the large strokes, which must still have
    // enough left to paint.
    strokes.insert(strokes.begin(), std::move(margin));
    std::vector<Mask> masks(2);
    masks[0].components.push_back(MaskComponent{std::nullopt, {}, false, MaskShape{BrushShape{std::move(strokes)}}});
    masks[1].id = 1;
    // Copied after the strokes were moved into the first mask, so both masks ask for the same
    // excessive work.
    masks[1].components = masks[0].components;
    zorva::base::log::Capture log;
    const Picture p = grey(64, 48, 0.18f, 0.18f, 0);
    const auto out = evaluate(masks, frame_of(64, 48), 64, 48, p.image, p.log_l, nullptr, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GT(max_of(out[0].alpha), 0.9f);  // what fitted was painted
    const auto lines = log.lines();
    // Both masks ask for too much, yet the whole evaluation warns once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(TOO_DENSE) != std::string::npos; }),
              1);
}
