// The loupe's tools against the renderer, in a hidden window drawn by the software painter:
// the crop box under each guide kind on a turned crop, turning it with the rotate pointer and
// its readout, a straighten line, upright guides and red-eye ellipses, each read back and
// compared with its reference picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "loupe_renders.h"
#include "png_file.h"
#include "reference_picture.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/develop/settings/red_eye.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/detail.h"

namespace zorva::ui::panels::detail {
namespace {

namespace fs = std::filesystem;
using catalog::model::Photo;
using catalog::model::PhotoId;
using kit::testing::move;
using kit::testing::press;

// A 1500 × 1000 picture: a sky-to-ground ramp with a dark grid every 100 pixels and a
// horizon tilted by a few degrees.
zorva_test::Rgba8Picture scene() {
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

struct Shot {
    std::string name;
    std::function<void(ZorvaApp&)> setup;
    // The pointer input of the frames after the renders arrived, over the loupe's mapping;
    // the last frame is read back.
    std::function<std::vector<std::vector<shell::Event>>(const CanvasMap&)> input = [](const CanvasMap&) {
        return std::vector<std::vector<shell::Event>>{};
    };
};

develop::settings::DevelopSettings turned_crop() {
    develop::settings::DevelopSettings s;
    s.crop.geometry = {{0.14, 0.12, 0.84, 0.86}, 6};
    return s;
}

// The loupe's mapping in a window of `area`, as its frames will lay it out (fit, no filmstrip).
CanvasMap loupe_map(const ZorvaApp& app, Rect area) {
    const auto photo = app.session.catalog.photo(PhotoId{1});
    const bool crop_mode = app.state.right == state::RightPanel::Crop;
    const auto frame = frame_of(*photo, *photo->develop, !crop_mode);
    const OutputSize out = output_size(frame);
    const CanvasLayout lay = layout(area, false, false, crop_mode, state::BeforeAfter::Off);
    return CanvasMap::make(frame, fit_rect(lay.panes.back(), state::Zoom::fit(), out.width, aspect_of(out), 1, 0.5f, 0.5f));
}

std::vector<std::vector<shell::Event>> drag_to(Pos2 from, std::vector<Pos2> through) {
    std::vector<std::vector<shell::Event>> steps{{move(from.x, from.y), press(from.x, from.y)}};
    for (const Pos2 p : through) steps.push_back({move(p.x, p.y)});
    return steps;
}

TEST(LoupeToolsWindow, ScreenshotsMatchTheirReferences) {
    const fs::path dir = fs::temp_directory_path() / ("zorva-loupe-tools-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(zorva_test::write_png(dir / "scene.png", scene()));
    std::vector<Shot> shots;
    using state::CropOverlay;
    const std::pair<CropOverlay, std::uint8_t> guides[] = {{CropOverlay::Thirds, 0},   {CropOverlay::Grid, 0},
                                                           {CropOverlay::Golden, 0},   {CropOverlay::Diagonal, 0},
                                                           {CropOverlay::Triangle, 1}, {CropOverlay::Spiral, 2}};
    const char* names[] = {"thirds", "grid", "golden", "diagonal", "triangle", "spiral"};
    for (std::size_t i = 0; i < std::size(guides); ++i) {
        shots.push_back({std::string("crop_") + names[i], [g = guides[i]](ZorvaApp& a) {
                             a.state.crop_overlay = g.first;
                             a.state.crop_overlay_orient = g.second;
                         }});
    }
    shots.push_back({"crop_rotate_readout", [](ZorvaApp&) {},
                     [](const CanvasMap& m) {
                         const Pos2 from = m.screen(0.95, 0.5);
                         return drag_to(from, {{from.x, from.y + 20}, {from.x - 4, from.y + 60}});
                     }});
    shots.push_back({"straighten_line", [](ZorvaApp& a) { a.state.tool = "straighten"; },
                     [](const CanvasMap& m) {
                         const Pos2 from = m.screen(0.2, 0.55);
                         return drag_to(from, {{from.x + 100, from.y + 4}, {from.x + 330, from.y + 25}});
                     }});
    shots.push_back({"upright_guides",
                     [](ZorvaApp& a) {
                         a.state.tool = "guidedUpright";
                         auto s = *a.session.catalog.photo(PhotoId{1})->develop;
                         s.geometry.guides = {{{0.2, 0.15}, {0.22, 0.8}}, {{0.8, 0.1}, {0.77, 0.85}}};
                         (void)a.session.set_develop(PhotoId{1}, s, "Guided Upright");
                     },
                     [](const CanvasMap& m) {
                         const Pos2 from = m.screen(0.35, 0.3);
                         return drag_to(from, {{from.x + 10, from.y + 30}, {from.x + 150, from.y + 20}});
                     }});
    shots.push_back({"red_eye",
                     [](ZorvaApp& a) {
                         a.state.right = state::RightPanel::RedEye;
                         a.state.eye = 1;
                         auto s = *a.session.catalog.photo(PhotoId{1})->develop;
                         s.crop = {};
                         s.red_eye = {{{0.4, 0.4}, 0.03, 0.02, 50, 50, false, std::nullopt},
                                      {{0.55, 0.42}, 0.028, 0.022, 50, 50, false, std::nullopt}};
                         (void)a.session.set_develop(PhotoId{1}, s, "Red Eye");
                     },
                     [](const CanvasMap& m) {
                         const Pos2 from = m.screen(0.62, 0.6);
                         return drag_to(from, {{from.x + 20, from.y + 14}, {from.x + 44, from.y + 30}});
                     }});

    for (const auto& c : shots) {
        engine::Session session = engine::Session().with_fs();
        Photo p = Photo::create(PhotoId{1}, catalog::model::Source::file((dir / "scene.png").string()), "scene.png", "PNG",
                                1500, 1000, "2026-01-01T00:00:00");
        p.develop = catalog::model::SharedSettings(turned_crop());
        ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(p)})) << c.name;
        session.view.active = PhotoId{1};
        session.view.selection = {PhotoId{1}};
        ZorvaApp app(std::move(session), Services{});
        app.renderer = render::Renderer::with_worker_threads(2);
        app.state.filmstrip = false;
        app.state.navigator = false;
        app.state.right = state::RightPanel::Crop;
        c.setup(app);

        kit::testing::Options options;
        options.width = 720;
        options.height = 520;
        options.renderer = shell::Renderer::software;
        std::vector<kit::testing::Step> steps = {{{}, 0, false}, {{}, 0.1, false}};
        for (auto& events : c.input(loupe_map(app, {{0, 0}, {720, 520}}))) steps.push_back({std::move(events), 0, false});
        steps.push_back({{}, 0, true});
        const auto frames = kit::testing::run(options, steps, *app.kit, [&](kit::Ui& ui, std::size_t step) {
            // Whatever the frame before asked for arrives first: the drags' drafts too, which the
            // loupe takes by itself only when they finish within a short wait, so the picture
            // read back never depends on how long a render took.
            if (step >= 1) testing_support::collect_renders(app, [&] { return !app.renderer.requested.empty(); });
            app.renderer.poll(*app.kit, app.session);
            show(app, ui);
        });
        ASSERT_TRUE(frames) << c.name << ": " << frames.error();
        zorva_test::expect_matches_reference(fs::path(ZORVA_SOURCE_DIR) / "tests/data/ui/loupe_tools" / (c.name + ".png"),
                                             testing_support::opaque_picture(frames->front()));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zorva::ui::panels::detail
