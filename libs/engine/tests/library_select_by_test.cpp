// Selecting the photos in view by flag, rating or colour label, and deselecting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "zorva/engine/develop/edits.h"

namespace library_select_by {
namespace {

using namespace library_cmds;
using nlohmann::json;

// Photos 1 … 6 in view order, rated 1 2 3 4 5 0; flags pick, none, reject, pick, none, none;
// labels red, none, blue, red, none, green. Photo 6 is deleted, so never in view.
Session culled() {
    Session s = shown_in_order(6);
    // The three arrays are indexed by id - 1 because ids start at 1, so the fourth entry belongs
    // to photo 4.
    const zm::Flag flags[] = {zm::Flag::Pick, zm::Flag::None, zm::Flag::Reject,
                              zm::Flag::Pick, zm::Flag::None, zm::Flag::None};
    const std::optional<zm::ColorLabel> labels[] = {zm::ColorLabel::Red,  std::nullopt, zm::ColorLabel::Blue,
                                                    zm::ColorLabel::Red,  std::nullopt, zm::ColorLabel::Green};
    for (std::uint64_t id = 1; id <= 6; ++id) {
        const zm::PhotoId p{id};
        // The remainder turns ids 1 to 5 into ratings 1 to 5 and id 6 into 0, which is unrated.
        EXPECT_TRUE(s.library.catalog.apply(samples::zo::SetRating{p, static_cast<std::uint8_t>(id % 6)}));
        EXPECT_TRUE(s.library.catalog.apply(samples::zo::SetFlag{p, flags[id - 1]}));
        EXPECT_TRUE(s.library.catalog.apply(samples::zo::SetLabel{p, labels[id - 1]}));
    }
    // Photo 6 carries the sole green label, so a search for green finds nothing in view. It is
    // also unflagged and would join 2 and 5 in the flag none row if deleted photos were matched.
    EXPECT_TRUE(s.library.catalog.apply(samples::zo::SetDeleted{zm::PhotoId{6}, true}));
    return s;
}

// Checks how the criteria combine and what becomes of the selection. Given together they must all
// hold: picks are 1 and 4, rated 4 or more are 4 and 5, red are 1 and 4, which leaves 4. Without a
// ratingOp the rating is a minimum.
TEST(LibrarySelectBy, Criteria) {
    const struct {
        const char* name;
        json params;
        std::vector<std::uint64_t> before;
        // Also decides whether the row runs during an interaction, which is begun for rows with an
        // active photo.
        std::optional<std::uint64_t> active;
        std::vector<std::uint64_t> after;  // the selection
        // The old active photo if it is still in the resulting list, otherwise the first of that
        // list: with 1 active and 3 the sole match, 3 takes over.
        std::optional<std::uint64_t> active_after;
    } cases[] = {
        {"picks", {{"flag", "pick"}}, {}, std::nullopt, {1, 4}, 1},
        {"unflagged_in_view", {{"flag", "none"}}, {}, std::nullopt, {2, 5}, 2},
        {"the_reader_s_object_form", {{"flag", {{"reject", nullptr}}}}, {}, std::nullopt, {3}, 3},
        {"the_active_photo_stays_when_matched", {{"flag", "pick"}}, {2}, 4, {1, 4}, 4},
        {"rating_above_five_counts_as_five", {{"rating", 9}}, {}, std::nullopt, {5}, 5},
        {"an_unknown_operator_means_at_least", {{"rating", 3}, {"ratingOp", "lt"}}, {}, std::nullopt, {3, 4, 5}, 3},
        {"rating_equal", {{"rating", 2}, {"ratingOp", "eq"}}, {}, std::nullopt, {2}, 2},
        {"rating_at_most", {{"rating", 2}, {"ratingOp", "lte"}}, {}, std::nullopt, {1, 2}, 1},
        {"red", {{"label", "red"}}, {}, std::nullopt, {1, 4}, 1},
        {"no_label", {{"label", "none"}}, {}, std::nullopt, {2, 5}, 2},
        {"a_label_that_is_not_text_is_ignored", {{"label", 3}, {"rating", 4}}, {}, std::nullopt, {4, 5}, 4},
        {"a_rating_that_is_not_a_count_is_ignored", {{"rating", -1}, {"flag", "reject"}}, {}, std::nullopt, {3}, 3},
        {"every_criterion", {{"flag", "pick"}, {"rating", 4}, {"label", "red"}}, {}, std::nullopt, {4}, 4},
        {"no_match_selects_nothing", {{"flag", "pick"}, {"label", "blue"}}, {1}, 1, {}, std::nullopt},
        {"add_appends_in_view_order", {{"flag", "pick"}, {"add", true}}, {5, 1}, 5, {5, 1, 4}, 5},
        {"add_without_a_match_keeps_the_list", {{"label", "green"}, {"add", true}}, {3}, 3, {3}, 3},
        {"add_not_a_bool_starts_empty", {{"flag", "reject"}, {"add", 1}}, {1}, 1, {3}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session for each row, so that no selection, interaction or mask carries over
        // from the row before.
        Session s = culled();
        select_ids(s, c.before, c.active);
        if (c.active) {
            ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
        }
        // Set by hand so that a reset would show, even in rows where the active photo changes.
        s.library.active_mask = 2;
        const auto r = s.execute("library.selectBy", c.params);
        ASSERT_TRUE(r) << r.error().message();
        // The count is of the whole selection, not of the new matches: adding picks to 5, 1 gives
        // 3. The outer parentheses keep the macro from splitting the braces at their comma.
        EXPECT_EQ(*r, (json{{"selected", c.after.size()}}));
        // Order counts in this comparison: 5, 1 with picks added must be 5, 1, 4, where 1 is not
        // repeated and 4 goes last.
        EXPECT_EQ(numbers(s.library.view.selection), c.after);
        EXPECT_EQ(active_of(s), c.active_after);
        EXPECT_EQ(s.library.interaction.has_value(), c.active.has_value());  // never ended here
        EXPECT_EQ(s.library.active_mask, 2u);
    }
}

// A flag of the wrong type is refused even beside a valid rating, whereas a rating or label of the
// wrong type is ignored. Ignoring it can leave no criterion at all, and that is refused in turn;
// add and ratingOp do not count as criteria.
TEST(LibrarySelectBy, Refusals) {
    const struct {
        const char* name;
        json params;
        std::string message;
    } cases[] = {
        {"flag_null", {{"flag", nullptr}}, "flag is pick, reject or none"},
        {"flag_in_capitals", {{"flag", "Pick"}}, "flag is pick, reject or none"},
        {"flag_a_number", {{"flag", 1}, {"rating", 2}}, "flag is pick, reject or none"},
        {"label_in_capitals", {{"label", "Red"}}, "unknown label `Red`"},
        {"label_unknown", {{"flag", "pick"}, {"label", "orange"}}, "unknown label `orange`"},
        {"rating_as_text_alone", {{"rating", "3"}}, "give flag, rating and/or label"},
        {"nothing_asked", json::object(), "give flag, rating and/or label"},
        {"only_add", {{"add", true}, {"ratingOp", "eq"}}, "give flag, rating and/or label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = culled();
        select_ids(s, {2, 3}, 3);
        // Taken after the selection is made, so a refusal that dropped photos 2 and 3 or the
        // active photo would show as a difference.
        const std::string before = state_of(s);
        EXPECT_EQ(message_of(s.execute("library.selectBy", c.params)),
                  "invalid parameters for `library.selectBy`: " + c.message);
        EXPECT_EQ(state_of(s), before);
    }
}

// The result is built from the active photo rather than by trimming the list: with 1 selected and
// 4 active, the selection becomes 4.
TEST(LibrarySelectNone, KeepsTheActivePhotoAlone) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> before;
        std::optional<std::uint64_t> active;
        std::vector<std::uint64_t> after;
    } cases[] = {
        {"the_active_photo_alone", {1, 2, 3}, 2, {2}},
        {"no_active_photo", {1, 3}, std::nullopt, {}},
        {"an_active_photo_outside_the_list", {1}, 4, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = culled();
        select_ids(s, c.before, c.active);
        const auto r = s.execute("library.selectNone", json::object());
        ASSERT_TRUE(r);
        // The reply is JSON null, unlike library.selectBy, which answers with a count.
        EXPECT_TRUE(r->is_null());
        EXPECT_EQ(numbers(s.library.view.selection), c.after);
        EXPECT_EQ(active_of(s), c.active);
    }
}

}  // namespace
}  // namespace library_select_by
