// The whole window in four panel arrangements, painted by the software painter and compared
// with committed references (fixtures/same_picture.h): the default, after "ui.dock.reset",
// the presets panel floating, and the library sharing a tab group with the tools.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fixtures/bars_pictures.h"
#include "fixtures/home_env.h"
#include "zorva/ui/docking/docking.h"

namespace zorva::ui::docking {
namespace {

using nlohmann::json;
using testing_support::BarsFixture;

// Twelve photos in the grid, the first active, every panel shown in its default place.
std::unique_ptr<BarsFixture> all_panels() {
    auto s = testing_support::bar_session(12);
    s.library.view.active = catalog::model::PhotoId{1};
    s.library.view.selection = {catalog::model::PhotoId{1}};
    auto f = std::make_unique<BarsFixture>(std::move(s), 1300, 800);
    f->app.state().right = state::RightPanel::Edit;
    f->app.state().left_panel = f->app.state().presets = true;
    f->app.state().docking.reset();
    // The sidebar's checks of the disk answer in the frame that asks, so that the pictures
    // never depend on a thread's timing.
    f->app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
    testing_support::settle(*f);
    return f;
}

TEST(DockShots, TheWholeWindowInFourArrangements) {
    struct Case {
        const char* name;
        json request;  // none: the default as it is; {} alone: "ui.dock.reset"
    };
    const Case cases[] = {
        {"default", nullptr},
        {"after-reset", json::object()},
        {"presets-floating", {{"operation", "float"}, {"panel", "presets"}, {"rect", {420, 180, 300, 420}}}},
        {"library-with-tools", {{"operation", "move"}, {"panel", "library"}, {"target", "tools"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No home: the sidebar's Local section shows no place of the machine running the test.
        const testing_support::HomeEnv no_home;
        auto f = all_panels();
        if (!c.request.is_null()) {
            const bool reset = c.request.empty();
            auto done = command_impl(f->app, reset, c.request, false);
            ASSERT_TRUE(done) << done.error().message;
        }
        testing_support::settle(*f);
        // The frame as the window showed it (the headless pass draws a first frame of its own,
        // whose scroll areas do not know their content yet).
        testing_support::expect_frame_picture(*f, std::string("dock-") + c.name + ".png", true);
    }
}

}  // namespace
}  // namespace zorva::ui::docking
