#pragma once
// Reference pictures of the loupe's tools: a test scene photo rendered through the real job
// pool, the loupe drawn by the software painter in a hidden window after scripted input, and
// the last frame compared with its reference PNG.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "loupe_renders.h"
#include "png_file.h"
#include "reference_picture.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "fixtures/shared_glyphs.h"
#include "renderer_probe.h"

namespace zorva::ui::testing_support {

// A 1500 × 1000 picture: a sky-to-ground ramp with a dark grid every 100 pixels and a
// horizon tilted by a few degrees.
inline zorva_test::Rgba8Picture loupe_scene() {
    zorva_test::Rgba8Picture pic{1500, 1000, std::vector<std::uint8_t>(1500 * 1000 * 4, 255)};
    for (std::size_t y = 0; y < 1000; ++y)
        for (std::size_t x = 0; x < 1500; ++x) {
            std::uint8_t* p = &pic.rgba[(y * 1500 + x) * 4];
            const bool line = x % 100 < 3 || y % 100 < 3;
            const bool ground = static_cast<double>(y) > 560 + (static_cast<double>(x) - 750) * 0.07;
            p[0] = line ? 30 : static_cast<std::uint8_t>(ground ? 90 : 120 + y * 80 / 1000);
            p[1] = line ? 30 : static_cast<std::uint8_t>(ground ? 120 : 150 + y * 60 / 1000);
            p[2] = line ? 30 : static_cast<std::uint8_t>(ground ? 70 : 210);
        }
    return pic;
}

struct LoupeShot {
    std::string name;
    std::function<void(ZorvaApp&)> setup;
    // The pointer input of the frames after the renders arrived, over the loupe's mapping;
    // the last frame is read back.
    std::function<std::vector<std::vector<shell::Event>>(const panels::detail::CanvasMap&)> input =
        [](const panels::detail::CanvasMap&) { return std::vector<std::vector<shell::Event>>{}; };
    // Called in the frame after the renders arrived, before drawing (waits of its own).
    std::function<void(ZorvaApp&)> before_input = [](ZorvaApp&) {};
};

// The loupe's mapping in a window of `area`, as its frames will lay it out (fit, no filmstrip).
inline panels::detail::CanvasMap loupe_map(const ZorvaApp& app, kit::Rect area) {
    using namespace panels::detail;
    const auto photo = app.session().library.catalog.photo(catalog::model::PhotoId{1});
    const bool crop_mode = app.state().right == state::RightPanel::Crop;
    const auto frame = frame_of(*photo, *photo->develop, !crop_mode);
    const OutputSize out = output_size(frame);
    const CanvasLayout lay = layout(area, false, false, crop_mode, state::BeforeAfter::Off);
    return CanvasMap::make(frame, fit_rect(lay.panes.back(), state::Zoom::fit(), out.width, aspect_of(out), 1, 0.5f, 0.5f));
}

inline std::vector<std::vector<shell::Event>> drag_to(kit::Pos2 from, std::vector<kit::Pos2> through) {
    std::vector<std::vector<shell::Event>> steps{{kit::testing::move(from.x, from.y), kit::testing::press(from.x, from.y)}};
    for (const kit::Pos2 p : through) steps.push_back({kit::testing::move(p.x, p.y)});
    return steps;
}

// Photo 1 from `scene_file` with `settings`, `panel` open, each shot set up, driven and
// compared with tests/data/ui/<folder>/<name>.png, 720 × 520 points.
inline void shoot_loupe(const std::filesystem::path& scene_file, const develop::settings::DevelopSettings& settings,
                        state::RightPanel panel, const std::vector<LoupeShot>& shots, const std::string& folder) {
    using catalog::model::Photo;
    using catalog::model::PhotoId;
    for (const auto& c : shots) {
        engine::Session session = engine::Session().with_fs();
        Photo p = Photo::create(PhotoId{1}, catalog::model::Source::file(scene_file.string()), "scene.png", "PNG", 1500, 1000,
                                "2026-01-01T00:00:00");
        p.develop = catalog::model::SharedSettings(settings);
        ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(p)})) << c.name;
        session.library.view.active = PhotoId{1};
        session.library.view.selection = {PhotoId{1}};
        ZorvaApp app(std::move(session), Services{});
        app.set_fonts(testing_support::app_fonts());
        app.bridge().renderer() = render::Renderer::with_worker_threads(2);
        app.state().filmstrip = false;
        app.state().navigator = false;
        app.state().right = panel;
        c.setup(app);

        kit::testing::Options options;
        options.width = 720;
        options.height = 520;
        options.renderer = shell::Renderer::software;
        // The application's fonts, as the user sees the labels and fields.
        options.logic = [&app](const shell::Frame& frame) {
            if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
        };
        std::vector<kit::testing::Step> steps = {{{}, 0, false}, {{}, 0.1, false}};
        for (auto& events : c.input(loupe_map(app, {{0, 0}, {720, 520}}))) steps.push_back({std::move(events), 0, false});
        steps.push_back({{}, 0, true});
        const auto frames = kit::testing::run(options, steps, app.kit(), [&](kit::Ui& ui, std::size_t step) {
            // Whatever the frame before asked for arrives first: the drags' drafts too, which the
            // loupe takes by itself only when they finish within a short wait, so the picture
            // read back never depends on how long a render took.
            if (step >= 1) collect_renders(app, [&] { return !probe(app.bridge().renderer()).requested.empty(); });
            if (step == 1) c.before_input(app);
            app.bridge().renderer().poll(app.kit(), app.session());
            panels::detail::show(app, ui);
        });
        ASSERT_TRUE(frames) << c.name << ": " << frames.error();
        zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_SOURCE_DIR) / "tests/data/ui" / folder / (c.name + ".png"),
                                             opaque_picture(frames->front()));
    }
}

}  // namespace zorva::ui::testing_support
