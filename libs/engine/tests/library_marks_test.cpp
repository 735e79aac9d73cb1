// Rating, flag and colour label commands through the session: what each sets, its undo step,
// moving on to the next photo, and every refusal word for word.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "zorva/json/value_dump.h"

namespace library_marks {
namespace {

using namespace library_cmds;
using nlohmann::json;
using zm::ColorLabel;
using zm::Flag;

// One photo's marks as three characters: the rating, the flag (P pick, X reject, - none) and
// the label (r, y, g, b, p or - for none).
std::string marks_of(const zm::Photo& p) {
    // to_string gives the rating as its digit; appending the number itself would add the character
    // with that code.
    std::string out = std::to_string(p.rating);
    out += p.flag == Flag::Pick ? 'P' : p.flag == Flag::Reject ? 'X' : '-';
    // The label's enumerator number picks its letter, so this string must keep the order of
    // ColorLabel's enumerators, as must the same letters in set_marks.
    const char labels[] = "rygbp";
    out += p.label ? labels[static_cast<int>(*p.label)] : '-';
    return out;
}

// The inverse of marks_of: "3P-" gives rating 3, a pick and no label. The code needs its three
// characters, the first of them a digit. Cases can thus state marks before and after in one
// notation.
void set_marks(zm::Photo& p, const std::string& code) {
    p.rating = static_cast<std::uint8_t>(code[0] - '0');
    // Any character but P and X means no flag, so '-' needs no test of its own.
    p.flag = code[1] == 'P' ? Flag::Pick : code[1] == 'X' ? Flag::Reject : Flag::None;
    const std::string labels = "rygbp";
    const auto at = labels.find(code[2]);
    // The letter's place is the enumerator's number: 'g' is found at 2 and becomes the label
    // numbered 2. '-' is not among the letters, so find gives npos and the label is cleared.
    p.label = at == std::string::npos ? std::nullopt : std::optional(static_cast<ColorLabel>(at));
}

// Photos 1 … n with the given marks, shown in that order.
Session marked(const std::vector<std::string>& codes) {
    Session s;
    // Ids count from 1 and codes from 0, so photo 1 takes codes[0]. An id left out of the codes,
    // such as 9999, is never in the catalog.
    for (std::uint64_t id = 1; id <= codes.size(); ++id) {
        auto p = samples::photo(id);
        // Adding 1000 gives each name the same number of digits, so that names in text order are
        // also in id order: p1002.jpg comes before p1010.jpg, while p10.jpg would come before
        // p2.jpg.
        p.file_name = "p" + std::to_string(1000 + id) + ".jpg";
        set_marks(p, codes[id - 1]);
        // The photo is moved into the session here, so its name and marks must be set before. run
        // expects exactly one undo step after a command, so this setup must not leave one.
        samples::add(s, std::move(p));
    }
    // The advance cases depend on this order: with names ascending, the photo after 2 is 3.
    s.library.view.sort.key = zq::SortKey::FileName;
    s.library.view.sort.ascending = true;
    return s;
}

// Reads by id and not by the order shown, so entry i is photo i + 1 whatever the view does. Photos
// 1 to n must all exist, since the pointer found is dereferenced unchecked.
std::vector<std::string> marks(const Session& s, std::size_t n) {
    std::vector<std::string> out;
    for (std::uint64_t id = 1; id <= n; ++id) out.push_back(marks_of(*s.library.catalog.find_photo(zm::PhotoId{id})));
    return out;
}

// The refusal expected wherever a case names photo 9999, an id that marked never creates for these
// short lists.
const std::string NO_SUCH = "no such photo PhotoId(9999)";

// One row of a table, filled in field order. Rows for refusals stop after `error`; the fields left
// out are then empty or null, and run returns before it would read them.
struct Case {
    const char* name;
    // One code for each photo, which also sets how many photos the session has; `after` must list
    // as many, the untouched ones included.
    std::vector<std::string> before;
    std::vector<std::uint64_t> selected;
    std::optional<std::uint64_t> active;
    const char* command;
    // A braced list of pairs that begin with text becomes a JSON object. Empty parameters are
    // written json::object(), because bare braces would give null.
    json params;
    json result;        // null for a refusal
    std::string error;  // the refusal's message
    std::vector<std::string> after;
    const char* undo;  // the new undo step's label; null for none
    std::vector<std::uint64_t> selected_after;
    std::optional<std::uint64_t> active_after;
};

// Runs one case in a session of its own, so neither marks nor undo steps pass from one row to the
// next. A fatal assertion leaves only this function, and the table's loop goes on with the next
// row.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    Session s = marked(c.before);
    select_ids(s, c.selected, c.active);
    // Taken after the selection is set and before the command, so a refusal is compared with
    // exactly the state the command found.
    const std::string before = state_of(s);
    const auto r = s.execute(c.command, c.params);
    // Null can stand for a refusal because every accepted command in these tables answers an
    // object, even when it changed nothing.
    if (c.result.is_null()) {
        // The message is built only when the assertion fails, which is when r holds a value to
        // dump.
        ASSERT_FALSE(r) << zorva::json::dump_text(*r);
        EXPECT_EQ(r.error().message(), c.error);
        EXPECT_EQ(state_of(s), before);
        return;
    }
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.result);
    EXPECT_EQ(marks(s, c.before.size()), c.after);
    if (c.undo) {
        // Fatal, because the next line reads the last step, which an empty stack does not have.
        // Exactly one step also shows that a command on several photos is undone as a whole.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, c.undo);
    } else {
        // A command that changed no photo must leave no step that would undo nothing, as when a
        // pick is increased.
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    // Checked before the undo below, so these are the selection and active photo the command
    // itself left.
    EXPECT_EQ(numbers(s.library.view.selection), c.selected_after);
    EXPECT_EQ(active_of(s), c.active_after);
    // One step: undoing it gives every photo its marks back.
    if (c.undo) {
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        // Only the marks are compared after the undo; the selection and active photo are not.
        EXPECT_EQ(marks(s, c.before.size()), c.before);
    }
}

// The answer of an accepted command. What counts depends on the command: rating three photos 4
// when all have 4 answers 3, while increasing ratings 5 and 2 answers 1, since only the second can
// rise.
json changed(std::size_t n) { return json{{"changed", n}}; }

// Fractions lose their decimals before the range check: 4.9 is stored as 4 and -0.5 as 0, while -1
// and 6 are refused. Advance counts from the active photo, not from the selection's end: with 1 to
// 5 selected and 2 active, only 3 is selected afterwards. With no next photo, the active one stays
// and becomes the whole selection. With nothing selected or active the command is refused even if
// `ids` names a photo.
TEST(LibraryMarks, Rating) {
    const Case cases[] = {
        {"toggle_clears_when_every_target_has_it", {"3--", "3--", "1--"}, {1, 2}, 1, "photo.rate",
         {{"rating", 3}, {"toggle", true}}, changed(2), "", {"0--", "0--", "1--"}, "Set Rating", {1, 2}, 1},
        {"toggle_sets_when_one_differs", {"3--", "2--", "3--"}, {1, 2, 3}, 1, "photo.rate",
         {{"rating", 3}, {"toggle", true}}, changed(3), "", {"3--", "3--", "3--"}, "Set Rating", {1, 2, 3}, 1},
        {"same_rating_still_commits_every_target", {"4--", "4--", "4--"}, {1, 2, 3}, 1, "photo.rate",
         {{"rating", 4}}, changed(3), "", {"4--", "4--", "4--"}, "Set Rating", {1, 2, 3}, 1},
        {"fraction_truncated", {"0--", "0--"}, {2}, 2, "photo.rate", {{"rating", 4.9}}, changed(1), "",
         {"0--", "4--"}, "Set Rating", {2}, 2},
        {"small_negative_fraction_is_zero", {"3--"}, {1}, 1, "photo.rate", {{"rating", -0.5}}, changed(1), "",
         {"0--"}, "Set Rating", {1}, 1},
        {"ids_before_the_selection", {"0--", "0--", "0--"}, {1}, 1, "photo.rate", {{"rating", 2}, {"ids", {3, 2}}},
         changed(2), "", {"0--", "2--", "2--"}, "Set Rating", {1}, 1},
        {"one_id", {"0--", "0--"}, {1}, 1, "photo.rate", {{"rating", 5}, {"id", 2}}, changed(1), "", {"0--", "5--"},
         "Set Rating", {1}, 1},
        {"only_the_active_photo", {"0--", "0--"}, {}, 2, "photo.rate", {{"rating", 1}}, changed(1), "",
         {"0--", "1--"}, "Set Rating", {}, 2},
        {"advance_moves_to_the_next_photo_alone", {"0--", "0--", "0--", "0--", "0--", "0--"}, {1, 2, 3, 4, 5}, 2,
         "photo.rate", {{"rating", 2}, {"advance", true}}, changed(5), "", {"2--", "2--", "2--", "2--", "2--", "0--"},
         "Set Rating", {3}, 3},
        {"advance_on_the_last_photo_stays", {"0--", "0--"}, {2}, 2, "photo.rate", {{"rating", 2}, {"advance", true}},
         changed(1), "", {"0--", "2--"}, "Set Rating", {2}, 2},
        {"advance_not_a_bool_stays", {"0--", "0--"}, {1}, 1, "photo.rate", {{"rating", 2}, {"advance", 1}},
         changed(1), "", {"2--", "0--"}, "Set Rating", {1}, 1},
        {"too_high", {"0--"}, {1}, 1, "photo.rate", {{"rating", 6}}, nullptr,
         "invalid parameters for `photo.rate`: rating must be 0..5"},
        {"negative", {"0--"}, {1}, 1, "photo.rate", {{"rating", -1}}, nullptr,
         "invalid parameters for `photo.rate`: rating must be 0..5"},
        {"text", {"0--"}, {1}, 1, "photo.rate", {{"rating", "3"}}, nullptr,
         "invalid parameters for `photo.rate`: missing number `rating`"},
        {"missing", {"0--"}, {1}, 1, "photo.rate", json::object(), nullptr,
         "invalid parameters for `photo.rate`: missing number `rating`"},
        {"the_rating_is_read_before_the_targets", {"0--"}, {1}, 1, "photo.rate", {{"rating", 9}, {"ids", "x"}},
         nullptr, "invalid parameters for `photo.rate`: rating must be 0..5"},
        {"ids_of_another_form", {"0--"}, {1}, 1, "photo.rate", {{"rating", 1}, {"ids", {1, -2}}}, nullptr,
         "invalid parameters for `photo.rate`: `ids` must be photo ids (whole numbers)"},
        {"id_of_another_form", {"0--"}, {1}, 1, "photo.rate", {{"rating", 1}, {"id", "1"}}, nullptr,
         "invalid parameters for `photo.rate`: `id` must be photo ids (whole numbers)"},
        {"a_photo_not_in_the_catalog_goes_to_the_commit", {"0--"}, {1}, 1, "photo.rate",
         {{"rating", 5}, {"ids", {9999}}}, nullptr, NO_SUCH},
        {"nothing_selected", {"0--"}, {}, std::nullopt, "photo.rate", {{"rating", 5}, {"ids", {1}}}, nullptr,
         "command `photo.rate` is not available right now: no photos selected"},
        {"increase_where_it_changes", {"5--", "2--"}, {1, 2}, 1, "photo.increaseRating", json::object(), changed(1),
         "", {"5--", "3--"}, "Increase Rating", {1, 2}, 1},
        {"increase_nothing_to_change_still_advances", {"5--", "5--", "0--"}, {1, 2}, 1, "photo.increaseRating",
         {{"advance", true}}, changed(0), "", {"5--", "5--", "0--"}, nullptr, {2}, 2},
        {"decrease_stops_at_zero", {"0--", "1--"}, {1, 2}, 2, "photo.decreaseRating", {{"advance", true}}, changed(1),
         "", {"0--", "0--"}, "Decrease Rating", {2}, 2},
        {"decrease_a_photo_not_in_the_catalog", {"3--", "3--"}, {1}, 1, "photo.decreaseRating", {{"ids", {1, 9999}}},
         nullptr, NO_SUCH},
        {"increase_a_photo_not_in_the_catalog", {"3--"}, {1}, 1, "photo.increaseRating", {{"ids", {9999}}}, nullptr,
         NO_SUCH},
    };
    // Each row is independent, so their order does not matter and new ones can go anywhere in the
    // table.
    for (const auto& c : cases) run(c);
}

// Cycling goes from none to pick to reject and back to none, each photo from its own flag.
// Increasing goes from reject to none to pick and stops there; decreasing goes the other way. An
// empty `ids` means no photo at all and does not fall back to the selection. In the row with ids
// 9999 and 1, photo 1 must stay unchanged too: one unknown id refuses the whole command.
TEST(LibraryMarks, Flags) {
    const Case cases[] = {
        {"cycle_each_photo_its_own_way", {"0P-", "0--", "0X-"}, {1, 2, 3}, 1, "photo.cycleFlag", json::object(),
         changed(3), "", {"0X-", "0P-", "0--"}, "Cycle Flag", {1, 2, 3}, 1},
        {"cycle_advances", {"0--", "0--"}, {1}, 1, "photo.cycleFlag", {{"advance", true}}, changed(1), "",
         {"0P-", "0--"}, "Cycle Flag", {2}, 2},
        {"increase_a_reject_unflags", {"0X-"}, {1}, 1, "photo.increaseFlag", json::object(), changed(1), "", {"0--"},
         "Increase Flag Status", {1}, 1},
        {"increase_unflagged_picks", {"0--"}, {1}, 1, "photo.increaseFlag", json::object(), changed(1), "", {"0P-"},
         "Increase Flag Status", {1}, 1},
        {"increase_stops_at_pick", {"0P-"}, {1}, 1, "photo.increaseFlag", json::object(), changed(0), "", {"0P-"},
         nullptr, {1}, 1},
        {"decrease_a_pick_unflags", {"0P-", "0--", "0X-"}, {1, 2, 3}, 1, "photo.decreaseFlag", json::object(),
         changed(2), "", {"0--", "0X-", "0X-"}, "Decrease Flag Status", {1, 2, 3}, 1},
        {"cycle_a_photo_not_in_the_catalog", {"0--", "0--"}, {1}, 1, "photo.cycleFlag", {{"ids", {9999, 1}}}, nullptr,
         NO_SUCH},
        {"flag_flagged_picks", {"0--", "0X-"}, {1, 2}, 1, "photo.flag", {{"flag", "Flagged"}}, changed(2), "",
         {"0P-", "0P-"}, "Set Flag", {1, 2}, 1},
        {"flag_empty_text_unflags", {"0P-"}, {1}, 1, "photo.flag", {{"flag", ""}}, changed(1), "", {"0--"},
         "Set Flag", {1}, 1},
        {"flag_rejected_with_advance", {"0--", "0--"}, {1}, 1, "photo.flag", {{"flag", "REJECTED"}, {"advance", true}},
         changed(1), "", {"0X-", "0--"}, "Set Flag", {2}, 2},
        {"flag_unknown", {"0--"}, {1}, 1, "photo.flag", {{"flag", "maybe"}}, nullptr,
         "invalid parameters for `photo.flag`: flag must be pick|reject|none"},
        {"flag_not_trimmed", {"0--"}, {1}, 1, "photo.flag", {{"flag", " pick"}}, nullptr,
         "invalid parameters for `photo.flag`: flag must be pick|reject|none"},
        {"flag_missing", {"0--"}, {1}, 1, "photo.flag", json::object(), nullptr,
         "invalid parameters for `photo.flag`: flag must be pick|reject|none"},
        {"flag_not_text", {"0--"}, {1}, 1, "photo.flag", {{"flag", 1}}, nullptr,
         "invalid parameters for `photo.flag`: flag must be pick|reject|none"},
        {"pick_never_advances", {"0--", "0--"}, {1}, 1, "photo.pick", {{"advance", true}}, changed(1), "",
         {"0P-", "0--"}, "Flag as Pick", {1}, 1},
        {"reject", {"0P-", "0--"}, {1, 2}, 2, "photo.reject", {{"advance", true}}, changed(2), "", {"0X-", "0X-"},
         "Flag as Reject", {1, 2}, 2},
        {"unflag_by_ids", {"0P-", "0X-"}, {1}, 1, "photo.unflag", {{"ids", {2}}}, changed(1), "", {"0P-", "0--"},
         "Unflag", {1}, 1},
        {"pick_nothing", {"0--"}, {1}, 1, "photo.pick", {{"ids", json::array()}}, changed(0), "", {"0--"}, nullptr,
         {1}, 1},
    };
    for (const auto& c : cases) run(c);
}

// A label that is absent or not text clears, but text that matches no name is refused and the old
// label stays. Capitals are accepted for a colour ("PURPLE") but not for "none", and spaces around
// a name are not trimmed.
TEST(LibraryMarks, Labels) {
    const Case cases[] = {
        {"no_label_given_clears", {"0-r", "0-b"}, {1, 2}, 1, "photo.label", json::object(), changed(2), "",
         {"0--", "0--"}, "Set Color Label", {1, 2}, 1},
        {"none_clears", {"0-r"}, {1}, 1, "photo.label", {{"label", "none"}}, changed(1), "", {"0--"},
         "Set Color Label", {1}, 1},
        {"not_text_clears", {"0-r"}, {1}, 1, "photo.label", {{"label", 3}}, changed(1), "", {"0--"},
         "Set Color Label", {1}, 1},
        {"capitals", {"0--"}, {1}, 1, "photo.label", {{"label", "PURPLE"}}, changed(1), "", {"0-p"},
         "Set Color Label", {1}, 1},
        {"never_advances", {"0--", "0--"}, {1}, 1, "photo.label", {{"label", "green"}, {"advance", true}},
         changed(1), "", {"0-g", "0--"}, "Set Color Label", {1}, 1},
        {"space_before", {"0--"}, {1}, 1, "photo.label", {{"label", " purple"}}, nullptr,
         "invalid parameters for `photo.label`: unknown label"},
        {"space_after", {"0--"}, {1}, 1, "photo.label", {{"label", "purple "}}, nullptr,
         "invalid parameters for `photo.label`: unknown label"},
        {"none_in_capitals", {"0-r"}, {1}, 1, "photo.label", {{"label", "None"}}, nullptr,
         "invalid parameters for `photo.label`: unknown label"},
        {"an_unknown_name", {"0-r"}, {1}, 1, "photo.label", {{"label", "orange"}}, nullptr,
         "invalid parameters for `photo.label`: unknown label"},
    };
    for (const auto& c : cases) run(c);
}

}  // namespace
}  // namespace library_marks
