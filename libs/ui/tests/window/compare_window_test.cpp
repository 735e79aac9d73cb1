// The culling views on a real display, their renders held and known pictures placed in the
// tiles' slots: Compare with a rejected candidate, a Survey of seven and Reference against
// reference pictures (ZORVA_UPDATE_REFERENCES=1 rewrites them); and the pixels that tell
// whether a zoomed-region picture is drawn over its tile.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "png_file.h"
#include "reference_picture.h"
#include "shared_tools.h"
#include "with_fonts.h"
#include "fixtures/held_app.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/panels/compare/compare.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "renderer_probe.h"

namespace zorva::ui::panels::compare_window_test {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
using kit::testing::Step;
using render::Slot;
using state::ViewMode;
using testing_support::HeldApp;

// The size handed to the window run. The tests index the read-back image with the same numbers,
// which holds while one point is one pixel; the width assertion in each test guards that.
constexpr int WIDTH = 900, HEIGHT = 520;

// Checks of two colours, so that placement and scaling show.
raster::Rgba8Image picture(std::size_t w, std::size_t h, raster::Rgba8 a, raster::Rgba8 b) {
    // Row-major, w * h pixels. A cell is 24 pixels wide and high: the pixel at (30, 10) has 30 /
    // 24 + 10 / 24 = 1 + 0, an odd sum, and takes colour b. A picture of 360 by 240 has 15 by 10
    // cells. Passing the same colour twice gives a plain picture.
    raster::PixelVec<raster::Rgba8> px(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) px[y * w + x] = (x / 24 + y / 24) % 2 == 0 ? a : b;
    return raster::Rgba8Image(w, h, std::move(px));
}

// Puts a picture into the renderer's texture map as if a render had finished, replacing what the
// slot held. The key tells which render the texture stands for; the default of 1 serves the tiles,
// while the region test must pass the key its tile recorded.
void place(ZorvaApp& app, const Slot& slot, zm::PhotoId photo, const raster::Rgba8Image& image, std::uint64_t key = 1) {
    render::Tex tex;
    tex.texture = kit::Texture(image);
    tex.width = image.width();
    tex.height = image.height();
    tex.photo = photo;
    tex.key = key;
    probe(app.bridge().renderer()).textures[slot] = std::move(tex);
}

zorva_test::Rgba8Picture opaque(const raster::Rgba8Image& image) {
    zorva_test::Rgba8Picture got{image.width(), image.height(), {}};
    // The alpha read from the window is dropped and 255 written instead, so transparency plays no
    // part in the comparison.
    for (const auto& p : image.pixels()) got.rgba.insert(got.rgba.end(), {p.r, p.g, p.b, 255});
    return got;
}

fs::path reference(const std::string& name) { return fs::path(ZORVA_TEST_DIR) / "data" / (name + ".png"); }

// Colour pairs picked by photo id modulo 4. Neighbouring ids differ, but ids four apart share a
// pair: in the survey of seven, photos 1 and 5 look alike, as do 2 and 6, and 3 and 7.
const raster::Rgba8 COLOURS[][2] = {{{230, 120, 30, 255}, {30, 60, 200, 255}}, {{40, 200, 90, 255}, {250, 250, 250, 255}},
                                    {{200, 40, 160, 255}, {20, 20, 20, 255}},  {{240, 220, 60, 255}, {90, 90, 90, 255}}};

// The photos' pictures at their aspect (landscape odd ids, portrait even ones).
void place_photos(ZorvaApp& app, const std::vector<std::pair<Slot, zm::PhotoId>>& tiles) {
    for (const auto& [slot, photo] : tiles) {
        // Photo 3 takes the last pair and a 360 by 240 picture; photo 4 wraps round to the first
        // pair and gets 240 by 360.
        const auto& c = COLOURS[photo.value % 4];
        const bool landscape = photo.value % 2 == 1;
        place(app, slot, photo, picture(landscape ? 360 : 240, landscape ? 240 : 360, c[0], c[1]));
    }
}

// Draws the view in two frames, at 0 and 0.1 seconds, and gives back the second. The first one
// lets the view lay itself out with the textures before the frame that counts.
raster::Rgba8Image frames(const std::function<void()>& ready, const std::function<void(kit::Ui&)>& view) {
    std::vector<widgets::Registry> registries;
    bool made = false;
    auto shots = ui::testing::run_with_fonts({{{}, 0, false}, {{}, 0.1, true}}, registries, [&](kit::Ui& ui, std::size_t) {
        // Runs ready once, inside the first frame and ahead of the view, so the very first drawing
        // already finds the textures in their slots.
        if (!std::exchange(made, true)) ready();
        // A plain grey goes under the view, so parts it leaves unpainted have a known colour in
        // the references.
        ui.painter().rect_filled(ui.max_rect(), 0, kit::Color32{45, 45, 45, 255});
        view(ui);
    }, WIDTH, HEIGHT);
    EXPECT_FALSE(shots.empty());
    // An ASSERT cannot be used in a function that returns a value, so a run without shots gives an
    // empty image. The callers' width assertion then stops the test before a pixel is indexed.
    return shots.empty() ? raster::Rgba8Image() : std::move(shots.back());
}

void rate(engine::Session& s, std::uint64_t id, std::uint8_t stars, zm::Flag flag) {
    (void)s.library.catalog.apply(catalog::ops::SetRating{zm::PhotoId{id}, stars});
    (void)s.library.catalog.apply(catalog::ops::SetFlag{zm::PhotoId{id}, flag});
}

TEST(CompareWindow, CompareWithARejectedCandidate) {
    auto s = testing_support::photo_library(4, {1800, 1200});
    rate(s, 1, 3, zm::Flag::Pick);
    rate(s, 3, 1, zm::Flag::Reject);
    HeldApp held(std::move(s));
    auto& app = held.app;
    app.state().view = ViewMode::Compare;
    app.state().filmstrip = false;
    // The pair's order matters: the first photo belongs to slot compare(0) and the second to
    // compare(1), and the pictures are placed by the same order below. Photo 3, the rejected one,
    // is also the active photo.
    app.state().runtime.library.compare = {{zm::PhotoId{1}, zm::PhotoId{3}}};
    app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{3}};
    app.session().library.view.active = zm::PhotoId{3};
    const auto image = frames([&] { place_photos(app, {{Slot::compare(0), zm::PhotoId{1}}, {Slot::compare(1), zm::PhotoId{3}}}); },
                              [&](kit::Ui& ui) { compare::show_compare(app, ui); });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    // The rejected candidate is darkened: its orange is below the select's.
    zorva_test::expect_matches_reference(reference("compare-rejected-candidate"), opaque(image));
}

