// The Slideshow settings' overlay section in a real window: a slider dragged through the
// window's own events from 10 % to 40 % over forty frames moves the session's overlays in
// every frame and sends one command, when let go; the last frame is kept for a look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "loupe_renders.h"
#include "png_file.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/settings/slide_overlays.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"
#include "fixtures/shared_glyphs.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::slide_sections_window {
namespace {

using nlohmann::json;

// Runs the overlay section under a scripted pointer and checks what the drag does to the session
// and to the commands sent. Each drawn frame stores the slider's rectangle in track, and next
// turns it into the pointer events of the following step. From the step after the press on, next
// also samples the opacity and the number of commands so far, which the checks at the end read by
// move number.
TEST(SlideSectionsWindow, ADragMovesTheOverlaysEachFrameAndSendsOnce) {
    engine::Session session;
    ASSERT_TRUE(session.execute("slideshow.overlays", json{{"identityPlate", {{"enabled", true}, {"opacity", 0.1}}}}));
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    std::vector<json> sent;
    // The command that set the opacity to 0.1 ran on the session before the app existed, so it is
    // not counted here.
    testing_support::record_commands(app, [&](std::string_view id, const json& params) {
        if (id == "slideshow.overlays") sent.push_back(params);
    });

    kit::testing::Options options;
    options.width = 560;
    options.height = 900;
    options.logic = [&app](const shell::Frame& frame) {
        if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    std::optional<kit::Rect> track;
    std::vector<double> opacities;  // after each frame of the drag
    std::vector<std::size_t> sent_by;  // commands sent by then
    constexpr std::size_t FIRST = 3, MOVES = 40;
    const auto at = [&](double percent) {
        // The knob's centre stops 6 short of either end of the track. On a track 212 wide, 200
        // remain for travel: 10 % lies 26 from the left edge and 40 % lies 86 from it.
        constexpr float KNOB = 6;
        return kit::Pos2{track->min.x + KNOB + static_cast<float>(percent / 100) * (track->width() - 2 * KNOB),
                         track->center().y};
    };
    const auto next = [&](std::size_t i) -> std::optional<kit::testing::Step> {
        // Steps 0 to 2 carry no events, at times 0, 0.5 and 1, so the section is drawn and track
        // is set before the press needs it.
        if (i < FIRST) return kit::testing::Step{{}, 0.5 * static_cast<double>(i), false};
        // With no slider found the script ends here, and the count of samples below fails.
        if (!track) return std::nullopt;
        // Steps 4 to 45 each take a sample, 42 in all. Sample 0 follows the press, sample k
        // follows move k, and sample 41 follows the release.
        if (i > FIRST && i <= FIRST + MOVES + 2) {  // after the press, each move and the release
            opacities.push_back(app.session().library.prefs.slide_overlays.identity_plate.opacity);
            sent_by.push_back(sent.size());
        }
        const kit::Pos2 from = at(10), to = at(40);
        if (i == FIRST) return kit::testing::Step{{kit::testing::move(from.x, from.y), kit::testing::press(from.x, from.y)}};
        if (i <= FIRST + MOVES) {
            // Runs from 1/40 at step 4 to exactly 1 at step 43, so the last move ends on the 40 %
            // point.
            const float t = static_cast<float>(i - FIRST) / MOVES;
            return kit::testing::Step{{kit::testing::move(from.x + (to.x - from.x) * t, from.y)}};
        }
        if (i == FIRST + MOVES + 1) return kit::testing::Step{{kit::testing::release(to.x, to.y)}};
        if (i == FIRST + MOVES + 2) return kit::testing::Step{{kit::testing::move(4, 4)}, 0, true};
        return std::nullopt;
    };
    const auto frames = kit::testing::run_script(options, next, app.kit(), [&](kit::Ui& ui, std::size_t) {
        panels::slide_overlays::sections(app, ui, theme::tokens(ui.ctx()));
        const auto& registry = widgets::take_registry(ui.ctx());
        if (const auto* w = widgets::find(registry, "slider:slideshowPlateOpacity")) track = w->rect;
    });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(opacities.size(), MOVES + 2);
    // Starting at 1 compares the first move with the value the press left. Sample 40 is still
    // taken before the release, so no command may be counted in it.
    for (std::size_t k = 1; k <= MOVES; ++k) {
        EXPECT_GT(opacities[k], opacities[k - 1]) << "move " << k;
        EXPECT_EQ(sent_by[k], 0u) << "move " << k;
    }
    EXPECT_NEAR(opacities[MOVES], 0.4, 1e-12);
    ASSERT_EQ(sent.size(), 1u);
    // The command carries just the opacity, without the enabled flag set at the start.
    EXPECT_EQ(sent[0], (json{{"identityPlate", {{"opacity", 0.4}}}}));
    EXPECT_EQ(app.session().library.prefs.slide_overlays.identity_plate.opacity, 0.4);
    if (const char* keep = std::getenv("ZORVA_TEST_SHOTS")) {
        std::filesystem::create_directories(keep);
        ASSERT_TRUE(zorva_test::write_png(std::filesystem::path(keep) / "slide-sections-window.png",
                                          testing_support::opaque_picture(frames->back())));
    }
}

}  // namespace
}  // namespace zorva::ui::slide_sections_window
