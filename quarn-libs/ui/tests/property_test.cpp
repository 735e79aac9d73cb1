// Properties over random layouts and random sequences of actions, seeded: the seed of a
// failing case is printed, and ZORVA_DOCK_SEED runs that one alone.

#include <gtest/gtest.h>

#include <cstdlib>

#include "quarn/ui/docking/json.h"
#include "random_layouts.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace quarn_dock_test::properties {
namespace {

namespace zj = zorva::json;

// Both tests take their seeds from here, so a set variable replaces both ranges, 1000 to 1399 and
// 5000 to 5399, with one seed. Text that does not start with a number is read as seed 0.
std::vector<std::uint64_t> seeds(std::uint64_t first, std::size_t count) {
    if (const char* one = std::getenv("ZORVA_DOCK_SEED")) return {std::strtoull(one, nullptr, 10)};
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

TEST(DockProperties, ActionsKeepLayoutsValidAndRefusalsChangeNothing) {
    for (const std::uint64_t seed : seeds(1000, 400)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomDock rnd(seed);
        L l = rnd.layout(true);
        ASSERT_TRUE(l.validate());
        const auto written = zj::from_text<L>(zj::to_text(l));
        ASSERT_TRUE(written) << written.error().message();
        ASSERT_EQ(*written, l) << "a valid layout's text reads back";
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const A action = rnd.action(l);
            // Infinity and NaN have no form in JSON, so such an action skips the round trip but is
            // still applied below.
            if (finite_floats(action)) {
                const auto back = zj::from_text<A>(zj::to_text(action));
                ASSERT_TRUE(back) << zj::to_text(action) << ": " << back.error().message();
                ASSERT_EQ(*back, action) << zj::to_text(action);
            }
            const L before = l;
            // The permissions are drawn after the action and from the same generator, so the order
            // of these calls is part of what a seed means.
            const auto r = l.apply_with_permissions(action, rnd.permissions());
            ASSERT_TRUE(l.validate()) << zj::to_text(action) << " on " << zj::to_text(before);
            if (!r) {
                ASSERT_EQ(l, before) << "refused with " << message(r.error()) << ": " << zj::to_text(action);
            }
        }
    }
}

// The layout with `panel` as the active tab of its group, when its group is a tab group.
void make_active(N& node, const Id& panel) {
    // Looks through the whole tree, but a valid layout holds a panel once, so at most one group
    // changes. Stacks match neither branch and have no active tab to set.
    if (auto* s = std::get_if<Split<Id>>(&node.value)) {
        make_active(*s->first, panel);
        make_active(*s->second, panel);
    } else if (auto* g = std::get_if<Tabs<Id>>(&node.value)) {
        for (std::size_t i = 0; i < g->panels.size(); ++i)
            if (g->panels[i] == panel) g->active = i;
    }
}

TEST(DockProperties, TakeThenRestoreAtTheLocationReadBeforeGivesBackTheTree) {
    for (const std::uint64_t seed : seeds(5000, 400)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomDock rnd(seed);
        // No empty groups here: a take prunes those it meets, and a restore has nothing from which
        // to make them again.
        const L original = rnd.layout(false);
        if (!original.root) continue;
        std::vector<Id> docked;
        node_members(*original.root, docked);
        for (const Id& panel : docked) {
            SCOPED_TRACE("panel " + panel + " of " + zj::to_text(original));
            const auto loc = node_location(*original.root, panel);
            ASSERT_TRUE(loc);
            L l = original;
            ASSERT_TRUE(l.take(panel));
            const auto r = l.restore(panel, *loc);
            ASSERT_TRUE(r) << message(r.error()) << " at " << zj::to_text(*loc);
            L expected = original;
            // A restored tab comes back active whatever was active before, so the original is
            // adjusted to that before comparing.
            make_active(*expected.root, panel);
            EXPECT_EQ(l, expected) << "got " << zj::to_text(l);
            const auto loc_back = zj::from_text<Loc>(zj::to_text(*loc));
            ASSERT_TRUE(loc_back);
            EXPECT_EQ(*loc_back, *loc);
        }
    }
}

}  // namespace
}  // namespace quarn_dock_test::properties
