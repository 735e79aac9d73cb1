/*
 * Tests interval arithmetic whose bounds are widened outwards after rounding. A table of
 * operations is written to a file, evaluated by a Python script and compared line by line with
 * what `evaluate` gives for the same rows. Smaller tests then pin hand-worked bounds, the inputs
 * that make an interval empty, and one templated formula run over both doubles and intervals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "special_values.h"
#include "tools.h"
#include "zorva/geom/real.h"

using zorva::geom::real::Interval;

namespace {

// One table row. Operations that take a scalar read only b1, and sqrt reads neither b1 nor b2; the
// unused fields are filled with 0.
struct Case {
    const char* op;
    double alo, ahi;  // first operand
    double b1, b2;    // second interval, or the scalar (b1), or the clamp range
};

Interval evaluate(const Case& c) {
    using namespace zorva::geom::real;
    const Interval a{c.alo, c.ahi};
    // Built for every row, even where b1 and b2 are no interval: "adds" with 0.1 and 0 gives an
    // empty one here, which does no harm because only add, sub, mul and div read it.
    const Interval b{c.b1, c.b2};
    // A std::string makes the comparisons below look at the text; comparing the char pointers
    // would compare addresses.
    const std::string op = c.op;
    if (op == "add") return a + b;
    if (op == "sub") return a - b;
    if (op == "mul") return a * b;
    if (op == "div") return a / b;
    if (op == "adds") return a + c.b1;
    if (op == "subs") return a - c.b1;
    if (op == "muls") return a * c.b1;
    if (op == "divs") return a / c.b1;
    if (op == "sqrt") return sqrt_nonneg(a);
    if (op == "clamp") return clamp_range(a, c.b1, c.b2);
    ADD_FAILURE() << "unknown op " << op;
    return Interval::empty();
}

std::string text_of(const Interval& v) {
    if (v.is_empty()) return "empty";
    char buf[80];
    // Hex floats show each bound exactly, so bounds one step apart do not print alike.
    std::snprintf(buf, sizeof buf, "%a %a", v.lo(), v.hi());
    return buf;
}

}  // namespace

// Every bound must be the outward nextafter step of the plain result, as Python's
// math.nextafter computes it.
TEST(Interval, BoundsStepOutwardsLikeMathNextafter) {
    // Beside plain values, the rows cover sums and products beyond the double range, divisors that
    // contain or touch 0, square roots of partly and wholly negative intervals, and clamp ranges
    // that are reversed or NaN.
    const Case cases[] = {
        {"add", 1, 2, 3, 4},
        {"add", 0, 0, 0, 0},
        {"add", 0.1, 0.2, 0.3, 1.0 / 3},
        {"add", 1e308, 1e308, 1e308, 1e308},
        {"add", -5e-324, 5e-324, -1, 1},
        {"sub", 1, 2, 1, 2},
        {"sub", -0.7, 0.25, 1e-3, 2.5},
        {"mul", -1, 2, -3, 4},
        {"mul", 0.1, 0.3, -0.7, -0.2},
        {"mul", 1e200, 1e200, 1e200, 1e200},
        {"div", 1, 2, -1, 1},
        {"div", 1, 2, 0, 1},
        {"div", 1, 2, -1, 0},
        {"div", 1, 2, 2, 4},
        {"div", -3, 7, -0.3, -0.1},
        {"adds", 1, 2, 0.1, 0},
        {"subs", -1, 1, 1e-17, 0},
        {"muls", 1, 2, -1, 0},
        {"muls", 0.1, 0.2, 3, 0},
        {"muls", 1, 2, 0, 0},
        {"muls", 1e308, 1e308, 10, 0},
        {"divs", 1, 2, 0, 0},
        {"divs", 1, 2, 3, 0},
        {"divs", -1, 2, -3, 0},
        {"divs", 1, 2, NaN, 0},
        {"sqrt", -4, 9, 0, 0},
        {"sqrt", -4, -1, 0, 0},
        {"sqrt", 4, 4, 0, 0},
        {"sqrt", 2, 3, 0, 0},
        {"clamp", -1, 5, 0, 1},
        {"clamp", -1, 5, 2, 1},
        {"clamp", 0.2, 0.4, 0, 1},
        {"clamp", 0.2, 0.4, NaN, 1},
        // An empty operand on either side.
        {"add", NaN, NaN, 1, 2},
        {"mul", 1, 2, NaN, NaN},
        {"sqrt", 3, 2, 0, 0},
        {"muls", NaN, NaN, 2, 0},
    };
    geom_test::ScratchDir dir("interval");
    {
        // The inner block closes the stream, and so flushes the table, before Python opens it.
        std::ofstream table(dir.file("cases.txt"));
        char buf[160];
        for (const Case& c : cases) {
            // 17 significant digits are enough for a double to survive the trip through text
            // unchanged, so both sides start from the same operands.
            std::snprintf(buf, sizeof buf, "%s %.17g %.17g %.17g %.17g\n", c.op, c.alo, c.ahi, c.b1, c.b2);
            table << buf;
        }
    }
    std::string out;
    ASSERT_TRUE(geom_test::run_python("interval_ref.py", "'" + dir.file("cases.txt") + "'", out));
    std::istringstream lines(out);
    for (const Case& c : cases) {
        std::string expected;
        // Answers are matched to cases by position alone, one line each in table order, so a
        // missing line ends the test.
        ASSERT_TRUE(std::getline(lines, expected));
        const Interval got = evaluate(c);
        // Compare values, not spellings of hex digits.
        if (expected == "empty") {
            EXPECT_TRUE(got.is_empty()) << c.op << " " << c.alo << " " << c.ahi << " " << c.b1 << " " << c.b2
                                        << " gave " << text_of(got);
            continue;
        }
        std::istringstream fields(expected);
        std::string lo, hi;
        fields >> lo >> hi;
        ASSERT_FALSE(got.is_empty()) << c.op << " " << c.alo << " " << c.ahi << " " << c.b1 << " " << c.b2;
        EXPECT_EQ(got.lo(), std::strtod(lo.c_str(), nullptr)) << c.op << " " << c.alo << " " << c.b1;
        EXPECT_EQ(got.hi(), std::strtod(hi.c_str(), nullptr)) << c.op << " " << c.alo << " " << c.b1;
    }
}

TEST(Interval, WorkedValues) {
    using namespace zorva::geom::real;
    // The step is taken even when the sum is exact: 0 + 0 gives the smallest subnormal on either
    // side of 0.
    const Interval z = Interval{0, 0} + Interval{0, 0};
    EXPECT_EQ(z.lo(), -std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(z.hi(), std::numeric_limits<double>::denorm_min());
    // The negative part is cut off first, so the lower bound is the root of 0 stepped down, which
    // lands just below 0. The upper bound is 3 stepped up once.
    const Interval root = sqrt_nonneg(Interval{-4, 9});
    EXPECT_EQ(root.lo(), -std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(root.hi(), std::nextafter(3.0, 4.0));
    // No rounding in a clamp.
    const Interval clamped = clamp_range(Interval{-1, 5}, 0, 1);
    EXPECT_EQ(clamped.lo(), 0.0);
    EXPECT_EQ(clamped.hi(), 1.0);
}

TEST(Interval, BuildingFromBounds) {
    EXPECT_FALSE(Interval(1, 2).is_empty());
    // Reversed, infinite and NaN bounds all give the empty interval, whose own two bounds are NaN.
    // Comparing those with == would therefore fail, so is_empty is the test to use.
    EXPECT_TRUE(Interval(2, 1).is_empty());
    EXPECT_TRUE(Interval(0, std::numeric_limits<double>::infinity()).is_empty());
    EXPECT_TRUE(Interval(NaN, 1).is_empty());
    EXPECT_TRUE(std::isnan(Interval::empty().lo()) && std::isnan(Interval::empty().hi()));
}

// The same formula over doubles and intervals: the interval holds the plain result.
template <zorva::geom::real::Real T>
T radial(T r2, double k1, double k2) {
    using zorva::geom::real::clamp_range;
    using zorva::geom::real::sqrt_nonneg;
    // For r2 = 1 with the factors used below, this is sqrt(0.12 - 0.03 + 1) / 2 = sqrt(1.09) / 2,
    // about 0.522. The clamp keeps the root's argument from going negative.
    return sqrt_nonneg(clamp_range(r2 * k1 + r2 * r2 * k2 + 1.0, 0.0, 4.0)) / 2.0;
}

TEST(Interval, OneFormulaOverBothKinds) {
    for (double r2 : {0.0, 0.1, 0.37, 1.0}) {
        const double plain = radial(r2, 0.12, -0.03);
        // A zero-width input still yields an interval with width, as the steps widen it; that is
        // why the comparisons below can be strict.
        const Interval bound = radial(Interval{r2, r2}, 0.12, -0.03);
        ASSERT_FALSE(bound.is_empty());
        EXPECT_LT(bound.lo(), plain);
        EXPECT_GT(bound.hi(), plain);
    }
    EXPECT_EQ(zorva::geom::real::clamp_range(5.0, 0, 1), 1.0);
    // A reversed range leaves a plain double as it is, here 5.
    EXPECT_EQ(zorva::geom::real::clamp_range(5.0, 2, 1), 5.0);
    EXPECT_EQ(zorva::geom::real::clamp_range(-5.0, 0, 1), 0.0);
}
