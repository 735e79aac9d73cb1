// The Import Photos dialog's content: the grid's columns, pitch, height and cells (names cut
// by characters, badges, dimmed duplicates, shift-click ranges), the summary line and the
// file-type bar, and the option rows on a library on disk, through to the files imported.

#include "zorva/ui/tasks/import_body.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "fixtures/form_frames.h"
#include "fixtures/import_library.h"
#include "zorva/engine/import/import.h"
#include "zorva/naming/tokens.h"
#include "zorva/engine/session.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/import_dialog.h"
#include "zorva/ui/tasks/import_tags.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui {
namespace {

using import::ImportCandidate;
using import::ImportDialog;
using testing_support::Alone;
using Ticks = std::vector<bool>;

// Builds a candidate without touching the disk. Each flag sets one field and nothing is derived,
// so a test can pair a duplicate kind with or without a library photo. With the defaults the file
// is readable and new, and a dialog made from it starts with that file ticked.
ImportCandidate candidate(std::string name, std::string format = "JPEG", std::optional<std::string> duplicate = {},
                          bool error = false, bool existing = false) {
    ImportCandidate c;
    // The path has to be put together before the next line moves `name` away; swapped round, it
    // would be built from a moved-from string.
    c.path = "/card/" + name;
    c.name = std::move(name);
    c.format = std::move(format);
    c.duplicate = std::move(duplicate);
    // Every candidate that exists in the library gets the same photo id, so these tests can tell
    // such candidates apart by index or name but not by id.
    if (existing) c.existing = catalog::model::PhotoId{7};
    if (error) c.error = "unreadable";
    // The hover text test depends on these three values: 24'500'000 bytes reads as 24.5 MB because
    // a megabyte is counted as 1,000,000 bytes.
    c.width = 6000;
    c.height = 4000;
    c.file_size = 24'500'000;
    return c;
}

TEST(ImportGridLayout, ColumnsFromTheWidthNeverFewerThanOne) {
    // A cell is 116 wide and the next starts 122 further on, so n columns need 116 + 122 * (n - 1)
    // points. Two need 238, which is why 237 still gives one; at 600 four need 482 and five would
    // need 604; at 960 seven need 848 and eight would need 970. Zero, negative and infinite widths
    // fall back to one column, so code dividing by the result never meets zero.
    const std::vector<std::pair<float, std::size_t>> cases{
        {600, 4}, {116, 1}, {0, 1}, {-50, 1}, {237, 1}, {238, 2}, {960, 7}, {std::numeric_limits<float>::infinity(), 1}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(import::grid_columns(width), columns) << width;
}

// The height is what is available minus a reserve, floored, and at least 142. The reserve is 360
// until both the grid's bottom and the dialog's bottom are known; after that it is the distance
// between the two, never below zero.
TEST(ImportGridLayout, HeightReservesWhatTheRowsBelowTookLastFrame) {
    auto app = testing_support::demo_app();
    kit::Context& ctx = app.kit();
    EXPECT_EQ(import::grid_max_height(ctx, 1000), 640) << "first frame: 360 kept for the rows below";
    // 300 - 360 is negative, so the minimum of 142, one row's pitch, takes over.
    EXPECT_EQ(import::grid_max_height(ctx, 300), 142) << "never below one row of cells";
    EXPECT_EQ(import::grid_max_height(ctx, std::nanf("")), 360);
    // Written straight into the context under the id that the body uses for the grid's bottom
    // edge, so no frame has to be drawn here. Changing the id in the body means changing it here
    // too.
    ctx.insert_temp<float>(kit::Id::of("import-grid-bottom"), 500);
    EXPECT_EQ(import::grid_max_height(ctx, 1000), 640) << "only one bottom known";
    import::note_dialog_bottom(ctx, 720.5f);
    // The rows below took 720.5 - 500 = 220.5, and 1000.7 - 220.5 = 780.2 becomes 780.
    EXPECT_EQ(import::grid_max_height(ctx, 1000.7f), 780) << "rounded down to a whole point";
    import::note_dialog_bottom(ctx, 400);
    // 400 - 500 would be a reserve of -100; without the clamp at zero the grid would get 1100
    // points out of 1000.
    EXPECT_EQ(import::grid_max_height(ctx, 1000), 1000) << "a content bottom above the grid's reserves nothing";
}

// The limit counts code points, not bytes. A name of 18 is shown whole; a longer one keeps its
// first 17 and gains the ellipsis, so the result is 18 again. The accented name would be cut if
// its 21 bytes were counted, and the camera name, 22 characters, must be cut between characters
// and not inside a multi-byte one.
TEST(ImportGridCells, NamesAreCutByCharactersFromNineteenOn) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"DSC_123456789a.JPG", "DSC_123456789a.JPG"},                  // 18: whole
        {"DSC_123456789ab.JPG", "DSC_123456789ab.J\u2026"},            // 19: 17 and the ellipsis
        {"\u00e9t\u00e9_\u00e0_plage_01.jpg", "\u00e9t\u00e9_\u00e0_plage_01.jpg"},  // 18 characters, 21 bytes
        {"\U0001F4F7\U0001F4F7_holiday_2026_01.jpg", "\U0001F4F7\U0001F4F7_holiday_2026_0\u2026"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(import::shown_name(name), shown) << name;
}

// The kind of duplicate picks the badge for a file still in the library: "path" gives "In
// library", "content" gives "Duplicate". For a file in Recently Deleted the tick decides first,
// and only a ticked one looks at `on_deleted` to choose between restoring and replacing.
TEST(ImportGridCells, BadgesFollowTheDuplicateTheTickAndTheRecentlyDeletedChoice) {
    auto d = ImportDialog::create({candidate("new.jpg"), candidate("bad.jpg", "JPEG", {}, true),
                                   candidate("here.jpg", "JPEG", "path", false, true),
                                   candidate("same.jpg", "JPEG", "content", false, true),
                                   candidate("trash.jpg", "JPEG", "path", false, true)});
    // The flags run parallel to the candidate list, so position 4 marks trash.jpg.
    d.set_trashed({false, false, false, false, true});
    struct Case {
        const char* name;
        std::size_t index;
        bool deleted;
        std::string on_deleted;
        bool ticked;
        std::optional<std::string_view> badge;
    };
    const std::vector<Case> cases{
        {"new_file", 0, false, "restore", true, std::nullopt},
        {"unreadable", 1, false, "restore", false, "Unreadable"},
        {"same_path", 2, false, "restore", false, "In library"},
        {"same_content", 3, false, "restore", false, "Duplicate"},
        {"deleted_ticked_restores", 4, true, "restore", true, "Will be restored"},
        {"deleted_ticked_as_new", 4, true, "fresh", true, "Will be replaced"},
        {"deleted_unticked", 4, true, "restore", false, "In Recently Deleted"},
    };
    for (const auto& c : cases) {
        // Each case changes a copy, so neither its tick nor its `on_deleted` reaches the next
        // case.
        auto e = d;
        e.on_deleted = c.on_deleted;
        e.set_checked(c.index, c.ticked);
        EXPECT_EQ(import::badge_text(e, c.index, c.deleted), c.badge) << c.name;
    }
    // An index past the end gives no badge instead of reading outside the list.
    EXPECT_EQ(import::badge_text(d, 99, false), std::nullopt);
}

// The capture time is an optional third line: without one the text ends after the size and has no
// trailing line break. When present, the T between date and time turns into a space.
TEST(ImportGridCells, HoverTextNamesSizeFormatMegabytesAndCaptureTime) {
    auto c = candidate("IMG_1.jpg");
    EXPECT_EQ(import::cell_hover_text(c), "/card/IMG_1.jpg\n6000 \u00d7 4000 \u00b7 JPEG \u00b7 24.5 MB");
    c.captured = "2026-01-14T05:58:48";
    EXPECT_EQ(import::cell_hover_text(c), "/card/IMG_1.jpg\n6000 \u00d7 4000 \u00b7 JPEG \u00b7 24.5 MB\n2026-01-14 05:58:48");
}

TEST(ImportGridCells, ShiftClicksTickRangesAndSkipCellsThatCannotBeTicked) {
    // A new dialog starts with its importable files ticked, so everything is cleared first to make
    // the clicks the only source of ticks. Cells 2 (unreadable) and 4 (already in the library)
    // can't be ticked and serve as the gaps in a range.
    const auto five = [] {
        auto d = ImportDialog::create({candidate("0.jpg"), candidate("1.jpg"), candidate("2.jpg", "JPEG", {}, true),
                                       candidate("3.jpg"), candidate("4.jpg", "JPEG", "path", false, true)});
        d.check_none();
        return d;
    };
    struct Click {
        std::size_t index;
        bool shift;
    };
    // `want` is the tick of every cell after the last click. `anchor` is the cell the next
    // shift-click would start from: the last one that took a click, or empty when the clicks were
    // ignored.
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        Ticks want;
        std::optional<std::size_t> anchor;
    };
    // In the fourth case cells 0 and 1 are ticked, 0 is unticked again and becomes the anchor,
    // then shift-clicking 1, which is ticked, sets cells 0 to 1 to unticked. In the second case
    // the clicked cell 3 is unticked, so 0 to 3 become ticked except the unreadable 2. The anchor
    // moves to the clicked cell after a range as well.
    const std::vector<Case> cases{
        {"shift_without_anchor_is_one_cell", {{3, true}}, {false, false, false, true, false}, 3},
        {"range_from_ticked_to_unticked", {{0, false}, {3, true}}, {true, true, false, true, false}, 3},
        {"range_upwards", {{3, false}, {0, true}}, {true, true, false, true, false}, 0},
        {"range_takes_the_clicked_cells_opposite", {{0, false}, {1, false}, {0, false}, {1, true}},
         {false, false, false, false, false}, 1},
        {"plain_click_toggles_back", {{1, false}, {1, false}}, {false, false, false, false, false}, 1},
        {"unreadable_ignores_clicks", {{2, false}}, {false, false, false, false, false}, std::nullopt},
        {"duplicate_ignores_clicks", {{4, true}}, {false, false, false, false, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = five();
        for (const auto& click : c.clicks) import::click_cell(d, click.index, click.shift);
        EXPECT_EQ(d.checked(), c.want) << c.name;
        EXPECT_EQ(d.anchor, c.anchor) << c.name;
    }
}

// The restored file f.jpg counts as selected and as trashed, but not as in the library, although
// it is a "path" duplicate; only c.jpg is left for that count. The unreadable b.jpg shows up in
// `found` alone.
TEST(ImportSummary, CountsEachKindOnce) {
    auto d = ImportDialog::create({candidate("a.jpg"), candidate("b.jpg", "JPEG", {}, true),
                                   candidate("c.jpg", "JPEG", "path", false, true),
                                   candidate("d.jpg", "JPEG", "content", false, false),
                                   candidate("e.jpg", "JPEG", "content", false, false),
                                   candidate("f.jpg", "JPEG", "path", false, true)});
    // Marking f.jpg as trashed is enough to get it selected; the test never ticks it.
    d.set_trashed({false, false, false, false, false, true});
    const auto n = import::summary_counts(d);
    EXPECT_EQ(n.found, 6u);
    EXPECT_EQ(n.selected, 2u) << "the new file and the one restored from Recently Deleted";
    EXPECT_EQ(n.trashed, 1u);
    EXPECT_EQ(n.identical, 2u);
    EXPECT_EQ(n.in_library, 1u);
    // The counts are unsigned, so a sum of zero covers all five at once.
    const auto none = import::summary_counts(ImportDialog{});
    EXPECT_EQ(none.found + none.selected + none.trashed + none.identical + none.in_library, 0u);
}

// The body drawn on its own in a window of the given size.
struct BodyFrames {
    // Every BodyFrames has its own app, so heights remembered in the kit's context don't carry
    // over from one test window to the next.
    ZorvaApp app = testing_support::demo_app();
    Alone alone;
    ImportDialog dialog;

    BodyFrames(float width, float height, ImportDialog d) : alone(width, height), dialog(std::move(d)) {}
    // The body works on `dialog` by reference, so whatever the events change can be read from that
    // member once the call returns.
    void frame(std::vector<shell::Event> events = {}) {
        alone.frame(app, [&](kit::Ui& ui) { import::body(app, ui, dialog); }, std::move(events));
    }
    // Looks the widget up among those of the last frame, so a frame must have been drawn before.
    // The ASSERT leaves only this helper: with a missing widget the test is marked failed but
    // carries on after the call.
    void click(std::string_view name, shell::Modifiers mods = {}) {
        const auto* w = alone.find(name);
        ASSERT_NE(w, nullptr) << name;
        // The centre is copied before the next frame is drawn, because `w` points into what the
        // last frame registered.
        const kit::Pos2 c = w->rect.center();
        frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, mods},
               shell::PointerButton{c.x, c.y, shell::Button::primary, false, mods}});
        // Draws once more without events, so lookups after a click see the widgets as the changed
        // dialog lays them out.
        frame();
    }
    // A widget drawn in the last frame shows `text` as its label or its value.
    bool shown(std::string_view text) const {
        // Compares whole texts, so a part of a label doesn't match. A widget without a value can't
        // match through it, as the right-hand side always holds a string.
        for (const auto& w : app.kit().widgets())
            if (w.label == text || w.value == std::optional<std::string>(text)) return true;
        return false;
    }
    // Finds a cell's check box by the candidate's full name, so names within a test must differ or
    // the first match wins. Gives null for a cell that wasn't drawn; the result is only good until
    // the next frame.
    const kit::WidgetInfo* cell(std::size_t i) const {
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::CheckBox && w.label == dialog.candidates()[i].name) return &w;
        return nullptr;
    }
};

