// The Remove tab's Find Dust Spots clicked in the application's frames in a hidden window, on a
// sky with three soft specks: the find heals them as one step, and the toast that says so is
// drawn in the frames after the click. The frames' clock is the script's, so a find that takes
// long on a slow machine leaves the toast its whole time (ZORVA_TEST_SCREENSHOT_DIR keeps the
// frame for a look).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/home_env.h"
#include "fixtures/renders_back.h"
#include "fixtures/shared_glyphs.h"
#include "renderer_probe.h"
#include "save_for_a_look.h"
#include "shared_tools.h"
#include "shown_texts_checked.h"
#include "ui_app_window.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/codecs/jpeg_encode.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::remove_tab_window {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;

constexpr std::uint32_t WIDTH = 1600, HEIGHT = 1200;
constexpr std::array<std::array<double, 2>, 3> SPECKS = {{{0.27, 0.35}, {0.62, 0.28}, {0.46, 0.7}}};

// A sky fading from deep to pale blue with three soft specks 16 % darker at their middle
// (12 pixels in radius), as a JPEG.
void write_sky(const fs::path& file) {
    std::vector<std::uint8_t> rgb(std::size_t{WIDTH} * HEIGHT * 3);
    constexpr double deep[3] = {92, 140, 198}, pale[3] = {168, 196, 226};
    for (std::uint32_t y = 0; y < HEIGHT; ++y)
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            const double fy = (y + 0.5) / HEIGHT, fx = (x + 0.5) / WIDTH, t = (fy + 0.05 * fx) / 1.05;
            double dim = 1;
            for (const auto& [sx, sy] : SPECKS) {
                const double d = std::hypot(x + 0.5 - sx * WIDTH, y + 0.5 - sy * HEIGHT) / 12.0;
                const double s = std::clamp((d - 0.5) / 0.5, 0.0, 1.0);
                dim *= 1.0 - 0.16 * (1.0 - s * s * (3.0 - 2.0 * s));
            }
            for (int c = 0; c < 3; ++c)
                rgb[(std::size_t{y} * WIDTH + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround((deep[c] + (pale[c] - deep[c]) * t) * dim), 0L, 255L));
        }
    const auto jpeg = codecs::jpeg::encode_baseline({rgb, WIDTH, HEIGHT, 3}, 95);
    ASSERT_TRUE(jpeg);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
}

const NamedRect* registered(const ZorvaApp& app, std::string_view name) {
    for (const auto& w : app.control_state().widget_registry)
        if (w.name == name) return &w;
    return nullptr;
}

TEST(RemoveTabWindow, FindDustSpotsHealsTheSpecksAndItsToastIsDrawn) {
    const testing_support::HomeEnv no_home;
    zorva_test::TempDir dir;
    write_sky(dir / "sky.jpg");
    if (HasFatalFailure()) return;
    engine::Session session = engine::Session().with_fs();
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{zm::Photo::create(
        zm::PhotoId{1}, zm::Source::file((dir / "sky.jpg").string()), "sky.jpg", "JPG", WIDTH, HEIGHT,
        "2026-01-02T03:04:05")}));
    session.library.view.active = zm::PhotoId{1};
    session.library.view.selection = {zm::PhotoId{1}};
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.bridge().renderer() = render::Renderer::with_worker_threads(2);
    probe(app.bridge().renderer()).keep_cpu_copies = true;  // the headless picture shows the photo
    app.state().view = state::ViewMode::Detail;
    app.state().right = state::RightPanel::Remove;

    // The fonts come with the first frames; characters the atlas lacks follow a second later.
    constexpr std::array<double, 6> SETTLE = {0, 0.05, 1.25, 2.45, 3.65, 3.7};
    constexpr std::size_t PRESS = SETTLE.size(), RELEASE = PRESS + 1, LAST = RELEASE + 4;
    std::optional<kit::Pos2> button;
    double time = 0;
    std::expected<void, std::string> ran;
    const std::vector<std::string> drawn = zorva_test::shown_texts::laid_out_during([&] {
        ran = testing::run_app(
        app,
        [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            testing_support::renders_taken_and_failures_forgotten(a);
            next.time = time = frame < SETTLE.size() ? SETTLE[frame] : time + 1.0 / 60;
            if (frame == PRESS) {
                const NamedRect* find = registered(a, "button:findDust");
                if (!find) {
                    ADD_FAILURE() << "no Find Dust Spots button on screen";
                    return false;
                }
                button = kit::Pos2{find->x + find->width / 2, find->y + find->height / 2};
                next.events = {shell::PointerMoved{button->x, button->y},
                               shell::PointerButton{button->x, button->y, shell::Button::primary, true, {}}};
            } else if (frame == RELEASE) {
                next.events = {shell::PointerButton{button->x, button->y, shell::Button::primary, false, {}}};
            } else if (frame == LAST) {
                const auto shot = a.headless_screenshot(true);
                EXPECT_TRUE(shot) << shot.error();
                if (shot) zorva_test::save_for_a_look(*shot, "remove-tab-find-dust");
                return false;
            }
            return true;
        },
        1300, 800, shell::Renderer::glow);
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_NE(std::ranges::find(drawn, "Healed 3 dust spots"), drawn.end()) << "the find's toast was never drawn";

    const auto* photo = app.session().library.catalog.find_photo(zm::PhotoId{1});
    ASSERT_TRUE(photo);
    const auto& spots = photo->develop->spots;
    ASSERT_EQ(spots.size(), SPECKS.size());
    for (const auto& [sx, sy] : SPECKS)
        EXPECT_TRUE(std::ranges::any_of(spots, [&](const auto& s) {
            return s.mode == develop::settings::SpotMode::Heal && std::abs(s.points[0].x - sx) < 0.01 &&
                   std::abs(s.points[0].y - sy) < 0.01;
        })) << "no heal spot on the speck at " << sx << ", " << sy;
    ASSERT_FALSE(photo->history.empty());
    EXPECT_EQ(photo->history.back().label, "Find Dust Spots");
}

}  // namespace
}  // namespace zorva::ui::remove_tab_window
