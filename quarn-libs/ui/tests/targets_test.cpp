// Drop zones, zone previews and resolving a drop against the frame's targets.

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "dock_layouts.h"
#include "quarn/ui/docking/targets.h"

namespace quarn_dock_test::drop_targets {
namespace {

using namespace quarn::ui::docking::targets;
// Checks the geometry behind a drop in three layers: which zone of a rectangle a point falls in,
// which part of the rectangle that zone previews, and which target in a list answers.
// `resolve_drop` combines them, reading the target list from back to front, so the last target
// containing the point decides alone. Hand-written cases pin the numbers, and two random tests
// compare the results with a plain second computation.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Takes the four edges as they are, without ordering or checking them, so that the cases can also
// build empty rectangles and ones with NaN.
Rect r(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

TEST(DockTargets, DropZoneCases) {
    const Rect box = r(100, 100, 300, 200);  // 200 x 100
    struct Case {
        const char* what;
        Rect rect;
        float header;
        Pos2 p;
        std::optional<Zone> expected;
    };
    // The distance to each edge is taken as a fraction of the side, and the nearest edge wins if
    // it is at most 0.25 away. At {150, 150} the left edge is 50 / 200 = 0.25 away, giving Left,
    // while 150.5 gives 0.2525 and Center. A header of 26 ends at y 126, so y 120 is in the strip
    // and always Center, while y 130 is measured as body. Input that is not finite, empty or too
    // large gives no zone.
    const Case cases[] = {
        {"the exact centre", box, 0, {200, 150}, Zone::Center},
        {"fx = 0.25 exactly is an edge", box, 0, {150, 150}, Zone::Left},
        {"just inside the inner half", box, 0, {150.5f, 150}, Zone::Center},
        {"fx and fy equal: Left over Top", box, 0, {110, 110}, Zone::Left},
        {"Right over Bottom", box, 0, {290, 190}, Zone::Right},
        {"Top over Bottom in a tie", r(0, 0, 100, 100), 0, {50, 50}, Zone::Center},
        {"on the left edge", box, 0, {100, 150}, Zone::Left},
        {"on the bottom edge", box, 0, {200, 200}, Zone::Bottom},
        {"the top band", box, 0, {200, 105}, Zone::Top},
        {"over the header strip", box, 26, {110, 120}, Zone::Center},
        {"below the header strip", box, 26, {110, 130}, Zone::Left},
        {"a header taller than the rect", box, 500, {110, 199}, Zone::Center},
        {"outside", box, 0, {99, 150}, std::nullopt},
        {"a pointer not finite", box, 0, {NaN, 150}, std::nullopt},
        {"a header not finite", box, INF, {200, 150}, std::nullopt},
        {"a negative header", box, -1, {200, 150}, std::nullopt},
        {"a rect not sane", r(0, 0, 0, 10), 0, {0, 5}, std::nullopt},
        {"a rect too large", r(0, 0, 2e6f, 10), 0, {5, 5}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(drop_zone(c.rect, c.header, c.p), c.expected) << c.what;
}

TEST(DockTargets, ZoneRects) {
    const Rect box = r(0, 0, 200, 100);
    EXPECT_EQ(zone_rect(box, Zone::Center), box);
    // An edge zone previews half the rectangle, although the pointer has to be within a quarter of
    // that edge to choose it.
    EXPECT_EQ(zone_rect(box, Zone::Left), r(0, 0, 100, 100));
    EXPECT_EQ(zone_rect(box, Zone::Right), r(100, 0, 200, 100));
    EXPECT_EQ(zone_rect(box, Zone::Top), r(0, 0, 200, 50));
    EXPECT_EQ(zone_rect(box, Zone::Bottom), r(0, 50, 200, 100));
    // The result is optional: even Center, which otherwise returns the rectangle unchanged, gives
    // nothing for a rectangle with NaN.
    EXPECT_FALSE(zone_rect(r(0, 0, NaN, 1), Zone::Center));
}

TEST(DockTargets, DropZoneTiesOnRandomPoints) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> u(0, 1);
    const Rect box = r(0, 0, 64, 32);
    for (int i = 0; i < 20000; ++i) {
        // Points on a grid so that exact ties happen.
        const Pos2 p{std::round(u(rng) * 64), std::round(u(rng) * 32)};
        // Dividing by 64 and 32 is exact in binary floating point, so the comparisons with ==
        // below find true ties. The order of the entries must match `order`.
        const float d[] = {p.x / 64, 1 - p.x / 64, p.y / 32, 1 - p.y / 32};
        const float least = *std::min_element(std::begin(d), std::end(d));
        const auto z = drop_zone(box, 0, p);
        // The grid includes the border, such as x = 64, so this also requires that points on the
        // edge count as inside.
        ASSERT_TRUE(z);
        if (least > 0.25f) {
            EXPECT_EQ(*z, Zone::Center);
            continue;
        }
        const Zone order[] = {Zone::Left, Zone::Right, Zone::Top, Zone::Bottom};
        // The first match wins, which encodes the priority Left, Right, Top, Bottom. At {8, 4}
        // both the left and the top distance are 0.125, and Left is expected.
        for (int k = 0; k < 4; ++k) {
            if (d[k] == least) {
                EXPECT_EQ(*z, order[k]) << p.x << "," << p.y;
                break;
            }
        }
    }
}

// `active` becomes the panel a drop is anchored to. The header is the top 26 points of the
// rectangle, and without it the group has no strip to drop on.
DropTarget<Id> group(Rect rect, std::vector<std::pair<Id, Rect>> members, Id active, bool header = true) {
    DropTarget<Id> g;
    g.rect = rect;
    g.members = std::move(members);
    g.panel = std::move(active);
    if (header) g.header = Rect{rect.min, {rect.max.x, rect.min.y + 26}};
    return g;
}

TEST(DockTargets, ResolveDropCases) {
    // A docked group a|b over 0..400 x 0..300; a floating window w over 200..500 x 100..400.
    const auto docked = group(r(0, 0, 400, 300), {{"a", r(0, 0, 80, 26)}, {"b", r(80, 0, 160, 26)}, {"c", NO_RECT}}, "a");
    auto window = group(r(200, 100, 500, 400), {{"w", r(200, 100, 260, 126)}}, "w");
    window.split_allowed = false;
    // Later entries lie on top, so the window must come after the docked group it covers.
    const std::vector<DropTarget<Id>> targets{docked, window};
    struct Case {
        const char* what;
        Id dragged;
        Pos2 p;
        std::optional<ResolvedDrop<Id>> expected;
    };
    // On the strip the insertion point depends on the tab's middle: x = 100 is left of 120, the
    // middle of `b`, so the drop goes before `b` with a marker of 2 points around x = 80. Before
    // the first tab that bar would run from -1 to 1 and is cut to 0 to 1. The anchor is the active
    // panel `a`, unless `a` itself is dragged, since a panel cannot anchor its own move; then `b`
    // takes over.
    const Case cases[] = {
        {"onto a tab's left half: before it", "x", {100, 10}, ResolvedDrop<Id>{"a", tab_before("b"), docked.rect, r(79, 0, 81, 26)}},
        {"past the last tab: appended", "x", {300, 10}, ResolvedDrop<Id>{"a", tab_before(), docked.rect, r(159, 0, 161, 26)}},
        {"before the first tab, bar kept in the strip", "x", {2, 10}, ResolvedDrop<Id>{"a", tab_before("a"), docked.rect, r(0, 0, 1, 26)}},
        {"its own tab strip: reordering", "b", {30, 10}, ResolvedDrop<Id>{"a", tab_before("a"), docked.rect, r(0, 0, 1, 26)}},
        {"the dragged active panel: the next as anchor", "a", {300, 10}, ResolvedDrop<Id>{"b", tab_before(), docked.rect, r(159, 0, 161, 26)}},
        {"the left band of the body", "x", {10, 150}, ResolvedDrop<Id>{"a", side(Zone::Left), r(0, 0, 200, 300), std::nullopt}},
        {"the body's centre", "x", {150, 150}, ResolvedDrop<Id>{"a", side(Zone::Center), docked.rect, std::nullopt}},
        {"its own group's centre: no drop", "b", {150, 150}, std::nullopt},
        {"an overflowed member's own centre: no drop", "c", {150, 150}, std::nullopt},
        {"the window covers the docked group", "x", {390, 290}, ResolvedDrop<Id>{"w", side(Zone::Center), window.rect, std::nullopt}},
        {"the window's only panel over itself: no drop, nothing below tried", "w", {390, 290}, std::nullopt},
        {"outside every target", "x", {600, 600}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = resolve_drop(targets, c.dragged, c.p);
        // ASSERT guards the dereferences below: past it both sides are present or both are absent.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->anchor, c.expected->anchor) << c.what;
        EXPECT_EQ(got->placement, c.expected->placement) << c.what;
        EXPECT_EQ(got->preview, c.expected->preview) << c.what;
        EXPECT_EQ(got->marker, c.expected->marker) << c.what;
    }

    auto closed = docked;
    // Joining as a tab and splitting are separate permissions, so closing one must leave the other
    // working at the edges.
    closed.tab_allowed = false;
    EXPECT_FALSE(resolve_drop(std::vector{closed}, Id("x"), Pos2{100, 10})) << "no tab join on its strip";
    EXPECT_FALSE(resolve_drop(std::vector{closed}, Id("x"), Pos2{200, 150})) << "nor in its centre";
    EXPECT_TRUE(resolve_drop(std::vector{closed}, Id("x"), Pos2{10, 150})) << "its edges still split";
    EXPECT_FALSE(resolve_drop(std::vector<DropTarget<Id>>{}, Id("x"), Pos2{10, 150}));
    // The point {10, 150} resolves on a single docked group, as the case above shows, so here the
    // number of targets alone causes the refusal. The same holds for the number of members further
    // down.
    EXPECT_FALSE(resolve_drop(std::vector<DropTarget<Id>>(4097, docked), Id("x"), Pos2{10, 150}));
    auto crowded = docked;
    crowded.members.resize(4097, {"m", NO_RECT});
    EXPECT_FALSE(resolve_drop(std::vector{crowded}, Id("x"), Pos2{10, 150}));
    auto insane = window;
    insane.rect = r(200, 100, NaN, 400);
    // {390, 290} also lies in the docked group, so skipping the broken window lets the group below
    // answer. A valid window at that point would have covered it.
    EXPECT_TRUE(resolve_drop(std::vector{docked, insane}, Id("x"), Pos2{390, 290})) << "a target not sane is passed over";
}

TEST(DockTargets, ResolveDropAnswersFromTheTopmostTargetOnly) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<float> u(0, 1000);
    for (int round = 0; round < 2000; ++round) {
        std::vector<DropTarget<Id>> targets;
        const std::size_t n = 1 + round % 6;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = u(rng), y = u(rng);
            // The height is at least 40, so a body remains below the 26 point strip. The only
            // member has no tab rectangle, as if it had overflowed.
            auto g = group(r(x, y, x + 20 + u(rng) / 2, y + 40 + u(rng) / 2), {{"g" + std::to_string(i), NO_RECT}},
                           "g" + std::to_string(i), round % 2 == 0);
            // Some rounds forbid splitting but `tab_allowed` keeps its default, so a foreign panel
            // can still join, and the later ASSERT relies on that.
            g.split_allowed = round % 3 != 0;
            targets.push_back(g);
        }
        const Pos2 p{u(rng), u(rng)};
        const auto got = resolve_drop(targets, Id("x"), p);
        const DropTarget<Id>* top = nullptr;
        // Repeats the topmost rule in its simplest form, walking backwards to the first rectangle
        // that contains the point, border included. `top` points into `targets`, so the vector
        // must not change after this.
        for (auto it = targets.rbegin(); it != targets.rend() && !top; ++it)
            if (quarn::ui::layout::geometry::contains_inclusive(it->rect, p)) top = &*it;
        if (!top) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got) << "a stranger may always drop on a group that allows it";
        EXPECT_EQ(got->anchor, top->panel);
        // Dropping the top group's own panel gives nothing, whatever lies below.
        EXPECT_FALSE(resolve_drop(targets, top->panel, p));
    }
}

}  // namespace
}  // namespace quarn_dock_test::drop_targets
