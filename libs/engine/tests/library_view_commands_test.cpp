// The library group's view, selection and navigation commands, run through the session.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../src/cmd/library/library.h"
#include "engine_samples.h"
#include "library_samples.h"
#include "python_ref.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"

namespace library_view {
namespace {

namespace zm = zorva::catalog::model;
namespace zq = zorva::catalog::query;
using nlohmann::json;
using zorva::engine::Session;
using Kind = zorva::engine::view::LibrarySource::Kind;

// Unwraps photo ids into plain numbers. Order and repeats are kept, so comparing the result with
// {3, 4, 5} checks the order of the photos as well as which ones they are.
std::vector<std::uint64_t> ids(const std::vector<zm::PhotoId>& list) {
    std::vector<std::uint64_t> out;
    for (auto id : list) out.push_back(id.value);
    return out;
}

// Photos 1 … n shown in that order (by file name, ascending); photo k is rated k mod 6.
Session rated_session_of(std::uint64_t n) {
    // File names must sort in the same order as the ids, because the range, step and select-all
    // tests read the view order straight from the ids.
    Session s;
    for (std::uint64_t id = 1; id <= n; ++id) {
        auto p = samples::photo(id);
        // One letter per photo: photo 1 is "pb.jpg", photo 7 is "ph.jpg". Name order equals id
        // order up to photo 25 ("pz.jpg"); past that the character is no longer a letter. Each
        // name starts with "p", which the text filter test relies on.
        p.file_name = "p" + std::string(1, static_cast<char>('a' + id)) + ".jpg";
        p.rating = static_cast<std::uint8_t>(id % 6);
        samples::add(s, std::move(p));
    }
    // The sort is set here rather than left to the session's default, since the expected orders
    // depend on it.
    s.library.view.sort.key = zq::SortKey::FileName;
    s.library.view.sort.ascending = true;
    return s;
}

// Writes the view's fields directly instead of running `library.select`. That lets a test start
// from states such as an active photo outside the selection, or an active id the library does not
// hold. Mask, spot and interaction are left as they were.
void select(Session& s, std::vector<std::uint64_t> list, std::optional<std::uint64_t> active) {
    s.library.view.selection.clear();
    for (auto id : list) s.library.view.selection.push_back(zm::PhotoId{id});
    s.library.view.active = active ? std::optional(zm::PhotoId{*active}) : std::nullopt;
}

// The active photo is held apart from the selection because it need not be part of it: replacing
// with {2} and active 4 ends as {2}, 4.
struct Want {
    std::vector<std::uint64_t> selection;
    std::optional<std::uint64_t> active;
};

// The selection is compared in order, so appending in the wrong order fails even when the same
// photos are selected.
void expect_selection(const Session& s, const Want& want) {
    EXPECT_EQ(ids(s.library.view.selection), want.selection);
    // Both sides become optional numbers, so "no active photo" only matches an expected nullopt.
    EXPECT_EQ(s.library.view.active ? std::optional(s.library.view.active->value) : std::nullopt, want.active);
}

// Each case runs on its own session with photos 1 to 6 shown. A range runs from the active photo
// to the first id given: active 2 with ids {5, 7} selects 2, 3, 4, 5 and ignores 7. Backward from
// 6 to 4 with {6, 3} selected, only the photos not yet selected are appended, in view order,
// giving {6, 3, 4, 5}.
TEST(LibrarySelect, Modes) {
    const struct {
        const char* name;
        // The starting state, written straight into the view; it is not checked by the command
        // itself.
        std::vector<std::uint64_t> before;
        std::optional<std::uint64_t> active;
        // A mode that is not text falls back to replacing, while unknown text is refused, as the
        // next test shows.
        json params;
        // `selected` is the size of the selection afterwards, not the number of ids given: adding
        // {4, 1, 5} to {1} answers 3.
        json result;
        // With no usable start, a range selects its end alone: from active 7, which is filtered
        // out, to 3 leaves just {3}, and 7 drops out of the selection.
        Want after;
    } cases[] = {
        {"replace_keeps_each_once", {}, std::nullopt, {{"ids", {3, 5, 3, 5}}}, {{"selected", 2}}, {{3, 5}, 3}},
        {"replace_with_an_active_outside_the_list", {1}, 1, {{"ids", {2}}, {"active", 4}}, {{"selected", 1}}, {{2}, 4}},
        {"replace_nothing_with_an_active", {1}, 1, {{"ids", json::array()}, {"active", 4}}, {{"selected", 0}}, {{}, 4}},
        {"a_mode_that_is_not_text_replaces", {1}, 1, {{"ids", {2}}, {"mode", 3}}, {{"selected", 1}}, {{2}, 2}},
        {"add_already_selected_makes_the_last_active", {1, 2, 3}, 3, {{"ids", {2, 1}}, {"mode", "add"}},
         {{"selected", 3}}, {{1, 2, 3}, 1}},
        {"add_appends_new_ones", {1}, 1, {{"ids", {4, 1, 5}}, {"mode", "add"}}, {{"selected", 3}}, {{1, 4, 5}, 5}},
        {"add_nothing_changes_nothing", {1}, 2, {{"ids", json::array()}, {"mode", "add"}}, {{"selected", 1}}, {{1}, 2}},
        {"toggle_the_only_active_photo_out", {4}, 4, {{"ids", {4}}, {"mode", "toggle"}}, {{"selected", 0}},
         {{}, std::nullopt}},
        {"toggle_the_active_out_of_three", {1, 2, 3}, 2, {{"ids", {2}}, {"mode", "toggle"}}, {{"selected", 2}},
         {{1, 3}, 3}},
        {"toggle_in_becomes_active", {1}, 1, {{"ids", {6}}, {"mode", "toggle"}}, {{"selected", 2}}, {{1, 6}, 6}},
        {"range_forward_in_view_order", {2}, 2, {{"ids", {5, 7}}, {"mode", "range"}}, {{"selected", 4}},
         {{2, 3, 4, 5}, 5}},
        {"range_backward_appends_what_is_not_selected", {6, 3}, 6, {{"ids", {4}}, {"mode", "range"}},
         {{"selected", 4}}, {{6, 3, 4, 5}, 4}},
        {"range_without_an_active_photo_is_the_end_alone", {}, std::nullopt, {{"ids", {4}}, {"mode", "range"}},
         {{"selected", 1}}, {{4}, 4}},
        {"range_from_an_active_photo_outside_the_view", {7}, 7, {{"ids", {3}}, {"mode", "range"}}, {{"selected", 1}},
         {{3}, 3}},
        {"range_of_nothing_changes_nothing", {1}, 2, {{"ids", json::array()}, {"mode", "range"}}, {{"selected", 1}},
         {{1}, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = rated_session_of(7);
        // Photo 7 stays in the library but not in the view, so it can be the active photo while a
        // range cannot find it there.
        s.library.view.filter.only = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}, zm::PhotoId{4}, zm::PhotoId{5},
                              zm::PhotoId{6}};  // photo 7 is filtered out
        select(s, c.before, c.active);
        // Mask and spot are set so that the checks at the end can show both being cleared, even in
        // the cases where the selection itself does not change.
        s.library.active_mask = 3;
        s.library.active_spot = 1;
        const auto r = s.execute("library.select", c.params);
        // Stops the test here on a refusal, because the result is dereferenced on the next line.
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.result);
        expect_selection(s, c.after);
        EXPECT_EQ(s.library.active_mask, std::nullopt);
        EXPECT_FALSE(s.library.active_spot);
    }
}

// Pins the order of the checks: ids and the active photo are examined while the interaction is
// still open, the mode only after it has ended. One session serves all rows, so a refusal that
// changed something would also upset the rows after it.
TEST(LibrarySelect, RefusalsChangeNothingBeforeTheInteraction) {
    Session s = rated_session_of(3);
    select(s, {1}, 1);
    // The open interaction is the probe: a command that got past its first checks would have ended
    // it.
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
    // One bad id refuses the whole list, so photo 2 is not selected from {2, 99}. With {1, 2, 3,
    // 4} in a library of three, photo 4 does not exist either, yet the message is about the number
    // of ids, so that check reports ahead of the lookup.
    const std::pair<json, const char*> refused[] = {
        {{{"ids", {2, 99}}}, "no such photo 99"},
        {{{"ids", {2}}, {"active", 99}}, "no such photo 99"},
        {{{"ids", {2, "x", -1, 3}}}, "`ids` must be photo ids (whole numbers)"},
        {{{"ids", 3}}, "`ids` must be photo ids (whole numbers)"},
        {{{"ids", {1, 2, 3, 4}}}, "`ids` names more photos than the library holds (3)"},
    };
    for (const auto& [params, message] : refused) {
        // The rows have no names, so the dumped parameters tell a failing one apart.
        SCOPED_TRACE(zorva::json::dump_text(params));
        const auto r = s.execute("library.select", params);
        ASSERT_FALSE(r);
        // The command's id is part of the message, and the text in the table follows that prefix.
        EXPECT_EQ(r.error().message(), std::string("invalid parameters for `library.select`: ") + message);
        expect_selection(s, {{1}, 1});
        // Still open, so the refusal came before the step that ends the interaction.
        EXPECT_TRUE(s.library.interaction);
    }
    // An unknown mode is found after the interaction has ended.
    const auto r = s.execute("library.select", {{"ids", {2}}, {"mode", "extend"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `library.select`: unknown mode `extend`");
    EXPECT_FALSE(s.library.interaction);
    // Only the interaction was lost; the selection and the active photo are as before.
    expect_selection(s, {{1}, 1});
}

// The limit on the number of ids applies to distinct photos. A million times photo 2 passes in a
// library of three, whereas the four different ids in the test above are refused.
TEST(LibrarySelect, AMillionRepeatsSelectOnePhoto) {
    Session s = rated_session_of(3);
    json ids = json::array();
    for (int i = 0; i < 1'000'000; ++i) ids.push_back(2);
    ASSERT_EQ(*s.execute("library.select", {{"ids", std::move(ids)}}), (json{{"selected", 1}}));
    expect_selection(s, {{2}, 2});
}

// Takes the whole view in its order. The active photo is kept if it is shown and otherwise becomes
// the first one shown; an empty view leaves no active photo, even if one was set before.
TEST(LibrarySelect, SelectAll) {
    const struct {
        const char* name;
        std::size_t photos;
        // Photo 9 is not in the three-photo library, which stands for an active photo the view
        // cannot find.
        std::optional<std::uint64_t> active;
        Want after;
    } cases[] = {
        {"the_active_photo_stays", 4, 3, {{1, 2, 3, 4}, 3}},
        {"no_active_photo_becomes_the_first", 3, std::nullopt, {{1, 2, 3}, 1}},
        {"an_active_photo_not_shown_becomes_the_first", 3, 9, {{1, 2, 3}, 1}},
        {"nothing_shown", 0, 2, {{}, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = rated_session_of(c.photos);
        // The selection starts empty, so everything found in it afterwards was put there by the
        // command.
        select(s, {}, c.active);
        s.library.active_mask = 2;
        const auto r = s.execute("library.selectAll", json::object());
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, (json{{"selected", c.after.selection.size()}}));
        expect_selection(s, c.after);
        // Unlike `library.select`, selecting all keeps the active mask, also where the active
        // photo changes.
        EXPECT_EQ(s.library.active_mask, 2u);
    }
}

// A step moves the active photo along the view, stops at either end and reduces the selection to
// that one photo. With no active photo in the view, next and previous both land on the first. A
// `rows` that is not a positive number counts as 1: 0, -3 and "3" all move from photo 1 to photo
// 2.
TEST(LibraryStep, NextPreviousDownUp) {
    const struct {
        const char* name;
        const char* command;
        json params;
        // Photo 9 is outside the five-photo library.
        std::optional<std::uint64_t> active;
        // Both the new active photo and the whole selection. From 1, three rows down gives 4 and
        // 5000000 rows stops at 5; from 4, nine rows up stops at 1.
        std::uint64_t to;
    } cases[] = {
        {"next", "library.next", json::object(), 2, 3},
        {"next_on_the_last_keeps_it", "library.next", json::object(), 5, 5},
        {"previous_on_the_first_keeps_it", "library.previous", json::object(), 1, 1},
        {"previous_without_an_active_photo_is_the_first", "library.previous", json::object(), std::nullopt, 1},
        {"next_from_a_photo_not_shown_is_the_first", "library.next", json::object(), 9, 1},
        {"down_by_rows", "library.down", {{"rows", 3}}, 1, 4},
        {"down_rows_zero_moves_one", "library.down", {{"rows", 0}}, 1, 2},
        {"down_rows_not_a_number_moves_one", "library.down", {{"rows", "3"}}, 1, 2},
        {"down_rows_negative_moves_one", "library.down", {{"rows", -3}}, 1, 2},
        {"down_far_is_the_last", "library.down", {{"rows", 5000000}}, 1, 5},
        {"up_by_rows", "library.up", {{"rows", 2}}, 5, 3},
        {"up_past_the_first", "library.up", {{"rows", 9}}, 4, 1},
        {"up_without_rows", "library.up", json::object(), 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = rated_session_of(5);
        // All five are selected first, so the check below shows that the step narrows the
        // selection to one.
        select(s, {1, 2, 3, 4, 5}, c.active);
        // An interaction is opened only where the active photo exists. The cases with no active
        // photo or with photo 9 run without one, so the interaction check says nothing new for
        // them.
        if (c.active && *c.active <= 5) {
            ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
        }
        s.library.active_spot = 0;
        const auto r = s.execute(c.command, c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (json{{"active", c.to}}));
        expect_selection(s, {{c.to}, c.to});
        // The interaction ends even when the step goes nowhere, as with next on photo 5.
        EXPECT_FALSE(s.library.interaction);
        EXPECT_FALSE(s.library.active_spot);
    }
    // An empty view: nothing changes, an open interaction stays open.
    Session s = rated_session_of(2);
    select(s, {1}, 1);
    ASSERT_TRUE(zorva::engine::DevelopEdits{s}.begin_interaction("Exposure"));
    // The two photos are rated 1 and 2, so a minimum of 5 leaves nothing to step to.
    s.library.view.filter.rating = 5;
    const auto r = s.execute("library.next", json::object());
    ASSERT_TRUE(r);
    // With nowhere to go the answer is null instead of an object with `active`.
    EXPECT_TRUE(r->is_null());
    EXPECT_TRUE(s.library.interaction);
    expect_selection(s, {{1}, 1});
}

// The steps share one session and build on each other: each call changes the terms it names, and a
// refused call must leave those set earlier in place.
TEST(LibraryFilter, MergesClearsAndRefuses) {
    Session s = rated_session_of(6);  // ratings 1 2 3 4 5 0
    // The rating is a minimum, so photos 3, 4 and 5 pass. Each file name contains "p", so the text
    // takes none of them out and the count is 3.
    auto r = s.execute("library.filter", {{"rating", 3}, {"text", "p"}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (json{{"count", 3}}));
    EXPECT_EQ(s.library.view.filter.text, "p");
    // null clears one term and keeps the others.
    r = s.execute("library.filter", {{"rating", nullptr}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, (json{{"count", 6}}));
    EXPECT_EQ(s.library.view.filter.rating, 0);
    EXPECT_EQ(s.library.view.filter.text, "p");
    // A blank library folder is dropped.
    r = s.execute("library.filter", {{"libraryFolder", "  "}});
    ASSERT_TRUE(r);
    EXPECT_FALSE(s.library.view.filter.library_folder);
    // A value the reader refuses: its message, nothing changed.
    const auto before = s.library.view.filter;
    r = s.execute("library.filter", {{"ratingOp", 3}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "invalid parameters for `library.filter`: invalid type: integer `3`, expected string or map");
    EXPECT_EQ(s.library.view.filter, before);
    // A folder while a library folder is the source.
    s.library.view.source.kind = Kind::LibraryFolder;
    r = s.execute("library.filter", {{"libraryFolder", "/x"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `library.filter`: a folder is already shown "
                                   "(library.source): show another source first");
    EXPECT_EQ(s.library.view.filter, before);
    // Back to all photos, so that the count after clearing covers the whole library.
    s.library.view.source.kind = Kind::All;
    // Clearing keeps the source and the sort.
    s.library.view.filter.rating = 5;
    r = s.execute("library.clearFilter", json::object());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (json{{"count", 6}}));
    EXPECT_EQ(s.library.view.filter, zq::Filter{});
    EXPECT_EQ(s.library.view.sort.key, zq::SortKey::FileName);
}

// One session goes through all steps, each starting from what the last one left; the checks after
// the loop read the sum of them.
TEST(LibrarySort, PartsChangeAlone) {
    Session s = rated_session_of(2);
    // Starts from values that the accepted steps would visibly change: descending, grouped by
    // month, seed 11.
    s.library.view.sort = {zq::SortKey::CaptureDate, false, zorva::catalog::dates::GroupBy::Month, 11};
    // Wrong input is treated in two ways. A `group` or `ascending` of the wrong type is ignored
    // and the command succeeds, while an unknown group name or a seed out of range refuses it.
    // 9007199254740992 is 2^53, one more than the largest seed.
    const struct {
        const char* name;
        json params;
        // None means the command succeeds, even if it ignored the value.
        std::optional<std::string> error;
    } steps[] = {
        {"group_not_text_keeps_the_grouping", {{"group", 3}}, std::nullopt},
        {"group_off_is_none", {{"group", "Off"}}, std::nullopt},
        {"bad_group", {{"group", "week"}}, "group must be auto|none|day|month|year"},
        {"seed_too_large", {{"seed", 9007199254740992ull}}, "seed must be an integer from 0 to 2^53 - 1"},
        {"seed_negative", {{"seed", -1}}, "seed must be an integer from 0 to 2^53 - 1"},
        {"ascending_not_a_bool_keeps_it", {{"ascending", "yes"}}, std::nullopt},
        {"ascending", {{"ascending", true}}, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = s.library.view.sort;
        const auto r = s.execute("library.sort", step.params);
        if (step.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "invalid parameters for `library.sort`: " + *step.error);
            EXPECT_EQ(s.library.view.sort, before);
        } else {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_TRUE(r->is_null());
        }
    }
    // Set by "Off", which is read without regard to its capital; the refused "week" after it
    // changed nothing.
    EXPECT_EQ(s.library.view.sort.group, zorva::catalog::dates::GroupBy::None);
    EXPECT_TRUE(s.library.view.sort.ascending);
    // Neither refused seed replaced the starting one.
    EXPECT_EQ(s.library.view.sort.seed, 11u);
    // A null or unknown key: the reader's message.
    for (const json& key : {json(nullptr), json("name")}) {
        const auto r = s.execute("library.sort", {{"key", key}});
        ASSERT_FALSE(r);
        // Only the prefix is compared, since the rest is the reader's own wording.
        EXPECT_TRUE(r.error().message().starts_with("invalid parameters for `library.sort`: ")) << r.error().message();
    }
    // Random from a date sort draws a new seed; random again keeps it; a given seed is stored.
    ASSERT_TRUE(s.execute("library.sort", {{"key", "random"}}));
    EXPECT_EQ(s.library.view.sort.key, zq::SortKey::Random);
    const std::uint64_t drawn = s.library.view.sort.seed;
    EXPECT_NE(drawn, 11u);
    // The same upper limit as for a given seed, so a drawn seed can be passed back to the command.
    EXPECT_LE(drawn, (std::uint64_t{1} << 53) - 1);
    ASSERT_TRUE(s.execute("library.sort", {{"key", "random"}}));
    EXPECT_EQ(s.library.view.sort.seed, drawn);
    // Leaves the random order first, so that the next call enters it again and would draw a seed
    // if none were given. The seed is stored with a rating sort too.
    ASSERT_TRUE(s.execute("library.sort", {{"key", "rating"}, {"seed", 7}}));
    ASSERT_TRUE(s.execute("library.sort", {{"key", "random"}, {"seed", 9}}));
    EXPECT_EQ(s.library.view.sort.seed, 9u);
    // The key is already random and null means no seed was given, so 9 stays.
    ASSERT_TRUE(s.execute("library.sort", {{"key", "random"}, {"seed", nullptr}}));
    EXPECT_EQ(s.library.view.sort.seed, 9u);
}

// The seed drawn for a shuffle: SplitMix64 over the clock text's bytes, folded with the old
// seed, within 53 bits; two draws in the same second differ by their old seeds.
TEST(LibrarySort, ShuffleSeedDerivation) {
    // Both sessions run on the same fixed clock, so the old seed is the only thing that differs
    // between the two draws.
    Session a = rated_session_of(1), b = rated_session_of(1);
    a.library.view.sort.seed = 0;
    b.library.view.sort.seed = 1;
    ASSERT_TRUE(a.execute("library.sort", {{"key", "random"}}));
    ASSERT_TRUE(b.execute("library.sort", {{"key", "random"}}));
    EXPECT_NE(a.library.view.sort.seed, b.library.view.sort.seed);
    // Worked by hand over the fixed clock "2026-09-30T12:00:00" with the old seed 0.
    const auto mix = [](std::uint64_t x) {
        std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::uint64_t g = 0;
    // Each byte is xored into the running value before mixing, so the order of the characters
    // matters. Reading them as unsigned char keeps a byte above 127 from being sign-extended.
    for (unsigned char c : std::string(Session::FIXED_TIME)) g = mix(g ^ c);
    // For old seed 0 the folded-in value is mix(1). The mask then keeps the low 53 bits, giving 0
    // to 2^53 - 1.
    EXPECT_EQ(a.library.view.sort.seed, (g ^ mix(1)) & ((std::uint64_t{1} << 53) - 1));
}

// The entry's info is computed for a session, here one without photos, so the check of `enabled`
// also says these commands are offered in an empty library.
TEST(LibraryCommands, TableEntries) {
    Session s;
    const struct {
        const char* id;
        const char* label;
        std::optional<std::string> shortcut;
        std::vector<std::string> menu;
    } want[] = {
        {"library.filter", "Filter", std::nullopt, {}},
        {"library.clearFilter", "Clear Filters", std::nullopt, {"View"}},
        {"library.sort", "Sort", std::nullopt, {"View", "Sort"}},
        {"library.select", "Select Photos", std::nullopt, {}},
        {"library.selectAll", "Select All", "Cmd+A", {"Edit"}},
        {"library.next", "Next Photo", "Right", {}},
        {"library.previous", "Previous Photo", "Left", {}},
        {"library.down", "Photo Below", "Down", {}},
        {"library.up", "Photo Above", "Up", {}},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.id);
        const auto& specs = zorva::engine::cmd::command_specs();
        const auto it = std::find_if(specs.begin(), specs.end(), [&](const auto& e) { return e.id == w.id; });
        // Stops before the iterator is dereferenced if the id is missing from the table.
        ASSERT_NE(it, specs.end());
        const auto info = it->info(s);
        EXPECT_EQ(info.label, w.label);
        EXPECT_EQ(info.shortcut, w.shortcut);
        EXPECT_EQ(info.menu, w.menu);
        EXPECT_TRUE(info.enabled);
        EXPECT_TRUE(it->record);
    }
    // Every successful run is journalled.
    Session j = rated_session_of(2);
    ASSERT_TRUE(j.execute("library.next", json::object()));
    // Calling back() on an empty journal would be undefined, hence the ASSERT.
    ASSERT_FALSE(j.command_journal().empty());
    EXPECT_EQ(j.command_journal().back().command, "library.next");
}

// The seeds of new shuffles against a SplitMix64 written with Python's integers, for several
// clock texts and old seeds; through "library.shuffle" at the session's own clock.
TEST(LibraryShuffle, SeedsAgreeWithTheReference) {
    // Covers the edges: 0, small values, 2^32 as the first value that needs more than 32 bits, and
    // 2^53 - 1 as the largest seed allowed.
    const std::vector<std::uint64_t> old_seeds = {0, 1, 2, 11, 4294967296ull, 9007199254740991ull};
    std::string args;
    // The script runs once per clock text with all old seeds as arguments, and its answers are
    // read back in the same order.
    for (auto seed : old_seeds) args += " " + std::to_string(seed);
    for (const std::string& clock : {std::string(Session::FIXED_TIME), std::string("2026-12-28T09:15:42"),
                                    std::string("1999-01-01T00:00:00.125"), std::string("")}) {
        SCOPED_TRACE(clock);
        std::string answer;
        // The clock is quoted because it passes through a shell, where the empty one would
        // otherwise vanish from the arguments.
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/shuffle_seed_ref.py",
                                           zorva_test::shell_quote(clock) + args, answer));
        std::istringstream want(answer);
        for (const auto old : old_seeds) {
            std::uint64_t expected = 0;
            // A short answer stops the test instead of letting a leftover value be compared.
            ASSERT_TRUE(want >> expected);
            EXPECT_EQ(zorva::engine::cmd::library::next_seed(clock, old), expected) << old;
            EXPECT_LT(expected, std::uint64_t{1} << 53);
            // The command can only be checked at the session's own clock; the other texts reach
            // `next_seed` directly.
            if (clock != Session::FIXED_TIME) continue;
            Session s = rated_session_of(3);
            s.library.view.sort.seed = old;
            ASSERT_TRUE(s.execute("library.shuffle", json::object()));
            EXPECT_EQ(s.library.view.sort.seed, expected) << old;
            EXPECT_EQ(s.library.view.sort.key, zq::SortKey::Random);
        }
    }
    // Two draws in the same clock second differ, the first seed feeding the second.
    Session s = rated_session_of(3);
    ASSERT_TRUE(s.execute("library.shuffle", json::object()));
    const auto first = s.library.view.sort.seed;
    // A null seed draws a new one even though the order is already random. In `library.sort` the
    // same null keeps the seed.
    ASSERT_TRUE(s.execute("library.shuffle", {{"seed", nullptr}}));
    EXPECT_NE(s.library.view.sort.seed, first);
}

// A given seed is stored unchanged from 0 up to 2^53 - 1. Fractions and text are refused like
// values out of range, not ignored.
TEST(LibraryShuffle, GivenSeedsAndRefusals) {
    const struct {
        const char* name;
        json params;
        std::optional<std::uint64_t> seed;  // none: refused
    } cases[] = {
        {"zero", {{"seed", 0}}, 0},
        {"largest", {{"seed", 9007199254740991ull}}, 9007199254740991ull},
        {"too_large", {{"seed", 9007199254740992ull}}, std::nullopt},
        {"negative", {{"seed", -4}}, std::nullopt},
        {"fraction", {{"seed", 1.5}}, std::nullopt},
        {"text", {{"seed", "7"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = rated_session_of(2);
        // Seed 5 is none of the given ones, so a seed that was not stored would show.
        s.library.view.sort = {zq::SortKey::Rating, false, zorva::catalog::dates::GroupBy::Month, 5};
        const auto before = s.library.view.sort;
        const auto r = s.execute("library.shuffle", c.params);
        if (!c.seed) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(),
                      "invalid parameters for `library.shuffle`: seed must be an integer from 0 to 2^53 - 1");
            EXPECT_EQ(s.library.view.sort, before);
            // The checks below dereference the expected seed, which a refused case does not have.
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_TRUE(r->is_null());
        // Only the key and the seed change: direction and grouping stay.
        EXPECT_EQ(s.library.view.sort,
                  (zq::Sort{zq::SortKey::Random, false, zorva::catalog::dates::GroupBy::Month, *c.seed}));
    }
}

// Photos whose rating drops under the filter bar's stay shown while the view holds, until
// it is refreshed; deleting still takes a photo out at once.
TEST(LibraryHoldView, HeldPhotosStayUntilRefreshed) {
    const struct {
        const char* name;
        bool hold;
        std::vector<std::uint64_t> after_edit;
        std::vector<std::uint64_t> after_delete;
        std::vector<std::uint64_t> after_refresh;
    } cases[] = {
        {"held", true, {3, 4, 5}, {4, 5}, {5}},
        {"following", false, {5}, {5}, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = rated_session_of(6);  // ratings 1 2 3 4 5 0
        s.library.view.hold = c.hold;
        // Photo 6 is in neither edit, so the ids in the parameters decide what changes and not the
        // selection.
        select(s, {6}, 6);
        ASSERT_TRUE(s.execute("library.filter", {{"rating", 3}}));
        EXPECT_EQ(ids(s.visible()), (std::vector<std::uint64_t>{3, 4, 5}));
        ASSERT_TRUE(s.execute("photo.rate", {{"rating", 1}, {"ids", {3, 4}}}));
        EXPECT_EQ(ids(s.visible()), c.after_edit);
        ASSERT_TRUE(s.execute("photo.delete", {{"ids", {3}}}));
        EXPECT_EQ(ids(s.visible()), c.after_delete);
        const auto r = s.execute("library.refresh", json::object());
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->is_null());
        EXPECT_EQ(ids(s.visible()), c.after_refresh);
        // A photo that starts matching appears at once.
        select(s, {5}, 5);
        // Photo 1 rises from 1 to 4 and so passes the minimum of 3, which has to show in both
        // modes without another refresh.
        ASSERT_TRUE(s.execute("photo.rate", {{"rating", 4}, {"ids", {1}}}));
        // Kept in a variable because begin and end must come from the same vector.
        auto shown = ids(s.visible());
        EXPECT_NE(std::find(shown.begin(), shown.end(), 1u), shown.end());
    }
}

// Without `on`, or with null, the command toggles; with a bool it sets. The preferences file is
// written only when the state changes, so the counts run 1, 2, 2, 2, 3, 3 over the steps.
TEST(LibraryHoldView, TogglesAndSavesThePreference) {
    // Declared before the session, so it is destroyed after it.
    samples::LibraryDir dir;
    Session s = rated_session_of(2);
    dir.open(s);
    const struct {
        const char* name;
        json params;
        std::string result;  // the answer, or the refusal's message
        // Cumulative: a step that writes nothing repeats the number of the step before.
        int writes;          // of prefs.json so far
    } steps[] = {
        {"toggle_on", json::object(), R"({"hold":true})", 1},
        {"toggle_off", {{"on", nullptr}}, R"({"hold":false})", 2},
        {"off_while_off_writes_nothing", {{"on", false}}, R"({"hold":false})", 2},
        {"not_a_bool", {{"on", "yes"}}, "invalid parameters for `library.holdView`: on must be true or false", 2},
        {"on", {{"on", true}}, R"({"hold":true})", 3},
        {"on_again_writes_nothing", {{"on", true}}, R"({"hold":true})", 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto r = s.execute("library.holdView", step.params);
        // One column serves both outcomes: the answer as text, or the refusal's message.
        EXPECT_EQ(r ? zorva::json::dump_text(*r) : r.error().message(), step.result);
        EXPECT_EQ(dir.writes("prefs.json"), step.writes);
    }
    EXPECT_TRUE(s.library.view.hold);
    EXPECT_NE(dir.text("prefs.json")->find("\"holdView\": true"), std::string::npos) << *dir.text("prefs.json");
    // A write that fails keeps the old state.
    dir.log->fail_write = [](const std::string& name) { return name == "prefs.json"; };
    // The view is held, so this toggle would switch it off. The flag stays on because the
    // preference could not be saved.
    const auto r = s.execute("library.holdView", json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "prefs: disk full");
    EXPECT_TRUE(s.library.view.hold);
}

// A group's `start` is the position of its first photo in the view, that is the sum of the counts
// before it: 0, then 1, then 1 + 2 = 3.
TEST(LibraryGroups, DateHeadersOfTheView) {
    Session s;
    // Photo 4 is the earliest although it is added last, so the ascending view is 4, 1, 2, 3 and
    // the groups cannot simply follow the ids.
    const char* captured[] = {"2026-03-01T10:00:00", "2026-03-01T11:00:00", "2026-03-02T09:00:00",
                              "2025-12-31T23:00:00"};
    for (std::uint64_t id = 1; id <= 4; ++id) {
        auto p = samples::photo(id);
        p.captured = captured[id - 1];
        samples::add(s, std::move(p));
    }
    s.library.view.sort = {zq::SortKey::CaptureDate, true, zorva::catalog::dates::GroupBy::Auto, 0};
    // `by` overrides the sort's grouping for this answer. A value that is not text falls back to
    // the sort's own, here auto, and so gives the same days as no parameter; an unknown name is
    // refused.
    const struct {
        const char* name;
        json params;
        std::string result;
    } cases[] = {
        {"auto_is_by_day", json::object(),
         R"([{"count":1,"key":"2025-12-31","label":"Wednesday, 31 December 2025","start":0},)"
         R"({"count":2,"key":"2026-03-01","label":"Sunday, 1 March 2026","start":1},)"
         R"({"count":1,"key":"2026-03-02","label":"Monday, 2 March 2026","start":3}])"},
        {"by_month", {{"by", "Month"}},
         R"([{"count":1,"key":"2025-12","label":"December 2025","start":0},)"
         R"({"count":3,"key":"2026-03","label":"March 2026","start":1}])"},
        {"by_not_text_is_the_sort_s", {{"by", 2}},
         R"([{"count":1,"key":"2025-12-31","label":"Wednesday, 31 December 2025","start":0},)"
         R"({"count":2,"key":"2026-03-01","label":"Sunday, 1 March 2026","start":1},)"
         R"({"count":1,"key":"2026-03-02","label":"Monday, 2 March 2026","start":3}])"},
        {"none", {{"by", "off"}}, "[]"},
        {"unknown", {{"by", "week"}}, "invalid parameters for `library.groups`: by must be auto|none|day|month|year"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = s.execute("library.groups", c.params);
        EXPECT_EQ(r ? zorva::json::dump_text(*r) : r.error().message(), c.result);
    }
    // No date headers without a date sort, nor in an empty view.
    s.library.view.sort.key = zq::SortKey::FileName;
    EXPECT_EQ(zorva::json::dump_text(*s.execute("library.groups", json::object())), "[]");
    // Puts the date sort back, so that the next empty list comes from the empty view.
    s.library.view.sort.key = zq::SortKey::CaptureDate;
    s.library.view.filter.rating = 5;
    EXPECT_EQ(zorva::json::dump_text(*s.execute("library.groups", json::object())), "[]");
}

}  // namespace
}  // namespace library_view
