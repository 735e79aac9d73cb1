// The loupe against the renderer, in a hidden window: a photo with a small disc at a known
// normalised point, rendered through the real pipeline with crop, straighten and orientation
// on the real job pool, drawn by the loupe and read back; the disc lies where the canvas
// mapping puts that point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

#include "fixtures/held_renders.h"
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
#include "ui_app_window.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "fixtures/shared_glyphs.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::detail::detail_window_test {
namespace {

namespace fs = std::filesystem;
using catalog::model::Photo;
// The tool strip's width at the window's right edge, beside the loupe.
constexpr int TOOL_STRIP = 48;
using catalog::model::PhotoId;

struct DiscCase {
    std::string name;
    geom::Orientation orientation;
    geom::Rect crop;
    double angle;
    bool mirrored;
};

// A black 600 × 400 picture with a white disc of radius 6 around stored (sx, sy).
zorva_test::Rgba8Picture disc_picture(double sx, double sy) {
    zorva_test::Rgba8Picture pic{600, 400, std::vector<std::uint8_t>(600 * 400 * 4, 0)};
    for (std::size_t y = 0; y < 400; ++y)
        for (std::size_t x = 0; x < 600; ++x) {
            const bool in = std::hypot(x + 0.5 - sx * 600, y + 0.5 - sy * 400) <= 6;
            std::uint8_t* p = &pic.rgba[(y * 600 + x) * 4];
            p[0] = p[1] = p[2] = in ? 255 : 0;
            p[3] = 255;
        }
    return pic;
}

TEST(LoupeWindow, TheRenderedDiscLiesWhereTheMappingPutsItsPoint) {
    const fs::path dir = fs::temp_directory_path() / ("zorva-loupe-disc-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const double sx = 0.58, sy = 0.44;  // stored, normalised
    ASSERT_TRUE(zorva_test::write_png(dir / "disc.png", disc_picture(sx, sy)));
    const std::vector<DiscCase> cases = {
        {"rotated_cropped_straightened", geom::Orientation::Rotate90, {0.12, 0.1, 0.86, 0.92}, 12.5, false},
        {"upside_down_mirrored", geom::Orientation::Rotate180, {0.05, 0.08, 0.9, 0.95}, -7, true},
        {"transposed_off_centre_crop", geom::Orientation::Transpose, {0.3, 0.25, 0.8, 0.7}, 0, false},
    };
    for (const auto& c : cases) {
        develop::settings::DevelopSettings s;
        s.orientation = c.orientation;
        s.crop.geometry = {c.crop, c.angle};
        s.crop.flip_h = c.mirrored;
        engine::Session session = engine::Session().with_fs();
        Photo p = Photo::create(PhotoId{1}, catalog::model::Source::file((dir / "disc.png").string()), "disc.png", "PNG",
                                600, 400, "2026-01-01T00:00:00");
        p.develop = catalog::model::SharedSettings(s);
        ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(p)})) << c.name;
        session.library.view.active = PhotoId{1};
        session.library.view.selection = {PhotoId{1}};
        ZorvaApp app(std::move(session), Services{});
        app.set_fonts(testing_support::app_fonts());
        app.bridge().renderer() = render::Renderer::with_worker_threads(2);
        app.state().filmstrip = false;
        app.state().navigator = false;

        const auto main_ready = [&] {
            const auto it = probe(app.bridge().renderer()).textures.find(render::Slot::main());
            return it != probe(app.bridge().renderer()).textures.end() && it->second.photo == PhotoId{1} &&
                   !probe(app.bridge().renderer()).requested.contains(render::Slot::main());
        };
        std::vector<kit::testing::Step> steps(3);
        steps[2].capture = true;
        kit::testing::Options options;
        options.width = 640;
        options.height = 480;
        const auto frames = kit::testing::run(options, steps, app.kit(), [&](kit::Ui& ui, std::size_t step) {
            // The main render, on the real pool, before the frame that is read back.
            if (step == 1) testing_support::collect_renders(app, [&] { return !main_ready(); });
            app.bridge().renderer().poll(app.kit(), app.session());
            show(app, ui);
        });
        ASSERT_TRUE(frames) << frames.error();
        ASSERT_TRUE(main_ready()) << c.name << ": the main render did not arrive";
        ASSERT_TRUE(app.bridge().geometry().image_rect) << c.name;
        const auto& shot = frames->front();

