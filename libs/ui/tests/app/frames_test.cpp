// The application's frames in a GUI context without a window: logic then drawing.

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

#include <gtest/gtest.h>

#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "fixtures/held_renders.h"

#include <condition_variable>
#include <mutex>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "zorva/engine/files/availability.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/render/jobs.h"
#include "renderer_probe.h"

namespace zorva::ui {
namespace {

using nlohmann::json;

using testing_support::demo_app;

using testing_support::Gui;

using testing_support::Hold;

// Runs whole application frames with the time passed in as seconds, then reads what they left in
// the widget registry, the renderer, the runtime state and the engine session. Toasts therefore
// end by the numbers given to gui.frame, with no real waiting; the test with held renders is the
// one that measures the real clock. The memory test changes a budget shared by the whole process
// and must put it back. The last part needs no frames: it checks the rectangles of
// lights_out_cover against a table.
TEST(Frames, TheFirstFrameDrawsNothingTheSecondDraws) {
    Gui gui;
    auto app = demo_app();
    gui.frame(app, 0.0);
    EXPECT_TRUE(app.control_state().widget_registry.empty());
    EXPECT_EQ(ImGui::GetDrawData()->CmdListsCount, 0);
    gui.frame(app, 0.1);
    // The loupe of the active photo, the first view.
    ASSERT_FALSE(app.control_state().widget_registry.empty());
    EXPECT_TRUE(std::any_of(app.control_state().widget_registry.begin(), app.control_state().widget_registry.end(),
                            [](const NamedRect& r) { return r.name == "canvas:image"; }));
    ASSERT_TRUE(app.bridge().geometry().canvas_rect);
    // Beside the tool strip's 48 points, the tools panel's 270 and the dock's 4-point divider.
    EXPECT_EQ(app.bridge().geometry().canvas_rect->width, 800.0f - 48.0f - 270.0f - 4.0f);
}

TEST(Frames, HeldRendersNeverHoldTheFramesAndShutdownGivesUpInTime) {
    // Declared outside the block and copied into both work functions, so workers still blocked
    // after the application is gone wait on an object that exists.
    auto hold = std::make_shared<Hold>();
    {
        Gui gui;
        auto app = std::make_unique<ZorvaApp>(demo_app());
        app->bridge().renderer() = render::Renderer(2, render::Renderer::Work{
                                                [hold](engine::RenderJob&&) { return hold->wait(); },
                                                [hold](engine::QuickJob&&) { return hold->wait(); }});
        std::vector<catalog::PhotoId> ids;
        for (const auto& [id, photo] : app->session().library.catalog.photos()) ids.push_back(id);
        // Four requests for two workers: two jobs start and block, the others have to wait their
        // turn.
        for (std::size_t i = 0; i < 4; ++i)
            app->bridge().renderer().request(render::Slot::thumb(ids[i]), *engine::RenderJobs{app->session()}.thumb(ids[i], 256), 1);
        {
            std::unique_lock lock(hold->mutex);
            // Goes on once both workers are inside the held work; without this the frames below
            // could run before anything is blocked.
            hold->changed.wait(lock, [&] { return hold->running == 2; });
        }
        // The renders are released after this block, so a frame that waited for one would never
        // return.
        for (int i = 0; i < 100; ++i) gui.frame(*app, i / 60.0);
        EXPECT_GT(app->perf().fps, 0.0);
        EXPECT_FALSE(probe(app->bridge().renderer()).requested.empty());
        const auto started = std::chrono::steady_clock::now();
        // The workers can't finish within 50 ms, so shutdown must report false. The limit of one
        // second below leaves room for a slow machine.
        EXPECT_FALSE(app->shutdown(std::chrono::milliseconds(50)));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        app.reset();  // with its workers still held
    }
    hold->release();
}

TEST(Frames, AToastEndsAtItsTimeAndTheQuitMarkIsTakenOnce) {
    Gui gui;
    auto app = demo_app();
    gui.frame(app, 0.0);
    gui.frame(app, 0.5);
    app.toast_for("hello", 1.4);
    // The end counts from the last frame's time: 0.5 + 1.4 = 1.9.
    EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, 1.9);
    app.toast_error("second");  // replaces the first at once
    EXPECT_EQ(app.state().runtime.toast->text, "second");
    // An error toast lasts six seconds: 0.5 + 6 = 6.5, so it is still up at 6.4 and gone at 6.6.
    EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, 6.5);
    gui.frame(app, 6.4);
    EXPECT_TRUE(app.state().runtime.toast);
    gui.frame(app, 6.6);
    EXPECT_FALSE(app.state().runtime.toast);
    app.state().runtime.quit = true;
    gui.frame(app, 6.7);
    EXPECT_FALSE(app.state().runtime.quit);
}

