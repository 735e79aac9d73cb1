// Headless pictures (the software painter) of the grid views against committed reference
// PNGs, compared by ImageMagick: `compare -metric AE` must count no differing pixel.
// ZORVA_UPDATE_REFERENCES=1 writes the references (look at them before committing).

#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fixtures/gui_frames.h"
#include "fixtures/renders_back.h"
#include "fixtures/same_picture.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using Kind = engine::view::LibrarySource::Kind;

zm::Photo shot_photo(std::uint64_t id) {
    static constexpr std::pair<std::uint32_t, std::uint32_t> SIZES[] = {{600, 400}, {400, 600}, {800, 800},
                                                                        {1200, 400}, {600, 450}};
    const auto [w, h] = SIZES[id % 5];
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/IMG_" + std::to_string(1000 + id) + ".CR3"),
                               "IMG_" + std::to_string(1000 + id) + ".CR3", "CR3", w, h, "2026-01-02T03:04:05");
    p.captured = fmt::format("2026-03-{:02}T10:{:02}:00", 1 + (id - 1) / 7, id % 60);
    p.rating = static_cast<std::uint8_t>(id % 6);
    if (id % 4 == 1) p.flag = zm::Flag::Pick;
    if (id % 9 == 4) p.flag = zm::Flag::Reject;
    if (id % 3 == 0) p.label = static_cast<zm::ColorLabel>(id % 5);
    if (id == 6) p.copy_name = "Copy 1";
    if (id == 8) p.preview_only = "Nikon HE (high efficiency) raw";
    return p;
}

engine::Session library(std::uint64_t n, const std::function<void(zm::Photo&)>& tweak = {}) {
    engine::Session s;
    for (std::uint64_t id = 1; id <= n; ++id) {
        auto p = shot_photo(id);
        if (tweak) tweak(p);
        (void)s.library.catalog.apply(catalog::ops::AddPhoto{p});
    }
    s.library.view.sort.key = catalog::query::SortKey::CaptureDate;
    s.library.view.sort.ascending = true;
    s.library.view.sort.group = catalog::dates::GroupBy::Day;
    return s;
}

void stacks(engine::Session& s) {
    (void)s.library.catalog.apply(catalog::ops::AddStack{{zm::StackId{1}, {zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{4}}, false}});
    (void)s.library.catalog.apply(catalog::ops::AddStack{{zm::StackId{2}, {zm::PhotoId{10}, zm::PhotoId{11}}, true}});
}

void select(engine::Session& s) {
    s.library.view.selection = {zm::PhotoId{5}, zm::PhotoId{9}, zm::PhotoId{12}};
    s.library.view.active = zm::PhotoId{9};
}

// Draws the application's window for a few frames, paints it headless and compares.
void expect_picture(const std::string& name, engine::Session session, state::ViewMode mode) {
    ZorvaApp app(std::move(session), Services{});
    app.state().view = mode;
    app.state().thumb_size = 160;
    app.state().right = state::RightPanel::None;  // the grid alone
    testing_support::Gui gui(1000, 700);
    // The fonts come with the first frames; characters the atlas lacks follow a second later.
    for (const double t : {0.0, 0.05, 1.2, 2.4, 3.6, 3.65}) {
        // Without a window no renderer names the font texture; the painter knows it as 1.
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        gui.frame(app, t);
    }
    // The thumbnails' files do not exist: the picture shows no failure marks.
    testing_support::renders_taken_and_failures_forgotten(app);
    const auto shot = app.headless_screenshot(true);
    ASSERT_TRUE(shot) << shot.error();
    testing_support::expect_same_as_reference(*shot, "grid-" + name + ".png");
}

TEST(GridShots, SquareGridWithGroupsBadgesStacksLabelsAndSelection) {
    auto s = library(16);
    stacks(s);
    select(s);
    expect_picture("square", std::move(s), state::ViewMode::SquareGrid);
}

TEST(GridShots, PhotoGridWithGroupsBadgesStacksLabelsAndSelection) {
    auto s = library(16);
    stacks(s);
    select(s);
    expect_picture("photo", std::move(s), state::ViewMode::PhotoGrid);
}

