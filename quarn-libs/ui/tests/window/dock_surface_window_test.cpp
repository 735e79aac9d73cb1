// The dock surface drawn in a real window of its own display: the layout of the headless
// pictures, with the carried fonts, against the same reference within the tolerance of a
// window's picture (the headless test writes that reference; this one only compares).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../dock_frames.h"
#include "../dock_pictures.h"
#include "reference_picture.h"
#include "zorva/ui/i18n/i18n.h"

namespace quarn_dock_window::surface {
namespace {

using namespace quarn_dock_test;

TEST(DockSurfaceWindow, TheLayoutInARealWindow) {
    zorva::ui::theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    zorva::ui::i18n::set_language(zorva::ui::i18n::Locale::English);
    kit::Context ctx;
    kit::testing::Options options;
    options.width = 640;
    options.height = 400;
    options.renderer = shell::Renderer::software;
    options.clear = {12 / 255.0f, 12 / 255.0f, 12 / 255.0f, 1};
    options.logic = [&](const shell::Frame& frame) {
        if (fonts.update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    const L l = picture_layout();
    const surf::DockArea area{kit::Id::of("zorva-docking")};
    const surf::DockStyle style = dark_style();
    std::map<Id, std::string> texts;
    surf::BodyContent<Id> content([&](kit::Ui& ui, const Id& p) { label_body(ui, p, texts); });
    const surf::TitleFn<Id> title = [](const Id& p) { return p; };
    const PermissionFn<Id> permissions = [](const Id&) { return Permissions{}; };
    const surf::LimitsFn<Id> limits = [](const Id&) { return SizeLimits{}; };
    // Frames for the fonts to arrive (the characters the first atlas lacks come a second
    // later), the pointer in the corner, then the one looked at.
    const auto next = [](std::size_t i) -> std::optional<kit::testing::Step> {
        if (i > 90) return std::nullopt;
        return kit::testing::Step{{kit::testing::move(630, 390)}, 0, i == 90};
    };
    const auto frames = kit::testing::run_script(options, next, ctx, [&](kit::Ui& ui, std::size_t) {
        area.show_customized<Id>(ui, l, style, title, permissions, limits, content);
    });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames->size(), 1u);
    const auto& shot = frames->front();
    zorva_test::Rgba8Picture picture{shot.width(), shot.height(), {}};
    for (std::size_t y = 0; y < shot.height(); ++y)
        for (std::size_t x = 0; x < shot.width(); ++x) {
            const auto& p = shot.at(x, y);
            picture.rgba.insert(picture.rgba.end(), {p.r, p.g, p.b, 255});
        }
    unsetenv("ZORVA_UPDATE_REFERENCES");
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "dock-layout-dark.png", picture);
}

}  // namespace
}  // namespace quarn_dock_window::surface
