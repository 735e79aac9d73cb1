// The mask list and property commands on a photo of three masks: what each stores, its undo
// step and label, the selected mask afterwards, and the failures that leave everything as it
// was.

#include <gtest/gtest.h>

#include <limits>

#include "mask_samples.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace {

using namespace mask_samples;

using Check = void (*)(const Session&);

// One accepted command: the session it starts from, what is sent, and what must hold afterwards.
// The loop below reads every field, so a new row has to fill all of them.
struct Edit {
    const char* name;
    const char* id;
    // An empty object stands for a command sent without parameters; those rows act on the selected
    // mask or, for `mask.deleteAll`, on the whole list.
    json params;
    // The target when `params` has no usable `id`. Rows that give an `id` set this to a different
    // mask, so a command that ignored the `id` would show up.
    std::optional<std::uint32_t> selected_before;
    // Compared with both the reply and the session's stored selection, so the two cannot drift
    // apart.
    std::optional<std::uint32_t> selected_after;
    // The text expected on the undo step and on the photo's newest history entry.
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture: each has to spell out
    // its expected values and read the rest from the session.
    Check check;
};

TEST(MaskList, EachCommandMakesOneStepUnderItsLabel) {
    // The expectations depend on the sample's starting state: masks 1, 2, 3 in that order, mask 1
    // with one component, mask 2 named "B" with refine 40, contrast 20 and two components, the
    // second named "x". Changing the sample means going through these rows again.
    const Edit edits[] = {
        {"refine_without_value_is_zero", "mask.refine", json::object(), 2, 2, "Refine Edges",
         [](const Session& s) { EXPECT_EQ(m(s, 2).refine, 0.0); }},
        {"refine_above_range",
         "mask.refine",
         {{"value", 250}},
         2,
         2,
         "Refine Edges",
         [](const Session& s) { EXPECT_EQ(m(s, 2).refine, 100.0); }},
        {"refine_below_range",
         "mask.refine",
         {{"value", -3}},
         2,
         2,
         "Refine Edges",
         [](const Session& s) { EXPECT_EQ(m(s, 2).refine, 0.0); }},
        {"refine_not_a_number_is_zero",
         "mask.refine",
         {{"value", "60"}},
         2,
         2,
         "Refine Edges",
         [](const Session& s) { EXPECT_EQ(m(s, 2).refine, 0.0); }},
        {"refine_by_id_keeps_the_selection",
         "mask.refine",
         {{"id", 1}, {"value", 12.5}},
         2,
         2,
         "Refine Edges",
         [](const Session& s) {
             // The fraction survives: 12.5 is stored without rounding.
             EXPECT_EQ(m(s, 1).refine, 12.5);
             // Mask 2 is the selected one, and its 40 must stay because the `id` named mask 1.
             EXPECT_EQ(m(s, 2).refine, 40.0);
         }},
        {"adjust_merges_and_clamps",
         "mask.adjust",
         {{"values", {{"exposure", 9}, {"amount", -5}, {"color_hue", 400}, {"unknown", "x"}}}},
         2,
         2,
         "Mask Adjustment",
         [](const Session& s) {
             // Starts from the defaults plus the contrast mask 2 already has, then compares the
             // whole struct. That catches a merge that resets fields the command did not mention,
             // and shows that the unknown key is skipped even though its value is text.
             auto want = ds::LocalAdjustments{};
             want.contrast = 20;
             // 9 is cut to the upper end, 4. In the same way amount -5 becomes 0.
             want.exposure = 4;
             want.amount = 0;
             // The hue is clamped, not wrapped: 400 gives 360, where going round the circle would
             // give 40.
             want.color_hue = 360;
             EXPECT_EQ(m(s, 2).adjust, want);
         }},
        {"adjust_lower_ends",
         "mask.adjust",
         {{"values", {{"temp", -300}, {"color_sat", -1}, {"exposure", -4.5}}}},
         2,
         2,
         "Mask Adjustment",
         [](const Session& s) {
             // The lower ends differ by field: -300 stops at -100 here, a colour saturation of -1
             // stops at 0, and an exposure of -4.5 stops at -4.
             EXPECT_EQ(m(s, 2).adjust.temp, -100.0);
             EXPECT_EQ(m(s, 2).adjust.color_sat, 0.0);
             EXPECT_EQ(m(s, 2).adjust.exposure, -4.0);
             // Not among the given values, so it keeps what the mask had.
             EXPECT_EQ(m(s, 2).adjust.contrast, 20.0);
         }},
        {"rename_keeps_the_spaces",
         "mask.rename",
         {{"name", "  two  "}},
         2,
         2,
         "Rename Mask",
         [](const Session& s) { EXPECT_EQ(m(s, 2).name, "  two  "); }},
        {"rename_to_empty",
         "mask.rename",
         {{"name", ""}},
         2,
         2,
         "Rename Mask",
         [](const Session& s) { EXPECT_EQ(m(s, 2).name, ""); }},
        {"invert_toggles", "mask.invert", json::object(), 2, 2, "Invert Mask",
         [](const Session& s) { EXPECT_TRUE(m(s, 2).invert); }},
        {"visible_toggles_without_a_bool",
         "mask.visible",
         {{"visible", "no"}},
         2,
         2,
         "Toggle Mask",
         [](const Session& s) { EXPECT_FALSE(m(s, 2).visible); }},
        {"visible_given",
         "mask.visible",
         {{"id", 3}, {"visible", true}},
         2,
         2,
         "Toggle Mask",
         [](const Session& s) { EXPECT_TRUE(m(s, 3).visible); }},
        {"id_written_as_float_is_the_selection",
         "mask.invert",
         {{"id", 1.0}},
         3,
         3,
         "Invert Mask",
         [](const Session& s) {
             // 1.0 equals 1 as a number but is not stored as a JSON integer, so it counts as no
             // `id` and the selected mask 3 is inverted. The second check rules out that mask 1
             // was hit as well.
             EXPECT_TRUE(m(s, 3).invert);
             EXPECT_FALSE(m(s, 1).invert);
         }},
        {"negative_id_is_the_selection",
         "mask.invert",
         {{"id", -1}},
         3,
         3,
         "Invert Mask",
         [](const Session& s) { EXPECT_TRUE(m(s, 3).invert); }},
        {"id_text_is_the_selection",
         "mask.invert",
         {{"id", "1"}},
         3,
         3,
         "Invert Mask",
         [](const Session& s) {
             // Text is not converted: "1" does not reach mask 1, and the command falls back to the
             // selection without failing.
             EXPECT_TRUE(m(s, 3).invert);
             EXPECT_FALSE(m(s, 1).invert);
         }},
        {"id_past_32_bits_is_the_selection",
         "mask.invert",
         {{"id", 4294967298ull}},
         3,
         3,
         "Invert Mask",
         [](const Session& s) {
             // 4294967298 is 2^32 + 2. Cut down to 32 bits it would become 2, so mask 2 is the one
             // that must stay unchanged.
             EXPECT_TRUE(m(s, 3).invert);
             EXPECT_FALSE(m(s, 2).invert);
         }},
        {"delete_first_selects_the_last",
         "mask.delete",
         {{"id", 1}},
         2,
         3,
         "Delete Mask",
         [](const Session& s) {
             // Mask 2 was selected and still exists, yet the selection moves to 3: after a delete
             // the last remaining mask is selected, whichever was selected before.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{2, 3}));
         }},
        {"delete_last_selects_the_new_last", "mask.delete", json::object(), 3, 2, "Delete Mask",
         [](const Session& s) {
             // With no `id` the selected mask 3 goes, and 2 is then the last in the list.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 2}));
         }},
        {"delete_all",
         "mask.deleteAll",
         json::object(),
         2,
         std::nullopt,
         "Delete All Masks",
         [](const Session& s) { EXPECT_TRUE(masks_of(s).empty()); }},
        {"duplicate_after_the_original", "mask.duplicate", json::object(), 2, 4, "Duplicate Mask",
         [](const Session& s) {
             // The copy gets the highest id plus one, 3 + 1 = 4, and sits right after its original
             // instead of at the end. List order and id order therefore differ from here on.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 2, 4, 3}));
             // Built from the original so that the comparison covers the whole mask: apart from
             // the id and the name, nothing may differ.
             auto want = m(s, 2);
             want.id = 4;
             want.name = "B copy";
             EXPECT_EQ(m(s, 4), want);
         }},
        {"duplicate_and_invert",
         "mask.duplicate",
         {{"id", 1}, {"invert", true}},
         2,
         4,
         "Duplicate and Invert Mask",
         [](const Session& s) {
             // The original is mask 1 although 2 is selected, so the copy lands at index 1, and it
             // becomes the selected mask.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 4, 2, 3}));
             // The inversion belongs to the copy; the original must keep its own setting.
             EXPECT_TRUE(m(s, 4).invert);
             EXPECT_FALSE(m(s, 1).invert);
             EXPECT_EQ(m(s, 4).name, "A copy");
         }},
        {"component_op",
         "mask.component",
         {{"component", 1}, {"action", "op"}, {"op", "intersect"}},
         2,
         2,
         "Change Component Mode",
         [](const Session& s) { EXPECT_EQ(m(s, 2).components[1].op, ds::MaskOp::Intersect); }},
        {"component_invert",
         "mask.component",
         {{"component", 0}, {"action", "invert"}},
         2,
         2,
         "Invert Component",
         [](const Session& s) {
             // `component` is an index counted from zero, and the mask's other component must not
             // flip with it.
             EXPECT_TRUE(m(s, 2).components[0].invert);
             EXPECT_FALSE(m(s, 2).components[1].invert);
         }},
        {"component_rename_trims",
         "mask.component",
         {{"component", 0}, {"action", "rename"}, {"name", "  sky  "}},
         2,
         2,
         "Rename Component",
         [](const Session& s) { EXPECT_EQ(m(s, 2).components[0].name, "sky"); }},
        {"component_rename_to_spaces_clears",
         "mask.component",
         {{"component", 1}, {"action", "rename"}, {"name", " \t "}},
         2,
         2,
         "Rename Component",
         [](const Session& s) { EXPECT_EQ(m(s, 2).components[1].name, std::nullopt); }},
        {"component_rename_without_text_clears",
         "mask.component",
         {{"component", 1}, {"action", "rename"}, {"name", 7}},
         2,
         2,
         "Rename Component",
         [](const Session& s) { EXPECT_EQ(m(s, 2).components[1].name, std::nullopt); }},
        {"component_duplicate",
         "mask.component",
         {{"component", 1}, {"action", "duplicate"}},
         2,
         2,
         "Duplicate Component",
         [](const Session& s) {
             // Stops the check before index 2 is read if the copy is absent. ASSERT leaves just
             // this lambda, so the loop still goes on to the next row.
             ASSERT_EQ(m(s, 2).components.size(), 3u);
             // Compared whole, name included: a copied component keeps "x", whereas a copied mask
             // gets " copy" added to its name.
             EXPECT_EQ(m(s, 2).components[2], m(s, 2).components[1]);
             EXPECT_EQ(m(s, 2).components[1].name, "x");
         }},
        {"component_delete",
         "mask.component",
         {{"component", 0}, {"action", "delete"}},
         2,
         2,
         "Delete Component",
         [](const Session& s) {
             // The former component 1 has moved up to index 0, recognisable by its name. Indices
             // held from before a delete are no longer valid.
             ASSERT_EQ(m(s, 2).components.size(), 1u);
             EXPECT_EQ(m(s, 2).components[0].name, "x");
         }},
        {"component_delete_of_the_last_removes_the_mask",
         "mask.component",
         {{"id", 1}, {"component", 0}, {"action", "delete"}},
         2,
         3,
         "Delete Component",
         [](const Session& s) {
             // Mask 1 had a single component, so the mask disappears with it. The selection then
             // follows the rule for deleted masks and goes to the last one, 3, but the label stays
             // that of the component command.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{2, 3}));
         }},
        {"move_to_far_above_the_top",
         "mask.move",
         {{"id", 3}, {"to", -4}},
         2,
         2,
         "Reorder Masks",
         [](const Session& s) {
             // A negative index is clamped to 0 and does not count from the end.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{3, 1, 2}));
         }},
        {"move_to_past_the_end",
         "mask.move",
         {{"id", 1}, {"to", 99}},
         2,
         2,
         "Reorder Masks",
         [](const Session& s) {
             // 99 is clamped to the last index, 2, and the masks in between move up by one.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{2, 3, 1}));
         }},
        {"move_by_delta",
         "mask.move",
         {{"delta", 1}},
         2,
         2,
         "Reorder Masks",
         [](const Session& s) {
             // `delta` counts from the mask's present index: the selected mask 2 is at index 1,
             // and 1 + 1 = 2 makes it the last.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 3, 2}));
         }},
        {"move_to_wins_over_delta",
         "mask.move",
         {{"id", 1}, {"to", 1}, {"delta", -5}},
         2,
         2,
         "Reorder Masks",
         [](const Session& s) {
             // `to` places mask 1 at index 1. Had `delta` been used, 0 - 5 would have been clamped
             // to 0 and the order would not have changed.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{2, 1, 3}));
         }},
        {"move_by_the_lowest_delta_saturates",
         "mask.move",
         {{"id", 3}, {"delta", std::numeric_limits<std::int64_t>::min()}},
         2,
         2,
         "Reorder Masks",
         [](const Session& s) {
             // The lowest 64-bit number has no positive counterpart, so arithmetic that negates it
             // would overflow. The move must simply end at index 0.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{3, 1, 2}));
         }},
        {"move_fractional_to_ignored",
         "mask.move",
         {{"id", 3}, {"to", 0.5}, {"delta", -1}},
         2,
         2,
         "Reorder Masks",
         [](const Session& s) {
             // 0.5 is not an integer, so `delta` applies: 2 - 1 = 1. Cutting 0.5 down to 0 would
             // have put mask 3 first.
             EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 3, 2}));
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        // A new session for each row, so that the undo count below covers just this command and no
        // row depends on an earlier one.
        auto s = session_with(three_masks(), e.selected_before);
        const auto reply = ok(s, e.id, e.params);
        EXPECT_EQ(reply, active(e.selected_after));
        EXPECT_EQ(s.library.active_mask, e.selected_after);
        // `back()` on an empty list is undefined, so this has to stop the test first. Unlike an
        // ASSERT inside a row's lambda, it also ends the remaining rows.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, e.label);
        // The label is stored twice, in the library's undo list and in the photo's own history,
        // and both must match.
        EXPECT_EQ(develop_samples::photo(s, 1).history.back().label, e.label);
        e.check(s);
    }
}

