// The dock area in the application's frames: the first frame's arrangement taken from the
// panel keys, keys changed between frames, stored layouts that cannot be restored, the
// frame's dock actions, a panel command during a tab drag, a central area with no height and
// the document view's background per view.

#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "fixtures/renders_back.h"
#include "fixtures/workspace_print.h"
#include "quarn/ui/docking/surface.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/docking/area.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::docking {
namespace {

using nlohmann::json;
using state::RightPanel;
using state::ViewMode;
namespace act = model::actions;
namespace surface = quarn::ui::docking::surface;

constexpr float GAP = 4;  // the dock's divider between split children

// The demo library's application in a window without a display, one frame at a time.
struct DockApp {
    // The stored workspace is dropped and the keys are set by hand, so the first frame has to
    // build its arrangement from the panel keys and not from whatever the demo application starts
    // with. A test that needs other keys or a stored layout sets them before its first frame.
    explicit DockApp(float width = 1400, float height = 800) : gui(width, height), app(testing_support::demo_app()) {
        app.state().docking.reset();
        app.state().left_panel = app.state().presets = true;
        app.state().right = RightPanel::Edit;
        app.state().view = ViewMode::PhotoGrid;
    }
    // Moves the clock on by a sixtieth of a second and hands the events to that one frame. Press,
    // move and release therefore go in separate calls whenever the test needs the dock to see them
    // one after another.
    void frame(std::vector<shell::Event> events = {}) {
        time += 1.0 / 60;
        // Nothing uploads the font atlas in a window without a display, so it gets an arbitrary
        // non-zero texture ID before every frame.
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        gui.frame(app, time, std::move(events));
    }
    // Two frames: the first of an application draws nothing.
    void settle() {
        frame();
        frame();
    }
    // Gives a copy of the first entry with exactly this name, so a rectangle read before a frame
    // can still be used after it. The tests take an empty result to mean that the panel was not
    // drawn.
    std::optional<NamedRect> registered(std::string_view name) const {
        for (const auto& w : app.control_state().widget_registry)
            if (w.name == name) return w;
        return std::nullopt;
    }
    // Both the label and the role must match, since the same text may belong to widgets of
    // different kinds. The copy keeps the widget's rectangle and ID for use in a later frame.
    std::optional<kit::WidgetInfo> widget(std::string_view label, kit::Role role) const {
        for (const auto& w : app.kit().widgets())
            if (w.label == label && w.role == role) return w;
        return std::nullopt;
    }
    // Dock tabs are found as Selectable widgets, so a button or text with the same label is not
    // mistaken for one.
    std::optional<kit::WidgetInfo> tab(std::string_view label) const { return widget(label, kit::Role::Selectable); }
    // A drag lives in the kit's temporary storage under an ID derived from the dock area's own.
    // The type and the ID must both match those the surface uses, otherwise this would report no
    // drag at all and the checks that a drag has ended would prove nothing.
    bool dragging() const {
        return app.kit().get_temp<surface::Drag<Panel>>(surface::ChromeIds{kit::Id::of(DOCK_AREA_ID)}.drag()) != nullptr;
    }
    // Needs a workspace in the state, so call it only after a frame or a command has stored one.
    // It returns a reference into the live state: a test that compares across frames has to copy
    // the result first.
    const Workspace& stored() const { return *app.state().docking; }
    std::string toast() const { return app.state().runtime.toast ? app.state().runtime.toast->text : ""; }
    // The seconds the toast still has to run on the application's input clock, or 0 without a
    // toast.
    double toast_seconds() const {
        return app.state().runtime.toast ? app.state().runtime.toast->until - app.input_time() : 0;
    }

    // Members are constructed in this order and destroyed in reverse, so the window is there
    // before the application and outlives it.
    testing_support::Gui gui;
    ZorvaApp app;
    double time = 0;
};

// The move comes before the button, so the pointer is already at the spot when the press is
// handled in the same frame.
std::vector<shell::Event> press_at(kit::Pos2 p) {
    return {shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}}};
}
std::vector<shell::Event> move_to(kit::Pos2 p) { return {shell::PointerMoved{p.x, p.y}}; }
std::vector<shell::Event> release_at(kit::Pos2 p) {
    return {shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}}};
}

