// A seeded mix of docking requests, valid and not, and changes of the panel keys, each step
// handed back as a frame does: after every step the stored workspace is valid, publishing it again changes none of the panel keys, and
// what the settings writer saves reads back to the same workspace.

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/workspace_in_step.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/docking/json.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::docking {
namespace {

using nlohmann::json;

TEST(DockMix, EveryStepLeavesAValidWorkspaceInStepWithTheKeys) {
    auto app = testing_support::demo_app();
    std::mt19937 random(20261229);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* ids[] = {"canvas", "library", "tools", "presets", "Tools"};
    const char* zones[] = {"center", "left", "right", "top", "bottom", "middle"};
    const char* operations[] = {"open", "close", "activate", "float", "move", "moveFloating", "setStackOpen",
                                "resizeStack", "resizeSplit", "spin"};
    const auto panel = [&] { return ids[below(5)]; };
    std::size_t applied = 0;
    for (int step = 0; step < 600; ++step) {
        const int what = below(10);
        if (what < 6) {
            json params{{"operation", operations[below(10)]}, {"panel", panel()}};
            if (below(2)) params["target"] = panel();
            if (below(2)) params["zone"] = zones[below(6)];
            if (below(4) == 0) params["before"] = below(2) ? json(panel()) : json(nullptr);
            if (below(2)) params["rect"] = {below(900), below(600), 150 + below(400), 100 + below(500)};
            params["open"] = below(2) == 0;
            params["height"] = below(3) ? json(below(300)) : json(nullptr);
            params["path"] = json::array();
            for (int i = below(3); i > 0; --i) params["path"].push_back(below(2) == 0);
            params["size"] = {{"FixedFirst", 200 + below(300)}};
            if (command_impl(app, false, params, below(2) == 0)) ++applied;
        } else if (what == 6) {
            ASSERT_TRUE(command_impl(app, true, json::object(), false));
        } else {
            // Another part of the program flips a key, or "ui.set" sets a width.
            auto& s = app.state();
            if (what == 7) s.left_panel = !s.left_panel;
            if (what == 8) s.presets = !s.presets;
            if (what == 9) {
                state::UiState next = s;
                next.left_width = static_cast<float>(100 + below(600));
                if (set_widths(next, json{{"leftWidth", next.left_width}})) s = std::move(next);
            }
            ASSERT_TRUE(reveal_command(app, "panel.edit"));
        }
        // The frame's hand-back: the keys followed, the workspace published and stored.
        Workspace handed = starting_workspace(app.state());
        (void)follow_visibility(handed, app.state());
        publish_visibility(app.state(), handed);
        app.state().docking = handed;
        testing_support::expect_workspace_in_step(app.state(), std::to_string(step));
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(applied, 0u);
}

}  // namespace
}  // namespace zorva::ui::docking
