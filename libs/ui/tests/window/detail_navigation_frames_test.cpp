// The application's frames in the detail view, in a hidden window: a failed main render over
// a substitute, a preview-cache hit through the quick job, the wheel, pinch and trackpad's
// navigation, click zoom, drag pan and the navigator, the hover preview, the preview-only
// notice, the filter pill and the focus point in crop mode.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "loupe_frames.h"
#include "shared_tools.h"
#include "png_file.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/grid/empty_views.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/render/jobs.h"
#include "fixtures/shared_glyphs.h"
#include "fixtures/engine_answers.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::detail::detail_navigation_frames_test {
namespace {

namespace zm = catalog::model;
using kit::Color32;
using render::Slot;
using namespace loupe_frames;

// Both cases run the same failing job, so only the file's presence on disk can change the title.
// State is sampled twice: at frame 20 with the error in hand, and at frame 21 just after a library
// change has asked for the job again.
TEST(LoupeFrames, AFailedMainRenderOverASubstitute) {
    // The main render fails at once; the quick picture from the cache stands in.
    zorva_test::TempDir dir;
    const auto present = dir / "card.png";
    // The file has to exist, but its pixels play no part in the main render, whose job function
    // fails without reading it. The 64 bytes are 4 × 4 pixels of 4 channels.
    ASSERT_TRUE(zorva_test::write_png(present, {4, 4, std::vector<std::uint8_t>(64, 200)}));
    struct Case {
        std::string name;
        std::string path;
        std::string_view title;
    };
    const std::vector<Case> cases = {
        {"file_there", present.string(), "This photo can't be opened"},
        {"file_offline", (dir / "gone.png").string(), "Original offline · no smart preview"},
    };
    for (const auto& c : cases) {
        Loupe l{one_photo(c.path)};
        l.app->bridge().renderer() = render::Renderer(
            2, {[](engine::RenderJob&& j) { return testing_support::failed(j, "decoder: no such file"); },
                [h = l.held](engine::QuickJob&&) { return h->wait(); }});
        // This has to follow the assignment above, which replaces the renderer and with it
        // anything set on the old one.
        probe(l.app->bridge().renderer()).keep_cpu_copies = true;
        struct Seen {
            bool band = false, failed_pill = false, rendering_pill = false, titled = false;
        };
        // Reads one moment in three ways: the title from the labels of the kit's widgets, the
        // pills from whether their names are registered, the band from the pixels of a shot.
        const auto look = [&](Loupe& v) {
            Seen seen;
            const auto& widgets = v.app->kit().widgets();
            seen.titled = std::any_of(widgets.begin(), widgets.end(), [&](const kit::WidgetInfo& w) { return w.label == c.title; });
            seen.failed_pill = v.registered("loupe:renderFailed").has_value();
            seen.rendering_pill = v.registered("loupe:rendering").has_value();
            // The dark band of the stand-in over the picture's top 44 points.
            const auto shot = v.shot();
            const Rect i = v.image();
            // A point 50 below the top lies just under the 44-point band and must have the
            // thumbnail's plain colour. That shows the picture is really drawn, so a dark point at
            // 40 means the band and not a missing picture.
            EXPECT_TRUE(near(at(shot, {i.min.x + 4, i.min.y + 50}), THUMB)) << c.name;
            // Inside the band the green channel has to fall below a third of the thumbnail's to
            // count as darkened.
            seen.band = at(shot, {i.min.x + 4, i.min.y + 40}).g < THUMB.g / 3;
            return seen;
        };
        Seen failed, retried;
        l.run(
            40,
            [](ZorvaApp& a) {
                auto quick = solid(THUMB, 300, 200);
                // The mark that the picture came from the cache; the closing check expects the
                // loupe to report it as "cached".
                quick.quick = engine::FROM_CACHE;
                probe(a.bridge().renderer()).textures.insert_or_assign(Slot::preview(), std::move(quick));
            },
            [&](std::size_t frame) {
                auto& r = l.app->bridge().renderer();
                // The worker's answer, waited for here; the frame's poll takes it.
                if (frame < 20 && probe(r).requested.contains(Slot::main()) && !probe(r).pool->held)
                    probe(r).pool->held = probe(r).pool->done().recv_for(std::chrono::seconds(5));
                if (frame == 20) {
                    EXPECT_TRUE(r.failure_of(Slot::main(), PHOTO)) << c.name << ": the failure did not come back";
                    // Taken before the rating changes, so it records the settled failure and not
                    // the retry.
                    failed = look(l);
                    // A change to the library tries the same job again (and it fails again later).
                    EXPECT_TRUE(l.app->session().library.catalog.apply(catalog::ops::SetRating{PHOTO, 3}));
                }
                if (frame == 21) {
                    EXPECT_TRUE(r.retrying(Slot::main())) << c.name;
                    retried = look(l);
                }
                return std::vector<shell::Event>{};
            },
            [&](Loupe& v) { EXPECT_EQ(v.app->panel_state().loupe.loupe_shown->source, "cached") << c.name; });
        EXPECT_TRUE(failed.band && failed.failed_pill && failed.titled && !failed.rendering_pill) << c.name;
        // While the same job is tried again: the pill stays (a retry is not rendering), the
        // band waits for the answer.
        EXPECT_TRUE(!retried.band && retried.failed_pill && retried.titled && !retried.rendering_pill) << c.name;
    }
}

// The order of events is the proof: decodes are blocked until the quick picture has arrived, so
// that picture can't depend on one. Only then is the gate opened, and the run goes on until the
// loupe reports the render as its source.
TEST(LoupeFrames, APreviewCacheHitComesThroughTheQuickJobWithoutADecodeAndTheRenderReplacesIt) {
    zorva_test::TempDir dir;
    const auto file = dir / "card.png";
    zorva_test::Rgba8Picture card{600, 400, std::vector<std::uint8_t>(600 * 400 * 4, 255)};
    // A green ramp from left to right, with the other channels left at 255. i / 4 is the pixel's
    // index and % 600 its column, so column 300 gets 300 * 255 / 600 = 127 and column 599 gets
    // 254.
    for (std::size_t i = 0; i < card.rgba.size(); i += 4) card.rgba[i + 1] = static_cast<std::uint8_t>(i / 4 % 600 * 255 / 600);
    ASSERT_TRUE(zorva_test::write_png(file, card));

    // The library after an earlier visit: the loupe picture in the preview cache, the decoded
    // source forgotten.
    engine::Session session = one_photo(file.string());
    session = std::move(session).with_fs();
    {
        // This render runs on the test's own thread and before the counting loader is installed,
        // so its decode isn't in the gate's count.
        auto visit = engine::RenderJobs{session}.loupe(PHOTO, 600, 400, true);
        ASSERT_TRUE(visit);
        auto result = std::move(*visit).run();
        ASSERT_TRUE(result.rendered) << result.rendered.error();
        engine::PhotoSources{session}.accept(result);
        // With the decoded source gone, the later main render has to go through the loader again,
        // which is what the gate counts and holds.
        session.library.sources.clear_sources();
    }
    // Decodes are counted and wait until the test lets them go.
    struct Gate {
        // Guards open and calls, which the loader touches on the renderer's threads while the
        // test's thread opens the gate and reads the count.
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int calls = 0;
    };
    // Shared, because the loader and let_go each keep a copy; the gate lives as long as the last
    // of them.
    auto gate = std::make_shared<Gate>();
    // The loader in use is kept before it is replaced, and the wrapper captures it by value to
    // pass the call on.
    const auto real = session.media.plain_loader;
    session.media.plain_loader = std::make_shared<const engine::files::PlainLoader>(engine::files::PlainLoader{
        [gate, real](const std::string& path, std::uint64_t side) {
            std::unique_lock lock(gate->mutex);
            // Counted before the wait, so a decode that is still blocked is in the total too.
            ++gate->calls;
            // The predicate covers a gate that was opened before this call as well as spurious
            // wake-ups: with open already true it doesn't wait at all.
            gate->changed.wait(lock, [&] { return gate->open; });
            // Released before the real decode, so other decodes and let_go aren't held up for as
            // long as it takes.
            lock.unlock();
            return real->call(path, side);
        }});
    const auto let_go = [gate] {
        // Opening is one-way and may be repeated: it is called when the quick picture arrives and
        // once more after the run.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    };

    // The session is moved in here, so the loader must be in place by now; afterwards the test
    // reaches the gate only through its own pointer.
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.bridge().renderer() = render::Renderer::with_worker_threads(2);
    probe(app.bridge().renderer()).keep_cpu_copies = true;
    app.state().view = state::ViewMode::Detail;
    app.state().filmstrip = false;
    std::optional<std::uint32_t> quick_priority;
    // These are views, not copies: the source text they point to must outlive the frame it was
    // read in, as they are compared after the run.
    std::string_view first, arrived_with;
    bool replaced = false;
    const double started = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        // The app's clock advances by a sixtieth of a second per frame, whatever the real time;
        // the real clock below serves only the deadline.
        next.time = static_cast<double>(frame) / 60;
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        // The run has no fixed number of frames, since it waits on real threads. After 60 real
        // seconds it gives up, and replaced stays false, which fails the test below.
        if (now - started > 60) return false;
        auto& r = a.bridge().renderer();
        // Keeps the priority of the first request seen in the preview slot; later frames leave it
        // alone.
        if (!quick_priority && probe(r).requested.contains(Slot::preview())) quick_priority = probe(r).requested.at(Slot::preview()).priority;
        if (a.panel_state().loupe.loupe_shown && first.empty()) first = a.panel_state().loupe.loupe_shown->source;
        if (arrived_with.empty() && probe(r).textures.contains(Slot::preview())) {
            // Taken in the last frame's logic: that frame drew it.
            arrived_with = a.panel_state().loupe.loupe_shown ? a.panel_state().loupe.loupe_shown->source : "none";
            EXPECT_EQ(probe(r).textures.at(Slot::preview()).quick, engine::FROM_CACHE);
            // The only opening during the run. If the quick picture needed a decode, it would wait
            // for this line and this line for it, until the deadline ended the run.
            let_go();
        }
        if (a.panel_state().loupe.loupe_shown && a.panel_state().loupe.loupe_shown->source == "render") {
            replaced = true;
            return false;
        }
        return true;
    }, 800, 600);
    // When the run ends without a quick picture, a worker may still be waiting in the loader. The
    // gate has to open before the assertion below, which can leave the test early and destroy the
    // app.
    let_go();
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(quick_priority, 110u);
    EXPECT_EQ(first, "none") << "nothing is there before the quick picture";
    EXPECT_EQ(arrived_with, "cached");
    EXPECT_TRUE(replaced) << "the main render did not replace the quick picture";
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->calls, 1) << "one decode: the main render's";
}