// One width within its limits and one below them: 300 is kept, 200 is raised to 250. The test
// checks the drawn rectangles, the stored workspace and the keys, which must all agree.
TEST(DockAreaFrames, TheFirstFrameTakesTheSideWidthsWithinTheirLimits) {
    DockApp d;
    d.app.state().left_width = 300;
    d.app.state().right_width = 200;
    d.settle();
    const auto library = d.registered("panel:left_panel");
    const auto tools = d.registered("panel:right_panel");
    const auto presets = d.tab("Presets");
    ASSERT_TRUE(library && tools && presets);
    EXPECT_EQ(library->x, 0);
    EXPECT_EQ(library->width, 300);
    EXPECT_EQ(tools->width, 250) << "raised to the tools panel's least width";
    EXPECT_EQ(tools->x + tools->width, 1400 - 48) << "beside the tool strip";
    // Worked from the right edge: the tools panel starts at 1400 - 48 - 250 = 1102, the divider
    // takes 4, so the presets panel ends at 1098. Its tab starts at its left edge, 798, which
    // leaves 300.
    EXPECT_EQ(tools->x - GAP - presets->rect.min.x, 300) << "the presets panel keeps its default width";
    ASSERT_TRUE(d.app.state().docking);
    Workspace want = Workspace::standard();
    // The default is a split with the library first, whose second child ends in another split with
    // the tools last. That is why the left width is the first size of the root and the right width
    // the second size of the inner split.
    auto& root = std::get<model::Split<Panel>>(want.layout.root->value);
    root.size = SplitSize::fixed_first(300);
    std::get<model::Split<Panel>>(root.second->value).size = SplitSize::fixed_second(250);
    EXPECT_EQ(d.stored(), want);
    // The raised width is written back to the key too, so key and split do not disagree on the
    // next frame.
    EXPECT_EQ(d.app.state().right_width, 250);
    EXPECT_EQ(d.toast(), "");
}

// With both keys off from the start the two panels are recorded as hidden, library first. Turning
// them on in either order must find a sensible place, although the neighbour a panel was recorded
// beside may itself still be hidden.
TEST(DockAreaFrames, KeysOffGiveHiddenPanelsThatComeBackInEitherOrder) {
    for (const bool presets_first : {true, false}) {
        SCOPED_TRACE(presets_first ? "presets first" : "library first");
        DockApp d;
        // Set before the first frame, so the panels are hidden while the arrangement is being
        // built and are never shown.
        d.app.state().left_panel = d.app.state().presets = false;
        d.settle();
        EXPECT_FALSE(d.registered("panel:left_panel"));
        EXPECT_TRUE(d.registered("panel:right_panel"));
        EXPECT_FALSE(d.tab("Presets"));
        EXPECT_EQ(d.stored().layout.panels(), (std::vector<Panel>{Panel::Canvas, Panel::Tools}));
        ASSERT_EQ(d.stored().hidden.size(), 2u);
        EXPECT_EQ(d.stored().hidden[0].first, Panel::Library) << "closed first";
        EXPECT_EQ(d.stored().hidden[1].first, Panel::Presets);

        if (presets_first) {
            d.app.state().presets = true;
            d.frame();
            EXPECT_TRUE(d.tab("Presets"));
            // The expected layout is the default for the present keys with the library taken out.
            // Only the layouts are compared at this step; the whole workspace is compared once the
            // library is back too.
            Workspace want = adjusted_default(d.app.state());
            ASSERT_TRUE(want.set_visible(Panel::Library, false));
            EXPECT_EQ(d.stored().layout, want.layout) << "the presets panel at its default place";
            d.app.state().left_panel = true;
            d.frame();
            EXPECT_EQ(d.stored(), adjusted_default(d.app.state())) << "both back where the default has them";
        } else {
            d.app.state().left_panel = true;
            d.frame();
            d.frame();
            const auto library = d.registered("panel:left_panel");
            ASSERT_TRUE(library && d.app.bridge().geometry().canvas_rect);
            EXPECT_EQ(library->x, 0);
            // The presets panel is still hidden, so the document view is the library's direct
            // neighbour, one divider of 4 to its right.
            EXPECT_EQ(library->x + library->width + GAP, d.app.bridge().geometry().canvas_rect->x) << "at the document view's left";
            EXPECT_FALSE(d.tab("Presets"));
        }
        EXPECT_TRUE(d.stored().validate());
        EXPECT_EQ(d.toast(), "");
    }
}

