// Split geometry, size limits and keeping windows on screen: the worked cases and the
// properties that hold on random input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "dock_layouts.h"
#include "quarn/ui/docking/clamp_float.h"
#include "quarn/ui/docking/limits.h"
#include "quarn/ui/layout/geometry.h"

namespace quarn_dock_test::geometry_cases {
namespace {

using namespace quarn::ui::layout::geometry;
using quarn::ui::docking::surface::clamp_float;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Takes two corners, not a corner and a size: r(10, 20, 60, 120) is 50 wide and 100 high. Nothing
// is put in order or checked here, so the refused cases can build inverted and non-finite
// rectangles with it.
Rect r(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// Each case compares all five results with exact float equality, which works because the inputs
// are chosen so that every expected number is a float without rounding.
TEST(DockGeometry, SplitRectCases) {
    struct Case {
        const char* what;
        Rect rect;
        SplitAxis axis;
        SplitSize size;
        float gap, min;
        float first_size, available;
        Rect first, gap_rect, second;
    };
    // The gap comes off first and the rest is shared: 100 - 4 leaves 96, so half is 48 and a fixed
    // second of 30 leaves 66. A minimum of 70 is more than half of 96, so both sides fall back to
    // 48. In the vertical case 100 - 2 leaves 98, and 500 is cut to 98 - 10 = 88 to keep the
    // second child's minimum. A gap of 40 in a width of 10 fills the whole rectangle and leaves
    // both children empty.
    const Case cases[] = {
        {"ratio half, gap 4", r(0, 0, 100, 50), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0, 48, 96,
         r(0, 0, 48, 50), r(48, 0, 52, 50), r(52, 0, 100, 50)},
        {"a gap wider than the rectangle", r(0, 0, 10, 50), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 40, 0, 0, 0,
         r(0, 0, 0, 50), r(0, 0, 10, 50), r(10, 0, 10, 50)},
        {"fixed second 30", r(0, 0, 100, 50), SplitAxis::Horizontal, SplitSize::fixed_second(30), 4, 0, 66, 96,
         r(0, 0, 66, 50), r(66, 0, 70, 50), r(70, 0, 100, 50)},
        {"a minimum above half: the middle", r(0, 0, 100, 50), SplitAxis::Horizontal, SplitSize::fixed_first(5), 4, 70,
         48, 96, r(0, 0, 48, 50), r(48, 0, 52, 50), r(52, 0, 100, 50)},
        {"vertical, fixed first beyond the end", r(10, 20, 60, 120), SplitAxis::Vertical, SplitSize::fixed_first(500), 2,
         10, 88, 98, r(10, 20, 60, 108), r(10, 108, 60, 110), r(10, 110, 60, 120)},
        {"negative zero gap and min", r(0, 0, 10, 10), SplitAxis::Horizontal, SplitSize::ratio(0), -0.0f, -0.0f, 0, 10,
         r(0, 0, 0, 10), r(0, 0, 0, 10), r(0, 0, 10, 10)},
    };
    for (const auto& c : cases) {
        const auto s = split_rect(c.rect, c.axis, c.size, c.gap, c.min);
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->first_size, c.first_size) << c.what;
        EXPECT_EQ(s->available, c.available) << c.what;
        EXPECT_EQ(s->first, c.first) << c.what;
        EXPECT_EQ(s->gap, c.gap_rect) << c.what;
        EXPECT_EQ(s->second, c.second) << c.what;
    }
    struct Bad {
        Rect rect;
        SplitSize size;
        float gap, min;
    };
    // One input is wrong in each row. The last has finite corners, but its width of 6e38 is beyond
    // the largest float, so checking the corners alone would let an infinite extent through.
    const Bad refused[] = {
        {r(0, 0, NaN, 10), SplitSize::ratio(0.5f), 4, 0}, {r(0, 0, 10, INF), SplitSize::ratio(0.5f), 4, 0},
        {r(10, 0, 0, 10), SplitSize::ratio(0.5f), 4, 0},  {r(0, 0, 10, 10), SplitSize::ratio(NaN), 4, 0},
        {r(0, 0, 10, 10), SplitSize::ratio(0.5f), -1, 0}, {r(0, 0, 10, 10), SplitSize::ratio(0.5f), 4, INF},
        {r(-3e38f, 0, 3e38f, 10), SplitSize::ratio(0.5f), 4, 0},
    };
    for (const auto& b : refused) EXPECT_FALSE(split_rect(b.rect, SplitAxis::Horizontal, b.size, b.gap, b.min));
}

// The split has 96 available and its first child at 66, and each size passed in describes that
// same position. Moving the divider by 10 makes the first 76, so a fixed second goes from 30 to
// 20. As a ratio, 66 / 96 is 0.6875 and 78 / 96 is 0.8125. A move of 1000 with a minimum of 10
// stops at 96 - 10 = 86.
TEST(DockGeometry, ResizedKeepsTheKind) {
    const auto s = split_rect(r(0, 0, 100, 50), SplitAxis::Horizontal, SplitSize::fixed_second(30), 4, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->resized(SplitSize::fixed_second(30), 10, 0), SplitSize::fixed_second(20));
    EXPECT_EQ(s->resized(SplitSize::fixed_first(66), -16, 0), SplitSize::fixed_first(50));
    EXPECT_EQ(s->resized(SplitSize::ratio(0.6875f), 12, 0), SplitSize::ratio(0.8125f));
    EXPECT_EQ(s->resized(SplitSize::fixed_first(66), 1000, 10), SplitSize::fixed_first(86)) << "kept min from the end";
    // A move, size or minimum that is not usable gives no result at all, so a caller has to check
    // before storing the new size.
    EXPECT_FALSE(s->resized(SplitSize::ratio(0.5f), NaN, 0));
    EXPECT_FALSE(s->resized(SplitSize::ratio(INF), 1, 0));
    EXPECT_FALSE(s->resized(SplitSize::ratio(0.5f), 1, -2));
    // The gap takes the full width of 4. The split itself still succeeds, but there is no extent
    // left from which a new ratio could be worked out, so resizing gives nothing.
    const auto empty = split_rect(r(0, 0, 4, 50), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->available, 0);
    EXPECT_FALSE(empty->resized(SplitSize::ratio(0.5f), 1, 0)) << "available 0";
}

TEST(DockGeometry, SplitPropertiesOnRandomInput) {
    // The seed is fixed, so a failing case comes back at the same index on the same standard
    // library.
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<float> pos(-5000, 5000), ext(0, 3000), unit(0, 1), small(0, 60), move(-800, 800);
    for (int i = 0; i < 20000; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const float x = pos(rng), y = pos(rng);
        const Rect rect = r(x, y, x + ext(rng), y + ext(rng));
        // The axis follows i % 2 and the kind i % 3, so six cases in a row pair both axes with the
        // three kinds.
        const SplitAxis axis = i % 2 ? SplitAxis::Horizontal : SplitAxis::Vertical;
        const auto kind = static_cast<SizeKind>(i % 3);
        // A ratio lies between 0 and 1, while a fixed size may be up to 3000 and so larger than
        // the rectangle it divides, which exercises the clamping.
        const SplitSize size{kind, kind == SizeKind::Ratio ? unit(rng) : ext(rng)};
        // The gap can exceed a small rectangle, leaving nothing available, and the minimum reaches
        // 240, often more than half of what is there. Both are valid input, so the split must
        // still succeed.
        const float gap = small(rng), min = small(rng) * 4;
        const auto s = split_rect(rect, axis, size, gap, min);
        ASSERT_TRUE(s);
        const bool h = axis == SplitAxis::Horizontal;
        const float start = h ? rect.min.x : rect.min.y, end = h ? rect.max.x : rect.max.y;
        // first, gap and second tile the rectangle exactly.
        EXPECT_EQ(h ? s->first.min.x : s->first.min.y, start);
        // Neighbours must share the very same edge value. A tolerance here would accept a hairline
        // crack or overlap between the children and the gap.
        EXPECT_EQ(h ? s->first.max.x : s->first.max.y, h ? s->gap.min.x : s->gap.min.y);
        EXPECT_EQ(h ? s->gap.max.x : s->gap.max.y, h ? s->second.min.x : s->second.min.y);
        EXPECT_EQ(h ? s->second.max.x : s->second.max.y, end);
        // Across the axis of the split, each part keeps the full extent of the rectangle.
        for (const Rect& part : {s->first, s->gap, s->second}) {
            EXPECT_EQ(h ? part.min.y : part.min.x, h ? rect.min.y : rect.min.x);
            EXPECT_EQ(h ? part.max.y : part.max.x, h ? rect.max.y : rect.max.x);
        }
        // first_size stays in [low, high].
        const float low = std::min(min, s->available / 2), high = s->available - low;
        EXPECT_GE(s->first_size, low);
        // The upper bound needs some slack because high comes from a rounded subtraction; the
        // lower bound is checked exactly.
        EXPECT_LE(s->first_size, high * (1 + 1e-6f) + 1e-3f);
        // Dividing again with the resized size puts the first child at first_size + d, clamped.
        const float d = move(rng);
        const auto next = s->resized(size, d, min);
        // Written as a negation so that a NaN would also land in this branch. With nothing
        // available there is no resized size to divide with again.
        if (!(s->available > 0)) {
            EXPECT_FALSE(next);
            continue;
        }
        ASSERT_TRUE(next);
        EXPECT_EQ(next->kind, size.kind);
        const auto again = split_rect(rect, axis, *next, gap, min);
        ASSERT_TRUE(again);
        // std::clamp needs low <= high. That holds because low is at most half of what is
        // available, so high is at least the other half.
        const float wanted = std::clamp(s->first_size + d, low, high);
        // The allowance has a fixed part, a part that grows with the size, and a part that grows
        // with the end coordinate: edges lie as far out as 8000, where neighbouring floats are
        // about 0.0005 apart.
        EXPECT_NEAR(again->first_size, wanted, 1e-3f + std::fabs(wanted) * 2e-6f + std::fabs(end) * 2e-7f);
    }
}

TEST(DockGeometry, FirstRangeWithChildrensLimits) {
    struct Case {
        const char* what;
        float available, first_min, first_max, second_min, second_max;
        FirstRange expected;
    };
    // With 300 available, a second child of at most 100 needs the first to be at least 200, and
    // its minimum of 60 keeps the first at or below 240. Two maximums of 100 cannot fill 300: the
    // low end of 200 would pass the high end of 100, so both maximums are dropped and the minimums
    // alone give 40 to 240. Minimums of 80 and 80 in 100 shrink in proportion to 50 each.
    const Case cases[] = {
        {"minimums scaled to fit", 100, 80, 1e6f, 80, 1e6f, {50, 50}},
        {"room between the minimums", 300, 40, 1e6f, 60, 1e6f, {40, 240}},
        {"the second's maximum raises the low end", 300, 40, 1e6f, 60, 100, {200, 240}},
        {"the first's maximum lowers the high end", 300, 40, 120, 60, 1e6f, {40, 120}},
        {"maximums that cannot both hold are given up", 300, 40, 100, 60, 100, {40, 240}},
        {"nothing available", 0, 40, 100, 60, 100, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first_range(c.available, c.first_min, c.first_max, c.second_min, c.second_max), c.expected) << c.what;
}

TEST(DockGeometry, NodeLimits) {
    using quarn::ui::docking::LimitsOf;
    using quarn::ui::docking::LimitsStyle;
    using quarn::ui::docking::node_limits;
    // Two callbacks answer per panel: the first its size limits, the second its permissions. Ids
    // not named here get the defaults.
    const LimitsOf<Id> of{[](const Id& p) {
                              if (p == "wide") return SizeLimits{300, 10, 900, 800};
                              if (p == "short") return SizeLimits{20, 20, 500, 120};
                              return SizeLimits{};
                          },
                          [](const Id& p) {
                              return p == "bare" ? Permissions{false, false, false, false} : Permissions{};
                          }};
    // The expected numbers below rest on this default style: a strip of 26, a minimum extent of 40
    // and a gap of 4. Changing a default means working them out again.
    const LimitsStyle style;
    struct Case {
        const char* what;
        N node;
        SizeLimits expected;
    };
    // Limits read as minimum width and height, then maximum width and height. Tabs share one body,
    // so the largest minimum and the smallest maximum win: 120 + 26 = 146 high. A split adds up
    // along its axis, with the gap, and takes the tightest across it. The minimum of 20 is raised
    // to 40, giving 300 + 40 + 4. In the stack a closed entry counts only its strip in height, yet
    // still limits the width to 500, and the open panel's maximum height of 800 does not limit the
    // stack.
    const Case cases[] = {
        {"an empty group", t({}), {0, 26, 1e6f, 1e6f}},
        {"one plain panel: the minimum extent and a strip", t({"a"}), {40, 66, 1e6f, 1e6f}},
        {"a bare panel has no strip", t({"bare"}), {40, 40, 1e6f, 1e6f}},
        {"a group takes the tightest", t({"wide", "short"}), {300, 66, 500, 146}},
        {"side by side", h(t({"wide"}), t({"short"})), {300 + 40 + 4, 66, 900 + 500 + 4, 146}},
        {"stacked", v(t({"wide"}), t({"short"})), {300, 66 + 66 + 4, 500, 826 + 146 + 4}},
        {"an empty stack", st({}), {0, 0, 1e6f, 1e6f}},
        {"a stack: strips and open bodies", st({{"wide", true, std::nullopt}, {"short", false, std::nullopt}}),
         {300, 26 + 40 + 26, 500, 1e6f}},
        {"capped at 1,000,000", h(t({"a"}), t({"b"})), {84, 66, 1e6f, 1e6f}},
    };
    for (const auto& c : cases) EXPECT_EQ(node_limits(c.node, style, of), c.expected) << c.what;
}

TEST(DockGeometry, ClampFloat) {
    const Rect bounds = r(0, 0, 800, 600);
    struct Case {
        const char* what;
        Rect rect, bounds, expected;
    };
    // The size is settled first, then the position. The empty rectangle at (900, -50) grows to 1 x
    // 1 and moves to the top right corner, and the one ending at 850 moves left by 50 with its
    // width of 100 intact. Bounds without a usable area give the input back unchanged, as there is
    // nothing sensible to clamp to.
    const Case cases[] = {
        {"inside stays", r(10, 20, 110, 220), bounds, r(10, 20, 110, 220)},
        {"0 x 0 becomes 1 x 1 inside", r(900, -50, 900, -50), bounds, r(799, 0, 800, 1)},
        {"larger than the bounds shrinks", r(-100, -100, 2000, 2000), bounds, bounds},
        {"pushed back from the right", r(750, 10, 850, 60), bounds, r(700, 10, 800, 60)},
        {"pushed back from the top left", r(-30, -40, 70, 60), bounds, r(0, 0, 100, 100)},
        {"bounds not sane: unchanged", r(-30, -40, 70, 60), r(0, 0, 0, 600), r(-30, -40, 70, 60)},
        {"bounds not finite: unchanged", r(-30, -40, 70, 60), r(0, 0, INF, 600), r(-30, -40, 70, 60)},
    };
    for (const auto& c : cases) EXPECT_EQ(clamp_float(c.rect, c.bounds), c.expected) << c.what;
}

}  // namespace
}  // namespace quarn_dock_test::geometry_cases
