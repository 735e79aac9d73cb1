// The profile browser and the presets panel with their thumbnails in a real window: the
// demo library's first photo rendered once per profile or preset by the render workers,
// taken into the window's textures and drawn, against the references.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "fixtures/shared_glyphs.h"
#include "loupe_renders.h"
#include "reference_picture.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/presets/presets.h"
#include "zorva/ui/panels/profiles/profiles.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui::chooser_thumbnails_window {
namespace {

using nlohmann::json;

// Gives back an app on the demo library whose active photo and selection are the same photo, the
// first key of the catalog's photo map. Both are set before the session is moved into the app, and
// the profile test dereferences session().active(), so the active photo must be there.
ZorvaApp demo_with_active() {
    engine::Session session;
    engine::demo::load(session);
    const auto first = session.library.catalog.photos().begin()->first;
    session.library.view.active = first;
    session.library.view.selection = {first};
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    return app;
}

// Frames until every thumbnail asked for is on screen (a minute at most), then one captured.
void shoot(ZorvaApp& app, int width, int height, const std::function<void(kit::Ui&)>& draw, const char* reference) {
    kit::testing::Options options;
    options.width = width;
    options.height = height;
    // Runs with the window's frames: poll() takes finished renders into the app's kit, and without
    // it the requested set that the script waits on would not drain.
    options.logic = [&app](const shell::Frame& frame) {
        if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
        (void)app.bridge().renderer().poll(app.kit(), app.session());
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool captured = false;
    // Makes the script while it runs, one step per call; returning nullopt ends it. The first
    // three steps, at 0, 0.5 and 1.0 seconds, are drawn without capture, so the panel can ask for
    // its thumbnails before an empty request set is taken to mean that they are done.
    const auto next = [&](std::size_t i) -> std::optional<kit::testing::Step> {
        if (captured) return std::nullopt;
        if (i < 3) return kit::testing::Step{{}, 0.5 * static_cast<double>(i), false};
        const bool waiting = !probe(app.bridge().renderer()).requested.empty() && std::chrono::steady_clock::now() < limit;
        if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The earliest capture is step 5, at 1.5 + 0.05 = 1.55 seconds. Passing the deadline also
        // ends the waiting, so a frame is still taken then and the check on the requested set
        // below reports the timeout. Setting the flag makes the next call stop the script, which
        // leaves the captured frame last.
        captured = !waiting && i > 4;
        return kit::testing::Step{{kit::testing::move(2, 2)}, 1.5 + 0.01 * static_cast<double>(i), captured};
    };
    const auto frames = kit::testing::run_script(options, next, app.kit(), [&](kit::Ui& ui, std::size_t) { draw(ui); });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_FALSE(frames->empty());
    EXPECT_TRUE(probe(app.bridge().renderer()).requested.empty()) << "thumbnails still rendering after a minute";
    EXPECT_TRUE(probe(app.bridge().renderer()).failures.empty());
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / reference,
                                         testing_support::opaque_picture(frames->back()));
}

TEST(ChooserThumbnailsWindow, ProfileBrowser) {
    ZorvaApp app = demo_with_active();
    // Set before the first frame, so the browser is drawn with one favorite from the start.
    app.session().library.profile_favorites = {"bn.cine.teal-amber"};
    const auto photo = *app.session().active();
    shoot(app, 270, 1000, [&](kit::Ui& ui) { panels::profiles::show(app, ui, photo); },
          "choosers-window-profile-browser.png");
    (void)app.shutdown(std::chrono::seconds(5));
}

TEST(ChooserThumbnailsWindow, PresetsPanel) {
    ZorvaApp app = demo_with_active();
    // Turned on before the first frame, so the panel's requests are already made in the steps that
    // do not wait.
    app.state().preset_thumbs = true;
    // The built-in presets' first groups fill the picture.
    shoot(app, 260, 900, [&](kit::Ui& ui) { panels::presets::show(app, ui); }, "choosers-window-presets-thumbnails.png");
    (void)app.shutdown(std::chrono::seconds(5));
}

}  // namespace
}  // namespace zorva::ui::chooser_thumbnails_window