TEST(Frames, WaitingSidecarsAreToldOnceAndConfirmedOnce) {
    Gui gui;
    auto app = demo_app();
    gui.frame(app, 0.0);
    // Sidecars waiting to be written: told once with their number, confirmed once when written.
    // Their folder answers offline, so the retry leaves them waiting.
    app.session().library.prefs.auto_xmp = true;
    app.session().media.availability() = engine::Availability([](std::string_view) { return false; });
    std::set<catalog::PhotoId> offline;
    for (const std::uint64_t id : {9001u, 9002u}) {
        auto photo = catalog::model::Photo::create(catalog::PhotoId{id}, catalog::model::Source::file("/offline/" + std::to_string(id) + ".jpg"),
                                                   std::to_string(id) + ".jpg", "JPG", 60, 40, "2026-09-28T09:30:00");
        ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::AddPhoto{std::move(photo)}));
        offline.insert(catalog::PhotoId{id});
    }
    app.session().library.waiting_sidecars = offline;
    gui.frame(app, 0.1);
    EXPECT_EQ(app.state().runtime.toast->text,
              "The XMP sidecars of 2 photos couldn't be written (is their folder offline?). Kelvara Zorva keeps trying.");
    // Removed by hand, so that a second telling in the next frame would show up as a new toast.
    app.state().runtime.toast.reset();
    gui.frame(app, 0.2);
    EXPECT_FALSE(app.state().runtime.toast);
    // Emptying the set stands for a successful write; going from waiting to none waiting brings
    // the confirmation.
    app.session().library.waiting_sidecars.clear();
    gui.frame(app, 0.3);
    EXPECT_EQ(app.state().runtime.toast->text, "Wrote the XMP sidecars that were waiting");
}

TEST(Frames, TheMemorySettingBecomesTheEngineBudgetWhenItChanges) {
    namespace memory = engine::memory;
    // The budget belongs to the process, not to this application, so it is kept here and restored
    // at the end for the tests that follow.
    const std::uint64_t kept = memory::budget();
    memory::BUDGET = 512 * memory::MIB;
    memory::apply(512 * memory::MIB);
    Gui gui;
    auto app = demo_app();
    // Automatic from the start: the budget stays as it is.
    app.state().settings.memory_mb = 0;
    gui.frame(app, 0.0);
    // The setting was already 0 at the first frame, which counts as no change: the 512 MiB set
    // above must not give way to the default.
    EXPECT_EQ(memory::budget(), 512 * memory::MIB);
    app.state().settings.memory_mb = 2048;
    gui.frame(app, 0.1);
    EXPECT_EQ(memory::budget(), 2048 * memory::MIB);
    // The cache gets half of the budget: 1024 of 2048 MiB.
    EXPECT_EQ(app.session().media.cache_budget(), 1024 * memory::MIB);
    EXPECT_EQ(app.session().memory_report().work_limit, memory::work_limit(2048 * memory::MIB));
    // Back to automatic: the engine's default, in whole MiB.
    app.state().settings.memory_mb = 0;
    gui.frame(app, 0.2);
    // Shifting by 20 bits drops a part of a MiB: a default of 3.5 MiB would become 3 MiB.
    EXPECT_EQ(memory::budget(), (memory::default_budget() >> 20) * memory::MIB);
    memory::BUDGET = kept;
    memory::apply(kept);
}

// The hole is given as x, y, width and height, but the expected rectangles as two corners: a hole
// of {20, 30, 50, 40} ends at 70, 70.
struct CoverCase {
    std::string name;
    std::optional<NamedRect> hole;
    std::vector<std::array<float, 4>> rects;  // x0, y0, x1, y1
};

class Cover : public testing::TestWithParam<CoverCase> {};

TEST_P(Cover, AroundThePhoto) {
    EXPECT_EQ(lights_out_cover({0, 10, 100, 110}, GetParam().hole), GetParam().rects);
}

// The strips come in the order above, below, left, right, and the side strips are as tall as the
// hole, so none overlap. The clipped photo spans -20 to 40 and 0 to 200, which is cut to 0 to 40
// and 10 to 110; three strips then have no area but are still listed, and the right one covers 40
// to 100. Without a photo, or with one wholly outside, one rectangle covers the whole area.
INSTANTIATE_TEST_SUITE_P(
    LightsOut, Cover,
    testing::Values(CoverCase{"no_photo", std::nullopt, {{0, 10, 100, 110}}},
                    CoverCase{"photo_inside",
                              NamedRect{"photo", 20, 30, 50, 40},
                              {{0, 10, 100, 30}, {0, 70, 100, 110}, {0, 30, 20, 70}, {70, 30, 100, 70}}},
                    CoverCase{"photo_clipped",
                              NamedRect{"photo", -20, 0, 60, 200},
                              {{0, 10, 100, 10}, {0, 110, 100, 110}, {0, 10, 0, 110}, {40, 10, 100, 110}}},
                    CoverCase{"photo_outside", NamedRect{"photo", 200, 200, 10, 10}, {{0, 10, 100, 110}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zorva::ui