TEST(MaskList, FailuresLeaveDocumentSelectionAndUndoAlone) {
    // A well-formed `id` that no mask has is an error even with a mask selected; an unusable `id`
    // counts as absent. The order of checks is fixed too: rename reports a missing name before a
    // missing target, while the component command looks for its target first. A bad `op` is
    // refused even when the action, such as "invert", does not need one.
    const Failure failures[] = {
        {"no_such_mask", "mask.refine", {{"id", 9}}, 2, "no mask 9"},
        {"no_such_mask_even_with_a_selection", "mask.invert", {{"id", 7}}, 1, "no mask 7"},
        {"stale_selection", "mask.invert", json::object(), 42, "no mask 42"},
        {"nothing_selected", "mask.visible", json::object(), std::nullopt, "no mask selected (give `id`)"},
        {"id_past_32_bits_without_a_selection",
         "mask.delete",
         {{"id", 4294967298ull}},
         std::nullopt,
         "no mask selected (give `id`)"},
        {"adjust_without_values", "mask.adjust", {{"id", 2}}, std::nullopt, "missing values"},
        {"adjust_values_a_number", "mask.adjust", {{"values", 5}}, 2, "invalid type: integer `5`", true},
        {"adjust_value_of_the_wrong_type",
         "mask.adjust",
         {{"values", {{"exposure", "1"}}}},
         2,
         "invalid type: string \"1\"",
         true},
        {"rename_without_name_before_the_target", "mask.rename", json::object(), std::nullopt, "missing name"},
        {"rename_name_not_a_string", "mask.rename", {{"name", 3}}, 2, "missing name"},
        {"component_target_first", "mask.component", json::object(), std::nullopt, "no mask selected (give `id`)"},
        {"component_missing", "mask.component", {{"action", "invert"}}, 2, "missing component"},
        {"component_as_text", "mask.component", {{"component", "1"}, {"action", "invert"}}, 2, "missing component"},
        {"component_action_missing", "mask.component", {{"component", 0}}, 2, "missing action"},
        {"component_bad_op",
         "mask.component",
         {{"component", 0}, {"action", "invert"}, {"op", "xor"}},
         2,
         "unknown variant `xor`",
         true},
        {"component_unknown_action",
         "mask.component",
         {{"component", 0}, {"action", "flip"}},
         2,
         "unknown action \"flip\" (invert|duplicate|delete|rename|op)"},
        {"component_op_without_op", "mask.component", {{"component", 0}, {"action", "op"}}, 2, "missing op"},
        {"component_past_the_end", "mask.component", {{"component", 2}, {"action", "delete"}}, 2, "no such component"},
        {"component_of_no_mask", "mask.component", {{"id", 8}, {"component", 0}, {"action", "delete"}}, 2, "no mask 8"},
        {"move_without_to_or_delta", "mask.move", json::object(), 2, "give `to` (index) or `delta`"},
        {"move_of_no_mask", "mask.move", {{"id", 5}, {"to", 0}}, 2, "no mask 5"},
        {"duplicate_of_no_mask", "mask.duplicate", {{"id", 5}}, 2, "no mask 5"},
    };
    for (const auto& f : failures) expect_refused_on_three_masks(f);
}