TEST(CompareWindow, SurveyOfSeven) {
    auto s = testing_support::photo_library(7, {1800, 1200});
    rate(s, 2, 5, zm::Flag::None);
    rate(s, 4, 2, zm::Flag::Reject);
    HeldApp held(std::move(s));
    auto& app = held.app;
    app.state().view = ViewMode::Survey;
    app.state().filmstrip = false;
    // The selection is filled in id order, so tile i shows photo i + 1. The textures placed below
    // count on that order.
    for (std::uint64_t id = 1; id <= 7; ++id) app.session().library.view.selection.push_back(zm::PhotoId{id});
    app.session().library.view.active = zm::PhotoId{5};
    const auto image = frames(
                              [&] {
                                  std::vector<std::pair<Slot, zm::PhotoId>> tiles;
                                  // Slot 0 gets photo 1 and slot 6 gets photo 7. A texture also
                                  // carries its photo's id, so slot and photo have to agree with
                                  // the selection.
                                  for (std::uint8_t i = 0; i < 7; ++i) tiles.emplace_back(Slot::compare(i), zm::PhotoId{i + 1u});
                                  place_photos(app, tiles);
                              },
                              [&](kit::Ui& ui) { compare::show_survey(app, ui); });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    zorva_test::expect_matches_reference(reference("compare-survey-seven"), opaque(image));
}