// The running number keeps the names distinct, which `BodyFrames::cell` needs, and at 12
// characters they are not cut in the grid.
std::vector<ImportCandidate> many(std::size_t n, std::string_view format = "JPEG") {
    std::vector<ImportCandidate> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(candidate(fmt::format("IMG_{:04}.JPG", i), std::string(format)));
    return out;
}

TEST(ImportBody, AtSixHundredPointsFourColumnsAtTheCellPitch) {
    BodyFrames f(600, 900, ImportDialog::create(many(10)));
    f.frame();
    f.frame();
    const auto* first = f.alone.find("import:0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect.width(), 116);
    EXPECT_EQ(first->rect.height(), 116);
    // Cells fill row by row: cell 7 sits in column 7 % 4 = 3 and row 7 / 4 = 1, at 366 across and
    // 142 down from the first. The division must stay in integers; done in floats, each cell would
    // sit a little lower than the one before.
    for (std::size_t i = 1; i < 10; ++i) {
        const auto* w = f.alone.find(fmt::format("import:{}", i));
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->rect.min.x - first->rect.min.x, 122.0f * static_cast<float>(i % 4)) << i;
        EXPECT_EQ(w->rect.min.y - first->rect.min.y, 142.0f * static_cast<float>(i / 4)) << i;
    }
    EXPECT_EQ(f.alone.find("import:10"), nullptr);
}

