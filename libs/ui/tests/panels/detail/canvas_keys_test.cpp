// The canvas handles' keyboard twins and the toolkit's focus order they join, in a GUI
// context without a window.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "imgui_headless.h"
#include "zorva/ui/panels/detail/canvas_keys.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::canvas_keys {
namespace {

using kit::Id;
using kit::testing::key;

shell::Modifiers shift() {
    shell::Modifiers m;
    m.shift = true;
    return m;
}

// Frames of a button and two handles; what the handles report.
struct Handles {
    zorva_ui_test::Headless gui;
    kit::Context ctx;
    double time = 0;
    std::array<HandleKeys, 2> last;
    std::size_t ring_vertices = 0;

    void frame(std::vector<shell::Event> events = {}) {
        time += 1.0 / 60;
        ctx.begin_frame(events, time);
        ImDrawList* list = gui.fresh_list();
        kit::Ui ui(ctx, kit::Painter(list), {{0, 0}, {800, 600}}, Id::of("test"));
        (void)ui.interact({{10, 10}, {60, 30}}, Id::of("button"), kit::Sense::click_only());
        const int before = list->VtxBuffer.Size;
        last[0] = handle(ui, "crop:0", "Crop top-left corner", "left 0%", {200, 200});
        ring_vertices = static_cast<std::size_t>(list->VtxBuffer.Size - before);
        last[1] = handle(ui, "crop:1", "Crop top-right corner", "right 100%", {400, 200});
        ctx.end_frame();
    }
    Id id_of(std::string_view handle_id) const { return Id::of("bn-canvas-handle").with(handle_id); }
};

TEST(CanvasKeys, TabWalksTheFocusOrderAndTheFocusedHandleShowsItsRing) {
    Handles h;
    h.frame();
    EXPECT_EQ(h.ctx.focus_order(), (std::vector<Id>{Id::of("button"), h.id_of("crop:0"), h.id_of("crop:1")}));
    EXPECT_EQ(h.ring_vertices, 0u);
    h.frame({key(GLFW_KEY_TAB)});
    EXPECT_EQ(h.ctx.focused(), Id::of("button"));
    h.frame({key(GLFW_KEY_TAB)});
    EXPECT_EQ(h.ctx.focused(), h.id_of("crop:0"));
    h.frame();
    EXPECT_TRUE(has_focus(h.ctx));
    EXPECT_GT(h.ring_vertices, 0u) << "the double ring";
    h.frame({key(GLFW_KEY_TAB)});
    EXPECT_EQ(h.ctx.focused(), h.id_of("crop:1"));
    h.frame({key(GLFW_KEY_TAB)});
    EXPECT_EQ(h.ctx.focused(), Id::of("button")) << "the order wraps round";
    h.frame({key(GLFW_KEY_TAB, true, shift())});
    EXPECT_EQ(h.ctx.focused(), h.id_of("crop:1")) << "Shift+Tab goes back";
    // Tab with the command key is someone else's shortcut.
    shell::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    h.frame({key(GLFW_KEY_TAB, true, ctrl)});
    EXPECT_EQ(h.ctx.focused(), h.id_of("crop:1"));
}

TEST(CanvasKeys, ArrowsNudgeOnlyTheFocusedHandle) {
    const auto left = GLFW_KEY_LEFT, right = GLFW_KEY_RIGHT, up = GLFW_KEY_UP, down = GLFW_KEY_DOWN;
    struct Case {
        const char* name;
        std::vector<shell::Event> keys;
        std::optional<std::array<double, 2>> nudge;
    };
    const Case cases[] = {
        {"left", {key(left)}, std::array{-0.005, 0.0}},
        {"right", {key(right)}, std::array{0.005, 0.0}},
        {"up", {key(up)}, std::array{0.0, -0.005}},
        {"down", {key(down)}, std::array{0.0, 0.005}},
        {"shift_is_ten_times", {key(right, true, shift())}, std::array{0.05, 0.0}},
        {"shift_diagonal", {key(up, true, shift()), key(left, true, shift())}, std::array{-0.05, -0.05}},
        {"left_and_right_cancel", {key(left), key(right)}, std::nullopt},
        {"released_keys_do_nothing", {key(left, false)}, std::nullopt},
        {"other_keys", {key(GLFW_KEY_A)}, std::nullopt},
    };
    for (const auto& c : cases) {
        Handles h;
        h.frame();
        h.ctx.request_focus(h.id_of("crop:0"));
        h.frame(c.keys);
        EXPECT_EQ(h.last[0].nudge, c.nudge) << c.name;
        EXPECT_FALSE(h.last[0].activated) << c.name;
        EXPECT_FALSE(h.last[1].nudge) << c.name << ": only the focused handle hears the keys";
    }
}

TEST(CanvasKeys, ReturnElseSpaceActivatesOnce) {
    struct Case {
        const char* name;
        std::vector<shell::Event> keys;
        bool activated;
        bool space_left;  // a Space press still unconsumed after the handles
    };
    const Case cases[] = {
        {"return", {key(GLFW_KEY_ENTER)}, true, false},
        {"space", {key(GLFW_KEY_SPACE)}, true, false},
        {"return_then_space", {key(GLFW_KEY_ENTER), key(GLFW_KEY_SPACE)}, true, true},
        {"nothing", {}, false, false},
    };
    for (const auto& c : cases) {
        Handles h;
        h.frame();
        h.ctx.request_focus(h.id_of("crop:1"));
        h.frame(c.keys);
        EXPECT_EQ(h.last[1].activated, c.activated) << c.name;
        EXPECT_FALSE(h.last[0].activated) << c.name;
        EXPECT_EQ(h.ctx.input().key_pressed(GLFW_KEY_SPACE), c.space_left) << c.name;
    }
}

TEST(CanvasKeys, FocusMovingAwayLeavesTheStoredIdButEndsHasFocus) {
    Handles h;
    h.frame();
    EXPECT_FALSE(has_focus(h.ctx)) << "nothing focused";
    h.ctx.request_focus(h.id_of("crop:0"));
    h.frame();
    ASSERT_TRUE(has_focus(h.ctx));
    h.frame({key(GLFW_KEY_TAB, true, shift())});  // back to the button
    h.frame();
    const Id* stored = h.ctx.get_temp<Id>(Id::of("bn-canvas-handle-focused"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, h.id_of("crop:0"));
    EXPECT_EQ(h.ctx.focused(), Id::of("button"));
    EXPECT_FALSE(has_focus(h.ctx));
    h.frame({key(GLFW_KEY_LEFT)});
    EXPECT_FALSE(h.last[0].nudge) << "a handle without the focus hears no arrows";
}

TEST(CanvasKeys, RegistersItsSquareAndAccessibleValue) {
    Handles h;
    h.frame();
    const kit::WidgetInfo* w = h.ctx.widget("Crop top-right corner");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->value, "right 100%");
    EXPECT_EQ(w->rect, (kit::Rect{{393, 193}, {407, 207}}));
}

}  // namespace
}  // namespace zorva::ui::canvas_keys
