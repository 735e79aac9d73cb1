// The spot commands on photos in memory: what spot.add stores from its parameters and where
// it refuses, the order of spot.update's edits, the selected spot through select and delete,
// and re-sourcing a spot.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "spot_samples.h"
#include "zorva/json/read.h"

namespace {

using namespace spot_samples;

// What one row expects of a stored spot. `source` is an offset from the spot, not a place in the
// photo, and an empty optional means the spot must have none.
struct StoredSpot {
    ds::SpotMode mode;
    std::vector<Point> points;
    double size, feather, opacity;
    std::optional<Point> source;
};

// Points and source are compared exactly, so a value passed through must come back bit for bit,
// while size, feather and opacity may differ by a few units in the last place. The checks don't
// stop at the first mismatch, so a failing row shows every field that differs.
void expect_spot(const ds::Spot& got, const StoredSpot& want) {
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.points, want.points);
    EXPECT_DOUBLE_EQ(got.size, want.size);
    EXPECT_DOUBLE_EQ(got.feather, want.feather);
    EXPECT_DOUBLE_EQ(got.opacity, want.opacity);
    EXPECT_EQ(got.source_offset, want.source);
}

TEST(SpotAdd, StoresTheSpotItsParametersDescribe) {
    // The outer braces make the list and the inner ones its single point, giving [[0.4, 0.5]].
    const json one = {{0.4, 0.5}};
    // Size, feather and opacity are clamped, not refused: size 1 becomes 0.25 and size 0 becomes
    // 0.001, feather 150 becomes 100 and opacity -20 becomes 0. A value of the wrong type falls
    // back to the default instead (0.02, 50, 100). Of the mixed list of points, [0.1, 0.2, 0.3]
    // gives (0.1, 0.2) and [0.3, 0.4] stays, while 5, [0.7] and "x" are dropped without failing
    // the command.
    const struct {
        const char* name;
        json params;
        StoredSpot want;
    } rows[] = {
        {"defaults_make_a_remove_spot", {{"points", one}}, {ds::SpotMode::Remove, {{0.4, 0.5}}, 0.02, 50, 100, {}}},
        {"heal", {{"mode", "heal"}, {"points", one}}, {ds::SpotMode::Heal, {{0.4, 0.5}}, 0.02, 50, 100, {}}},
        {"clone", {{"mode", "clone"}, {"points", one}}, {ds::SpotMode::Clone, {{0.4, 0.5}}, 0.02, 50, 100, {}}},
        {"fill", {{"mode", "fill"}, {"points", one}}, {ds::SpotMode::Fill, {{0.4, 0.5}}, 0.02, 50, 100, {}}},
        {"three_numbers_keep_two_and_bad_entries_are_skipped",
         {{"points", json::array({json::array({0.1, 0.2, 0.3}), 5, json::array({0.7}), "x", json::array({0.3, 0.4})})}},
         {ds::SpotMode::Remove, {{0.1, 0.2}, {0.3, 0.4}}, 0.02, 50, 100, {}}},
        {"size_one_is_the_largest", {{"points", one}, {"size", 1}}, {ds::SpotMode::Remove, {{0.4, 0.5}}, 0.25, 50, 100, {}}},
        {"size_zero_is_the_smallest",
         {{"points", one}, {"size", 0}},
         {ds::SpotMode::Remove, {{0.4, 0.5}}, 0.001, 50, 100, {}}},
        {"feather_and_opacity_clamped",
         {{"points", one}, {"feather", 150}, {"opacity", -20}},
         {ds::SpotMode::Remove, {{0.4, 0.5}}, 0.02, 100, 0, {}}},
        {"numbers_of_the_wrong_type_are_missing",
         {{"points", one}, {"size", "big"}, {"feather", true}, {"opacity", json::array({1})}},
         {ds::SpotMode::Remove, {{0.4, 0.5}}, 0.02, 50, 100, {}}},
        {"a_given_source_is_kept",
         {{"mode", "clone"}, {"points", one}, {"source", {0.1, -0.05, 9}}},
         {ds::SpotMode::Clone, {{0.4, 0.5}}, 0.02, 50, 100, Point{0.1, -0.05}}},
        {"a_source_that_is_no_pair_is_none",
         {{"points", one}, {"source", {0.1}}},
         {ds::SpotMode::Remove, {{0.4, 0.5}}, 0.02, 50, 100, {}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // No loader: the source search finds nothing, so a spot without a source keeps none.
        auto s = session_holding({spot_at(0.1, 0.1)});
        // The session already holds one spot, so the new one is appended at index 1. The extra
        // parentheses keep the macro from splitting the braces at their comma.
        EXPECT_EQ(ok(s, "spot.add", r.params), (json{{"index", 1}}));
        // Stops here if nothing was added, since the next line reads element 1.
        ASSERT_EQ(spots_of(s).size(), 2u);
        expect_spot(spots_of(s)[1], r.want);
        // Adding a spot also selects it; the session began with no selection of index 1.
        EXPECT_EQ(s.library.active_spot, 1u);
        // The undo label is the same for heal, clone and fill rows as for remove.
        EXPECT_EQ(develop_samples::last_label(s), "Remove");
    }
}

TEST(SpotAdd, Refusals) {
    // The expected texts for a bad mode are taken from the reader itself, so the rows check that
    // the command passes its message on and don't depend on the exact wording.
    const auto unknown_mode = zorva::json::from_value<ds::SpotMode>(json("blur"));
    // The table below reads error(), which needs a failed result, hence an assertion that stops
    // the test.
    ASSERT_FALSE(unknown_mode);
    // A number is refused too, so 2 is not taken as the position of a mode in the enum.
    const auto numeric_mode = zorva::json::from_value<ds::SpotMode>(json(2));
    ASSERT_FALSE(numeric_mode);
    // In "points_not_a_list" the inner braces hold a text and a value, which the JSON library
    // turns into the object {"x": 1}, not a list. The row with 1000 spots gives a valid point and
    // its own source, so only the count can be the reason it is refused.
    const struct {
        const char* name;
        std::size_t spots;
        json params;
        std::string error;
    } rows[] = {
        {"unknown_mode", 0, {{"mode", "blur"}, {"points", {{0.5, 0.5}}}}, unknown_mode.error().message()},
        {"mode_not_a_text", 0, {{"mode", 2}, {"points", {{0.5, 0.5}}}}, numeric_mode.error().message()},
        {"no_points", 0, {{"mode", "heal"}}, "missing points"},
        {"points_not_a_list", 0, {{"points", {{"x", 1}}}}, "missing points"},
        {"only_malformed_points", 0, {{"points", json::array({1, json::array({0.2}), "a", json::array({"a", 1})})}},
         "missing points"},
        {"a_thousand_spots", 1000, {{"points", {{0.5, 0.5}}}, {"source", {0.1, 0}}},
         "a photo can have at most 1000 spots; delete one first"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts with no selection, so the check of `active_spot` below would show a refused add
        // that still selected something.
        auto s = session_holding(spot_row(r.spots), {}, std::nullopt);
        const auto before = develop_samples::doc(s, 1);
        EXPECT_EQ(fails(s, "spot.add", r.params), invalid("spot.add", r.error));
        // Compares the whole develop document, so a partial change outside the spot list would be
        // noticed as well.
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_EQ(spots_of(s).size(), r.spots);
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_EQ(s.library.active_spot, std::nullopt);
    }
    // The reader's message names the text it could not read.
    EXPECT_NE(unknown_mode.error().message().find("blur"), std::string::npos) << unknown_mode.error().message();
}

TEST(SpotAdd, SearchesASourceOnlyWhenItNeedsOne) {
    // `searched` is judged by whether the photo was loaded. Remove and heal need a source and get
    // one searched; a clone that brings its own costs no load, and fill ends with none.
    const struct {
        const char* name;
        json params;
        bool searched;
        bool has_source;
    } rows[] = {
        {"heal_without_source", {{"mode", "heal"}, {"points", {{0.5, 0.5}}}}, true, true},
        {"remove_without_source", {{"points", {{0.5, 0.5}}}, {"size", 0.03}}, true, true},
        {"clone_with_its_source", {{"mode", "clone"}, {"points", {{0.5, 0.5}}}, {"source", {0.2, 0.1}}}, false, true},
        {"fill_never", {{"mode", "fill"}, {"points", {{0.5, 0.5}}}}, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = session_holding({});
        const auto loads = install_sky(s);
        ok(s, "spot.add", r.params);
        // Asks whether there was a load, not how many, so the search is free to load more than
        // once.
        EXPECT_EQ(*loads > 0, r.searched);
        ASSERT_EQ(spots_of(s).size(), 1u);
        EXPECT_EQ(spots_of(s)[0].source_offset.has_value(), r.has_source);
        if (r.searched) {
            // x is a fraction of the width and y of the height, so y is scaled by 2/3, the shape
            // of a 3:2 photo, before measuring against the size. An offset of (0, 0.06) counts as
            // 0.04, which clears a spot of size 0.03.
            const Point d = *spots_of(s)[0].source_offset;
            // A source away from the spot, inside the photo.
            EXPECT_GT(std::hypot(d.x, d.y * 2.0 / 3.0), spots_of(s)[0].size);
            // The spot sits at (0.5, 0.5), so adding the offset gives the centre of the source.
            // Only that centre is checked against the borders, not the rim around it.
            EXPECT_GT(0.5 + d.x, 0.0);
            EXPECT_LT(0.5 + d.x, 1.0);
            EXPECT_GT(0.5 + d.y, 0.0);
            EXPECT_LT(0.5 + d.y, 1.0);
        }
    }
}

TEST(SpotUpdate, EditsTheSpotInItsOrder) {
    // The order shows in "source_then_move_source": the source is first replaced by (0.1, 0), then
    // moved by (0, 0.1) to (0.1, 0.1); the other way round it would end at (0.1, 0). A move from
    // (0.3, 0.5) by (0.05, -0.1) gives (0.35, 0.4) and leaves the stored offset as it was, which
    // is how the source travels along.
    const struct {
        const char* name;
        std::optional<Point> source_before;
        json params;
        std::vector<Point> points;
        std::optional<Point> source;
        double size, feather, opacity;
        ds::SpotMode mode;
    } rows[] = {
        {"move_carries_the_source_along",
         Point{0.1, 0.0},
         {{"move", {0.05, -0.1}}},
         {{0.35, 0.4}},
         Point{0.1, 0.0},
         0.02,
         50,
         100,
         ds::SpotMode::Heal},
        {"source_then_move_source", Point{0.3, 0.3}, {{"source", {0.1, 0}}, {"moveSource", {0, 0.1}}}, {{0.3, 0.5}},
         Point{0.1, 0.1}, 0.02, 50, 100, ds::SpotMode::Heal},
        {"move_source_without_a_source_starts_at_zero", std::nullopt, {{"moveSource", {0.02, 0.03}}}, {{0.3, 0.5}},
         Point{0.02, 0.03}, 0.02, 50, 100, ds::SpotMode::Heal},
        {"numbers_clamped", std::nullopt, {{"size", 7}, {"feather", -1}, {"opacity", 300}}, {{0.3, 0.5}}, std::nullopt,
         0.25, 0, 100, ds::SpotMode::Heal},
        {"numbers_of_the_wrong_type_change_nothing", std::nullopt, {{"size", "1"}, {"move", {1}}}, {{0.3, 0.5}},
         std::nullopt, 0.02, 50, 100, ds::SpotMode::Heal},
        {"mode", std::nullopt, {{"mode", "clone"}}, {{0.3, 0.5}}, std::nullopt, 0.02, 50, 100, ds::SpotMode::Clone},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Spot 0 is selected while spot 1 is edited, so the rows also show that an index given
        // here doesn't change the selection.
        auto s = session_holding({spot_at(0.1, 0.1), spot_at(0.3, 0.5, r.source_before)}, {}, 0);
        auto params = r.params;
        params["index"] = 1;
        EXPECT_EQ(ok(s, "spot.update", params), (json{{"index", 1}}));
        const auto& got = spots_of(s)[1];
        EXPECT_EQ(got.points, r.points);
        EXPECT_EQ(got.source_offset, r.source);
        EXPECT_DOUBLE_EQ(got.size, r.size);
        EXPECT_DOUBLE_EQ(got.feather, r.feather);
        EXPECT_DOUBLE_EQ(got.opacity, r.opacity);
        EXPECT_EQ(got.mode, r.mode);
        EXPECT_EQ(spots_of(s)[0], spot_at(0.1, 0.1));
        EXPECT_EQ(s.library.active_spot, 0u);
        // Holds for the row whose numbers are all of the wrong type too: the command succeeds and
        // is recorded although the spot stays the same.
        EXPECT_EQ(develop_samples::last_label(s), "Edit Spot");
    }
    // Without "index" the selected spot is edited.
    auto s = session_holding({spot_at(0.1, 0.1), spot_at(0.3, 0.5)}, {}, 1);
    ok(s, "spot.update", {{"opacity", 40}});
    EXPECT_DOUBLE_EQ(spots_of(s)[1].opacity, 40);
}

TEST(SpotCommands, WhichSpotTheyActOn) {
    // An index that is not a non-negative integer counts as not given: 1.0 and -1 fall back to the
    // selection, and with none the command reports that. An integer past the end, 3 with three
    // spots, is refused as "no such spot", and so is a selection of 5 that no longer matches a
    // spot.
    const struct {
        const char* name;
        std::optional<std::size_t> selected;
        const char* id;
        json params;
        std::string error;
    } rows[] = {
        {"update_without_selection", std::nullopt, "spot.update", {{"size", 0.1}}, "no spot selected (give `index`)"},
        {"refresh_without_selection", std::nullopt, "spot.refreshSource", json::object(),
         "no spot selected (give `index`)"},
        {"delete_without_selection", std::nullopt, "spot.delete", json::object(), "no spot selected (give `index`)"},
        {"an_index_that_is_no_integer_leaves_the_selection", std::nullopt, "spot.delete", {{"index", 1.0}},
         "no spot selected (give `index`)"},
        {"a_negative_index_too", std::nullopt, "spot.update", {{"index", -1}}, "no spot selected (give `index`)"},
        {"index_past_the_end", std::nullopt, "spot.update", {{"index", 3}}, "no such spot"},
        {"a_stale_selection", 5, "spot.delete", json::object(), "no such spot"},
        {"bad_mode_after_the_spot", 0, "spot.update", {{"mode", "smudge"}}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = session_holding({spot_at(0.1, 0.1), spot_at(0.2, 0.2), spot_at(0.3, 0.3)}, {}, r.selected);
        const auto before = develop_samples::doc(s, 1);
        const auto message = fails(s, r.id, r.params);
        // An empty `error` marks the row whose full text comes from elsewhere; only the command's
        // prefix is checked there.
        if (!r.error.empty()) {
            EXPECT_EQ(message, invalid(r.id, r.error));
        } else {
            EXPECT_TRUE(message.starts_with(invalid(r.id, ""))) << message;
        }
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_TRUE(s.library.stacks.undo.empty());
        // A refusal leaves even the stale selection of 5 in place.
        EXPECT_EQ(s.library.active_spot, r.selected);
    }
    // An index given wins over the selection.
    auto s = session_holding({spot_at(0.1, 0.1), spot_at(0.2, 0.2), spot_at(0.3, 0.3)}, {}, 2);
    ok(s, "spot.update", {{"index", 0}, {"size", 0.1}});
    EXPECT_DOUBLE_EQ(spots_of(s)[0].size, 0.1);
    EXPECT_DOUBLE_EQ(spots_of(s)[2].size, 0.02);
}

TEST(SpotSelect, SelectsOrClears) {
    // Unlike update and delete, select has no fallback: a missing index, or one that isn't an
    // integer, clears the selection.
    const struct {
        const char* name;
        json params;
        std::optional<std::size_t> after;
        json reply;
    } rows[] = {
        {"an_index", {{"index", 2}}, 2, {{"activeSpot", 2}}},
        {"no_index_clears", json::object(), std::nullopt, {{"activeSpot", nullptr}}},
        {"null_clears", {{"index", nullptr}}, std::nullopt, {{"activeSpot", nullptr}}},
        {"a_text_clears", {{"index", "2"}}, std::nullopt, {{"activeSpot", nullptr}}},
        {"a_fraction_clears", {{"index", 1.5}}, std::nullopt, {{"activeSpot", nullptr}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = session_holding({spot_at(0.1, 0.1), spot_at(0.2, 0.2), spot_at(0.3, 0.3)}, {}, 1);
        EXPECT_EQ(ok(s, "spot.select", r.params), r.reply);
        EXPECT_EQ(s.library.active_spot, r.after);
        // Selecting is not an edit, so it makes no undo step.
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    // With three spots, 3 is the first index out of range. It is refused and the selection of 1
    // stays, where a text or a fraction would have cleared it.
    for (const std::size_t past : {3u, 4u, 1000u}) {
        SCOPED_TRACE(past);
        auto s = session_holding({spot_at(0.1, 0.1), spot_at(0.2, 0.2), spot_at(0.3, 0.3)}, {}, 1);
        EXPECT_EQ(fails(s, "spot.select", {{"index", past}}), invalid("spot.select", "no such spot"));
        EXPECT_EQ(s.library.active_spot, 1u);
    }
    // The "activeSpot" of the library state follows it.
    auto s = session_holding({spot_at(0.1, 0.1)}, {}, std::nullopt);
    ok(s, "spot.select", {{"index", 0}});
    EXPECT_EQ(ok(s, "library.state", json::object())["activeSpot"], 0);
}

TEST(SpotDelete, KeepsTheSelectionOnTheSameSpot) {
    // Deleting shifts later spots down by one, so with 5 selected and 2 deleted the selection
    // becomes 4. Deleting the selected spot clears the selection and doesn't pass it to a
    // neighbour.
    const struct {
        const char* name;
        std::optional<std::size_t> selected;
        json params;
        std::optional<std::size_t> after;
    } rows[] = {
        {"a_spot_before_the_selected_one", 5, {{"index", 2}}, 4},
        {"a_spot_after_it", 1, {{"index", 2}}, 1},
        {"the_selected_spot", 5, {{"index", 5}}, std::nullopt},
        {"the_selected_spot_by_default", 3, json::object(), std::nullopt},
        {"nothing_selected", std::nullopt, {{"index", 0}}, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<ds::Spot> spots;
        // Seven spots with different x, so the comparisons below can tell which one is gone.
        for (int i = 0; i < 7; ++i) spots.push_back(spot_at(0.1 * (i + 1), 0.5));
        auto s = session_holding(spots, {}, r.selected);
        // Mirrors the command's own choice, the index or else the selection. The row with nothing
        // selected gives an index, so the empty optional is never read.
        const std::size_t gone = r.params.contains("index") ? r.params["index"].get<std::size_t>() : *r.selected;
        EXPECT_EQ(ok(s, "spot.delete", r.params), json(nullptr));
        auto want = spots;
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(gone));
        EXPECT_EQ(spots_of(s), want);
        EXPECT_EQ(s.library.active_spot, r.after);
        EXPECT_EQ(develop_samples::last_label(s), "Delete Spot");
        if (r.after) {
            // The new index in the new list must name the same spot as the old index in the old
            // list.
            EXPECT_EQ(spots_of(s)[*r.after], spots[*r.selected]);
        }
    }
}

TEST(SpotRefreshSource, MovesAwayFromTheSourceBefore) {
    // The spot has no source at first, so round 0 has nothing to compare with and only rounds 1
    // and 2 check the distance.
    auto s = session_holding({spot_at(0.1, 0.1), spot_at(0.5, 0.5, std::nullopt, 0.03)}, {}, 1);
    const auto loads = install_sky(s);
    // Each refresh gives a source farther than the spot's size from the one before.
    std::optional<Point> before;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto reply = ok(s, "spot.refreshSource", json::object());
        ASSERT_TRUE(reply.contains("source"));
        const Point got{reply["source"][0].get<double>(), reply["source"][1].get<double>()};
        EXPECT_EQ(reply["index"], 1);
        EXPECT_EQ(spots_of(s)[1].source_offset, got);
        if (before) {
            // Compared with the round just before, not with earlier ones, so a later refresh may
            // return to an older place. The 2/3 again brings y into the same unit as x and the
            // size.
            EXPECT_GT(std::hypot(got.x - before->x, (got.y - before->y) * 2.0 / 3.0), 0.03);
        }
        before = got;
        EXPECT_EQ(develop_samples::last_label(s), "Refresh Source");
        EXPECT_EQ(s.library.stacks.undo.size(), static_cast<std::size_t>(round + 1));
    }
    EXPECT_EQ(spots_of(s)[0], spot_at(0.1, 0.1));
    // A lower bound only: later refreshes may reuse the picture already loaded.
    EXPECT_GE(*loads, 1);

    // No source fits when the photo's picture cannot be had: nothing is stored.
    auto blind = session_holding({spot_at(0.5, 0.5, Point{0.1, 0})}, {}, 0);
    const auto doc = develop_samples::doc(blind, 1);
    EXPECT_EQ(fails(blind, "spot.refreshSource", json::object()),
              invalid("spot.refreshSource", "no other source fits in the photo"));
    // The source the spot had, (0.1, 0), survives the failed refresh.
    EXPECT_EQ(develop_samples::doc(blind, 1), doc);
    EXPECT_TRUE(blind.library.stacks.undo.empty());
    // Nor when the spot covers the whole picture.
    auto huge = session_holding({spot_at(0.5, 0.5, Point{0.1, 0}, 0.25)}, {}, 0);
    // The picture can be loaded here, so the refusal comes from the spot's size and not from a
    // missing picture.
    install_sky(huge);
    EXPECT_EQ(fails(huge, "spot.refreshSource", json::object()),
              invalid("spot.refreshSource", "no other source fits in the photo"));
    EXPECT_TRUE(huge.library.stacks.undo.empty());
}

}  // namespace