// A single frame on a fresh app, so no heights are remembered yet and the fixed reserve of 360
// applies. At most five columns fit in 700 points, so sixty cells need at least 12 rows or 1704
// points, which makes the grid use its whole limit in both windows. At 420 the remainder is 60 at
// best, so the one-row minimum of 142 applies.
TEST(ImportBody, TheFirstFrameLeavesRoomBelowTheGridButNeverLessThanOneRow) {
    for (const float height : {1000.0f, 420.0f}) {
        BodyFrames f(700, height, ImportDialog::create(many(60)));
        f.frame();
        const auto* first = f.alone.find("import:0");
        ASSERT_NE(first, nullptr);
        const float* bottom = f.app.kit().get_temp<float>(kit::Id::of("import-grid-bottom"));
        ASSERT_NE(bottom, nullptr);
        // Nothing has been scrolled, so the first cell's top edge is the grid's top edge and the
        // difference is the grid's height.
        const float grid = *bottom - first->rect.min.y;
        EXPECT_EQ(grid, std::max(std::floor(height - first->rect.min.y - 360), 142.0f)) << height;
    }
}

TEST(ImportBody, ManyCandidatesDrawOnlyTheCellsNearTheVisibleBand) {
    BodyFrames f(700, 900, ImportDialog::create(many(5000)));
    f.frame();
    std::size_t cells = 0;
    // Only cells are registered under names starting with "import:"; buttons start with "button:"
    // and don't count.
    for (const auto& entry : f.alone.registry) cells += entry.name.starts_with("import:") ? 1 : 0;
    // Without this check a grid that draws nothing would pass the upper limit.
    EXPECT_GT(cells, 0u);
    EXPECT_LT(cells, 60u) << "a screenful and a row around it, not every cell";
    EXPECT_EQ(f.alone.find("import:4999"), nullptr);
}

