/*
 * Follows the upright analysis from a brightness plane to line segments, then to vanishing points
 * and a decision on whether they can be relied on. detect_segments turns a plane into segments in
 * centred units; analyze sorts them by tilt and looks for one vanishing point per group. The steps
 * between are tested alone on synthetic segments, where the answer is known almost exactly, while
 * tests on drawn pictures allow for pixel error. Vanishing points are homogeneous vectors, so a
 * third component of zero means a point at infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pictures.h"
#include "zorva/pipeline/upright/analysis.h"

using namespace zorva::pipeline::upright;
using zorva::raster::Plane;

namespace {

// Segments through a point at infinity (parallel) or a finite point, spread over x.
std::vector<Segment> towards(double px, double py, bool at_infinity, int n, double length) {
    // Midpoints run from x = −0.8 to 0.8, with y stepping through 0, 0.1 and 0.2. n must be at
    // least 2, because the spacing divides by n − 1. k scales the direction to half the length on
    // either side of the midpoint.
    std::vector<Segment> out;
    for (int i = 0; i < n; ++i) {
        const double mx = -0.8 + 1.6 * i / (n - 1), my = 0.1 * (i % 3);
        double dx = px, dy = py;
        if (!at_infinity) dx = px - mx, dy = py - my;
        const double k = length / 2 / std::hypot(dx, dy);
        out.push_back({mx - k * dx, my - k * dy, mx + k * dx, my + k * dy});
    }
    return out;
}

// The direction of a point at infinity as an angle in degrees, the sign of the
// homogeneous vector chosen so that the angle lies within ±90° of `near`.
double direction_deg(const Vec3& v, double near) {
    double a = std::atan2(v[1], v[0]) / DEG - near;
    // A vector and its negative are the same point, so whole half turns are removed: for near =
    // 94, an angle of −86 comes back as 94.
    return a - 180.0 * std::round(a / 180.0) + near;
}

double degrees_between(const Segment& s, double angle_deg) {
    double a = std::atan2(s.y1 - s.y0, s.x1 - s.x0) / DEG - angle_deg;
    // Segments have no direction, so the difference is folded into −90..90: 170° apart counts as
    // 10°.
    a = std::fmod(a, 180.0);
    if (a > 90) a -= 180;
    if (a < -90) a += 180;
    return std::abs(a);
}

}  // namespace

TEST(DetectSegments, SmallOrFeaturelessPicturesHaveNone) {
    struct Case {
        const char* name;
        Plane plane;
    };
    const Case cases[] = {
        {"narrow", zorva_test::turned_wall(15, 400, 4, true)},
        {"short", zorva_test::turned_wall(400, 15, 4, true)},
        {"flat", Plane::filled(200, 200, 0.4f)},
        // One tiny bright dot: fewer than 32 noticeable gradients.
        {"dot", Plane::from_fn(64, 64, [](std::size_t x, std::size_t y) { return x == 30 && y == 30 ? 1.0f : 0.0f; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(detect_segments(c.plane).empty());
        const Analysis a = analyze(detect_segments(c.plane));
        // An empty segment list must pass through analyze and simply yield no vanishing point.
        EXPECT_FALSE(a.vertical || a.horizontal);
    }
}

TEST(DetectSegments, WeakEdgesMeetTheThresholdFloor) {
    // A step of height δ has a Sobel magnitude of δ/2: 0.006 stays below the 0.008 floor,
    // 0.02 does not, however few other edges the picture has.
    const auto steps = [](float delta) {
        return Plane::from_fn(200, 200, [delta](std::size_t x, std::size_t) {
            // Bands 40 pixels wide alternate, so the 200-pixel picture has four vertical edges of
            // equal strength.
            return (x / 40) % 2 == 0 ? 0.5f : 0.5f + delta;
        });
    };
    EXPECT_TRUE(detect_segments(steps(0.012f)).empty());
    EXPECT_FALSE(detect_segments(steps(0.04f)).empty());
}

TEST(DetectSegments, EdgesOfATurnedWallRunAtItsAngle) {
    const Plane wall = zorva_test::turned_wall(640, 480, 10, true);
    const std::vector<Segment> segments = detect_segments(wall);
    // Also keeps the loop below from passing on an empty result.
    ASSERT_GT(segments.size(), 20u);
    for (const Segment& s : segments) {
        // Centred units of the plane: the long side spans −1..1.
        EXPECT_LE(std::max(std::abs(s.x0), std::abs(s.x1)), 1.0);
        // 480 / 640 = 0.75, the half height when half the long side is 1.
        EXPECT_LE(std::max(std::abs(s.y0), std::abs(s.y1)), 0.75);
        EXPECT_GE(s.length(), 0.08 - 1e-12);
        // Edges cut short by the border may lean; whole ones run at the wall's angle.
        const bool inner = std::max(std::abs(s.x0), std::abs(s.x1)) < 0.95 &&
                           std::max(std::abs(s.y0), std::abs(s.y1)) < 0.7;
        // The wall has two families of edges at right angles, so a segment is judged against
        // whichever is nearer.
        const double off = std::min(degrees_between(s, 10), degrees_between(s, 100));
        EXPECT_LT(off, inner ? 0.5 : 2.0) << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
    }
}

// Lines drawn by Pillow at known angles on a noisy background.
TEST(DetectSegments, FindsLinesDrawnByPillow) {
    const auto drawn = zorva_test::draw_with_python("lines.py", "");
    ASSERT_FALSE(drawn.plane.empty());
    // r is half the longer side in pixels; multiplying by it and adding the centre undoes the
    // centred units.
    const double w = drawn.plane.width(), h = drawn.plane.height(), r = std::max(w, h) / 2;
    const std::vector<Segment> found = detect_segments(drawn.plane);
    int lines = 0;
    for (const auto& [name, e] : drawn.values) {
        if (name.rfind("line", 0) != 0) continue;
        ++lines;
        SCOPED_TRACE(name);
        // The found segment nearest to the drawn one, endpoints in pixels either way round.
        double best = INFINITY;
        const Segment* match = nullptr;
        for (const Segment& s : found) {
            const double ax = s.x0 * r + w / 2, ay = s.y0 * r + h / 2, bx = s.x1 * r + w / 2, by = s.y1 * r + h / 2;
            // The larger of the two endpoint distances counts, so a segment that matches at one
            // end but is too short or too long at the other scores badly.
            const double same = std::max(std::hypot(ax - e[0], ay - e[1]), std::hypot(bx - e[2], by - e[3]));
            const double swapped = std::max(std::hypot(ax - e[2], ay - e[3]), std::hypot(bx - e[0], by - e[1]));
            if (std::min(same, swapped) < best) best = std::min(same, swapped), match = &s;
        }
        ASSERT_NE(match, nullptr);
        EXPECT_LE(best, 1.0);
        const double drawn_angle = std::atan2(e[3] - e[1], e[2] - e[0]) / DEG;
        EXPECT_LE(degrees_between(*match, drawn_angle), 0.2);
    }
    // Shows that the script's lines were really read; entries under other names are skipped above.
    EXPECT_EQ(lines, 7);
}

TEST(VanishingPoint, ParallelSegmentsMeetAtInfinityAndAreReliable) {
    const std::vector<Segment> parallel = towards(0.05, 1, true, 8, 0.5);
    const auto vp = vanishing_point(parallel);
    ASSERT_TRUE(vp);
    EXPECT_NEAR(vp->first[2], 0, 1e-9);
    EXPECT_NEAR(direction_deg(vp->first, 90), std::atan2(1, 0.05) / DEG, 1e-7);
    // The second member is the summed length of the supporting segments, here 8 × 0.5 = 4.
    EXPECT_NEAR(vp->second, 8 * 0.5, 1e-9);
    EXPECT_TRUE(reliable(parallel, vp->first, true));
}

TEST(VanishingPoint, FinitePointIsRefinedToWhereTheLinesMeet) {
    const std::vector<Segment> converging = towards(0.3, -6, false, 10, 0.4);
    const auto vp = vanishing_point(converging);
    ASSERT_TRUE(vp);
    EXPECT_NEAR(vp->first[0] / vp->first[2], 0.3, 1e-9);
    EXPECT_NEAR(vp->first[1] / vp->first[2], -6, 1e-9);
    // Refinement returns a vector of unit length, so the position appears only after dividing by
    // the third component.
    const Vec3 refined = refine_vp(converging);
    EXPECT_NEAR(refined[0] / refined[2], 0.3, 1e-9);
    EXPECT_NEAR(std::hypot(std::hypot(refined[0], refined[1]), refined[2]), 1.0, 1e-12);
}

TEST(VanishingPoint, TheBetterSupportedFamilyWins) {
    // Both families have five segments, so length has to decide: 5 × 0.6 = 3 against 5 × 0.3 =
    // 1.5. The support reported is the winner's alone.
    std::vector<Segment> mixed = towards(0, 1, true, 5, 0.3);
    const std::vector<Segment> longer = towards(0.2, 1, true, 5, 0.6);
    mixed.insert(mixed.end(), longer.begin(), longer.end());
    const auto vp = vanishing_point(mixed);
    ASSERT_TRUE(vp);
    EXPECT_NEAR(direction_deg(vp->first, 90), std::atan2(1, 0.2) / DEG, 1e-7);
    EXPECT_NEAR(vp->second, 5 * 0.6, 1e-9);
}

TEST(VanishingPoint, TooFewSegmentsGiveNone) {
    EXPECT_FALSE(vanishing_point({}));
    const std::vector<Segment> one{{0, 0, 0.1, 0.5}};
    EXPECT_FALSE(vanishing_point(one));
    // Two segments whose lines coincide: no intersection at all.
    const std::vector<Segment> same{{0, 0, 0, 0.5}, {0, 0.6, 0, 0.9}};
    EXPECT_FALSE(vanishing_point(same));
}

TEST(Reliable, Conditions) {
    // This set passes as it stands, and the cases below vary it to break one condition or another.
    const std::vector<Segment> good = towards(0, 1, true, 6, 0.5);
    const Vec3 down{0, 1, 0};
    EXPECT_TRUE(reliable(good, down, true));
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        Vec3 vp;
        bool vertical;
    };
    // Finite points at distance 1.9 and 2.1 from the centre.
    const auto at = [](double d) {
        // The point (0, d) as a homogeneous vector scaled to unit length.
        const double n = std::hypot(d, 1.0);
        return Vec3{0, d / n, 1 / n};
    };
    // two_inliers_only has a total length of 2, so it fails on count, while short_total has six
    // segments but only 0.48 of length. Narrowing x by 0.2 leaves midpoints within ±0.16. For
    // horizontals the spread is taken in y, where these midpoints cover just 0 to 0.2.
    // outliers_outweigh sets equal length on both sides, which is already too much disagreement.
    const Case cases[] = {
        {"two_inliers_only", towards(0, 1, true, 2, 1.0), down, true},
        {"inside_radius_two", towards(0, 1.9, false, 6, 0.5), at(1.9), true},
        {"short_total", towards(0, 1, true, 6, 0.08), down, true},
        {"narrow_spread_in_x", [] {
             auto s = towards(0, 1, true, 6, 0.5);
             for (auto& g : s) g.x0 *= 0.2, g.x1 *= 0.2;
             return s;
         }(), down, true},
        {"spread_measured_in_y_for_horizontals", towards(0, 1, true, 6, 0.5), down, false},
        {"outliers_outweigh", [] {
             auto s = towards(0, 1, true, 4, 0.5);
             const auto other = towards(1, 0.2, true, 4, 0.5);
             s.insert(s.end(), other.begin(), other.end());
             return s;
         }(), down, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(reliable(c.segments, c.vp, c.vertical));
    }
    // The same build as inside_radius_two but just beyond the limit, which places the boundary
    // between 1.9 and 2.1.
    EXPECT_TRUE(reliable(towards(0, 2.1, false, 6, 0.5), at(2.1), true));
}

TEST(Analyze, SplitsSegmentsByTilt) {
    const auto at = [](double deg) {
        const double a = deg * DEG;
        return Segment{0, 0, 0.5 * std::sin(a), 0.5 * std::cos(a)};  // deg from vertical
    };
    // Pairs sit on either side of the limits: 29 is vertical and 31 is not, 61 is horizontal and
    // 59 is not. Those in between belong to neither group, and −20 shows that the side of the lean
    // does not matter.
    const std::vector<Segment> segments{at(0), at(29), at(31), at(45), at(59), at(61), at(90), at(-20)};
    const Analysis a = analyze(segments);
    // Vector equality also checks the order, so each group must keep the order of the input.
    EXPECT_EQ(a.vertical_segments, (std::vector<Segment>{at(0), at(29), at(-20)}));
    EXPECT_EQ(a.horizontal_segments, (std::vector<Segment>{at(61), at(90)}));
    // The groups are filled even though no vanishing point is accepted for them.
    EXPECT_FALSE(a.vertical || a.horizontal);
}

TEST(Analyze, TurnedWallGivesBothVanishingPoints) {
    const Analysis a = analyze(detect_segments(zorva_test::turned_wall(800, 600, 4, true)));
    ASSERT_TRUE(a.vertical && a.horizontal);
    // Parallel in the picture: both points at infinity along the turned axes.
    EXPECT_NEAR((*a.vertical)[2], 0, 1e-3);
    // Tolerances are far wider than in the synthetic tests because these segments were measured
    // from pixels. The wall is turned by 4°, so its upright edges run at 94°.
    EXPECT_NEAR(direction_deg(*a.vertical, 94), 94, 0.1);
    EXPECT_NEAR((*a.horizontal)[2], 0, 1e-3);
    EXPECT_NEAR(direction_deg(*a.horizontal, 4), 4, 0.1);
}
