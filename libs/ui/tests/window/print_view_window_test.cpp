// The Print dialog's body drawn by the software painter in a hidden window over photos of
// known sizes whose thumbnails are in place, its last frame compared with reference pictures
// under tests/data/ui/print_view (ZORVA_UPDATE_REFERENCES=1 rewrites them): a contact sheet
// with rulers and crop marks on dark paper, a picture package with a selected cell, a portrait
// photo turned to fit a landscape page, and a page setup that has no size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "given_thumbnail.h"
#include "loupe_renders.h"
#include "reference_picture.h"
#include "fixtures/held_app.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/print_view/geometry.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::print_view_window_test {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::HeldApp;

constexpr int WIDTH = 1100, HEIGHT = 900;

// A flat picture with a darker rim and a white arrow pointing up the middle: its head from
// 10 % to 35 % of the height, its shaft down to 75 %.
raster::Rgba8Image arrow_picture(std::size_t w, std::size_t h, raster::Rgba8 colour) {
    raster::PixelVec<raster::Rgba8> px(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const double u = (static_cast<double>(x) + 0.5) / static_cast<double>(w) - 0.5;
            const double v = (static_cast<double>(y) + 0.5) / static_cast<double>(h);
            const bool head = v >= 0.1 && v <= 0.35 && std::abs(u) <= (v - 0.1) / 0.25 * 0.3;
            const bool shaft = v > 0.35 && v <= 0.75 && std::abs(u) <= 0.06;
            const bool rim = x < 4 || y < 4 || x + 4 >= w || y + 4 >= h;
            const auto dark = [](std::uint8_t c) { return static_cast<std::uint8_t>(c / 2); };
            px[y * w + x] = head || shaft ? raster::Rgba8{250, 250, 250, 255}
                            : rim         ? raster::Rgba8{dark(colour.r), dark(colour.g), dark(colour.b), 255}
                                          : colour;
        }
    return raster::Rgba8Image(w, h, std::move(px));
}

// Photos 1 … n, landscape 3000 × 2000 (odd ids) and portrait in turn, all selected.
engine::Session selected_photos(std::uint64_t n) {
    engine::Session session = testing_support::photo_library(n);
    for (std::uint64_t id = 1; id <= n; ++id) session.library.view.selection.push_back(zm::PhotoId{id});
    session.library.view.active = zm::PhotoId{1};
    return session;
}

// Each photo's thumbnail: its own colour, as wide as its record.
void give_thumbnails(ZorvaApp& app) {
    static constexpr raster::Rgba8 COLOURS[] = {{200, 90, 40, 255}, {40, 130, 200, 255}, {70, 160, 80, 255},
                                                {170, 60, 150, 255}, {200, 170, 40, 255}};
    std::size_t i = 0;
    for (const zm::PhotoId id : app.session().library.view.selection) {
        const auto photo = app.session().library.catalog.photo(id);
        const bool portrait = photo->height > photo->width;
        testing_support::give_thumbnail(app, id,
                                        arrow_picture(portrait ? 160 : 240, portrait ? 240 : 160, COLOURS[i++ % 5]));
    }
}

void run(ZorvaApp& app, std::string_view command, json params) {
    const auto done = app.run_typed(command, std::move(params));
    ASSERT_TRUE(done) << command << ": " << done.error().message;
}

struct Shot {
    raster::Rgba8Image picture;
    widgets::Registry registry;  // of the frame read back
};