// Three are selected: the two new files and e.jpg, which is to be restored. The type bar counts
// all files of a type whether they can be imported or not, so the JPG button says 4, and it goes
// by JPG although the candidates' format is "JPEG".
TEST(ImportBody, SummaryPartsAppearOnlyWithTheirCounts) {
    auto d = ImportDialog::create({candidate("a.jpg"), candidate("b.arw", "ARW"), candidate("c.jpg", "JPEG", "path", false, true),
                                   candidate("d.jpg", "JPEG", "content"), candidate("e.jpg", "JPEG", "path", false, true)});
    d.set_trashed({false, false, false, false, true});
    BodyFrames f(900, 900, d);
    f.frame();
    f.frame();
    EXPECT_TRUE(f.shown("5 found \u00b7 3 selected"));
    EXPECT_TRUE(f.shown("\u00b7 1 already in the library"));
    EXPECT_TRUE(f.shown("\u00b7 1 identical copies"));
    EXPECT_TRUE(f.shown("\u00b7 1 in Recently Deleted"));
    ASSERT_NE(f.alone.find("button:importType:ARW"), nullptr);
    ASSERT_NE(f.alone.find("button:importType:JPG"), nullptr);
    EXPECT_TRUE(f.shown("ARW \u00b7 1"));
    EXPECT_TRUE(f.shown("JPG \u00b7 4"));

    BodyFrames plain(900, 900, ImportDialog::create(many(3)));
    plain.frame();
    EXPECT_TRUE(plain.shown("3 found \u00b7 3 selected"));
    // Searches for parts of labels, since the real ones begin with a count and `shown` would miss
    // a label with an unexpected number.
    for (const auto* part : {"already in the library", "identical copies", "in Recently Deleted"})
        for (const auto& w : plain.app.kit().widgets()) EXPECT_EQ(w.label.find(part), std::string::npos) << part;
    EXPECT_EQ(plain.alone.find("button:importType:JPG"), nullptr) << "one file type: no bar";
}