TEST(CompareWindow, Reference) {
    HeldApp held(testing_support::photo_library(3, {1800, 1200}));
    auto& app = held.app;
    app.state().view = ViewMode::Reference;
    app.state().filmstrip = false;
    // The reference photo comes from the runtime state and the other one from the active photo:
    // photo 2, a portrait picture, goes to slot 0 and photo 3, a landscape one, to slot 1.
    app.state().runtime.library.reference = zm::PhotoId{2};
    app.session().library.view.selection = {zm::PhotoId{3}};
    app.session().library.view.active = zm::PhotoId{3};
    const auto image = frames([&] { place_photos(app, {{Slot::compare(0), zm::PhotoId{2}}, {Slot::compare(1), zm::PhotoId{3}}}); },
                              [&](kit::Ui& ui) { compare::show_reference(app, ui); });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    zorva_test::expect_matches_reference(reference("compare-reference"), opaque(image));
}

// The text tesseract reads in a part of `image` (x, y, w, h), enlarged and inverted.
std::string ocr(const raster::Rgba8Image& image, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
    // The cut-out and its enlarged copy live in a temporary directory of this call, so one reading
    // cannot pick up the files of another.
    zorva_test::TempDir dir;
    zorva_test::Rgba8Picture part{w, h, {}};
    // The rectangle must lie inside the image, since rows and columns are indexed without
    // clamping.
    for (std::size_t row = y; row < y + h; ++row)
        for (std::size_t col = x; col < x + w; ++col) {
            const auto p = image.row(row)[col];
            part.rgba.insert(part.rgba.end(), {p.r, p.g, p.b, 255});
        }
    const fs::path png = dir / "part.png", big = dir / "big.png";
    EXPECT_TRUE(zorva_test::write_png(png, part));
    // Small light text on a dark ground is hard to recognise; three times the size and negated, it
    // becomes larger dark text on a light ground.
    zorva_test::run("convert " + zorva_test::shell_quote(png) + " -resize 300% -negate " + zorva_test::shell_quote(big));
    // Page mode 7 treats the picture as a single line of text, so a caller must cut out exactly
    // one line. The tool's messages are dropped and one thread is used.
    return zorva_test::run("OMP_THREAD_LIMIT=1 tesseract " + zorva_test::shell_quote(big) + " stdout --psm 7 2>/dev/null").output;
}

TEST(CompareWindow, TheSurveyCountsPastFortyEight) {
    zorva_test::require_tool("tesseract");
    zorva_test::require_tool("convert");
    HeldApp held(testing_support::photo_library(49, {1800, 1200}));
    auto& app = held.app;
    app.state().view = ViewMode::Survey;
    app.state().filmstrip = false;
    // One photo more than the 48 the message says are shown, the smallest selection that needs the
    // message.
    for (std::uint64_t id = 1; id <= 49; ++id) app.session().library.view.selection.push_back(zm::PhotoId{id});
    app.session().library.view.active = zm::PhotoId{1};
    // Nothing is placed in the slots, because the test reads the message and not the tiles.
    const auto image = frames([] {}, [&](kit::Ui& ui) { compare::show_survey(app, ui); });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    // Right-aligned 16 points from the right, 10 below the top.
    EXPECT_NE(ocr(image, WIDTH - 200, 6, 196, 22).find("Showing 48 of 49"), std::string::npos);
}

TEST(CompareWindow, TheEmptyViewsSayWhatToDo) {
    zorva_test::require_tool("tesseract");
    zorva_test::require_tool("convert");
    struct Case {
        ViewMode view;
        std::string title;
    };
    for (const auto& c : {Case{ViewMode::Compare, "Nothing to compare"}, Case{ViewMode::Survey, "Nothing to survey"},
                          Case{ViewMode::Reference, "No reference photo"}}) {
        // A fresh app on an empty session for each view, so none of them has a photo to show and
        // no state passes from one case to the next.
        HeldApp held(engine::Session{});
        auto& app = held.app;
        app.state().view = c.view;
        app.state().filmstrip = false;
        const auto image = frames([] {}, [&](kit::Ui& ui) {
            if (c.view == ViewMode::Compare) compare::show_compare(app, ui);
            if (c.view == ViewMode::Survey) compare::show_survey(app, ui);
            if (c.view == ViewMode::Reference) compare::show_reference(app, ui);
        });
        ASSERT_EQ(image.width(), std::size_t(WIDTH));
        // The cut-out is 300 by 28 pixels from (300, 234), centred across the window and just
        // above its middle, where the title line is drawn. The search is for a part of the text,
        // so stray characters around it do no harm.
        EXPECT_NE(ocr(image, WIDTH / 2 - 150, HEIGHT / 2 - 26, 300, 28).find(c.title), std::string::npos) << c.title;
    }
}

