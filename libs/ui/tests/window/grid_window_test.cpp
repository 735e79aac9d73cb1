// The square grid under a centre that left its background to the renderer's clear takes the
// clear over for its plain cells and paints the background around them: the window shows
// what painting every cell's fill over the background shows, with either renderer.
#include <gtest/gtest.h>

#include <optional>

#include <fmt/format.h>

#include "fixtures/held_app.h"
#include "given_thumbnail.h"
#include "zorva/catalog/catalog.h"
#include "zorva/fonts/carried.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/state/state.h"
#include "fixtures/shared_glyphs.h"

namespace zorva::ui::panels::grid_window_test {
namespace {

namespace zm = catalog::model;

constexpr kit::Color32 BACKGROUND{45, 45, 45, 255};

// Days of 13 photos (the last row of each is short), labels, a selection and the active photo.
engine::Session library() {
    engine::Session s;
    for (std::uint64_t id = 1; id <= 80; ++id) {
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file(fmt::format("/nowhere/{}.jpg", id)),
                                   fmt::format("{}.jpg", id), "JPG", id % 3 == 0 ? 2000 : 3000, 2000,
                                   "2026-01-02T03:04:05");
        p.captured = fmt::format("2026-03-{:02}T10:{:02}:00", 1 + (id - 1) / 13, id % 60);
        p.rating = static_cast<std::uint8_t>(id % 4);
        if (id % 7 == 2) p.label = static_cast<zm::ColorLabel>(id % 5);
        (void)s.library.catalog.apply(catalog::ops::AddPhoto{p});
    }
    s.library.view.sort.key = catalog::query::SortKey::CaptureDate;
    s.library.view.sort.ascending = true;
    s.library.view.sort.group = catalog::dates::GroupBy::Day;
    s.library.view.selection = {zm::PhotoId{30}, zm::PhotoId{31}, zm::PhotoId{44}};
    s.library.view.active = zm::PhotoId{31};
    return s;
}

TEST(GridWindow, PlainCellsLeftToTheClearShowTheSame) {
    for (const auto renderer : {shell::Renderer::glow, shell::Renderer::software}) {
        SCOPED_TRACE(renderer == shell::Renderer::glow ? "glow" : "software");
        testing_support::HeldApp held(library());
        ZorvaApp& app = held.app;
        app.state().view = state::ViewMode::SquareGrid;
        app.state().thumb_size = 90;
        theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS, nullptr, testing_support::shared_glyphs());
        kit::testing::Options options;
        options.renderer = renderer;
        options.width = 653;  // cells of a fractional width
        options.height = 430;
        options.clear = {BACKGROUND.r / 255.0f, BACKGROUND.g / 255.0f, BACKGROUND.b / 255.0f, 1.0f};
        options.logic = [&](const shell::Frame& frame) {
            if (fonts.update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
        };
        std::optional<kit::Color32> cleared;
        kit::Context ctx;
        // Frames: fonts, then the same grid drawn both ways.
        const auto frames = kit::testing::run(
            options, {{{}, 0.0, false}, {{}, 1.2, false}, {{}, 2.4, true}, {{}, 2.45, true}}, ctx,
            [&](kit::Ui& ui, std::size_t step) {
                if (step == 0)
                    for (std::uint64_t id = 1; id <= 80; ++id)
                        if (id != 33) testing_support::give_ramp(app, zm::PhotoId{id});  // 33: not there yet
                // Into the third day, its header and rows cut by the top.
                app.panel_state().browse.grid_scroll = 275.5;
                if (step == 3) leave_background_to_clear(ui.ctx(), BACKGROUND);
                grid::show_inner(app, ui);
                if (step == 3) cleared = background_left_to_clear(ui.ctx());
            });
        ASSERT_TRUE(frames) << frames.error();
        ASSERT_EQ(frames->size(), 2u);
        EXPECT_EQ(cleared, theme::tokens(ctx).sunken) << "the grid took the clear over";
        const raster::Rgba8Image &filled = (*frames)[0], &left_to_clear = (*frames)[1];
        std::size_t differing = 0, background = 0;
        for (std::size_t y = 0; y < filled.height(); ++y)
            for (std::size_t x = 0; x < filled.width(); ++x) {
                differing += filled.row(y)[x] != left_to_clear.row(y)[x];
                background += filled.row(y)[x] == raster::Rgba8{BACKGROUND.r, BACKGROUND.g, BACKGROUND.b, 255};
            }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(background, 0u) << "gaps between the cells show the background";
    }
}

}  // namespace
}  // namespace zorva::ui::panels::grid_window_test