TEST(ImportBody, CellsShowTheirTickBadgeAndDimmingAndTakeClicks) {
    auto list = many(4);
    list.push_back(candidate("dupe.jpg", "JPEG", "path", false, true));
    list.push_back(candidate("broken.jpg", "JPEG", {}, true));
    list.push_back(candidate("DSC_123456789a.JPG"));
    list.push_back(candidate("DSC_123456789ab.JPG"));
    BodyFrames f(900, 900, ImportDialog::create(std::move(list)));
    f.frame();
    f.frame();
    const auto* dupe = f.cell(4);
    ASSERT_NE(dupe, nullptr);
    EXPECT_FALSE(dupe->enabled) << "a duplicate is dimmed";
    EXPECT_EQ(dupe->value, std::optional<std::string>("In library"));
    const auto* broken = f.cell(5);
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->enabled);
    EXPECT_EQ(broken->value, std::optional<std::string>("Unreadable"));
    ASSERT_NE(f.cell(0), nullptr);
    EXPECT_TRUE(f.cell(0)->enabled);
    EXPECT_TRUE(f.cell(0)->selected);

    f.click("import:0");
    EXPECT_EQ(f.dialog.checked()[0], false);
    // Clears the ticks so that the range has something to change: cell 0 is ticked by a plain
    // click, and shift-clicking the unticked 3 ticks 0 to 3 while the later cells stay as they
    // were.
    f.click("button:importNone");
    f.click("import:0");
    f.click("import:3", {.shift = true});
    EXPECT_EQ(f.dialog.checked(), (Ticks{true, true, true, true, false, false, false, false}))
        << "the range takes the opposite of the clicked cell";
    f.click("import:4");
    EXPECT_FALSE(f.dialog.checked()[4]) << "a duplicate cannot be ticked by a click";
    f.click("button:importNone");
    EXPECT_EQ(f.dialog.selected_count(), 0u);
    f.click("button:importAll");
    // Eight candidates less the duplicate and the unreadable one: "All" passes over cells that
    // can't be ticked.
    EXPECT_EQ(f.dialog.selected_count(), 6u);
}

