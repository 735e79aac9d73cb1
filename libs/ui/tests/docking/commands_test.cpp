// "ui.dock", "ui.dock.reset", the panel a panel command reveals, and the side widths of "ui.set".

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/docking/json.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::docking {
namespace {

using nlohmann::json;
using state::RightPanel;

// Runs the request as "ui.dock" and gives its error message, or an empty string when it was
// accepted. The first false selects an ordinary operation; the reset test passes true there.
std::string dock_error(ZorvaApp& app, const json& params) {
    auto r = command_impl(app, false, params, false);
    return r ? std::string() : r.error().message;
}

// All the cases share one application. That works only because a refused request leaves no trace,
// which is checked after each of them.
TEST(DockCommands, RefusedRequestsNameTheirFaultAndChangeNothing) {
    auto app = testing_support::demo_app();
    app.state().left_panel = app.state().presets = true;
    const std::string OPERATIONS =
        "operation must be open, close, activate, float, move, moveFloating, resizeSplit, setStackOpen or resizeStack";
    struct Case {
        const char* params;
        std::string error;
    };
    // The cases also fix the order of the checks. An unknown operation without a panel is told
    // "panel is required", and its name is questioned only once a panel is given; resizeSplit asks
    // for its path and size instead of a panel. A "before" with a side zone is refused even when
    // it is null, a value that a center move accepts.
    const Case cases[] = {
        {R"({})", "operation is required"},
        {R"({"operation": 3})", "operation is required"},
        {R"({"operation": "close", "panel": "canvas"})", "this panel does not allow the requested docking operation"},
        {R"({"operation": "close", "panel": "Tools"})", "Unknown panel: Tools"},
        {R"({"operation": "move", "panel": "presets", "target": "canvas"})",
         "this panel does not allow the requested docking operation"},
        {R"({"operation": "move", "panel": "presets"})", "target is required"},
        {R"({"operation": "move", "panel": "presets", "target": "tools", "zone": "middle"})",
         "zone must be center, left, right, top or bottom"},
        {R"({"operation": "move", "panel": "presets", "target": "tools", "zone": "left", "before": null})",
         "before only applies to a center move"},
        {R"({"operation": "move", "panel": "presets", "target": "tools", "before": 3})",
         "before must be a panel ID or null"},
        {R"({"operation": "move", "panel": "presets", "target": "tools", "before": "grid"})", "Unknown panel: grid"},
        {R"({"operation": "spin"})", "panel is required"},
        {R"({"operation": "spin", "panel": "tools"})", OPERATIONS},
        {R"({"operation": "float", "panel": "tools", "rect": [1, 2, 3]})", "rect must be [x,y,width,height]"},
        {R"({"operation": "float", "panel": "tools"})", "rect must be [x,y,width,height]"},
        {R"({"operation": "float", "panel": "tools", "rect": [1, 2, "3", 4]})", "rect values must be finite and bounded"},
        {R"({"operation": "float", "panel": "tools", "rect": [1, 2, 2000000, 4]})",
         "rect values must be finite and bounded"},
        {R"({"operation": "moveFloating", "panel": "tools", "rect": [1, 2, 300, 4]})",
         "source panel is not present in the docking layout"},
        {R"({"operation": "setStackOpen", "panel": "tools", "open": "yes"})", "open must be a boolean"},
        {R"({"operation": "resizeStack", "panel": "tools", "height": -1})", "height must be finite and bounded"},
        {R"({"operation": "resizeStack", "panel": "tools", "height": "tall"})", "height must be finite and bounded"},
        {R"({"operation": "resizeStack", "panel": "tools"})", "height is required"},
        {R"({"operation": "resizeSplit", "size": {"Ratio": 0.5}})", "path is required"},
        {R"({"operation": "resizeSplit", "path": []})", "size is required"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dock_error(app, zorva::json::parse_text(c.params)), c.error) << c.params;
        // No workspace was stored before, and a refused request must not leave behind the default
        // it may have worked on.
        EXPECT_FALSE(app.state().docking) << c.params;
        EXPECT_TRUE(app.state().left_panel && app.state().presets) << c.params;
    }
}

// A chain of requests on one application, each starting from the workspace the one before it left.
// The expected panel lists hold only in this order.
TEST(DockCommands, OperationsChangeTheStoredWorkspace) {
    auto app = testing_support::demo_app();
    app.state().left_panel = app.state().presets = true;
    // Nothing is stored yet, so the command has to start from an arrangement made from the panel
    // keys. No zone is given either, and the panel joins the target's tab group as with "center".
    auto moved = command_impl(app, false, json{{"operation", "move"}, {"panel", "presets"}, {"target", "tools"}}, false);
    ASSERT_TRUE(moved) << moved.error().message;
    ASSERT_TRUE(app.state().docking);
    EXPECT_TRUE(app.state().docking->layout.same_group(Panel::Presets, Panel::Tools));
    EXPECT_EQ(app.state().docking->layout.panels(),
              (std::vector<Panel>{Panel::Library, Panel::Canvas, Panel::Tools, Panel::Presets}));
    // The reply carries the workspace as it is after the change, in the same form that
    // workspace_value gives.
    EXPECT_EQ((*moved)["docking"], workspace_value(*app.state().docking));

    // The same target is refused for a center move, since the document view shares no tab group. A
    // side zone splits the space beside it instead, and the presets panel now comes just before it
    // in the list.
    ASSERT_TRUE(command_impl(app, false,
                             json{{"operation", "move"}, {"panel", "presets"}, {"target", "canvas"}, {"zone", "left"}},
                             false));
    EXPECT_EQ(app.state().docking->layout.panels(),
              (std::vector<Panel>{Panel::Library, Panel::Presets, Panel::Canvas, Panel::Tools}));

    // An action given whole wins over an operation.
    ASSERT_TRUE(command_impl(app, false,
                             json{{"action", {{"Close", {{"panel", "library"}}}}}, {"operation", "close"},
                                  {"panel", "tools"}},
                             false));
    EXPECT_FALSE(app.state().left_panel);
    // The request also asked to close the tools through "operation". They are still there, so that
    // part was ignored.
    EXPECT_TRUE(app.state().docking->contains(Panel::Tools));

    ASSERT_TRUE(command_impl(app, false, json{{"operation", "float"}, {"panel", "tools"}, {"rect", {5, 6, 300, 400}}},
                             false));
    EXPECT_EQ(app.state().right_width, 300) << "published from the window";
    // Only the refusal of an unknown action is checked, not its wording.
    EXPECT_EQ(dock_error(app, json{{"action", {{"Spin", nullptr}}}}).empty(), false);
}

// Both panels are on before the reset, so the test shows the reset turning them off in the
// workspace and in the keys. Opening them again must work in either order.
TEST(DockCommands, ResetHidesTheLibraryAndPresetsAndOpenBringsThemBack) {
    for (const bool presets_first : {true, false}) {
        auto app = testing_support::demo_app();
        app.state().left_panel = app.state().presets = true;
        ASSERT_TRUE(command_impl(app, true, json::object(), false));
        // Refers to the workspace in the state and is read only before the open requests change
        // it. The checks after those go through the state again.
        const Workspace& w = *app.state().docking;
        EXPECT_EQ(w.layout.panels(), (std::vector<Panel>{Panel::Canvas, Panel::Tools}));
        ASSERT_EQ(w.hidden.size(), 2u);
        EXPECT_EQ(w.hidden[0].first, Panel::Library);
        EXPECT_FALSE(app.state().left_panel);
        EXPECT_FALSE(app.state().presets);
        // An ASSERT leaves only the function it stands in. A failure here ends this lambda and is
        // recorded, but the test itself goes on.
        const auto open = [&](const char* p) {
            ASSERT_TRUE(command_impl(app, false, json{{"operation", "open"}, {"panel", p}}, false));
        };
        if (presets_first) {
            open("presets");
            EXPECT_EQ(app.state().docking->layout.panels(), (std::vector<Panel>{Panel::Canvas, Panel::Presets, Panel::Tools}));
            open("library");
            // Back as the left part of the root, 268 wide: the default again.
            EXPECT_EQ(*app.state().docking, Workspace::standard());
        } else {
            open("library");
            // Beside the document view, on its left.
            EXPECT_EQ(app.state().docking->layout.panels(), (std::vector<Panel>{Panel::Library, Panel::Canvas, Panel::Tools}));
        }
        EXPECT_TRUE(app.state().left_panel);
    }
}

// Follows a single stack entry through its height, its folding and its activation, starting from a
// small workspace written by hand with the tools open at a height of 120.
TEST(DockCommands, StackOperations) {
    auto app = testing_support::demo_app();
    Workspace w;
    w.layout.root = split(SizeKind::Ratio, 0.5f, model::tabs<Panel>({Panel::Canvas}),
                          model::stack<Panel>({{Panel::Tools, true, 120.0f}}));
    app.state().docking = w;
    app.state().right = RightPanel::Edit;
    // A null height is a valid value that takes the fixed height away. Leaving the height out is a
    // different matter and is refused as missing.
    ASSERT_TRUE(command_impl(app, false, json{{"operation", "resizeStack"}, {"panel", "tools"}, {"height", nullptr}}, false));
    // Looks the entry up in the state on every call and returns a copy, so each check sees what
    // the latest command stored.
    const auto stack_entry = [&] {
        const auto& root = std::get<model::Split<Panel>>(app.state().docking->layout.root->value);
        return std::get<model::Stack<Panel>>(root.second->value).entries.at(0);
    };
    EXPECT_EQ(stack_entry().height, std::nullopt);
    ASSERT_TRUE(command_impl(app, false, json{{"operation", "resizeStack"}, {"panel", "tools"}, {"height", -0.0}}, false));
    ASSERT_TRUE(stack_entry().height);
    // Negative zero is accepted although -1 is refused, but it is stored without its sign. It
    // compares equal to 0, so only the sign bit can show the difference.
    EXPECT_FALSE(std::signbit(*stack_entry().height));
    ASSERT_TRUE(command_impl(app, false, json{{"operation", "setStackOpen"}, {"panel", "tools"}, {"open", false}}, false));
    EXPECT_FALSE(stack_entry().open);
    // A folded entry is still in the layout but does not count as exposed. Activating it must
    // therefore unfold it, which the next request checks.
    EXPECT_FALSE(app.state().docking->exposed(Panel::Tools));
    ASSERT_TRUE(command_impl(app, false, json{{"operation", "activate"}, {"panel", "tools"}}, false));
    EXPECT_TRUE(stack_entry().open);
}

// Only some commands bring the tools forward. The test first hides them behind another tab, then
// runs commands that must leave that alone and one that must not.
TEST(DockCommands, PanelCommandsRevealTheToolsPanel) {
    auto app = testing_support::demo_app();
    app.state().left_panel = true;
    app.state().presets = true;
    app.state().right = RightPanel::Edit;
    // Placed before the tools in their group, the moved presets tab also becomes the active one,
    // so the tools are present but not exposed.
    ASSERT_TRUE(command_impl(app, false, json{{"operation", "move"}, {"panel", "presets"}, {"target", "tools"},
                                              {"zone", "center"}, {"before", "tools"}},
                             false));
    EXPECT_FALSE(app.state().docking->exposed(Panel::Tools)) << "the presets tab went in front of it";
    const Workspace before = *app.state().docking;
    for (const char* id : {"tool.none", "panel.close", "view.clipping"}) {
        // The call succeeds for these commands too; having nothing to reveal is not an error.
        ASSERT_TRUE(reveal_command(app, id));
        EXPECT_EQ(*app.state().docking, before) << id;
    }
    ASSERT_TRUE(reveal_command(app, "section.light"));
    EXPECT_TRUE(app.state().docking->exposed(Panel::Tools));
    // Only the key is changed, so the workspace still has the tools in it. The reveal has to go by
    // the key and leave the workspace as it is.
    app.state().right = RightPanel::None;
    const Workspace now = *app.state().docking;
    ASSERT_TRUE(reveal_command(app, "panel.info"));
    EXPECT_EQ(*app.state().docking, now) << "closed tools: nothing to bring forward";

    // A closed tools panel comes back through its key and the command together.
    auto fresh = testing_support::demo_app();
    fresh.state().right = RightPanel::Info;
    ASSERT_TRUE(fresh.run_typed("panel.edit", json::object()));
    ASSERT_TRUE(fresh.state().docking);
    EXPECT_TRUE(fresh.state().docking->exposed(Panel::Tools));
}

// A toggle that looked only at the key would close a panel the user cannot see. These checks fix
// the rule that a panel behind another tab is brought forward first and closed by the next
// request.
TEST(DockCommands, PanelTogglesAskWhetherThePanelIsOnScreen) {
    auto app = testing_support::demo_app();
    app.state().presets = true;
    app.state().right = RightPanel::Info;
    ASSERT_TRUE(command_impl(app, false, json{{"operation", "move"}, {"panel", "presets"}, {"target", "tools"},
                                              {"before", "tools"}},
                             false));
    // The Info tab behind the presets panel: asking for it brings it forward instead of closing it.
    ASSERT_TRUE(app.run_typed("panel.info", json::object()));
    EXPECT_EQ(app.state().right, RightPanel::Info);
    EXPECT_TRUE(app.state().docking->exposed(Panel::Tools));
    // The same command again, but now the panel is on screen, so this time it closes.
    ASSERT_TRUE(app.run_typed("panel.info", json::object()));
    EXPECT_EQ(app.state().right, RightPanel::None);
    // The presets panel behind the tools tab: turned on again and brought forward.
    app.state().right = RightPanel::Edit;
    // Brings the tools in front again, which puts the presets tab behind them. The assertion that
    // follows confirms this starting point, without which the toggle below would simply close the
    // presets.
    ASSERT_TRUE(reveal_command(app, "panel.edit"));
    ASSERT_FALSE(app.state().docking->exposed(Panel::Presets));
    ASSERT_TRUE(app.run_typed("panel.presets", json::object()));
    EXPECT_TRUE(app.state().presets);
    EXPECT_TRUE(app.state().docking->exposed(Panel::Presets));
    ASSERT_TRUE(app.run_typed("panel.presets", json::object()));
    EXPECT_FALSE(app.state().presets);
}

// Works on a bare state without an application. Each time the width keys are written first and the
// request is passed after them, because set_widths limits the values in the state and carries them
// over to the workspace.
TEST(DockCommands, UiSetWidthsReachTheWorkspace) {
    auto app = testing_support::demo_app();
    state::UiState s;
    s.left_width = 1000;
    s.docking = Workspace::standard();
    ASSERT_TRUE(set_widths(s, json{{"leftWidth", 1000}}));
    // The requested 1000 is cut to the library's greatest width, and the split gets the limited
    // value, not the one in the request.
    EXPECT_EQ(s.left_width, 480);
    EXPECT_EQ(std::get<model::Split<Panel>>(s.docking->layout.root->value).size, SplitSize::fixed_first(480));

    s.right_width = 10;
    // The request names no width. The key is still brought within its limits, from 10 to 250, but
    // the tools' split keeps its size: the expected workspace differs from the standard one only
    // by the 480 set before.
    ASSERT_TRUE(set_widths(s, json{{"language", "de"}}));
    EXPECT_EQ(s.right_width, 250) << "clamped all the same";
    EXPECT_EQ(*s.docking, ([] {
                  Workspace w = Workspace::standard();
                  std::get<model::Split<Panel>>(w.layout.root->value).size = SplitSize::fixed_first(480);
                  return w;
              })());

    // A hidden panel's saved place, and a floating window's width.
    ASSERT_TRUE(s.docking->set_visible(Panel::Library, false));
    ASSERT_TRUE(s.docking->apply(Action{model::actions::Float<Panel>{Panel::Tools, {1, 2, 300, 400}}}));
    s.left_width = 300;
    s.right_width = 260;
    ASSERT_TRUE(set_widths(s, json{{"leftWidth", 300}, {"rightWidth", 260}}));
    EXPECT_EQ(s.docking->hidden.at(0).second.size, SplitSize::fixed_first(300));
    // Only the window's width follows the key, from 300 to 260; its position and height stay.
    EXPECT_EQ(s.docking->layout.floating.at(0).rect, (model::FloatRect{1, 2, 260, 400}));

    state::UiState broken;
    // An empty workspace has no document view, so the call reports what is wrong with it instead
    // of setting a width.
    broken.docking = Workspace{};
    EXPECT_EQ(set_widths(broken, json{{"leftWidth", 300}}).error(),
              "The panel layout must contain its document view and bounded hidden panels");
}

}  // namespace
}  // namespace zorva::ui::docking