        // The disc's point in the photo's normalised coordinates (after orientation).
        const geom::Rect at = geom::map_norm_rect(c.orientation, {sx, sy, sx, sy});
        const Rect image = Rect::from_min_size({app.bridge().geometry().image_rect->x, app.bridge().geometry().image_rect->y},
                                               {app.bridge().geometry().image_rect->width, app.bridge().geometry().image_rect->height});
        const auto record = app.session().library.catalog.photo(PhotoId{1});
        const Pos2 want = CanvasMap::make(frame_of(*record, *record->develop, true), image).screen(at.x0, at.y0);

        double sum = 0, cx = 0, cy = 0;
        for (std::size_t y = 0; y < shot.height(); ++y)
            for (std::size_t x = 0; x < shot.width(); ++x) {
                if (!image.contains({x + 0.5f, y + 0.5f})) continue;
                const auto& px = shot.at(x, y);
                const double v = (px.r + px.g + px.b) / 3.0;
                if (v < 128) continue;
                sum += v;
                cx += v * (x + 0.5);
                cy += v * (y + 0.5);
            }
        ASSERT_GT(sum, 0) << c.name << ": no disc on screen";
        EXPECT_LE(std::hypot(cx / sum - want.x, cy / sum - want.y), 1.0)
            << c.name << ": disc at " << cx / sum << ", " << cy / sum << "; mapped point " << want.x << ", " << want.y;
    }
    fs::remove_all(dir);
}

// A 1800 × 1200 test card: a colour ramp, a grid of dark lines every 100 pixels and a
// focus point marked by the camera at its centre-right.
zorva_test::Rgba8Picture card() {
    zorva_test::Rgba8Picture pic{1800, 1200, std::vector<std::uint8_t>(1800 * 1200 * 4, 255)};
    for (std::size_t y = 0; y < 1200; ++y)
        for (std::size_t x = 0; x < 1800; ++x) {
            std::uint8_t* p = &pic.rgba[(y * 1800 + x) * 4];
            const bool line = x % 100 < 3 || y % 100 < 3;
            p[0] = line ? 20 : static_cast<std::uint8_t>(40 + x * 200 / 1800);
            p[1] = line ? 20 : static_cast<std::uint8_t>(60 + y * 160 / 1200);
            p[2] = line ? 20 : 140;
        }
    return pic;
}

struct Shot {
    std::string name;
    std::function<void(ZorvaApp&)> setup;
    bool hold_main = false;  // the main render never comes
    bool fail_main = false;  // the main render fails
};

