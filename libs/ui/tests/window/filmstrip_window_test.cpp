// The filmstrip drawn by the window's renderer against its reference picture
// (ZORVA_UPDATE_REFERENCES=1 rewrites it): thumbnails of several shapes, one still missing,
// ratings, flags, edits, colour labels, an open and a collapsed stack, the selection and the
// active photo.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "given_thumbnail.h"
#include "png_file.h"
#include "reference_picture.h"
#include "with_fonts.h"
#include "fixtures/held_app.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/filmstrip/filmstrip.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::filmstrip_window_test {
namespace {

namespace zm = catalog::model;

// Used for the window and for the strip's rectangle alike, so the strip fills the picture. Another
// size no longer fits the stored reference.
constexpr int WIDTH = 1100, HEIGHT = 166;
// Picked by id % 5 in both library() and give_thumbnail(), which keeps a thumbnail's shape equal
// to its photo's: photo 1 is 400 × 600, photo 5 is 600 × 400.
constexpr std::pair<std::uint32_t, std::uint32_t> SIZES[] = {{600, 400}, {400, 600}, {800, 800}, {1200, 400}, {600, 450}};

engine::Session library() {
    engine::Session s;
    // Photos are added before the stacks, which refer to them by id.
    for (std::uint64_t id = 1; id <= 10; ++id) {
        const auto [w, h] = SIZES[id % 5];
        const std::string name = id == 3 ? "Harbour_at_dawn_final.tif" : fmt::format("IMG_{}.CR3", 1000 + id);
        auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/" + name), name, id == 3 ? "TIFF" : "CR3",
                                   w, h, "2026-01-02T03:04:05");
        // The minute is the id, so sorting by capture date, as set below, shows the photos in the
        // order of their ids.
        p.captured = fmt::format("2026-03-01T10:{:02}:00", id);
        p.rating = static_cast<std::uint8_t>(id % 6);
        // Picks photos 1, 5 and 9; the reject on 6 overwrites none of them.
        if (id % 4 == 1) p.flag = zm::Flag::Pick;
        if (id == 6) p.flag = zm::Flag::Reject;
        // Photo 3 gets label value 3, photo 6 gets 1 and photo 9 gets 4.
        if (id % 3 == 0) p.label = static_cast<zm::ColorLabel>(id % 5);
        if (id == 2 || id == 7) {
            // A copy is changed and wrapped anew, so the settings the photo held before aren't
            // altered in place.
            auto d = *p.develop;
            d.light.exposure = 0.5;
            p.develop = zm::SharedSettings(d);
        }
        // Needed because 10 % 6 would give it a rating of 4; the other rules above already pass it
        // by.
        if (id == 10) p.rating = 0;  // unrated, unflagged, unedited: no badge strip
        (void)s.library.catalog.apply(catalog::ops::AddPhoto{p});
    }
    (void)s.library.catalog.apply(catalog::ops::AddStack{{zm::StackId{1}, {zm::PhotoId{4}, zm::PhotoId{5}}, false}});
    (void)s.library.catalog.apply(catalog::ops::AddStack{{zm::StackId{2}, {zm::PhotoId{8}, zm::PhotoId{9}}, true}});
    s.library.view.sort.key = catalog::query::SortKey::CaptureDate;
    s.library.view.sort.ascending = true;
    s.library.view.selection = {zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{5}};
    s.library.view.active = zm::PhotoId{3};
    return s;
}

// A thumbnail of the photo's shape: a diagonal ramp in a hue of its own.
void give_thumbnail(ZorvaApp& app, zm::PhotoId id) {
    const auto [w, h] = SIZES[id.value % 5];
    // An eighth of each side, rounded down: 600 × 450 becomes 75 × 56.
    const std::size_t tw = w / 8, th = h / 8;
    raster::PixelVec<raster::Rgba8> px(tw * th);
    for (std::size_t y = 0; y < th; ++y)
        for (std::size_t x = 0; x < tw; ++x) {
            // Multiplied before dividing, as integer division would otherwise give 0 throughout.
            // The ramp starts at 40 and stays below 200, so it fits a byte.
            const auto t = static_cast<std::uint8_t>(40 + 160 * (x + y) / (tw + th));
            // Red is two thirds of the ramp for photo 1, all of it for photo 2 and one third for
            // photo 3.
            px[y * tw + x] = {static_cast<std::uint8_t>(t * (id.value % 3 + 1) / 3), t, static_cast<std::uint8_t>(255 - t), 255};
        }
    testing_support::give_thumbnail(app, id, raster::Rgba8Image(tw, th, std::move(px)));
}

TEST(FilmstripWindow, BadgesStacksLabelsAndSelection) {
    testing_support::HeldApp held(library());
    ZorvaApp& app = held.app;
    app.state().view = state::ViewMode::Detail;
    std::vector<widgets::Registry> registries;
    bool made = false;
    // Three frames at 0, 1.2 and 2.4 seconds; the picture compared is the last one returned. The
    // thumbnails are handed over in the first call only, which `made` sees to.
    const auto frames = ui::testing::run_with_fonts(
        {{{}, 0.0, false}, {{}, 1.2, false}, {{}, 2.4, true}}, registries,
        [&](kit::Ui& ui, std::size_t) {
            if (!std::exchange(made, true))
                for (std::uint64_t id = 1; id <= 10; ++id)
                    if (id != 7) give_thumbnail(app, zm::PhotoId{id});  // 7: not there yet
            detail::filmstrip(app, ui, {{0, 0}, {WIDTH, HEIGHT}});
        },
        WIDTH, HEIGHT);
    // Guards the back() that follows.
    ASSERT_FALSE(frames.empty());
    const auto& image = frames.back();
    zorva_test::Rgba8Picture got{image.width(), image.height(), {}};
    // Alpha is written as 255 whatever the frame holds, so the comparison is about colours alone.
    for (const auto& p : image.pixels()) got.rgba.insert(got.rgba.end(), {p.r, p.g, p.b, 255});
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "filmstrip-badges.png", got);
}

}  // namespace
}  // namespace zorva::ui::panels::filmstrip_window_test