TEST(DockAreaFrames, PresetsKeyTurnedOffAndOnBetweenFrames) {
    DockApp d;
    d.settle();
    // A copy, because stored() refers to the workspace that the next frames change.
    const Workspace before = d.stored();
    ASSERT_TRUE(d.tab("Presets"));
    // Only the key is written, with no command run. The next frame has to notice the difference
    // and hide the panel in the workspace.
    d.app.state().presets = false;
    d.frame();
    EXPECT_FALSE(d.tab("Presets"));
    ASSERT_EQ(d.stored().hidden.size(), 1u);
    EXPECT_EQ(d.stored().hidden[0].first, Panel::Presets);
    d.app.state().presets = true;
    d.frame();
    EXPECT_TRUE(d.tab("Presets"));
    EXPECT_EQ(d.stored(), before) << "restored at the place it was recorded with";
}

// Both layouts hold each of the four panels exactly once, so the place of the document view is the
// one thing that differs from a layout that could be restored.
TEST(DockAreaFrames, AStoredLayoutThatCannotBeRestoredGivesWayToTheDefault) {
    // The document view is taken out of the split tree and put in a floating window, while the
    // other three panels stay docked.
    const auto floating_canvas = [] {
        Workspace w = Workspace::standard();
        w.layout.root = split(SizeKind::FixedFirst, 268, model::Node<Panel>{model::Tabs<Panel>{{Panel::Library}, 0}},
                              model::Node<Panel>{model::Tabs<Panel>{{Panel::Tools, Panel::Presets}, 0}});
        w.layout.floating.push_back({{Panel::Canvas}, 0, {100, 100, 400, 300}});
        return w;
    };
    // The document view stays docked but has the presets panel as a second tab in its group.
    const auto shared_canvas = [] {
        Workspace w = Workspace::standard();
        w.layout.root = split(SizeKind::FixedFirst, 268, model::Node<Panel>{model::Tabs<Panel>{{Panel::Library}, 0}},
                              split(SizeKind::FixedSecond, 270,
                                    model::Node<Panel>{model::Tabs<Panel>{{Panel::Canvas, Panel::Presets}, 0}},
                                    model::Node<Panel>{model::Tabs<Panel>{{Panel::Tools}, 0}}));
        return w;
    };
    struct Case {
        const char* what;
        Workspace stored;
        const char* why;
    };
    const Case cases[] = {
        {"the document view floats", floating_canvas(), "The document view cannot float"},
        {"the document view shares a tab group", shared_canvas(), "The document view cannot share a tab group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockApp d;
        // Differs from the 268 used in the stored layouts, so the check on the drawn library width
        // can tell a default adjusted to the key from a size left over from the refused layout.
        d.app.state().left_width = 320;
        d.app.state().docking = c.stored;
        d.settle();
        EXPECT_EQ(d.toast(), std::string("Panel layout could not be restored: ") + c.why);
        // The tolerance leaves room for the time that passes while settling: two frames of a
        // sixtieth of a second are about 0.033 seconds.
        EXPECT_NEAR(d.toast_seconds(), 8, 0.05);
        EXPECT_EQ(d.stored(), adjusted_default(d.app.state()));
        EXPECT_EQ(d.registered("panel:left_panel")->width, 320) << "the default adjusted from the side widths";
        EXPECT_TRUE(d.tab("Presets"));
    }
}

// The library is hidden, so a move onto it has no destination and is refused. The second action in
// the same batch does not depend on the first and must still be applied.
TEST(DockAreaFrames, ARefusedActionIsToastedAndTheNextStillRuns) {
    DockApp d;
    d.app.state().left_panel = false;
    d.settle();
    const std::vector<Action> actions{
        Action{act::Move<Panel>{Panel::Presets, Panel::Library, Placement::tab()}},
        Action{act::Float<Panel>{Panel::Tools, {200, 150, 300, 400}}},
    };
    // Called directly between frames, so the effects checked next come from these two actions and
    // not from any pointer input.
    run_surface_actions(d.app, d.app, actions);
    // The later success does not replace the message of the earlier refusal.
    EXPECT_EQ(d.toast(), "Panel move was not applied: docking destination is no longer present");
    EXPECT_NEAR(d.toast_seconds(), 8, 0.05);
    ASSERT_EQ(d.stored().layout.floating.size(), 1u);
    EXPECT_EQ(d.stored().layout.floating[0].panels, std::vector<Panel>{Panel::Tools});
    EXPECT_FALSE(d.stored().layout.same_group(Panel::Presets, Panel::Tools)) << "the refused move left presets alone";
    d.frame();
    EXPECT_TRUE(d.stored().validate());
    // The tools panel floats in a window 300 wide, and that width becomes the side width key.
    EXPECT_EQ(d.app.state().right_width, 300) << "published from the window";
}

// The layout changes in the middle of a frame that also carries drag input. An action worked out
// against the old layout must not be applied to the new one, whether the tab is let go in that
// very frame or in the next.
TEST(DockAreaFrames, APanelCommandDuringTheFrameEndsTheDragAndDropsItsActions) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "the tab let go in that frame" : "the tab still held");
        DockApp d;
        d.app.state().right = RightPanel::Remove;  // the tools body offers "Find Dust Spots"
        d.settle();
        const auto presets = d.tab("Presets");
        const auto back = d.widget("Find Dust Spots", kit::Role::Button);
        ASSERT_TRUE(presets && back);
        const kit::Pos2 grab = presets->rect.center();
        const kit::Pos2 over_canvas{d.app.bridge().geometry().canvas_rect->x + 60, d.app.bridge().geometry().canvas_rect->y + 200};
        d.frame(press_at(grab));
        // The drag is built up a frame at a time: the press, a move well away from the tab, then a
        // move over the document view. The assertion after these makes sure that a drag is really
        // running before the command interferes.
        d.frame(move_to({grab.x - 100, grab.y + 100}));
        d.frame(move_to(over_canvas));
        ASSERT_TRUE(d.dragging());

        // The tools body's button runs a command that hides the library through its key alone,
        // as other parts of the program may (no docking command sees it).
        testing_support::answer_commands(d.app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (id != "spot.findDust") return std::nullopt;
            d.app.state().left_panel = false;
            d.app.state().right = RightPanel::Edit;
            return json::object();
        });
        // What is stored now, with the library hidden and nothing else changed. Had the dragged
        // presets tab been dropped, its new place would show up as a difference.
        Workspace want = d.stored();
        ASSERT_TRUE(want.set_visible(Panel::Library, false));
        // Activates the button by its ID, because the pointer is busy holding the tab. The request
        // is made before the frame, so the command runs in the same frame as the move or release
        // below.
        d.app.kit().accessibility_action(back->id, kit::Action::Activate);
        const kit::Pos2 at{over_canvas.x + 5, over_canvas.y};
        d.frame(released ? release_at(at) : move_to(at));
        EXPECT_EQ(d.app.state().right, RightPanel::Edit) << "the button ran";
        EXPECT_FALSE(d.dragging()) << "the drag ended with the layout it began on";
        EXPECT_EQ(d.stored(), want) << "the frame's drop was not applied";
        // For the held tab this is its first release, for the other case a second one. In neither
        // case may anything be left of the drag to act on it.
        d.frame(release_at(at));
        EXPECT_EQ(d.stored(), want) << "nor a drop of the ended drag";
        // Covers both "Panel move was not applied" and "Panel layout could not be restored", while
        // other toasts are allowed.
        EXPECT_FALSE(d.toast().starts_with("Panel")) << d.toast();
        EXPECT_FALSE(d.app.state().left_panel);
    }
}