// A scan that ends while a cell is held down brings a file in before it: the release over the
// cell that took its place ticks nothing.
TEST(ImportBody, APressStaysWithItsFileWhenTheListChangesUnderIt) {
    BodyFrames f(900, 900, ImportDialog::create(many(4)));
    f.frame();
    f.frame();
    const auto* w = f.alone.find("import:1");
    ASSERT_NE(w, nullptr);
    const kit::Pos2 c = w->rect.center();
    // Pressed and not released, so the press is still pending when the list changes.
    f.frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
    auto list = many(4);
    // The new file goes in at index 1, under the pointer, and the pressed IMG_0001.JPG moves on to
    // index 2.
    list.insert(list.begin() + 1, candidate("IMG_0000a.JPG"));
    f.dialog.set_candidates(std::move(list));
    f.frame();
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    f.frame();
    // Every file in the new list starts ticked, so a release taken as a click on either the new
    // file or the moved one would show up as a false.
    EXPECT_EQ(f.dialog.checked(), (Ticks{true, true, true, true, true}));
}

// While the whole type is ticked its button unticks it, and with none of it ticked the button
// ticks it again. The JPEG files keep their ticks throughout.
TEST(ImportBody, TheFileTypeButtonsTickAndUntickTheirType) {
    auto list = many(3);
    list.push_back(candidate("a.arw", "ARW"));
    list.push_back(candidate("b.arw", "ARW"));
    BodyFrames f(900, 900, ImportDialog::create(std::move(list)));
    f.frame();
    f.frame();
    f.click("button:importType:ARW");
    EXPECT_EQ(f.dialog.checked(), (Ticks{true, true, true, false, false}));
    f.click("button:importType:ARW");
    EXPECT_EQ(f.dialog.checked(), (Ticks{true, true, true, true, true}));
}

TEST(ImportBody, OptionRowsFollowTheTransferMode) {
    BodyFrames f(900, 1400, ImportDialog::create(many(2)));
    f.dialog.paths = {"/card"};
    // Copy and Move are disabled unless there is a library on disk or a folder picker; the demo
    // app has neither, so a picker is put in before the first frame. It is never called here, only
    // its presence matters.
    f.app.services().pick_library_folder = [] { return std::optional<std::string>("/chosen"); };
    f.frame();
    f.frame();
    const std::set<std::string> always{"label:importSource", "checkbox:importSubfolders", "label:importModeHelp",
                                       "field:importKeywords", "button:importAdd", "button:importCopy",
                                       "button:importMove", "button:importChooseFolder", "button:importAddFolder"};
    for (const auto& name : always) EXPECT_NE(f.alone.find(name), nullptr) << name;
    for (const auto* name : {"combo:importOrganize", "field:importRename", "check:importDng"})
        EXPECT_EQ(f.alone.find(name), nullptr) << name << " only while copying or moving";
    EXPECT_TRUE(f.shown("Add in place: the library references the files where they are; nothing is copied or moved."));

    f.click("button:importCopy");
    // Two flags carry the three modes: Add clears both, Copy sets `transfer` alone and Move sets
    // `move_files`. Going back to Add from Move must clear both.
    EXPECT_TRUE(f.dialog.transfer);
    EXPECT_FALSE(f.dialog.move_files);
    for (const auto* name : {"combo:importOrganize", "field:importRename", "check:importDng", "button:importDest"})
        EXPECT_NE(f.alone.find(name), nullptr) << name;
    EXPECT_TRUE(f.shown("Library Originals"));
    EXPECT_EQ(f.alone.find("button:importDestReset"), nullptr);

    f.click("button:importMove");
    EXPECT_TRUE(f.dialog.move_files);
    EXPECT_EQ(f.alone.find("check:importDng"), nullptr) << "no DNG conversion while moving";
    EXPECT_TRUE(f.shown("Move to"));

    f.click("button:importAdd");
    EXPECT_FALSE(f.dialog.transfer);
    EXPECT_FALSE(f.dialog.move_files);
}