TEST(GridShots, RecentlyDeleted) {
    auto s = library(6, [](zm::Photo& p) { p.deleted = p.id.value % 2 == 0; });
    s.library.view.source = engine::view::LibrarySource::of(Kind::RecentlyDeleted);
    s.library.view.selection = {zm::PhotoId{2}};
    s.library.view.active = zm::PhotoId{2};
    expect_picture("recently-deleted", std::move(s), state::ViewMode::SquareGrid);
}

TEST(GridShots, FolderHeader) {
    auto s = library(5, [](zm::Photo& p) {
        p.local = p.id.value != 3;
        p.source = zm::Source::file("/home/ana/Pictures/2024/Trip to the coast/" + p.file_name);
    });
    s.library.view.source = engine::view::LibrarySource::of(Kind::Folder);
    s.library.view.browse = engine::view::Browse{"/home/ana/Pictures/2024/Trip to the coast", false};
    expect_picture("folder", std::move(s), state::ViewMode::PhotoGrid);
}

TEST(GridShots, EmptyScreens) {
    expect_picture("empty-library", library(0), state::ViewMode::PhotoGrid);
    auto filtered = library(4);
    filtered.library.view.filter.rating = 5;
    filtered.library.view.filter.rating_op = catalog::query::RatingOp::Exactly;
    filtered.library.view.filter.text = "nothing";
    expect_picture("empty-filtered", std::move(filtered), state::ViewMode::SquareGrid);
    auto hidden = library(3);
    hidden.library.view.filter.album = zm::AlbumId{99};  // a term no chip shows
    expect_picture("empty-hidden", std::move(hidden), state::ViewMode::PhotoGrid);
    auto folder = library(0);
    folder.library.view.source = engine::view::LibrarySource::of(Kind::Folder);
    expect_picture("empty-folder", std::move(folder), state::ViewMode::SquareGrid);
    auto none = library(2, [](zm::Photo& p) { p.deleted = p.id.value == 1; });
    none.library.view.source = engine::view::LibrarySource::of(Kind::Picks);
    expect_picture("empty-none", std::move(none), state::ViewMode::SquareGrid);
}

TEST(GridShots, TheCentresBackgroundIsTheClearUnlessADialogFadesIt) {
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "a dialog open" : "no dialog");
        ZorvaApp app(library(2), Services{});
        app.state().view = state::ViewMode::PhotoGrid;
        app.state().right = state::RightPanel::None;
        if (dialog) app.state().dialog = state::Dialog(state::dialogs::About{});
        testing_support::Gui gui(600, 400);
        for (const double t : {0.0, 0.05}) {
            ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
            gui.frame(app, t);
        }
        const std::array<float, 4> otherwise{0.1f, 0.2f, 0.3f, 0.4f};
        const auto left = background_left_to_clear(app.kit());
        if (dialog) {
            // Disabled under the dialog, the centre fades its own background over the clear.
            EXPECT_EQ(left, std::nullopt);
            EXPECT_EQ(clear_colour(app.kit(), otherwise), otherwise);
            continue;
        }
        ASSERT_TRUE(left.has_value());
        EXPECT_EQ(left->a, 255);
        EXPECT_EQ(clear_colour(app.kit(), otherwise),
                  (std::array<float, 4>{left->r / 255.0f, left->g / 255.0f, left->b / 255.0f, 1.0f}));
        // The empty centre right of the two photos shows the document view's own background
        // over it, the grid's backdrop, in the headless picture.
        testing_support::renders_taken_and_failures_forgotten(app);
        const auto shot = app.headless_screenshot(true);
        ASSERT_TRUE(shot) << shot.error();
        const auto at = [&](std::size_t x, std::size_t y) { return shot->pixels[y * shot->width + x]; };
        const auto backdrop = theme::tokens(app.kit()).inset;
        // Left of the tool strip at the window's right edge.
        const auto strip = static_cast<std::size_t>(theme::tokens(app.kit()).tool_strip_width);
        EXPECT_EQ(at(shot->width - strip - 40, shot->height / 2),
                  (softpaint::Color32{backdrop.r, backdrop.g, backdrop.b, 255}));
        // A pass that draws no centre leaves nothing to the clear.
        app.kit().begin_frame({}, 1.0);
        app.kit().end_frame();
        EXPECT_EQ(background_left_to_clear(app.kit()), std::nullopt);
    }
}

}  // namespace
}  // namespace zorva::ui