// `mask.select` does not look the id up in the mask list, and here an unusable `id` clears the
// selection, where the editing commands would fall back to it.
TEST(MaskList, SelectingTouchesNoDocument) {
    const struct {
        const char* name;
        json params;
        // The selection expected afterwards. The largest 32-bit id is accepted, and 4294967298
        // clears the selection instead of turning into 2.
        std::optional<std::uint32_t> selected;
    } cases[] = {
        {"an_id", {{"id", 3}}, 3},
        {"an_id_no_mask_has", {{"id", 42}}, 42},
        {"null_clears", {{"id", nullptr}}, std::nullopt},
        {"missing_clears", json::object(), std::nullopt},
        {"float_clears", {{"id", 2.0}}, std::nullopt},
        {"negative_clears", {{"id", -2}}, std::nullopt},
        {"past_32_bits_clears", {{"id", 4294967298ull}}, std::nullopt},
        {"the_largest_id", {{"id", 4294967295ull}}, 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mask 2 is selected at the start so that a cleared selection can be told from a command
        // that did nothing.
        auto s = session_with(three_masks(), 2);
        // A copy, not a reference; otherwise the later comparison would set the document against
        // itself.
        const auto before = develop_samples::doc(s, 1);
        // The reply is plain null, not the active-mask reply that the editing commands give.
        EXPECT_EQ(ok(s, "mask.select", c.params), json(nullptr));
        EXPECT_EQ(s.library.active_mask, c.selected);
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    // A selected id no mask has is the target of the next command, and fails there.
    auto s = session_with(three_masks());
    ok(s, "mask.select", {{"id", 42}});
    // No `id` is given, so the command takes 42 from the selection. It must not switch to some
    // mask that does exist.
    EXPECT_EQ(fails(s, "mask.refine", {{"value", 3}}), invalid("mask.refine", "no mask 42"));
}

TEST(MaskList, MovingToWhereTheMaskIsStoresNothing) {
    // Three ways to end at the present index: mask 3 is already last, so 2 + 1 is clamped back to
    // 2; mask 1 is sent to its own index 0; mask 2 to its own index 1.
    for (const json& params : {json{{"id", 3}, {"delta", 1}}, json{{"id", 1}, {"to", 0}}, json{{"id", 2}, {"to", 1}}}) {
        SCOPED_TRACE(zorva::json::dump_text(params));
        auto s = session_with(three_masks(), 2);
        // The command succeeds and reports the selected mask 2, even in the rows that name mask 1
        // or 3.
        EXPECT_EQ(ok(s, "mask.move", params), active(2));
        EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{1, 2, 3}));
        // An empty undo step would cost the user an undo that changes nothing, so neither the undo
        // list nor the history may grow.
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_TRUE(develop_samples::photo(s, 1).history.empty());
    }
}

