// The workspace kept in step with the UI state's panel keys: the starting workspace, following
// the keys, publishing them back, and which replacements end a drag.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/ui/docking/handover.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::docking {
namespace {

namespace act = model::actions;
using state::RightPanel;
using state::UiState;

// Works only where the root is a split, as in the default arrangement; std::get throws
// std::bad_variant_access for a root of another kind.
SplitSize root_size(const Workspace& w) { return std::get<model::Split<Panel>>(w.layout.root->value).size; }
// Goes one split deeper, to the one in the root's second half. In the default arrangement that one
// holds the tools at its far end, so its size is the tools' width.
SplitSize second_size(const Workspace& w) {
    const auto& root = std::get<model::Split<Panel>>(w.layout.root->value);
    return std::get<model::Split<Panel>>(root.second->value).size;
}

TEST(DockHandover, TheStartingWorkspaceTakesTheSideWidths) {
    constexpr float NAN_WIDTH = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float left, right;
        SplitSize first, second;
    };
    // The library's width is kept within 200 … 480 and the tools' within 250 … 520, so 150 becomes
    // 200 and 900 becomes 520. A width that is not finite falls back to the default, 268 or 270,
    // instead of the nearer limit.
    const Case cases[] = {
        {150, 100, SplitSize::fixed_first(200), SplitSize::fixed_second(250)},
        {600, 900, SplitSize::fixed_first(480), SplitSize::fixed_second(520)},
        {NAN_WIDTH, INFINITY, SplitSize::fixed_first(268), SplitSize::fixed_second(270)},
        {300, 260, SplitSize::fixed_first(300), SplitSize::fixed_second(260)},
    };
    for (const auto& c : cases) {
        UiState s;
        s.left_width = c.left;
        s.right_width = c.right;
        const Workspace w = starting_workspace(s);
        EXPECT_EQ(root_size(w), c.first) << c.left;
        EXPECT_EQ(second_size(w), c.second) << c.right;
    }
    // A stored workspace wins over the width keys: the 150 here would otherwise have become a
    // first size of 200.
    UiState stored;
    stored.docking = Workspace::standard();
    stored.left_width = 150;
    EXPECT_EQ(starting_workspace(stored), Workspace::standard());
}

TEST(DockHandover, FollowingTheKeysClosesAndRestores) {
    UiState s;
    s.left_panel = false;
    s.presets = false;
    s.right = RightPanel::Edit;
    Workspace w = Workspace::standard();
    // Only the library and the presets go, since any choice but None for the right panel here
    // keeps the tools open.
    ASSERT_TRUE(follow_visibility(w, s));
    EXPECT_EQ(w.layout.panels(), (std::vector<Panel>{Panel::Canvas, Panel::Tools}));
    ASSERT_EQ(w.hidden.size(), 2u);
    EXPECT_EQ(w.hidden[0].first, Panel::Library) << "closed first";
    EXPECT_EQ(w.hidden[1].first, Panel::Presets);
    s.right = RightPanel::None;
    ASSERT_TRUE(follow_visibility(w, s));
    EXPECT_FALSE(w.contains(Panel::Tools));
    // Info brings the tools back just as Edit kept them. The library stays hidden, its key being
    // still false.
    s.right = RightPanel::Info;
    s.presets = true;
    ASSERT_TRUE(follow_visibility(w, s));
    EXPECT_EQ(w.layout.panels(), (std::vector<Panel>{Panel::Canvas, Panel::Presets, Panel::Tools}));
}

TEST(DockHandover, PublishingWritesTheFiveKeys) {
    UiState s;
    s.right = RightPanel::None;
    s.left_width = 222;
    s.right_width = 333;
    Workspace w = Workspace::standard();
    publish_visibility(s, w);
    EXPECT_TRUE(s.left_panel);
    EXPECT_TRUE(s.presets);
    // The tools are shown while the key said None, so publishing has to choose a right panel, and
    // it chooses Edit.
    EXPECT_EQ(s.right, RightPanel::Edit);
    EXPECT_EQ(s.left_width, 268);
    EXPECT_EQ(s.right_width, 270);

    // The reverse case: with the tools hidden, a Keywords left over from before must not survive
    // the publishing.
    s.right = RightPanel::Keywords;
    ASSERT_TRUE(w.set_visible(Panel::Tools, false));
    ASSERT_TRUE(w.set_visible(Panel::Library, false));
    s.left_width = 222;
    publish_visibility(s, w);
    EXPECT_EQ(s.right, RightPanel::None);
    EXPECT_FALSE(s.left_panel);
    EXPECT_EQ(s.left_width, 222) << "a hidden library leaves the width";

    struct Floating {
        float width, expected;
    };
    // A floating library has no split to measure, so its window's width is published, held to the
    // same 200 … 480: 100 gives 200 and 900 gives 480.
    for (const auto& [width, expected] : {Floating{300, 300}, Floating{100, 200}, Floating{900, 480}}) {
        Workspace floating = Workspace::standard();
        ASSERT_TRUE(floating.apply(Action{act::Float<Panel>{Panel::Library, {10, 10, width, 400}}}));
        publish_visibility(s, floating);
        EXPECT_EQ(s.left_width, expected) << width;
    }

    // Under a vertical split the library's width is not one split's size.
    Workspace vertical;
    // Neither number is published here: 300 is the library's height above the presets, and 500 is
    // the width of the column the two share. The key therefore keeps its 250.
    vertical.layout.root =
        split(SizeKind::FixedFirst, 500,
              model::split<Panel>(SplitAxis::Vertical, SplitSize::fixed_first(300), model::tabs<Panel>({Panel::Library}),
                                  model::tabs<Panel>({Panel::Presets})),
              model::tabs<Panel>({Panel::Canvas}));
    ASSERT_TRUE(vertical.validate());
    s.left_width = 250;
    publish_visibility(s, vertical);
    EXPECT_EQ(s.left_width, 250);
}

TEST(DockHandover, OnlyAnotherArrangementReplacesTheStoredOne) {
    Workspace a = Workspace::standard();
    ASSERT_TRUE(a.apply(Action{act::Float<Panel>{Panel::Presets, {10, 20, 300, 400}}}));
    Workspace moved = a;
    // One unit of movement of a floating window is enough to count as another arrangement.
    moved.layout.floating[0].rect[0] = 11;
    Workspace other_tab = a;
    ASSERT_TRUE(other_tab.apply(Action{act::Close<Panel>{Panel::Library}}));
    EXPECT_TRUE(same_arrangement(std::nullopt, std::nullopt));
    EXPECT_TRUE(same_arrangement(a, a));
    EXPECT_FALSE(same_arrangement(a, std::nullopt));
    EXPECT_FALSE(same_arrangement(a, moved));
    EXPECT_FALSE(same_arrangement(a, other_tab));
}

}  // namespace
}  // namespace zorva::ui::docking