// The body in frames over more than a second, so that the glyphs the first frames lacked (the
// page buttons' triangles) are in the atlas; the thumbnails are put in place in the first,
// the last is read back.
Shot shoot(ZorvaApp& app) {
    kit::testing::Options options;
    options.width = WIDTH;
    options.height = HEIGHT;
    options.renderer = shell::Renderer::software;
    options.logic = [&app](const shell::Frame& frame) {
        if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    Shot shot;
    const std::vector<kit::testing::Step> steps = {
        {{}, 0, false}, {{}, 0.1, false}, {{}, 1.2, false}, {{}, 1.3, false}, {{}, 1.4, true}};
    const auto frames = kit::testing::run(options, steps, app.kit(), [&](kit::Ui& ui, std::size_t step) {
        if (step == 0) {
            // The program's theme, as its frames apply it.
            theme::apply_kind(ui.ctx(), theme::ThemeKind::Charcoal);
            give_thumbnails(app);
        }
        const theme::Tokens tokens = theme::tokens(ui.ctx());
        ui.painter().rect_filled(ui.max_rect(), 0, tokens.panel);
        // Inset as the dialog's window holds it.
        ui.child_at(ui.max_rect().shrink(12), kit::Direction::TopDown,
                    [&](kit::Ui& inner) { print_view::body(app, inner, tokens); });
        shot.registry = widgets::take_registry(ui.ctx());
    });
    EXPECT_TRUE(frames) << (frames ? "" : frames.error());
    if (frames && !frames->empty()) shot.picture = std::move(frames->front());
    return shot;
}

std::filesystem::path reference(const std::string& name) {
    return std::filesystem::path(ZORVA_SOURCE_DIR) / "tests/data/ui/print_view" / (name + ".png");
}

std::optional<kit::Rect> registered(const widgets::Registry& registry, std::string_view name) {
    const auto* found = widgets::find(registry, name);
    if (!found) return std::nullopt;
    return found->rect;
}

raster::Rgba8 pixel_at(const raster::Rgba8Image& image, kit::Rect r, float fx, float fy) {
    return image.at(static_cast<std::size_t>(r.min.x + r.width() * fx), static_cast<std::size_t>(r.min.y + r.height() * fy));
}

bool white(raster::Rgba8 p) { return p.r > 230 && p.g > 230 && p.b > 230; }

TEST(PrintViewWindow, AContactSheetWithRulersAndCropMarksOnDarkPaper) {
    HeldApp held(selected_photos(20));
    run(held.app, "print.set",
        {{"layout", {{"style", "contactSheet"}, {"grid", {{"columns", 4}, {"rows", 5}}}}},
         {"page", {{"background", {40, 40, 48}}, {"cropMarks", true}, {"pageNumbers", true}, {"pageInfo", true}}},
         {"guides", {{"showRulers", true}, {"showDimensions", true}}}});
    const Shot shot = shoot(held.app);
    ASSERT_EQ(shot.picture.width(), std::size_t(WIDTH));
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(registered(shot.registry, "print:gridcell:" + std::to_string(i))) << i;
    EXPECT_FALSE(registered(shot.registry, "print:gridcell:20"));
    // The paper is the dark colour between the cells, and every thumbnail shows upright.
    const auto paper = registered(shot.registry, "print:page");
    ASSERT_TRUE(paper);
    EXPECT_EQ(pixel_at(shot.picture, *paper, 0.02f, 0.5f), (raster::Rgba8{40, 40, 48, 255}));
    zorva_test::expect_matches_reference(reference("contact_sheet"), testing_support::opaque_picture(shot.picture));
}

TEST(PrintViewWindow, APicturePackageWithASelectedCell) {
    HeldApp held(selected_photos(6));
    run(held.app, "print.set", {{"layout", {{"style", "picturePackage"}}}, {"guides", {{"showDimensions", true}}}});
    run(held.app, "print.cell.add", {{"width", 3}, {"height", 2}, {"x", 1}, {"y", 1}});
    run(held.app, "print.cell.add", {{"width", 3}, {"height", 2}, {"x", 2.5}, {"y", 2}});
    run(held.app, "print.cell.add", {{"width", 2.5}, {"height", 3.5}, {"x", 1}, {"y", 5}});
    held.app.state().runtime.print_view.selected_cell = 2;
    const Shot shot = shoot(held.app);
    ASSERT_EQ(shot.picture.width(), std::size_t(WIDTH));
    const auto cell = registered(shot.registry, "print:cell:2");
    const auto handle = registered(shot.registry, "print:resize:2");
    ASSERT_TRUE(cell && handle);
    // The handle sits on the selected cell's bottom right corner, in the accent colour.
    EXPECT_NEAR(handle->center().x, cell->max.x, 0.5);
    EXPECT_NEAR(handle->center().y, cell->max.y, 0.5);
    const kit::Color32 accent = theme::Tokens::for_kind(theme::ThemeKind::Charcoal).accent;
    const auto middle = pixel_at(shot.picture, *handle, 0.5f, 0.5f);
    EXPECT_EQ(middle, (raster::Rgba8{accent.r, accent.g, accent.b, 255}));
    EXPECT_FALSE(registered(shot.registry, "print:resize:1"));
    zorva_test::expect_matches_reference(reference("package_selected"), testing_support::opaque_picture(shot.picture));
}

TEST(PrintViewWindow, APortraitPhotoTurnedClockwiseToFitALandscapePage) {
    HeldApp held(selected_photos(2));
    held.app.session().library.view.selection = {zm::PhotoId{2}};
    held.app.session().library.view.active = zm::PhotoId{2};
    run(held.app, "print.set",
        {{"layout", {{"style", "singleImage"}, {"page", {{"paper", "letter"}, {"orientation", "landscape"}}}}},
         {"image", {{"rotateToFit", true}, {"zoomToFill", false}}}});
    const Shot shot = shoot(held.app);
    ASSERT_EQ(shot.picture.width(), std::size_t(WIDTH));
    const auto cell = registered(shot.registry, "print:gridcell:0");
    ASSERT_TRUE(cell);
    const auto placed = print_view::place_picture(*cell, 2000, 3000, false, true);
    ASSERT_TRUE(placed && placed->turned);
    const kit::Rect p = placed->rect;
    EXPECT_GT(p.width(), p.height());
    // Turned a quarter clockwise, the arrow points right: its head is at the right, nothing at
    // the top or the left.
    EXPECT_TRUE(white(pixel_at(shot.picture, p, 0.8f, 0.5f)));
    EXPECT_FALSE(white(pixel_at(shot.picture, p, 0.5f, 0.2f)));
    EXPECT_FALSE(white(pixel_at(shot.picture, p, 0.2f, 0.5f)));
    EXPECT_TRUE(white(pixel_at(shot.picture, p, 0.4f, 0.5f)));
    zorva_test::expect_matches_reference(reference("turned_to_fit"), testing_support::opaque_picture(shot.picture));
}

TEST(PrintViewWindow, APageSetupWithoutASize) {
    HeldApp held(selected_photos(2));
    // Outside the range the settings accept: only a stored template could hold it.
    held.app.session().print_settings.layout.page.paper = "custom";
    held.app.session().print_settings.layout.page.custom_width = 0.5;
    const Shot shot = shoot(held.app);
    ASSERT_EQ(shot.picture.width(), std::size_t(WIDTH));
    EXPECT_FALSE(registered(shot.registry, "print:page"));
    EXPECT_FALSE(registered(shot.registry, "print:pageLabel"));
    zorva_test::expect_matches_reference(reference("invalid_setup"), testing_support::opaque_picture(shot.picture));
}

}  // namespace
}  // namespace zorva::ui::panels::print_view_window_test
