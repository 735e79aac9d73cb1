// Every mask command on a library in a folder: one undo step under its label and one record
// of the log; undo and redo restore the documents and history; the library read again holds
// the edit; inside an interaction the edits become one step at its end; failures write
// nothing (the AI selections' and the model download's refusals too); and the selected mask
// goes when another photo becomes active.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "mask_samples.h"
#include "shared_tools.h"
#include "undo_disk_samples.h"
#include "zorva/engine/library/opening.h"

namespace {

using namespace mask_samples;
using namespace undo_disk;
namespace zc = zorva::catalog;
namespace zo = zorva::catalog::ops;

// Photo 1's masks: the three of three_masks, then 4 "Paint", a brush of one stroke.
std::vector<ds::Mask> library_masks() {
    // Ids 1 to 4 are taken, so a mask created by a command gets 5. "Paint" has to stay last,
    // because the stroke-limit cases replace the components of list.back().
    auto list = three_masks();
    list.push_back(mask(4, "Paint", {brush(1)}));
    return list;
}

// Photos 1 (with masks) and 2 in a library in `dir`, photo 1 active and selected.
void open_library(Session& s, const std::filesystem::path& dir) {
    // A failed ASSERT in a helper ends the helper but not the test that called it, so a failure
    // here is followed by others further on.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir, false));
    zo::Batch add;
    add.ops.push_back(zo::AddPhoto{photo_with(1, library_masks())});
    add.ops.push_back(zo::AddPhoto{samples::photo(2)});
    // Added as a system change, the photos leave the undo stack empty; the tests that expect
    // exactly one step after a command rely on that.
    ASSERT_TRUE(s.apply_system(zc::Op(std::move(add))));
    // Written out before any test counts records or reads the log's bytes, so that adding the
    // photos isn't mistaken for the command's own output.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    s.library.view.active = zm::PhotoId{1};
    s.library.view.selection = {zm::PhotoId{1}};
}

// One command with its expected label and the selected mask around it. No value in selected_before
// means that nothing is selected, which for a brush stroke without an id leads to a new mask.
struct Row {
    const char* name;
    const char* id;
    json params;
    const char* label;
    std::optional<std::uint32_t> selected_before;
    std::optional<std::uint32_t> selected_after;
};

// Each row gets its own folder and session. The order is: note the state, run the command, check
// step, label and record, undo and redo, close the session, then read the library again.
TEST(MaskUndoOnDisk, EveryCommandIsOneStepAndOneRecord) {
    const json points = {{0.5, 0.5}, {0.6, 0.6}};
    // Deleting mask 1 moves the selection from 2 to 4, the last mask, and so does deleting its one
    // component, since the mask goes with it. Duplicates and new brush masks take id 5 and become
    // selected, while appending to mask 4 by id leaves 2 selected. The tapered join asks for size
    // 0.09 where the last stroke has 0.03, and gives one pressure for each of its two points.
    const Row rows[] = {
        {"refine", "mask.refine", {{"value", 70}}, "Refine Edges", 2, 2},
        {"adjust", "mask.adjust", {{"values", {{"exposure", 1.5}}}}, "Mask Adjustment", 2, 2},
        {"delete", "mask.delete", {{"id", 1}}, "Delete Mask", 2, 4},
        {"delete_all", "mask.deleteAll", json::object(), "Delete All Masks", 2, std::nullopt},
        {"rename", "mask.rename", {{"name", "Face"}}, "Rename Mask", 2, 2},
        {"invert", "mask.invert", json::object(), "Invert Mask", 2, 2},
        {"visible", "mask.visible", {{"visible", false}}, "Toggle Mask", 2, 2},
        {"duplicate", "mask.duplicate", json::object(), "Duplicate Mask", 2, 5},
        {"duplicate_and_invert", "mask.duplicate", {{"invert", true}}, "Duplicate and Invert Mask", 2, 5},
        {"component_op",
         "mask.component",
         {{"component", 1}, {"action", "op"}, {"op", "subtract"}},
         "Change Component Mode",
         2,
         2},
        {"component_invert", "mask.component", {{"component", 0}, {"action", "invert"}}, "Invert Component", 2, 2},
        {"component_rename",
         "mask.component",
         {{"component", 0}, {"action", "rename"}, {"name", "top"}},
         "Rename Component",
         2,
         2},
        {"component_duplicate",
         "mask.component",
         {{"component", 1}, {"action", "duplicate"}},
         "Duplicate Component",
         2,
         2},
        {"component_delete", "mask.component", {{"component", 0}, {"action", "delete"}}, "Delete Component", 2, 2},
        {"component_delete_removing_the_mask",
         "mask.component",
         {{"id", 1}, {"component", 0}, {"action", "delete"}},
         "Delete Component",
         2,
         4},
        {"move", "mask.move", {{"to", 0}}, "Reorder Masks", 2, 2},
        {"brush_creating_a_mask", "mask.brushStroke", {{"points", points}}, "Brush", std::nullopt, 5},
        {"brush_appending", "mask.brushStroke", {{"id", 4}, {"points", points}}, "Brush", 2, 2},
        {"brush_plain_join", "mask.brushStroke", {{"points", points}, {"connect", true}}, "Brush", 4, 4},
        {"brush_tapered_join",
         "mask.brushStroke",
         {{"points", points}, {"connect", true}, {"size", 0.09}, {"pressure", {0.3, 0.6}}},
         "Brush",
         4,
         4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zorva_test::TempDir dir;
        // Declared outside the inner block, because the expected document and history are needed
        // after the session has gone.
        ds::DevelopSettings after_doc;
        History after;
        {
            // The block ends the session before the library is opened again, so the comparison
            // after it rests on what is on disk.
            Session s;
            open_library(s, dir.path());
            s.library.active_mask = r.selected_before;
            const auto before = history_of(s, 1);
            const auto before_doc = develop_samples::doc(s, 1);
            // Taken as a baseline, since adding the photos has already written to the log; the
            // command must add exactly one to it.
            const auto logged = records(dir.path());

            ok(s, r.id, r.params);
            EXPECT_EQ(s.library.active_mask, r.selected_after);
            ASSERT_EQ(s.library.stacks.undo.size(), 1u);
            EXPECT_EQ(s.library.stacks.undo.back().label, r.label);
            EXPECT_EQ(records(dir.path()), logged + 1);
            std::tie(after_doc, after) = expect_one_step_undone_and_redone(s, before_doc, before);
        }
        expect_reopened_as(dir.path(), after_doc, after);
    }
}

// Four edits of two kinds run between begin and end. They change the document at once but produce
// neither an undo step nor a history step until the end.
TEST(MaskUndoOnDisk, AnInteractionMakesOneStepAtItsEnd) {
    zorva_test::TempDir dir;
    Session s;
    open_library(s, dir.path());
    s.library.active_mask = 2;
    const auto before = history_of(s, 1);
    const auto logged = records(dir.path());
    // The finished step carries this label, not "Mask Adjustment" or "Brush" as the same commands
    // would outside an interaction.
    ok(s, "develop.beginInteraction", {{"label", "Exposure"}});
    for (const double v : {0.5, 1.0, 1.5}) ok(s, "mask.adjust", {{"values", {{"exposure", v}}}});
    // Goes to the selected mask 2, which already ends in a brush with strokes, so there is a last
    // point to connect from.
    ok(s, "mask.brushStroke", {{"points", {{0.1, 0.1}}}, {"connect", true}});
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(history_of(s, 1).steps, before.steps);
    // The edits are live before the interaction ends: the last of the three values is already in
    // the document.
    EXPECT_EQ(find(s, 2)->adjust.exposure, 1.5);
    ok(s, "develop.endInteraction", json::object());
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Exposure");
    // All four edits together cost one record, written by the time the interaction has ended.
    EXPECT_EQ(records(dir.path()), logged + 1);
    const auto after = develop_samples::doc(s, 1);
    ok(s, "edit.undo", json::object());
    // A single undo takes back the three adjustments and the stroke together.
    EXPECT_EQ(history_of(s, 1), before);
    ok(s, "edit.redo", json::object());
    EXPECT_EQ(develop_samples::doc(s, 1), after);
}

// Each row must leave document, selection, undo stack and the log's bytes as they were.
TEST(MaskUndoOnDisk, FailuresWriteNothing) {
    // Sets the strokes of mask 4; mask 2 brings two more. So 4990 here means 4992 in the photo,
    // and the join from size 0.03 to 0.3 must add at least nine strokes to pass 5000: a tapered
    // join is stored as several.
    const auto with_strokes = [](std::size_t n) {
        auto list = library_masks();
        list.back().components = {brush(n)};
        return list;
    };
    // Mask 2 is filled to its limit of 64 components, so duplicating any of them would make 65.
    auto wide = library_masks();
    wide[1].components.assign(64, linear());
    // Mask 5 an Object selection of `clicks` clicks, half of them left out.
    const auto with_object = [](std::size_t clicks) {
        auto list = library_masks();
        std::vector<zorva::geom::Point> include, exclude;
        // Odd clicks are left out and even ones kept: 64 clicks give 32 of each, with x running
        // from 0 to 0.63. Refusing one more shows that both lists count towards the same limit.
        for (std::size_t i = 0; i < clicks; ++i) (i % 2 ? exclude : include).push_back({0.01 * double(i), 0.5});
        list.push_back(mask(5, "Object", {{std::nullopt, ds::MaskOp::Add, false,
                                           ds::MaskShape{ds::ObjectShape{include, exclude, std::nullopt, {}, 30.0}}}}));
        return list;
    };
    // The id 4294967298 is 2^32 + 2: cut to 32 bits it would hit mask 2. Nothing is selected in
    // that row, because a selected mask would be used in place of the bad id and the command would
    // succeed. The "yes" of the download is text, not a true flag.
    const struct {
        const char* name;
        std::vector<ds::Mask> masks;
        std::optional<std::uint32_t> selected;
        const char* id;
        json params;
    } rows[] = {
        {"hundred_masks_duplicate", many_masks(100), 1, "mask.duplicate", json::object()},
        {"hundred_masks_new_brush", many_masks(100), std::nullopt, "mask.brushStroke", {{"points", json::array()}}},
        {"sixty_four_components", wide, 2, "mask.component", {{"component", 0}, {"action", "duplicate"}}},
        {"five_thousand_strokes", with_strokes(5000), 4, "mask.brushStroke", {{"points", {{0.1, 0.1}}}}},
        {"a_join_past_five_thousand",
         with_strokes(4990),
         4,
         "mask.brushStroke",
         {{"points", {{0.1, 0.1}}}, {"connect", true}, {"size", 0.3}}},
        {"bad_op", library_masks(), 2, "mask.component", {{"component", 0}, {"action", "op"}, {"op", "or"}}},
        {"missing_values", library_masks(), 2, "mask.adjust", json::object()},
        {"pressure_too_long", library_masks(), 4, "mask.brushStroke", {{"points", {{0.1, 0.1}}}, {"pressure", {1, 1}}}},
        {"pressure_not_numbers",
         library_masks(),
         4,
         "mask.brushStroke",
         {{"points", {{0.1, 0.1}}}, {"pressure", {true}}}},
        {"unknown_id", library_masks(), 2, "mask.invert", {{"id", 77}}},
        {"id_past_32_bits", library_masks(), std::nullopt, "mask.invert", {{"id", 4294967298ull}}},
        {"object_point_outside", with_object(1), 5, "mask.objectPoint", {{"x", 1.01}, {"y", 0.5}}},
        {"object_point_without_an_object", with_object(1), 2, "mask.objectPoint", {{"x", 0.5}, {"y", 0.5}}},
        {"sixty_fifth_object_point", with_object(64), 5, "mask.objectPoint", {{"x", 0.5}, {"y", 0.5}, {"exclude", true}}},
        {"detail_without_an_ai_selection", library_masks(), 2, "mask.refineDetail", json::object()},
        {"download_not_acknowledged", library_masks(), 2, "segment.model.download", {{"acknowledged", "yes"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zorva_test::TempDir dir;
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir.path(), false));
        ASSERT_TRUE(s.apply_system(zo::AddPhoto{photo_with(1, r.masks)}));
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
        s.library.view.active = zm::PhotoId{1};
        s.library.view.selection = {zm::PhotoId{1}};
        s.library.active_mask = r.selected;
        const auto before = develop_samples::doc(s, 1);
        // Comparing bytes is stricter than counting records, as any write to the log shows.
        const auto bytes = log_bytes(dir.path());
        fails(s, r.id, r.params);
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_EQ(s.library.active_mask, r.selected);
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_EQ(log_bytes(dir.path()), bytes);
    }
    // Selecting and a move to where the mask already is make no step either.
    zorva_test::TempDir dir;
    // Mask 4 is already last, so a delta of 1 can't take it further; the move to 2 names no id and
    // acts on the selected mask 3, which already sits at index 2. Both succeed, so a command that
    // succeeds need not leave a step.
    Session s;
    open_library(s, dir.path());
    const auto bytes = log_bytes(dir.path());
    ok(s, "mask.select", {{"id", 3}});
    ok(s, "mask.move", {{"delta", 1}, {"id", 4}});
    ok(s, "mask.move", {{"to", 2}});
    EXPECT_EQ(s.library.active_mask, 3u);
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(log_bytes(dir.path()), bytes);
}

TEST(MaskUndoOnDisk, TheSelectionGoesWithAnotherActivePhoto) {
    zorva_test::TempDir dir;
    Session s;
    open_library(s, dir.path());
    const struct {
        const char* name;
        const char* id;
        json params;
    } changes[] = {
        {"select", "library.select", {{"ids", {2}}}},
        {"next", "library.next", json::object()},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // Set again on every pass, because the command before has left photo 2 active.
        s.library.view.active = zm::PhotoId{1};
        s.library.view.selection = {zm::PhotoId{1}};
        ok(s, "mask.select", {{"id", 2}});
        ok(s, c.id, c.params);
        EXPECT_EQ(s.library.active_mask, std::nullopt);
    }

    // An undo that brings another photo into view leaves no mask selected; one on the photo in
    // view keeps it.
    s.library.view.active = zm::PhotoId{2};
    s.library.view.selection = {zm::PhotoId{2}};
    // Photo 2 has no masks, so the stroke creates mask 1 there and selects it. This is the older
    // of the two undo steps used below.
    ok(s, "mask.brushStroke", {{"points", {{0.2, 0.2}}}});
    EXPECT_EQ(s.library.active_mask, 1u);
    ok(s, "library.select", {{"ids", {1}}});
    // The second step belongs to photo 1. The first undo takes this one back with photo 1 in view;
    // the next one reaches the stroke and has to switch to photo 2.
    ok(s, "mask.invert", {{"id", 3}});
    ok(s, "mask.select", {{"id", 3}});
    ok(s, "edit.undo", json::object());
    EXPECT_EQ(s.library.view.active, zm::PhotoId{1});
    EXPECT_EQ(s.library.active_mask, 3u);
    ok(s, "edit.undo", json::object());
    EXPECT_EQ(s.library.view.active, zm::PhotoId{2});
    EXPECT_EQ(s.library.active_mask, std::nullopt);
    // A stale selection after an undo fails the next command by its id.
    ok(s, "edit.redo", json::object());
    // The redo restores mask 1 on photo 2 but not its selection, so the test selects it by hand.
    EXPECT_EQ(s.library.active_mask, std::nullopt);
    ok(s, "mask.select", {{"id", 1}});
    ok(s, "edit.undo", json::object());
    EXPECT_TRUE(masks_of(s, 2).empty());
    // The undo on the photo in view kept 1 selected although that mask is gone. The error
    // therefore names mask 1 and doesn't say that none is selected.
    EXPECT_EQ(fails(s, "mask.invert", json::object()), invalid("mask.invert", "no mask 1"));
}

}  // namespace
