// One tab drawn through the toolkit: what it senses, when its painter runs, and its focus ring.

#include <gtest/gtest.h>

#include <imgui.h>

#include <limits>

#include "headless_frames.h"
#include "quarn/ui/tabs/tab.h"

namespace quarn_dock_test::one_tab {
namespace {

using quarn::ui::tabs::Tab;
namespace kit = zorva::ui::kit;
using zorva::ui::kit::testing::move;
using zorva::ui::kit::testing::press;
using zorva::ui::kit::testing::release;

// Draws a single tab in a headless frame and reports its response, how often its painter ran and
// how many vertices followed the painter's own. That last number stands for the focus ring, which
// is drawn after the painter. The tests call the helper repeatedly with one HeadlessFrames,
// because a click spans two frames and focus must survive from frame to frame under the tab's id.
struct Shown {
    kit::Response response;
    int painted = 0;
    int ring_vertices = 0;  // what the tab added after its painter
};

Shown show(HeadlessFrames& frames, const Tab& tab, kit::Rect rect, std::vector<zorva::ui::shell::Event> events = {}) {
    Shown out;
    frames.frame(events, [&](kit::Ui& ui) {
        int after_paint = 0;
        out.response = tab.show_at(ui, rect, [&](kit::Ui& u, const kit::Rect&, const kit::Response&, bool) {
            ++out.painted;
            after_paint = u.painter().draw_list()->VtxBuffer.Size;
        });
        // Skipped when the painter did not run: `after_paint` would still be 0 and everything
        // already in the draw list would be counted as ring.
        if (out.painted) out.ring_vertices = ui.painter().draw_list()->VtxBuffer.Size - after_paint;
    });
    return out;
}

Tab tab(const char* label, bool selected = false) {
    // The id is derived from the label, so a tab built again with the same label is the same
    // widget to the toolkit and keeps its focus.
    return Tab{kit::Id::of("dock").with("tab").with(label), label, kit::Stroke{1, kit::Color32{1, 101, 221, 255}},
               selected, kit::Sense::click_only()};
}

TEST(DockTab, RectanglesThatSenseAndPaintNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    // In turn: no width, a bottom above the top, an endless width, and a finite width that is too
    // large. The pointer at {12, 20} lies inside the last two, so there the missing click comes
    // from the refused rectangle and not from a miss.
    const kit::Rect cases[] = {{{10, 10}, {10, 36}}, {{10, 10}, {90, 5}}, {{0, 0}, {inf, 26}}, {{0, 0}, {2e6f, 26}}};
    for (const auto& rect : cases) {
        HeadlessFrames frames;
        const Tab t = tab("Library");
        show(frames, t, rect);
        const Shown s = show(frames, t, rect, {move(12, 20), press(12, 20), release(12, 20)});
        EXPECT_EQ(s.painted, 0);
        EXPECT_FALSE(s.response.clicked());
        EXPECT_EQ(s.response.rect, (kit::Rect{{0, 0}, {0, 0}})) << "an empty rectangle at the origin";
    }
}

TEST(DockTab, ClicksFocusAndTheRing) {
    HeadlessFrames frames;
    const Tab t = tab("Tools", true);
    const kit::Rect rect{{10, 10}, {90, 36}};
    const Shown idle = show(frames, t, rect);
    EXPECT_EQ(idle.painted, 1);
    EXPECT_EQ(idle.ring_vertices, 0) << "no ring without focus";
    const kit::WidgetInfo* w = frames.ctx().widget("Tools");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->role, kit::Role::Selectable);
    EXPECT_TRUE(w->selected);

    // Press and release go into separate frames, and the click and the focus are both read in the
    // frame of the release.
    show(frames, t, rect, {move(50, 20), press(50, 20)});
    const Shown clicked = show(frames, t, rect, {release(50, 20)});
    EXPECT_TRUE(clicked.response.clicked());
    EXPECT_TRUE(clicked.response.has_focus());
    EXPECT_GT(clicked.ring_vertices, 0) << "a focused tab shows its ring";

    // Too small for a ring: 4 x 20.
    frames.ctx().request_focus(t.id);
    // Focus follows the id and not the rectangle, so it holds at the new size. The painter still
    // runs, only the ring is left out.
    const Shown small = show(frames, t, kit::Rect{{10, 10}, {14, 30}});
    EXPECT_TRUE(small.response.has_focus());
    EXPECT_EQ(small.painted, 1);
    EXPECT_EQ(small.ring_vertices, 0);

    // A ring width that is not a positive finite number draws none.
    Tab thin = t;
    thin.focus_stroke = kit::Stroke{-1, kit::Color32{255, 255, 255, 255}};
    // The copy keeps the id of `t` and with it the focus. The copy checked next does draw a ring,
    // so the 0 here is due to the width alone.
    EXPECT_EQ(show(frames, thin, rect).ring_vertices, 0);
    Tab stock = t;
    stock.focus_stroke.reset();
    EXPECT_GT(show(frames, stock, rect).ring_vertices, 0) << "the toolkit's stroke when none is given";
}

}  // namespace
}  // namespace quarn_dock_test::one_tab