// A red region picture over a grey tile at 100 %: drawn while its settings are the photo's,
// not once the photo's settings changed.
TEST(CompareWindow, ARegionOfOldSettingsIsNotDrawn) {
    // Both passes are the same up to the edit, so a difference in the final pixel comes from the
    // changed settings. The unedited pass also proves that the placed region picture can be drawn
    // at all.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        HeldApp held(testing_support::photo_library(2, {6000, 4000}));
        auto& app = held.app;
        app.state().view = ViewMode::Compare;
        app.state().filmstrip = false;
        // At 100 % a photo of 6000 by 4000 is far larger than half of a 900-point window, so the
        // tile needs a picture of just the region in view.
        app.state().zoom = state::Zoom::with_percent(100);
        app.state().runtime.library.compare = {{zm::PhotoId{1}, zm::PhotoId{2}}};
        app.session().library.view.active = zm::PhotoId{2};
        std::vector<widgets::Registry> registries;
        // Counts the frames. In frame 0 the tile records the region it wants, in frame 1 the
        // pictures are placed under the recorded key, and frame 2 is captured. Placing them in
        // frame 0 would come too early, as no key has been recorded yet.
        int step = 0;
        auto shots = ui::testing::run_with_fonts(
            {{{}, 0, false}, {{}, 0.1, false}, {{}, 0.2, true}}, registries,
            [&](kit::Ui& ui, std::size_t) {
                if (step == 1) {
                    // Both check colours are the same, so the tile is plain grey and red can come
                    // from the region picture alone.
                    place(app, Slot::compare(0), zm::PhotoId{1}, picture(64, 43, {128, 128, 128, 255}, {128, 128, 128, 255}));
                    // The region texture under the key the tile recorded for its window.
                    ASSERT_TRUE(app.panel_state().loupe.compare_regions[0]);
                    const auto window = *app.panel_state().loupe.compare_regions[0];
                    place(app, Slot::compare_region(0), zm::PhotoId{1}, picture(32, 32, {255, 0, 0, 255}, {255, 0, 0, 255}),
                          window.key);
                    // The edit follows the placing, so the red picture keeps the key of the
                    // settings before it. The view is drawn after the edit in the same frame and
                    // once more in the captured one.
                    if (edited) {
                        // Changes a copy and hands it back through a catalog operation, so the
                        // photo's settings change as they do for an edit, not behind the catalog's
                        // back.
                        auto settings = *app.session().library.catalog.photo(zm::PhotoId{1})->develop;
                        settings.light.exposure = 1;
                        (void)app.session().library.catalog.apply(
                            catalog::ops::SetDevelop{zm::PhotoId{1}, catalog::model::SharedSettings(std::move(settings)), "Exposure", std::nullopt});
                    }
                }
                ++step;
                compare::show_compare(app, ui);
            },
            WIDTH, HEIGHT);
        ASSERT_FALSE(shots.empty());
        const auto& image = shots.back();
        // The middle of the left tile.
        const auto px = image.row(HEIGHT / 2)[WIDTH / 4];
        if (edited) {
            // What is drawn instead is left open; the check just rules out the red of the old
            // settings.
            EXPECT_NE(px, (raster::Rgba8{255, 0, 0, 255}));
        } else {
            EXPECT_EQ(px, (raster::Rgba8{255, 0, 0, 255}));
        }
    }
}

}  // namespace
}  // namespace zorva::ui::panels::compare_window_test
