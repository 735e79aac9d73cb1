// The whole window with every panel in its default place, drawn by the window's renderer and
// read back from the window, against the software painter's reference of the same frame.

#include <gtest/gtest.h>

#include <any>
#include <array>
#include <filesystem>
#include <optional>

#include "fixtures/bars_fixture.h"
#include "fixtures/home_env.h"
#include "fixtures/renders_back.h"
#include "reference_picture.h"
#include "ui_app_window.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::dock_window {
namespace {

TEST(DockWindow, TheDefaultArrangementMatchesThePaintersReference) {
    // No home: the sidebar's Local section shows no place of the machine running the test.
    const testing_support::HomeEnv no_home;
    auto session = testing_support::bar_session(12);
    session.library.view.active = catalog::model::PhotoId{1};
    session.library.view.selection = {catalog::model::PhotoId{1}};
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.state().view = state::ViewMode::PhotoGrid;
    app.state().thumb_size = 160;
    app.state().right = state::RightPanel::Edit;
    app.state().left_panel = app.state().presets = true;
    app.state().docking.reset();
    // The sidebar's checks of the disk answer in the frame that asks, as in the reference.
    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
    // The fonts come with the first frames; characters the atlas lacks follow a second later.
    constexpr std::array<double, 7> TIMES = {0, 0.05, 1.25, 2.45, 3.65, 3.7, 3.75};
    constexpr std::uint64_t SHOT = 29;
    std::optional<zorva_test::Rgba8Picture> got;
    const auto ran = testing::run_app(
        app,
        [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            // The thumbnails' files do not exist: the picture shows no failure marks.
            testing_support::renders_taken_and_failures_forgotten(a);
            for (const auto& shot : next.delivered) {
                const auto* id = std::any_cast<std::uint64_t>(&shot.user_data);
                if (!id || *id != SHOT || !shot.image) continue;
                got = zorva_test::Rgba8Picture{shot.image->width, shot.image->height, {}};
                for (const auto& px : shot.image->pixels) got->rgba.insert(got->rgba.end(), {px.r, px.g, px.b, 255});
            }
            if (got || frame > TIMES.size() + 4) return false;
            next.time = TIMES[std::min(frame, TIMES.size() - 1)];
            if (frame == TIMES.size() - 1) shell::request_screenshot(std::any(SHOT));
            return true;
        },
        1300, 800, shell::Renderer::glow);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(got) << "the window's picture never came";
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "dock-default.png", *got);
}

}  // namespace
}  // namespace zorva::ui::dock_window
