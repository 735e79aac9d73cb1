// The whole path in frames: a seeded mix of "ui.dock" requests (valid and not), "ui.set" of the
// panel keys and side widths, and tab drags by the pointer, each followed by a frame. After
// every frame the stored workspace is valid, publishing it again changes none of the five
// keys, and what the settings writer saves reads back to the same workspace.

#include <gtest/gtest.h>

#include <imgui.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/control_replies.h"
#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "fixtures/workspace_in_step.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/docking/json.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::docking {
namespace {

using nlohmann::json;

// Random steps reach sequences that nobody would write down by hand. No step has an expected
// result of its own; what is checked is that the same rules hold after each one.
TEST(DockFramesMix, EveryFrameLeavesAValidWorkspaceInStepWithTheKeys) {
    testing_support::Gui gui(1400, 800);
    auto app = testing_support::demo_app();
    app.state().view = state::ViewMode::PhotoGrid;
    app.state().left_panel = app.state().presets = true;
    double time = 0;
    const auto frame = [&](std::vector<shell::Event> events = {}) {
        time += 1.0 / 60;
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        gui.frame(app, time, std::move(events));
    };
    frame();
    frame();

    // The seed is fixed and the standard defines this generator's sequence, so a failure at some
    // step can be repeated.
    std::mt19937 random(29109);
    // A number from 0 to n - 1, for n above zero. The plain remainder gives the same numbers with
    // every standard library, which a standard distribution does not promise.
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // "Presets" with a capital is no panel ID; likewise "aside" is no zone and "fold" no operation
    // in the lists below. They make sure that refused requests are part of the mix.
    const char* ids[] = {"canvas", "library", "tools", "presets", "Presets"};
    const char* zones[] = {"center", "left", "right", "top", "bottom", "aside"};
    const char* operations[] = {"open", "close", "activate", "float", "move", "moveFloating", "setStackOpen",
                                "resizeStack", "resizeSplit", "fold"};
    const char* labels[] = {"Library", "Tools", "Presets"};
    const char* rights[] = {"none", "edit", "crop"};
    std::size_t applied = 0;
    for (int step = 0; step < 400; ++step) {
        // Of ten values, four give a dock request, one a reset, three a "ui.set" and two a drag.
        const int what = below(10);
        if (what < 4) {
            json params{{"operation", operations[below(10)]}, {"panel", ids[below(5)]}};
            if (below(2)) params["target"] = ids[below(5)];
            if (below(2)) params["zone"] = zones[below(6)];
            // Widths run from 150 to 649 and left edges up to 1199, so some windows reach past the
            // right edge of the 1400 wide window.
            if (below(2)) params["rect"] = {below(1200), below(700), 150 + below(500), 100 + below(500)};
            params["open"] = below(2) == 0;
            params["height"] = below(300);
            params["path"] = json::array();
            for (int i = below(3); i > 0; --i) params["path"].push_back(below(2) == 0);
            // The kind and the number are drawn separately, so a ratio may come with 150 or more
            // and a fixed size with less than 1.
            params["size"] = {{below(2) ? "FixedFirst" : "Ratio", below(2) ? 0.3 + below(5) / 10.0 : 150.0 + below(400)}};
            // Refusals are expected here and only successes are counted.
            if (app.run_typed("ui.dock", params)) ++applied;
            frame();
        } else if (what == 4) {
            ASSERT_TRUE(app.run_typed("ui.dock.reset", json::object()));
            frame();
        } else if (what < 8) {
            json set;
            switch (below(5)) {
                case 0: set["leftPanel"] = below(2) == 0; break;
                case 1: set["presets"] = below(2) == 0; break;
                case 2: set["right"] = rights[below(3)]; break;
                // Values from 50 to 749, so both side widths are also asked for outside their
                // limits.
                case 3: set["leftWidth"] = 50 + below(700); break;
                default: set["rightWidth"] = 50 + below(700); break;
            }
            (void)testing_support::reply_of(app, "ui.set", set);
            frame();
        } else {
            // A tab dragged by the pointer to somewhere in the window, one frame a step.
            const std::string label = labels[below(3)];
            std::optional<kit::Rect> tab;
            for (const auto& w : app.kit().widgets())
                if (w.label == label && w.role == kit::Role::Selectable) tab = w.rect;
            // A panel that is hidden or not drawn has no tab to grab; the step still runs its
            // frame.
            if (!tab) {
                frame();
            } else {
                const kit::Pos2 from = tab->center();
                const kit::Pos2 to{static_cast<float>(below(1400)), static_cast<float>(50 + below(740))};
                frame({shell::PointerMoved{from.x, from.y}, shell::PointerButton{from.x, from.y, shell::Button::primary, true, {}}});
                frame({shell::PointerMoved{(from.x + to.x) / 2, (from.y + to.y) / 2}});
                frame({shell::PointerMoved{to.x, to.y}});
                frame({shell::PointerMoved{to.x, to.y}, shell::PointerButton{to.x, to.y, shell::Button::primary, false, {}}});
            }
        }
        testing_support::expect_workspace_in_step(app.state(), std::to_string(step));
        // A fatal failure inside the helper returns only from the helper. Without this the
        // remaining steps would run on a workspace already known to be wrong.
        if (HasFatalFailure()) return;
        // This toast reports a stored layout that could not be restored, which must not happen to
        // one the program made itself. A refused move has a different text and is allowed.
        EXPECT_FALSE(app.state().runtime.toast && app.state().runtime.toast->text.starts_with("Panel layout"))
            << step << ": " << app.state().runtime.toast->text;
    }
    // Guards against a mix in which every dock request was refused and the checks above had little
    // to test.
    EXPECT_GT(applied, 0u);
}

}  // namespace
}  // namespace zorva::ui::docking
