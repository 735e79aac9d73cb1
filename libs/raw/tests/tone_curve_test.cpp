/*
 * Checks which flat x, y lists ToneCurve::from_tag accepts, then what eval returns between, on and
 * outside the points. The first test only asks whether a curve came back. The second feeds small
 * curves through from_tag and compares eval with a cubic Hermite formula written out separately in
 * the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/raw/tone_curve.h"

using zorva::raw::profile::ToneCurve;

TEST(ToneCurveTag, Limits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        std::vector<double> values;
        bool ok;
    };
    // 65,536 points make 131,072 values. One more pair gives the 131,074 that must be refused, so
    // the two lists sit on either side of the limit.
    std::vector<double> longest, too_long;
    for (std::size_t i = 0; i < 65536; ++i) {
        longest.push_back(static_cast<double>(i) / 65535.0);
        longest.push_back(static_cast<double>(i) / 65535.0);
    }
    too_long = longest;
    too_long.push_back(1);
    too_long.push_back(1);
    // In the last row 0.5 + 1e-12 differs from 0.5 as a double but rounds to the same float, so x
    // must rise strictly after narrowing too.
    const Row rows[] = {
        {"two points", {0, 0, 1, 1}, true},
        {"2 values", {0, 0}, false},
        {"odd count", {0, 0, 0.5, 0.5, 1}, false},
        {"65,536 points", longest, true},
        {"131,074 values", too_long, false},
        {"repeated x", {0, 0, 0.5, 0.2, 0.5, 0.6, 1, 1}, false},
        {"falling x", {0, 0, 0.6, 0.2, 0.5, 0.6, 1, 1}, false},
        {"negative zero allowed", {-0.0, -0.0, 1, 1}, true},
        {"negative", {-0.01, 0, 1, 1}, false},
        {"above 1", {0, 0, 1, 1.01}, false},
        {"infinite", {0, 0, 1, inf}, false},
        {"NaN", {0, nan, 1, 1}, false},
        {"x equal after narrowing", {0, 0, 0.5, 0.5, 0.5 + 1e-12, 0.6, 1, 1}, false},
    };
    for (const Row& r : rows) EXPECT_EQ(ToneCurve::from_tag(r.values).has_value(), r.ok) << r.what;
}

TEST(ToneCurveEval, HermiteSegments) {
    // Both segments have slope 1, so the harmonic mean is 1 as well and the cubic collapses to y =
    // x.
    const double line_values[] = {0, 0, 0.25, 0.25, 1, 1};
    const auto line = ToneCurve::from_tag(line_values);
    ASSERT_TRUE(line);
    for (const float x : {0.0f, 0.1f, 0.25f, 0.6f, 1.0f}) EXPECT_NEAR(line->eval(x), x, 1e-7f) << x;

    // Points (0,0), (0.5,0.8), (1,1): slopes 1.6 and 0.4, harmonic mean 0.64 at the middle.
    const double v[] = {0, 0, 0.5, 0.8, 1, 1};
    const auto c = ToneCurve::from_tag(v);
    ASSERT_TRUE(c);
    // Slopes are per unit of x, so mh and mg are scaled by the segment width d, while t runs from
    // 0 to 1 inside the segment.
    const auto hermite = [](double yh, double mh, double yg, double mg, double d, double t) {
        return yh * (2 * t * t * t - 3 * t * t + 1) + mh * d * (t * t * t - 2 * t * t + t) +
               yg * (3 * t * t - 2 * t * t * t) + mg * d * (t * t * t - t * t);
    };
    // x = 0.25 is halfway through the first segment: 0.1 + 0.4 - 0.04 = 0.46. The end point takes
    // its segment's own slope, 1.6.
    EXPECT_NEAR(c->eval(0.25f), hermite(0, 1.6, 0.8, 0.64, 0.5, 0.5), 1e-6);
    EXPECT_NEAR(c->eval(0.75f), hermite(0.8, 0.64, 1, 0.4, 0.5, 0.5), 1e-6);
    EXPECT_EQ(c->eval(0.5f), 0.8f) << "a point is met exactly";
    EXPECT_EQ(c->eval(1.0f), 1.0f) << "the last point uses the last segment";
    EXPECT_EQ(c->eval(-1.0f), 0.0f);
    EXPECT_EQ(c->eval(7.0f), 1.0f);

    // A peak: slopes of opposite sign give a flat tangent at the peak.
    const double peak[] = {0, 0.2, 0.5, 0.9, 1, 0.3};
    const auto p = ToneCurve::from_tag(peak);
    // The slopes are 1.4 and -1.2, so the tangent at the peak is 0 and the midpoint is 0.1 +
    // 0.0875 + 0.45 = 0.6375.
    EXPECT_NEAR(p->eval(0.25f), hermite(0.2, 1.4, 0.9, 0, 0.5, 0.5), 1e-6);

    // Overshoot is clamped into 0..1, and x is clamped to the curve's own range.
    const double steep[] = {0.2, 0.9, 0.3, 1, 0.4, 1, 0.6, 0.0};
    const auto s = ToneCurve::from_tag(steep);
    for (float x = 0; x <= 1; x += 0.01f) {
        const float y = s->eval(x);
        EXPECT_GE(y, 0.0f);
        EXPECT_LE(y, 1.0f);
    }
    EXPECT_EQ(s->eval(0.0f), s->eval(0.2f));
}
