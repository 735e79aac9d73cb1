// The Import dialog's grid of files under the wheel, in the application's frames in a hidden
// window of a laptop's size with Copy chosen: a notch moves the grid by a row of cells (it moved
// 100 points, less than a row), over the library's sidebar or its photo grid under the dialog
// too, and a trackpad's swipe over the sidebar's place moves the grid, not the sidebar.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "fixtures/import_library.h"
#include "png_file.h"
#include "ui_app_window.h"
#include "zorva/catalog/catalog.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/import_body.h"

namespace zorva::ui::import_grid_window_test {
namespace {

namespace fs = std::filesystem;

const NamedRect* registered(const ZorvaApp& app, std::string_view name) {
    const auto it = std::ranges::find_if(app.control_state().widget_registry, [&](const NamedRect& w) { return w.name == name; });
    return it == app.control_state().widget_registry.end() ? nullptr : &*it;
}

// The window's own pictures (a headless pass would draw the dialog afresh, unscrolled), kept
// as PNGs in ZORVA_TEST_SCREENSHOT_DIR for a look.
void keep_delivered(const testing::AppFrame& next) {
    const char* keep = std::getenv("ZORVA_TEST_SCREENSHOT_DIR");
    for (const auto& shot : next.delivered) {
        if (!keep || !shot.image) continue;
        zorva_test::Rgba8Picture picture{shot.image->width, shot.image->height, {}};
        for (const auto& p : shot.image->pixels) picture.rgba.insert(picture.rgba.end(), {p.r, p.g, p.b, p.a});
        zorva_test::write_png(fs::path(keep) / (std::any_cast<std::string>(shot.user_data) + ".png"), picture,
                              zorva_test::PNG_FASTEST);
    }
}

TEST(ImportGridWindow, ANotchMovesTheGridARowAndASwipeItsPointsNotTheViewsBehind) {
    testing_support::ImportLibrary f;
    f.jpegs("shoot", 40);
    ASSERT_TRUE(import::scan(f.app, {(f.photos / "shoot").string()}, false, false));
    ASSERT_TRUE(f.scan_done());
    ASSERT_NE(f.dialog(), nullptr);
    f.dialog()->transfer = true;  // Copy: the option rows below the grid are the most
    // Behind the dialog: the photo grid of a library holding photos, and the sidebar.
    for (std::uint64_t id = 1; id <= 30; ++id)
        ASSERT_TRUE(f.app.session().library.catalog.apply(catalog::ops::AddPhoto{catalog::model::Photo::create(
            catalog::model::PhotoId{id}, catalog::model::Source::file(fmt::format("/nowhere/{}.jpg", id)),
            fmt::format("{}.jpg", id), "JPEG", 600, 400, "2026-01-02T03:04:05")}));
    f.app.state().view = state::ViewMode::PhotoGrid;
    f.app.state().left_panel = true;

    std::optional<NamedRect> first;
    std::string seen_at_top, then_at_top;
    std::optional<float> swiped;
    std::size_t columns = 0;
    const auto ran = testing::run_app(f.app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        next.time = static_cast<double>(frame) / 30;
        keep_delivered(next);
        if (frame == 6) {
            const auto* cell = registered(a, "import:0");
            if (!cell) return false;
            first = *cell;
            while (registered(a, fmt::format("import:{}", columns)) &&
                   registered(a, fmt::format("import:{}", columns))->y == cell->y)
                ++columns;
            shell::request_screenshot(std::any(std::string("import-grid-before-wheel")));
            // Near the grid's left edge, over the sidebar behind the dialog.
            next.events = {shell::PointerMoved{cell->x + 20, cell->y + 40}};
        }
        if (frame == 7)
            next.events = {shell::MouseWheel{0, -100, {}, shell::WheelLines{0, -1}}};
        const auto at_top = [&] {
            for (std::size_t i = 0; i < 40; ++i)
                if (const auto* cell = registered(a, fmt::format("import:{}", i)); cell && cell->y == first->y)
                    return fmt::format("import:{}", i);
            return std::string("none");
        };
        if (frame == 10) {
            seen_at_top = at_top();
            shell::request_screenshot(std::any(std::string("import-grid-after-wheel")));
            // In the middle of the grid, over the photo grid behind the dialog.
            next.events = {shell::PointerMoved{first->x + 400, first->y + 40},
                           shell::MouseWheel{0, -100, {}, shell::WheelLines{0, -1}}};
        }
        if (frame == 14) {
            then_at_top = at_top();
            // A trackpad's swipe over the sidebar's place: the dialog's grid moves by its points.
            next.events = {shell::PointerMoved{first->x + 20, first->y + 40}, shell::MouseWheel{0, -60, {}, std::nullopt}};
        }
        if (frame == 18) {
            if (const auto* cell = registered(a, fmt::format("import:{}", 2 * columns))) swiped = cell->y;
            return false;
        }
        return true;
    }, 1280, 800);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(first) << "no grid";
    ASSERT_GT(columns, 0u);
    ASSERT_LT(first->x + 20, 270) << "the pointer is not over the sidebar's place";
    EXPECT_EQ(seen_at_top, fmt::format("import:{}", columns)) << "one notch shows the second row where the first was";
    EXPECT_EQ(then_at_top, fmt::format("import:{}", 2 * columns)) << "over the photo grid behind, the next notch the third";
    ASSERT_TRUE(swiped);
    EXPECT_FLOAT_EQ(*swiped, first->y - 60) << "the swipe went to the sidebar under the dialog";
}

}  // namespace
}  // namespace zorva::ui::import_grid_window_test