TEST(DockAreaFrames, ATabDroppedOnAnotherGroupRunsAsADockCommand) {
    DockApp d;
    d.settle();
    const auto presets = d.tab("Presets");
    const auto tools = d.tab("Tools");
    ASSERT_TRUE(presets && tools);
    const kit::Pos2 grab = presets->rect.center();
    // A point 40 to the right of the Tools tab at the height of the tabs, so the drop lands on the
    // group's tab strip and not on the tab itself or the panel's body.
    const kit::Pos2 strip{tools->rect.max.x + 40, tools->rect.center().y};
    d.frame(press_at(grab));
    d.frame(move_to({grab.x - 100, grab.y + 100}));
    d.frame(move_to(strip));
    d.frame(release_at(strip));
    EXPECT_TRUE(d.stored().layout.same_group(Panel::Presets, Panel::Tools));
    EXPECT_FALSE(d.dragging());
    // Moving a panel to another group does not hide it, so its key stays on.
    EXPECT_TRUE(d.app.state().presets);
    EXPECT_EQ(d.toast(), "");
}

// Two situations: an application that never has room for the dock, and one that loses the room
// during a drag. Neither may lose the workspace.
TEST(DockAreaFrames, ACentralAreaWithNoHeightDrawsNoDockAndEndsADrag) {
    {
        DockApp d(800, 42);  // the top bar takes it all
        d.settle();
        EXPECT_FALSE(d.registered("panel:right_panel"));
        EXPECT_FALSE(d.app.bridge().geometry().canvas_rect);
        ASSERT_TRUE(d.app.state().docking) << "the prepared workspace is stored all the same";
        EXPECT_TRUE(d.stored().validate());
    }
    DockApp d;
    d.settle();
    const Workspace before = d.stored();
    const auto presets = d.tab("Presets");
    ASSERT_TRUE(presets);
    const kit::Pos2 grab = presets->rect.center();
    d.frame(press_at(grab));
    d.frame(move_to({grab.x - 300, grab.y + 200}));
    ASSERT_TRUE(d.dragging());
    // The window shrinks while the tab is held. The dock is not drawn in the next frame, so the
    // drag has to be ended there without the dock's own input handling.
    ImGui::GetIO().DisplaySize.y = 42;
    d.frame(move_to({grab.x - 310, grab.y + 200}));
    EXPECT_FALSE(d.dragging());
    EXPECT_FALSE(d.registered("panel:right_panel"));
    // With the height back the dock is drawn again and gets the release. If the drag had survived
    // the short frame, this would drop the tab.
    ImGui::GetIO().DisplaySize.y = 800;
    d.frame(release_at({grab.x - 310, grab.y + 200}));
    EXPECT_EQ(d.stored(), before) << "no action came of it";
}