// A dialog may open with `transfer` already set, as for a card, even where copying can't be
// chosen. Add has to work from there, and clicking it first means the later check on Copy starts
// from false.
TEST(ImportBody, WithoutALibraryOnDiskOrAPickerOnlyAddInPlaceCanBeChosen) {
    auto d = ImportDialog::create(many(2));
    d.transfer = true;  // a card
    BodyFrames f(900, 1400, d);
    f.frame();
    f.frame();
    f.click("button:importAdd");
    EXPECT_FALSE(f.dialog.transfer);
    f.click("button:importCopy");
    EXPECT_FALSE(f.dialog.transfer) << "Copy is disabled";
}

TEST(ImportBody, TheFolderRuleCustomTemplateAndItsWarnings) {
    auto d = ImportDialog::create(many(2));
    // Set directly because Copy can't be clicked without a library on disk or a picker; the folder
    // rule is only shown while transferring.
    d.transfer = true;
    BodyFrames f(900, 1600, d);
    f.frame();
    f.frame();
    f.click("combo:importOrganize");
    for (const auto* value : {"date", "month", "flat", "custom"})
        EXPECT_NE(f.alone.find(fmt::format("button:importOrganize-{}", value)), nullptr) << value;
    f.click("button:importOrganize-custom");
    EXPECT_EQ(f.dialog.organize, "custom");
    EXPECT_EQ(f.dialog.folder_template, "{date:%Y}/{date:%Y%m%d}");
    ASSERT_NE(f.alone.find("field:importFolderTemplate"), nullptr);
    // An unknown tag is only a warning and the text is kept as typed, whereas the blank template
    // below is an error that also takes the example away.
    f.dialog.folder_template = "Trips/{camra}";
    f.frame();
    EXPECT_TRUE(f.shown("Unknown tag {camra} stays as typed (see Tags)"));
    f.dialog.folder_template = "  ";
    f.frame();
    // The message for an empty template is the one expected for two spaces, so blanks count as
    // empty.
    const auto error = naming::folder_template_error("");
    ASSERT_TRUE(error);
    EXPECT_TRUE(f.shown(*error));
    EXPECT_EQ(f.alone.find("label:importExample"), nullptr) << "a bad folder rule gives no example";

    // Picking "custom" fills in the default template only when there is none yet; choosing it
    // again must not overwrite what the user typed.
    f.dialog.folder_template = "Kept";
    f.click("combo:importOrganize");
    f.click("button:importOrganize-custom");
    EXPECT_EQ(f.dialog.folder_template, "Kept") << "a typed template stays";
    f.click("button:importRenameTags");
    ASSERT_NE(f.alone.find("button:importRenameTag-13"), nullptr) << "every tag has its button";
    // Both text fields are on screen at this point, so the check on the folder template shows that
    // the tag went to the rename field alone.
    f.click("button:importRenameTag-0");
    EXPECT_EQ(f.dialog.rename, "{name}") << "into the rename field, not the folder template";
    EXPECT_EQ(f.dialog.folder_template, "Kept");
}

TEST(ImportBody, RecentlyDeletedAlbumAndKeywordRows) {
    auto list = many(1);
    list.push_back(candidate("trash.jpg", "JPEG", "path", false, true));
    auto d = ImportDialog::create(std::move(list));
    BodyFrames f(900, 1400, d);
    f.frame();
    // The candidate is already a duplicate by path here, so it is the trashed mark and not the
    // duplicate that brings up the row.
    EXPECT_FALSE(f.shown("In Recently Deleted")) << "no row without a marked candidate";
    f.dialog.set_trashed({false, true});
    f.frame();
    f.frame();
    // The cell can't be the source of this text: marking the file also ticks it, and a ticked one
    // carries "Will be restored".
    EXPECT_TRUE(f.shown("In Recently Deleted"));
    EXPECT_TRUE(f.shown("Restore them"));
    EXPECT_EQ(f.alone.find("field:importAlbumName"), nullptr);
    f.dialog.album_name = "Holiday";
    f.frame();
    EXPECT_NE(f.alone.find("field:importAlbumName"), nullptr);
    EXPECT_TRUE(f.shown("New album"));
    EXPECT_EQ(f.alone.find("field:importFolderTemplate"), nullptr);
    EXPECT_FALSE(f.shown("Metadata")) << "the demo library has no metadata presets";
}