// The commands the loupe gave, by id, with their parameters.
struct Sent {
    std::vector<std::pair<std::string, nlohmann::json>> commands;
    // The callback holds this object's address, so it must stay in place, and alive, for as long
    // as the app may still give commands.
    void watch(ZorvaApp& app) {
        testing_support::record_commands(app, [this](std::string_view id, const nlohmann::json& params) {
            commands.emplace_back(std::string(id), params);
        });
    }
    // Copies the parameters in the order sent, repeats included; empty when the command was not
    // given.
    std::vector<nlohmann::json> of(std::string_view id) const {
        std::vector<nlohmann::json> out;
        for (const auto& [name, params] : commands)
            if (name == id) out.push_back(params);
        return out;
    }
};

TEST(LoupeFrames, WheelPinchAndTrackpadSendTheirNavigation) {
    using nlohmann::json;
    const shell::Modifiers none;
    struct Case {
        std::string name;
        state::Zoom zoom;
        Pos2 pointer;
        std::vector<shell::Event> input;
        // Checks the first "view.navigate" sent; none: nothing may be sent.
        std::function<void(const json&)> check;
    };
    const auto zooms_in = [](const json& p) {
        // A fatal check, since reading a missing key from a const json value is undefined. It
        // leaves only this lambda, not the test.
        ASSERT_TRUE(p.contains("zoom") && p["zoom"].is_object()) << zorva::json::dump_text(p);
        EXPECT_GT(p["zoom"]["percent"].get<double>(), 25.0) << zorva::json::dump_text(p);  // fit is about 12.5 %
        EXPECT_EQ(p["pan"].size(), 2u);
    };
    const std::vector<Case> cases = {
        {"notched_wheel_zooms", state::Zoom::fit(), {300, 250},
         {shell::MouseWheel{0, 60, none, shell::WheelLines{0, 2}}}, zooms_in},
        {"pinch_zooms", state::Zoom::fit(), {300, 250}, {shell::Zoom{3.0f}}, zooms_in},
        {"trackpad_scroll_pans", state::Zoom::with_percent(400), {400, 330}, {shell::MouseWheel{40, 0, none, std::nullopt}},
         [](const json& p) {
             // The zoom is sent along unchanged. A purely sideways scroll of 40 has to move the
             // first pan value off the centre, 0.5, and leave the second exactly there.
             EXPECT_EQ(p["zoom"], json({{"percent", 400.0}})) << zorva::json::dump_text(p);
             EXPECT_NE(p["pan"][0].get<double>(), 0.5) << zorva::json::dump_text(p);
             EXPECT_DOUBLE_EQ(p["pan"][1].get<double>(), 0.5) << zorva::json::dump_text(p);
         }},
        {"wheel_in_the_margin_does_nothing", state::Zoom::fit(), {10, 330},
         {shell::MouseWheel{0, 60, none, shell::WheelLines{0, 2}}}, {}},
        {"pinch_in_the_margin_does_nothing", state::Zoom::fit(), {400, 590}, {shell::Zoom{3.0f}}, {}},
    };
    for (const auto& c : cases) {
        Loupe l;
        Sent sent;
        sent.watch(*l.app);
        l.app->state().zoom = c.zoom;
        l.run(
            8, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                // The pointer is put in place one frame ahead, so the wheel or pinch in frame 3
                // finds it already over the picture or the margin.
                if (frame == 2) return {shell::PointerMoved{c.pointer.x, c.pointer.y}};
                if (frame == 3) return c.input;
                return {};
            },
            [](Loupe&) {});
        const auto navigations = sent.of("view.navigate");
        // An empty function marks the margin cases, where one navigation of whatever kind is a
        // failure.
        if (!c.check) {
            EXPECT_TRUE(navigations.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(navigations.empty()) << c.name;
        SCOPED_TRACE(c.name);
        c.check(navigations.front());
    }
}

TEST(LoupeFrames, ClickZoomDragPanAndTheNavigator) {
    using nlohmann::json;
    const auto press = [](Pos2 p) { return shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}}; };
    const auto release = [](Pos2 p) { return shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}}; };
    const auto move = [](Pos2 p) { return shell::PointerMoved{p.x, p.y}; };
    // A click on the fitted image zooms to the click zoom about the pointer, with a glide.
    {
        Loupe l;
        l.app->state().click_zoom = 200;
        Rect fitted;
        l.run(
            6, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                const Pos2 p{300, 250};
                if (frame == 2) {
                    // Taken before the click, because the image's rectangle changes once the zoom
                    // does, and the expected pan is measured against the fitted one.
                    fitted = l.image();
                    return {move(p), press(p)};
                }
                if (frame == 3) return {release(p)};
                return {};
            },
            [&](Loupe& v) {
                EXPECT_EQ(v.app->state().zoom, state::Zoom::with_percent(200));
                // The pan is the pointer's position as a fraction of the fitted picture: with a
                // left edge at 100 and a width of 400, x = 300 would give 0.5.
                EXPECT_NEAR(v.app->state().pan[0], (300 - fitted.min.x) / fitted.width(), 1e-4);
                EXPECT_NEAR(v.app->state().pan[1], (250 - fitted.min.y) / fitted.height(), 1e-4);
                EXPECT_TRUE(v.app->state().runtime.animate_zoom);
            });
    }
    // A double click toggles in on its first click and back to fit on its second.
    {
        Loupe l;
        l.run(
            8, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                const Pos2 p{420, 300};
                if (frame == 2) return {move(p), press(p)};
                if (frame == 3) return {release(p)};
                if (frame == 4) return {press(p)};
                if (frame == 5) return {release(p)};
                return {};
            },
            [&](Loupe& v) { EXPECT_EQ(v.app->state().zoom, state::Zoom::fit()); });
    }
    // Dragging a zoomed image sends the pan alone.
    {
        Loupe l;
        Sent sent;
        sent.watch(*l.app);
        l.app->state().zoom = state::Zoom::with_percent(400);
        l.run(
            9, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                const Pos2 p{400, 330};
                if (frame == 2) return {move(p), press(p)};
                // The offset grows from (12, 6) in frame 3 to (48, 24) in frame 6. The release in
                // frame 7 is at that same last point, so it adds no movement of its own.
                if (frame >= 3 && frame <= 6) return {move(p + Vec2{12.0f * (frame - 2), 6.0f * (frame - 2)})};
                if (frame == 7) return {release(p + Vec2{48, 24})};
                return {};
            },
            [](Loupe&) {});
        const auto navigations = sent.of("view.navigate");
        ASSERT_FALSE(navigations.empty());
        // Holds for each message of the drag, not just the first: no zoom key, and a horizontal
        // pan below the centre.
        for (const auto& p : navigations) {
            EXPECT_FALSE(p.contains("zoom")) << zorva::json::dump_text(p);
            EXPECT_LT(p["pan"][0].get<double>(), 0.5) << "dragged right: the image's left part comes in";
        }
    }
    // A click on the navigator sets the pan at once.
    {
        Loupe l;
        l.app->state().zoom = state::Zoom::with_percent(200);
        l.app->state().navigator = true;
        std::optional<Rect> picture;
        l.run(
            6, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                if (frame == 2) {
                    // The navigator's place is known only once it has been drawn. If it isn't
                    // registered, no input is sent and the check after the run reports it.
                    picture = l.registered("canvas:navigator");
                    if (!picture) return {};
                    // A quarter across and three quarters down the navigator's picture, which must
                    // come back as a pan of 0.25 and 0.75.
                    const Pos2 p = lerp(*picture, 0.25f, 0.75f);
                    return {move(p), press(p)};
                }
                if (frame == 3 && picture) return {release(lerp(*picture, 0.25f, 0.75f))};
                return {};
            },
            [&](Loupe& v) {
                ASSERT_TRUE(picture) << "no navigator";
                EXPECT_NEAR(v.app->state().pan[0], 0.25f, 1e-3);
                EXPECT_NEAR(v.app->state().pan[1], 0.75f, 1e-3);
                EXPECT_EQ(v.app->state().zoom, state::Zoom::with_percent(200)) << "the click is the navigator's";
            });
    }
}