TEST(DockAreaFrames, EachFrameThatDrawsTheGridIsCountedWithItsTime) {
    DockApp d;
    d.settle();
    // Taken as the starting count because settling has already drawn grid frames; the checks below
    // are relative to it.
    const auto grids = d.app.perf().grid_frames;
    d.frame();
    EXPECT_EQ(d.app.perf().grid_frames, grids + 1);
    EXPECT_GT(d.app.perf().grid_ms, 0);
    d.app.state().view = ViewMode::Detail;
    // No measured time can be negative, so finding -1 after the frame shows that the loupe did not
    // write a grid time.
    d.app.perf().grid_ms = -1;
    d.frame();
    EXPECT_EQ(d.app.perf().grid_frames, grids + 1) << "the loupe is no grid frame";
    EXPECT_EQ(d.app.perf().grid_ms, -1);
    d.app.state().view = ViewMode::SquareGrid;
    d.frame();
    // One for the photo grid and one for the square grid; the loupe frame between them added
    // nothing.
    EXPECT_EQ(d.app.perf().grid_frames, grids + 2);
}

// Draws each view without a display and reads pixels from the picture, since the background cannot
// be seen in the widget lists.
TEST(DockAreaFrames, TheDocumentViewsBackgroundFollowsTheView) {
    struct Case {
        ViewMode view;
        softpaint::Color32 background;
    };
    const Case cases[] = {
        {ViewMode::People, {0x0f, 0x0f, 0x0f, 255}},
        {ViewMode::Detail, {0x1c, 0x1c, 0x1c, 255}},
        {ViewMode::Compare, {0x1c, 0x1c, 0x1c, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        DockApp d(1000, 700);
        d.app.state().view = c.view;
        d.app.state().filmstrip = false;
        d.settle();
        // Done before the picture is taken, after the frames that settle the view.
        testing_support::renders_taken_and_failures_forgotten(d.app);
        const auto shot = d.app.headless_screenshot(true);
        ASSERT_TRUE(shot) << shot.error();
        ASSERT_TRUE(d.app.bridge().geometry().canvas_rect);
        const auto& r = *d.app.bridge().geometry().canvas_rect;
        // The document view's bottom corners, above the bottom bar, away from what a view draws.
        for (const float x : {r.x + 2, r.x + r.width - 3}) {
            // Pixels are stored row by row, so the index is row * width + column: row 600, column
            // 2 of a picture 1000 wide is 600002. The row is cut to a whole number before the
            // multiplication; a fraction left in it would shift the column.
            const auto px = shot->pixels[static_cast<std::size_t>(r.y + r.height - 3) * shot->width +
                                         static_cast<std::size_t>(x)];
            EXPECT_EQ(px, c.background) << x;
        }
    }
}

}  // namespace
}  // namespace zorva::ui::docking