TEST(MaskList, RemovingTheOnlyMaskLeavesNoSelection) {
    const struct {
        const char* name;
        const char* id;
        // None of the rows gives an `id`; the two delete commands find mask 5 through the
        // selection.
        json params;
    } cases[] = {
        {"delete", "mask.delete", json::object()},
        {"last_component", "mask.component", {{"component", 0}, {"action", "delete"}}},
        {"delete_all", "mask.deleteAll", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The component row relies on the sample mask having exactly one component, so that
        // removing it removes the mask too.
        auto s = session_with({mask(5, "Only")}, 5);
        // With no last mask left to select, the reply and the stored selection both become empty
        // instead of keeping the id 5.
        EXPECT_EQ(ok(s, c.id, c.params), active(std::nullopt));
        EXPECT_EQ(s.library.active_mask, std::nullopt);
        EXPECT_TRUE(masks_of(s).empty());
    }
    // Deleting every mask of a photo without masks still stores (one step) and succeeds.
    auto s = session_with({});
    EXPECT_EQ(ok(s, "mask.deleteAll", json::object()), active(std::nullopt));
    // Unlike a move that ends where it began, this is stored although the list was empty before
    // and after.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
}

TEST(MaskList, TheDuplicateTakesAnIdPastTheLargest) {
    // Ids are not reused while a higher one exists, and the last 32-bit id cannot be passed.
    auto s = session_with({mask(7, "Seven"), mask(3, "Three")}, 3);
    // The new id follows the highest in the list, not the original's or the last one's: 7 + 1 = 8,
    // where 3 + 1 would give 4.
    EXPECT_EQ(ok(s, "mask.duplicate", json::object()), active(8));
    // The copy still goes right after its original, mask 3, which here is the end of the list.
    EXPECT_EQ(ids_of(s), (std::vector<std::uint32_t>{7, 3, 8}));

    // 4294967295 is 2^32 - 1. One more would wrap to 0 in 32 bits, so the command has to refuse
    // before it assigns an id.
    auto full = session_with({mask(4294967295u, "Last")}, 4294967295u);
    const auto message = fails(full, "mask.duplicate", json::object());
    EXPECT_EQ(message, invalid("mask.duplicate",
                               "No new mask can be added: this photo's mask ids have reached the "
                               "largest possible id (4294967295)."));
    // The refusal comes without side effects: the selection stays on the original and no undo step
    // is left behind.
    EXPECT_EQ(full.library.active_mask, 4294967295u);
    EXPECT_TRUE(full.library.stacks.undo.empty());
}

TEST(MaskList, CommandsNeedAnActivePhoto) {
    auto s = session_with(three_masks(), 2);
    // Just the active photo is cleared. The masks and the selection are still there, so the
    // refusals below come from the absent photo and not from an absent target.
    s.library.view.active.reset();
    for (const char* id : {"mask.refine", "mask.select", "mask.deleteAll", "mask.move", "mask.brushStroke"}) {
        SCOPED_TRACE(id);
        // The parameters are empty, yet the message is about the photo: whether a command is
        // available is decided before its parameters are looked at.
        EXPECT_EQ(fails(s, id, json::object()),
                  std::string("command `") + id + "` is not available right now: no photo selected");
        // The handler alone, past the enabled test, says the same in its own words.
        if (std::string_view(id) != "mask.select" && std::string_view(id) != "mask.move")
            EXPECT_EQ(develop_samples::handler_error(s, id, {{"id", 2}, {"points", json::array()}}),
                      invalid(id, "no active photo"));
    }
    // Without an active photo the mask list is empty, so the mask is not found.
    EXPECT_EQ(develop_samples::handler_error(s, "mask.move", {{"id", 2}, {"to", 0}}),
              invalid("mask.move", "no mask 2"));
}

// The limits apply to the document as it would be after the edit, not to the part being edited. A
// document already over a limit therefore refuses even a rename, but accepts a delete that brings
// it back within.
TEST(MaskList, LimitsHoldForEveryEditOfTheDocument) {
    // `n` strokes in all: mask 2 holds two of them.
    const auto strokes_of = [](std::size_t n) {
        // `n` must be at least 2, because `n - 2` is unsigned and would wrap to a huge count below
        // that.
        auto list = three_masks();
        // Index 2 is the mask with id 3. For 5001 it gets 4999 strokes, and mask 2 adds the other
        // two, so the total across masks is what crosses the limit.
        list[2].components = {brush(n - 2)};
        return list;
    };
    const std::string masks_full = "a photo can have at most 100 masks; delete one first";
    const std::string parts_full = "a mask can have at most 64 components";
    const std::string strokes_full = "a photo can have at most 5000 brush strokes; delete or reset a brush mask first";
    auto wide = three_masks();
    // Exactly at the limit, on the mask with id 1: edits pass, but copying a component would make
    // 65.
    wide[0].components.assign(64, linear());
    auto wider = three_masks();
    // One past the limit. The row that uses it edits mask 3, which shows that an oversized mask
    // blocks edits to the others.
    wider[0].components.assign(65, linear());
    const struct {
        const char* name;
        // Kept in the row because a refused edit is compared with this same list afterwards.
        std::vector<ds::Mask> masks;
        const char* id;
        json params;
        std::string error;  // empty: the edit is stored
    } cases[] = {
        {"hundred_masks_take_an_edit", many_masks(100), "mask.refine", {{"id", 100}, {"value", 5}}, ""},
        {"hundred_masks_take_no_copy", many_masks(100), "mask.duplicate", {{"id", 100}}, masks_full},
        {"a_document_past_the_masks_takes_no_edit", many_masks(101), "mask.rename", {{"id", 1}, {"name", "x"}},
         masks_full},
        {"sixty_four_components_take_an_edit", wide, "mask.invert", {{"id", 1}}, ""},
        {"sixty_four_components_take_no_copy", wide, "mask.component",
         {{"id", 1}, {"component", 3}, {"action", "duplicate"}}, parts_full},
        {"a_mask_past_the_components_blocks_others", wider, "mask.invert", {{"id", 3}}, parts_full},
        {"five_thousand_strokes_take_an_edit", strokes_of(5000), "mask.visible", {{"id", 1}}, ""},
        {"past_five_thousand_strokes_no_edit", strokes_of(5001), "mask.adjust", {{"id", 1}, {"values", {{"hue", 3}}}},
         strokes_full},
        {"past_the_limits_everything_can_go", many_masks(101), "mask.deleteAll", json::object(), ""},
        {"removing_brings_it_within", strokes_of(5001), "mask.delete", {{"id", 3}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No mask is selected here, so each row that edits a single mask has to give its `id`;
        // without one it would fail for a different reason than the limit.
        auto s = session_with(c.masks);
        if (c.error.empty()) {
            ok(s, c.id, c.params);
            // Also covers the rows that start over a limit: clearing 101 masks, or deleting mask 3
            // with its 4999 strokes, is stored as one ordinary step.
            EXPECT_EQ(s.library.stacks.undo.size(), 1u);
        } else {
            EXPECT_EQ(fails(s, c.id, c.params), invalid(c.id, c.error));
            // A refused edit must leave the list as it was given, with nothing trimmed to fit the
            // limit.
            EXPECT_EQ(masks_of(s), c.masks);
            EXPECT_TRUE(s.library.stacks.undo.empty());
        }
    }
}

}  // namespace