TEST(LoupeFrames, HoverPreviewPreviewOnlyNoticeFilterPillClickAndTheFocusPointInCropMode) {
    // The hover preview, set by a panel each frame, is what the loupe shows.
    {
        Loupe l;
        l.run(
            5,
            [](ZorvaApp& a) {
                after_and_before(a);
                // The hover picture is supplied by hand, so the test is about which source the
                // loupe picks, not about rendering it.
                probe(a.bridge().renderer()).textures.insert_or_assign(Slot::hover(), solid(THUMB, 300, 200));
            },
            [&](std::size_t) {
                l.app->panel_state().loupe.hover_preview_next = HoverPreview::of({}, "Vivid");
                return std::vector<shell::Event>{};
            },
            [](Loupe& v) {
                EXPECT_EQ(v.app->panel_state().loupe.loupe_shown->source, "hover");
                EXPECT_EQ(probe(v.app->bridge().renderer()).requested.at(Slot::hover()).priority, 105u);
            });
    }
    // A raw edited through its embedded preview says so over the canvas.
    {
        Loupe l{one_photo("/nowhere/card.png", [](zm::Photo& p) { p.preview_only = "Nikon HE (high efficiency) raw"; })};
        l.run(4, [](ZorvaApp& a) { after_and_before(a); }, {}, [](Loupe& v) {
            const auto pill = v.registered("notice:previewOnly:loupe");
            ASSERT_TRUE(pill);
            // The notice is centred across the canvas, 12 points below its top edge and 26 high.
            EXPECT_NEAR(pill->center().x, v.canvas().center().x, 0.5);
            EXPECT_FLOAT_EQ(pill->min.y, v.canvas().min.y + 12);
            EXPECT_FLOAT_EQ(pill->height(), 26);
        });
    }
    // A click on the filter pill clears the filter.
    {
        Loupe l;
        Sent sent;
        sent.watch(*l.app);
        // Set directly in the session and not by a command, so the recorder holds just what the
        // click sends.
        l.app->session().library.view.filter.rating = 3;
        std::optional<Rect> pill;
        l.run(
            6, [](ZorvaApp& a) { after_and_before(a); },
            [&](std::size_t frame) -> std::vector<shell::Event> {
                if (frame == 2) pill = l.registered("loupe:filters");
                // Covers the frames before the pill is looked up, and a pill that isn't there. Its
                // rectangle is kept from frame 2, so the release lands on the same point even if
                // the pill has gone by then.
                if (!pill) return {};
                const Pos2 p = pill->center();
                if (frame == 2) return {shell::PointerMoved{p.x, p.y}, shell::PointerButton{p.x, p.y, shell::Button::primary, true, {}}};
                if (frame == 3) return {shell::PointerButton{p.x, p.y, shell::Button::primary, false, {}}};
                return {};
            },
            [&](Loupe& v) {
                ASSERT_TRUE(pill);
                // Press and release together must give the command once, not once each.
                EXPECT_EQ(sent.of("library.clearFilter").size(), 1u);
                EXPECT_EQ(v.app->state().zoom, state::Zoom::fit()) << "the click is the pill's, not a click zoom";
            });
    }
    // The focus point shows, except while the crop tool is open.
    for (const bool crop : {false, true}) {
        Loupe l{one_photo("/nowhere/card.png", [](zm::Photo& p) {
            p.meta.focus = meta::focus::FocusPoint{{0.4, 0.4, 0.5, 0.5}, std::nullopt, std::nullopt, std::nullopt};
        })};
        // On in both rounds, so the open crop panel is the only difference between the mark
        // showing and not.
        l.app->state().settings.focus_point = true;
        if (crop) l.app->state().right = state::RightPanel::Crop;
        l.run(4, [](ZorvaApp& a) { after_and_before(a); }, {},
              [&](Loupe& v) { EXPECT_EQ(v.registered("canvas:focusPoint").has_value(), !crop) << crop; });
    }
}


}  // namespace
}  // namespace zorva::ui::panels::detail::detail_navigation_frames_test