// The rows on a library on disk: a scan opens the dialog, the user picks Copy, a month folder
// and a rename template, the example names the destination and confirming imports there.
TEST(ImportBodyOnDisk, CopyByMonthWithARenameTemplateLandsWhereTheExampleSaid) {
    testing_support::ImportLibrary f;
    const auto files = f.jpegs("shoot", 3);
    ASSERT_TRUE(import::scan(f.app, {(f.photos / "shoot").string()}, false, false));
    ASSERT_TRUE(f.scan_done());
    ASSERT_NE(f.dialog(), nullptr);
    Alone alone(960, 1400);
    const auto draw = [&](std::vector<shell::Event> events = {}) {
        // Fetches the dialog anew for each frame, so `draw` must not be called once the dialog has
        // been reset further down.
        alone.frame(f.app, [&](kit::Ui& ui) { import::body(f.app, ui, *f.dialog()); }, std::move(events));
    };
    const auto click = [&](std::string_view name) {
        const auto* w = alone.find(name);
        ASSERT_NE(w, nullptr) << name;
        draw(Alone::click_on(*w));
        draw();
    };
    draw();
    draw();
    click("button:importCopy");
    click("combo:importOrganize");
    click("button:importOrganize-month");
    // Set on the dialog rather than typed, so a frame is drawn before the example is read. The
    // sequence number keeps the names of photos with the same date apart.
    f.dialog()->rename = "{date}_{seq:3}";
    draw();
    const auto* example = alone.find("label:importExample");
    ASSERT_NE(example, nullptr);
    const auto want = import::example_destination(f.app, *f.dialog());
    ASSERT_TRUE(want);
    EXPECT_TRUE(f.app.kit().widget("Example: " + *want)) << *want;
    EXPECT_TRUE(want->starts_with((f.library / "Originals").string())) << *want;

    // Resetting the state below destroys the open dialog, so the settings are copied out first and
    // the import runs from the copy.
    const ImportDialog confirmed = *f.dialog();
    f.app.state().dialog.reset();
    ASSERT_TRUE(import::start(f.app, confirmed));
    ASSERT_TRUE(f.import_done());
    EXPECT_EQ(f.photo_count(), 3u);
    // This ties the preview to the import: the very path shown in the example must exist
    // afterwards, not just some file in the right folder.
    EXPECT_TRUE(std::filesystem::exists(*want)) << *want;
    for (const auto& file : files) EXPECT_TRUE(std::filesystem::exists(file)) << "copied, not moved";
}

}  // namespace
}  // namespace zorva::ui

namespace zorva::ui {
namespace {

// In the dialog host's window, over its dim layer: a drop-down opened from the body takes the
// click on its entry, and the window's buttons stay inside it.
TEST(ImportBodyHosted, DropDownsTakeClicksAndTheButtonsStayInTheWindow) {
    testing_support::FormFrames f;
    auto d = ImportDialog::create(many(3));
    // Shows the folder rule's drop-down, which is absent while adding in place.
    d.transfer = true;
    f.open(state::Dialog(state::dialogs::Import{std::move(d)}));
    f.click("combo:importOrganize");
    ASSERT_TRUE(f.find("button:importOrganize-month"));
    f.click("button:importOrganize-month");
    // The dialog was moved into the app's state when it was opened, so the choice has to be read
    // back from there and not from `d`.
    auto* open = f.app.state().dialog->as<state::dialogs::Import>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->state->organize, "month");
    const auto* window = f.find("dialog:window");
    const auto* ok = f.find("button:dialogOk");
    ASSERT_TRUE(window && ok);
    EXPECT_LE(ok->y + ok->height, window->y + window->height) << "the Import button lies inside the window";
}

}  // namespace
}  // namespace zorva::ui