// The application's frames in a window, the renders on the real pool, then the loupe's canvas
// in its headless screenshot (the fonts settled, every picture there) against the reference.
void expect_reference(const fs::path& card_file, const Shot& c) {
    engine::Session session = engine::Session().with_fs();
    Photo p = Photo::create(PhotoId{1}, catalog::model::Source::file(card_file.string()), "card.png", "PNG", 1800, 1200,
                            "2026-01-02T03:04:05");
    p.captured = "2025-06-14T09:41:27";
    p.meta.focus = meta::focus::FocusPoint{{0.62, 0.4, 0.7, 0.5}, std::nullopt, std::nullopt, std::nullopt};
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(p)})) << c.name;
    session.library.view.active = PhotoId{1};
    session.library.view.selection = {PhotoId{1}};
    auto hold = std::make_shared<testing_support::Hold>();
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    // Lets a held render go before the application (and its workers) end.
    const std::unique_ptr<testing_support::Hold, void (*)(testing_support::Hold*)> releaser(
        hold.get(), [](testing_support::Hold* h) { h->release(); });
    if (c.hold_main || c.fail_main) {
        const bool fail = c.fail_main;
        app.bridge().renderer() = render::Renderer(
            2, {[hold, fail](engine::RenderJob&& j) { return fail ? testing_support::failed(j, "no such file") : hold->wait(); },
                [](engine::QuickJob&& j) { return std::move(j).run(); }});
    } else {
        app.bridge().renderer() = render::Renderer::with_worker_threads(2);
    }
    probe(app.bridge().renderer()).keep_cpu_copies = true;
    app.state().view = state::ViewMode::Detail;
    app.state().filmstrip = false;
    app.state().navigator = false;
    app.state().right = state::RightPanel::None;  // the loupe has the window's width
    c.setup(app);
    // The jobs that will come back (a held main render never does).
    const auto waiting = [&] {
        for (const auto& [slot, req] : probe(app.bridge().renderer()).requested)
            if (!(slot == render::Slot::main() && c.hold_main)) return true;
        return false;
    };
    // The fonts come with the first frames; characters the atlas lacks follow a second later.
    constexpr std::array<double, 7> TIMES = {0, 0.05, 0.1, 1.2, 2.4, 3.6, 3.65};
    std::optional<zorva_test::Rgba8Picture> got;
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        // What the last frame asked for arrives before the next one.
        testing_support::collect_renders(a, waiting);
        if (frame == TIMES.size()) {
            const auto shot = a.headless_screenshot(true);
            EXPECT_TRUE(shot) << c.name << ": " << shot.error();
            // The loupe's canvas only: the bars around it are other views'.
            if (shot && a.bridge().geometry().canvas_rect) {
                const auto& c = *a.bridge().geometry().canvas_rect;
                const auto x0 = static_cast<std::size_t>(c.x), y0 = static_cast<std::size_t>(c.y);
                const auto w = std::min(static_cast<std::size_t>(c.width), shot->width - x0);
                const auto h = std::min(static_cast<std::size_t>(c.height), shot->height - y0);
                got = zorva_test::Rgba8Picture{w, h, {}};
                for (std::size_t y = y0; y < y0 + h; ++y)
                    for (std::size_t x = x0; x < x0 + w; ++x) {
                        const auto& px = shot->pixels[y * shot->width + x];
                        got->rgba.insert(got->rgba.end(), {px.r, px.g, px.b, 255});
                    }
            }
            return false;
        }
        next.time = TIMES[frame];
        return true;
    }, 640 + TOOL_STRIP, 480);  // the loupe 640 wide beside the tool strip
    ASSERT_TRUE(ran) << c.name << ": " << ran.error();
    ASSERT_TRUE(got) << c.name;
    zorva_test::expect_matches_reference(fs::path(ZORVA_SOURCE_DIR) / "tests/data/ui/loupe" / (c.name + ".png"), *got);
}

TEST(LoupeWindow, ScreenshotsMatchTheirReferences) {
    const fs::path dir = fs::temp_directory_path() / ("zorva-loupe-card-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(zorva_test::write_png(dir / "card.png", card()));
    using BA = state::BeforeAfter;
    // The after picture in black and white, so that before and after tell apart.
    const auto black_and_white = [](ZorvaApp& a) {
        auto s = *a.session().library.catalog.photo(PhotoId{1})->develop;
        s.treatment = develop::settings::Treatment::Bw;
        EXPECT_TRUE(a.session().apply_system(catalog::ops::SetDevelop{PhotoId{1}, catalog::model::SharedSettings(s)}));
    };
    const std::vector<Shot> shots = {
        {"fit", [](ZorvaApp&) {}},
        {"zoom_100",
         [](ZorvaApp& a) {
             a.state().zoom = state::Zoom::with_percent(100);
             a.state().pan = {0.3f, 0.6f};
         }},
        {"split",
         [&](ZorvaApp& a) {
             black_and_white(a);
             a.state().before_after = BA::Split;
         }},
        {"side_by_side",
         [&](ZorvaApp& a) {
             black_and_white(a);
             a.state().before_after = BA::SideBySide;
         }},
        {"info_overlay", [](ZorvaApp& a) { a.state().info_overlay = state::InfoOverlay::Basic; }},
        {"navigator",
         [](ZorvaApp& a) {
             a.state().navigator = true;
             a.state().zoom = state::Zoom::with_percent(200);
             a.state().pan = {0.7f, 0.3f};
         }},
        {"focus_brackets", [](ZorvaApp& a) { a.state().settings.focus_point = true; }},
        {"rendering_pill", [](ZorvaApp&) {}, true},
        {"failed_pill", [](ZorvaApp&) {}, false, true},
    };
    for (const auto& c : shots) expect_reference(dir / "card.png", c);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zorva::ui::panels::detail::detail_window_test
