/*
 * Checks what stands in for the photos when there are none to show: when the empty library view
 * appears, the hint and actions it carries, what start-up changes, and where the block is placed.
 * The tests of visibility and start-up fill a bare session through the two helpers, set the source
 * or the UI state by hand and ask one function. The others need no session. No test draws a frame,
 * and the expected positions are worked out from the sizes passed in.
 */
#include "zorva/ui/panels/grid/empty_views.h"

#include <gtest/gtest.h>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels {
namespace {

namespace zm = catalog::model;
using Kind = engine::view::LibrarySource::Kind;

zm::Photo photo(std::uint64_t id, bool deleted, bool local) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/p/" + std::to_string(id) + ".jpg"),
                               std::to_string(id) + ".jpg", "JPG", 600, 400, "2026-09-28T09:30:00");
    p.deleted = deleted;
    p.local = local;
    return p;
}

// A failed ASSERT returns from this helper only, so the calling test carries on without the photo.
void add(engine::Session& s, zm::Photo p) { ASSERT_TRUE(s.library.catalog.apply(catalog::ops::AddPhoto{std::move(p)})); }

TEST(EmptyLibrary, ShownWhenNoPhotoIsTheLibrarysOwn) {
    // A photo of the library's own is neither deleted nor local, and one is enough to hide the
    // view. In Recently Deleted and in a browsed folder it stays hidden even without such a photo.
    const struct {
        const char* name;
        std::vector<std::pair<bool, bool>> photos;  // deleted, local
        Kind source;
        bool shown;
    } cases[] = {
        {"empty_catalog", {}, Kind::All, true},
        {"only_deleted_photos", {{true, false}, {true, false}}, Kind::All, true},
        {"only_local_photos", {{false, true}}, Kind::Album, true},
        {"deleted_and_local", {{true, false}, {false, true}}, Kind::Picks, true},
        {"one_own_photo", {{true, false}, {false, false}}, Kind::All, false},
        {"not_in_recently_deleted", {{true, false}}, Kind::RecentlyDeleted, false},
        {"not_in_a_browsed_folder", {{false, true}}, Kind::Folder, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Session s;
        std::uint64_t id = 1;
        for (const auto& [deleted, local] : c.photos) add(s, photo(id++, deleted, local));
        s.library.view.source.kind = c.source;
        EXPECT_EQ(empty_library::shown(s), c.shown);
    }
}

TEST(EmptyLibrary, HintNamesTheImportShortcutWhenBound) {
    const std::string base = "or drop photos and folders into this window";
    // The first argument maps commands to changed shortcuts, and an empty string there takes away
    // the shortcut and its separator. The second picks the form with Apple's key symbols; without
    // it a Cmd binding reads as Ctrl.
    EXPECT_EQ(empty_library::hint({}, false), base + " · Ctrl+Shift+I");
    EXPECT_EQ(empty_library::hint({}, true), base + " · ⌘⇧I");
    EXPECT_EQ(empty_library::hint({{"file.addPhotos", ""}}, false), base);
    EXPECT_EQ(empty_library::hint({{"file.addPhotos", "Cmd+I"}}, false), base + " · Ctrl+I");
}

TEST(EmptyLibrary, ActionsInOrder) {
    const auto a = empty_library::actions();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].command, "file.addPhotos");
    EXPECT_EQ(a[0].label, "Import Photos…");
    EXPECT_EQ(a[0].id, "button:emptyImportPhotos");
    EXPECT_EQ(a[1].command, "file.importLightroom");
    EXPECT_EQ(a[1].label, "Import Lightroom Catalog…");
    EXPECT_EQ(a[1].id, "button:emptyImportLightroom");
}

TEST(EmptyLibrary, StartUpOnAnEmptyLibrary) {
    const struct {
        const char* name;
        bool own_photo;
        state::ViewMode before, after;
        bool left_panel;
    } cases[] = {
        {"loupe_turns_to_the_photo_grid", false, state::ViewMode::Detail, state::ViewMode::PhotoGrid, true},
        {"square_grid_stays", false, state::ViewMode::SquareGrid, state::ViewMode::SquareGrid, true},
        {"compare_turns_to_the_photo_grid", false, state::ViewMode::Compare, state::ViewMode::PhotoGrid, true},
        {"a_library_with_photos_is_left_alone", true, state::ViewMode::Detail, state::ViewMode::Detail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Session s;
        // Without an own photo the catalog still holds one deleted photo, so the library counts as
        // empty though the catalog is not.
        add(s, photo(1, !c.own_photo, false));
        state::UiState ui;
        ui.view = c.before;
        ui.left_panel = false;
        empty_library::open_on_empty_library(s, ui);
        EXPECT_EQ(ui.view, c.after);
        EXPECT_EQ(ui.left_panel, c.left_panel);
    }
}

TEST(EmptyState, PlacementRowOrColumn) {
    const kit::Rect rect{{0, 0}, {600, 400}};
    const float widths[] = {140, 200};
    // A row: 140 + 8 + 200 = 348 fits in 600 − 48.
    const auto row = empty_state::place(rect, 22, 18, 15.0f, widths);
    EXPECT_FALSE(row.column);
    // The sum is 123 points: 22 and 18 for the two texts, 6 and 20 for the gaps after them, 30 for
    // the buttons, then 12 and the hint's 15. Centred in 400, the block starts at 200 - 61.5 =
    // 138.5 and the buttons at 204.5.
    const float total = 22 + 6 + 18 + 20 + 30 + 15 + 12;
    EXPECT_FLOAT_EQ(row.top, 200 - total / 2);
    EXPECT_FLOAT_EQ(row.buttons_top, row.top + 22 + 6 + 18 + 20);
    EXPECT_FLOAT_EQ(row.buttons[0].min.x, 300 - 174);
    EXPECT_FLOAT_EQ(row.buttons[1].min.x, 300 - 174 + 148);
    EXPECT_FLOAT_EQ(row.buttons[1].height(), 30);
    EXPECT_FLOAT_EQ(row.hint_top, row.buttons_top + 30 + 12);

    // Narrow: 348 > 300 − 48: a column of equal widths, 38 points apart.
    const auto column = empty_state::place({{0, 0}, {300, 400}}, 22, 18, std::nullopt, widths);
    EXPECT_TRUE(column.column);
    const float column_total = 22 + 6 + 18 + 20 + 30 * 2 + 8;
    EXPECT_FLOAT_EQ(column.top, 200 - column_total / 2);
    EXPECT_FLOAT_EQ(column.buttons[0].width(), 200);
    EXPECT_FLOAT_EQ(column.buttons[1].width(), 200);
    EXPECT_FLOAT_EQ(column.buttons[0].min.x, 50);
    EXPECT_FLOAT_EQ(column.buttons[1].min.y, column.buttons[0].min.y + 38);

    // Very narrow: the wrap width is at least 80 and the buttons no wider than it.
    const auto tiny = empty_state::place({{0, 0}, {60, 400}}, 22, 18, std::nullopt, widths);
    EXPECT_FLOAT_EQ(tiny.buttons[0].width(), 80);

    // Without actions: no button block and no gap.
    const auto none = empty_state::place(rect, 22, 18, std::nullopt, {});
    EXPECT_FLOAT_EQ(none.top, 200 - (22 + 6 + 18) / 2.0f);
    EXPECT_TRUE(none.buttons.empty());
}

}  // namespace
}  // namespace zorva::ui::panels
