// Keyword sets and the recent keywords: the slots a set keeps, saving, choosing and
// deleting sets with their refusals, toggling a slot's keyword on photos, and the records
// as prefs.json keeps them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "library_samples.h"
#include "python_ref.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/json/value_dump.h"

namespace keyword_sets {
namespace {

using namespace library_cmds;
using nlohmann::json;
using zorva::engine::cmd::keywords::KeywordSet;
namespace kws = zorva::engine::cmd::keywords;
using Texts = std::vector<std::string>;

// The id must belong to a photo in the catalog, since the lookup's result is dereferenced
// unchecked. The result is a reference into the catalog, so a test that wants to edit the record
// first takes a copy with `auto`.
const zm::Meta& meta_of(const Session& s, std::uint64_t id) { return s.library.catalog.find_photo(zm::PhotoId{id})->meta; }

// Writes the preferences directly, without a command, so nothing is saved to disk here. It serves
// a session that was opened on a directory, which with_sets() can't give because it builds its
// own. The values must match those of with_sets(). The empty text in Trips holds slot 2 open,
// which makes Hill index 3 and not 2.
void add_sets(Session& s) {
    s.library.prefs.keyword_sets = {KeywordSet{"Trips", {"Sea", "", "Hill"}}, KeywordSet{"Birds", {"Gull"}}};
    s.library.prefs.recent_keywords = {"Sky", "Boat"};
}

// No set is chosen, so `keyword_set` is empty and the recent keywords are current: index 1 is Sky,
// index 2 is Boat. Photos 1 and 2 are selected and photo 3 is not, which lets a test tell the
// selection from explicit `ids`.
Session with_sets() {
    Session s = shown_in_order(3);
    s.library.prefs.keyword_sets = {KeywordSet{"Trips", {"Sea", "", "Hill"}}, KeywordSet{"Birds", {"Gull"}}};
    s.library.prefs.recent_keywords = {"Sky", "Boat"};
    select_ids(s, {1, 2}, 1);
    return s;
}

// A keyword's place in the list is its index for toggling, so a repeat, compared without regard to
// case, leaves a hole and does not pull the rest forward: in {Sea, sea, Sky}, Sky stays third.
// Empties at the end hold no place for anything and go, so {A, a} first becomes {A, ""} and then
// {A}. Spaces are trimmed around each level of a path.
TEST(KeywordSlots, Lists) {
    const struct {
        const char* name;
        Texts given, slots;
    } cases[] = {
        {"first_nine_kept", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"repeat_becomes_empty_slot", {"Sea", "sea", "Sky"}, {"Sea", "", "Sky"}},
        {"trailing_empties_dropped", {"A", "", "B", "", ""}, {"A", "", "B"}},
        {"cleaned", {" Places | Quay ", "  "}, {"Places|Quay"}},
        {"repeat_past_the_end_dropped", {"A", "a"}, {"A"}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kws::slots(c.given), c.slots);
    }
}

// The rows pin down details that are easy to lose. The name Recent Keywords is reserved in any
// case, with spaces around it too. useSet reports the trimmed name, while deleteSet reports it as
// given, spaces included. A save with `replace` may not take the name of a different set, so birds
// can't replace Trips.
TEST(KeywordSets, Refusals) {
    const struct {
        const char* command;
        json params;
        std::string message;
    } cases[] = {
        {"keyword.useSet", {{"name", " Nope "}}, "no keyword set `Nope`"},
        {"keyword.saveSet", json::object(), "missing or reserved `name`"},
        {"keyword.saveSet", {{"name", "   "}}, "missing or reserved `name`"},
        {"keyword.saveSet", {{"name", 3}}, "missing or reserved `name`"},
        {"keyword.saveSet", {{"name", " recent keywords "}}, "missing or reserved `name`"},
        {"keyword.saveSet", {{"name", "X"}, {"replace", " Nope "}}, "no keyword set `Nope`"},
        {"keyword.saveSet", {{"name", "trips"}, {"new", true}}, "there is a keyword set \u201ctrips\u201d already"},
        {"keyword.saveSet", {{"name", "birds"}, {"replace", "Trips"}},
         "there is a keyword set \u201cbirds\u201d already"},
        {"keyword.deleteSet", json::object(), "missing `name`"},
        {"keyword.deleteSet", {{"name", " Nope "}}, "no keyword set ` Nope `"},
        {"keyword.deleteSet", {{"name", "Recent Keywords"}}, "no keyword set `Recent Keywords`"},
        {"keyword.toggleFromSet", {{"index", 0}}, "`index` must be 1..9"},
        {"keyword.toggleFromSet", {{"index", 10}}, "`index` must be 1..9"},
        {"keyword.toggleFromSet", {{"index", 2.5}}, "`index` must be 1..9"},
        {"keyword.toggleFromSet", {{"index", "1"}}, "`index` must be 1..9"},
        {"keyword.toggleFromSet", json::object(), "`index` must be 1..9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + zorva::json::dump_text(c.params)));
        // A new session for each row, so that no row depends on what an earlier one did.
        Session s = with_sets();
        // A copy, not a reference: it has to keep the sets as they were before the command.
        const auto sets = s.library.prefs.keyword_sets;
        const auto before = state_of(s);
        const auto r = s.execute(c.command, c.params);
        EXPECT_EQ(message_of(r), fmt::format("invalid parameters for `{}`: {}", c.command, c.message));
        EXPECT_EQ(s.library.prefs.keyword_sets, sets);
        // with_sets() starts with no set chosen, so a refused save or choice that still made its
        // set current would show here.
        EXPECT_EQ(s.library.prefs.keyword_set, std::nullopt);
        EXPECT_EQ(state_of(s), before);
    }
}

// A save without `keywords` takes the slots of the set named by `replace`, or else the current
// ones, here the recent Sky and Boat. A name that differs just in case finds the existing set,
// which keeps its position and takes the new spelling. `new` refuses a clash with another set, but
// not with the one being replaced. In the row of eleven, A repeats a and leaves slot 3 empty. That
// hole counts towards the nine, so h is the last one kept and i and j are dropped.
TEST(KeywordSets, SavingKeepsTheSetsInPlace) {
    const struct {
        const char* name;
        json params;
        std::vector<KeywordSet> sets;
        std::string current;
    } cases[] = {
        {"new_set_appended_from_the_current_nine", {{"name", " Fish "}},
         {{"Trips", {"Sea", "", "Hill"}}, {"Birds", {"Gull"}}, {"Fish", {"Sky", "Boat"}}}, "Fish"},
        {"same_name_replaced_in_place", {{"name", "TRIPS"}, {"keywords", {"Quay"}}},
         {{"TRIPS", {"Quay"}}, {"Birds", {"Gull"}}}, "TRIPS"},
        {"null_keywords_no_slots", {{"name", "Birds"}, {"keywords", nullptr}},
         {{"Trips", {"Sea", "", "Hill"}}, {"Birds", {}}}, "Birds"},
        {"one_text_is_one_slot", {{"name", "Birds"}, {"keywords", "Owl"}},
         {{"Trips", {"Sea", "", "Hill"}}, {"Birds", {"Owl"}}}, "Birds"},
        {"replace_renames_in_place_keeping_slots", {{"name", "Coast"}, {"replace", "trips"}},
         {{"Coast", {"Sea", "", "Hill"}}, {"Birds", {"Gull"}}}, "Coast"},
        {"replace_with_own_name_in_other_case", {{"name", "trips"}, {"replace", "Trips"}, {"new", true}},
         {{"trips", {"Sea", "", "Hill"}}, {"Birds", {"Gull"}}}, "trips"},
        {"eleven_keywords_with_a_repeat",
         {{"name", "Many"}, {"keywords", {"a", "b", "A", "c", "d", "e", "f", "g", "h", "i", "j"}}},
         {{"Trips", {"Sea", "", "Hill"}}, {"Birds", {"Gull"}}, {"Many", {"a", "b", "", "c", "d", "e", "f", "g", "h"}}},
         "Many"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = with_sets();
        const auto r = s.execute("keyword.saveSet", c.params);
        // A failed ASSERT leaves the whole test, so the rows after it don't run; going on would
        // dereference a result that holds an error.
        ASSERT_TRUE(r) << message_of(r);
        EXPECT_EQ(s.library.prefs.keyword_sets, c.sets);
        EXPECT_EQ(s.library.prefs.keyword_set, c.current);
        EXPECT_EQ((*r)["current"], c.current);
        // The answer must equal one built afresh from the session, so it describes the sets after
        // the save and not before.
        EXPECT_EQ(*r, kws::keyword_sets_json(s));
    }
}

TEST(KeywordSets, TheAnswerStartsWithTheRecentKeywords) {
    Session s = with_sets();
    // Ten entries, one more than the slots: `keywords` in the answer stops at nine, while the
    // Recent Keywords entry under `sets` lists all ten.
    s.library.prefs.recent_keywords = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};  // edited by hand
    const json expected = {
        {"current", "Recent Keywords"},
        {"keywords", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"sets",
         {{{"keywords", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}, {"name", "Recent Keywords"}},
          {{"keywords", {"Sea", "", "Hill"}}, {"name", "Trips"}},
          {{"keywords", {"Gull"}}, {"name", "Birds"}}}},
    };
    EXPECT_EQ(s.execute("keyword.sets", json::object()).value(), expected);
    // Comparing json objects says nothing about the order of members in the text, so the start of
    // the text is checked by itself. The ten characters are the brace and the quoted word.
    EXPECT_EQ(zorva::json::dump_text(*s.execute("keyword.sets", json::object())).substr(0, 10), R"({"current")");

    // Choosing a set by another spelling stores its own name; an unknown current name falls
    // back to the recent keywords but is still reported.
    auto used = s.execute("keyword.useSet", {{"name", " trips "}});
    ASSERT_TRUE(used) << message_of(used);
    EXPECT_EQ((*used)["current"], "Trips");
    EXPECT_EQ((*used)["keywords"], json({"Sea", "", "Hill"}));
    s.library.prefs.keyword_set = "Gone";
    EXPECT_EQ(kws::current_keywords(s).size(), 9u);
    EXPECT_EQ(s.execute("keyword.sets", json::object()).value()["current"], "Gone");

    // A missing, empty or non-text name chooses the recent keywords here, though saveSet refuses
    // such names. Trips is made current before each one, so the empty value afterwards proves that
    // the command cleared it.
    for (const json& params : {json::object(), json{{"name", ""}}, json{{"name", "RECENT keywords"}}, json{{"name", 4}}}) {
        s.library.prefs.keyword_set = "Trips";
        ASSERT_TRUE(s.execute("keyword.useSet", params));
        EXPECT_EQ(s.library.prefs.keyword_set, std::nullopt) << zorva::json::dump_text(params);
    }
}

TEST(KeywordSets, DeletingTheCurrentSetMakesRecentCurrent) {
    Session s = with_sets();
    ASSERT_TRUE(s.execute("keyword.useSet", {{"name", "Birds"}}));
    auto r = s.execute("keyword.deleteSet", {{"name", " BIRDS "}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ((*r)["current"], "Recent Keywords");
    // The set was found by " BIRDS ", so deleting trims the name and ignores case.
    EXPECT_EQ(s.library.prefs.keyword_sets, (std::vector<KeywordSet>{{"Trips", {"Sea", "", "Hill"}}}));
    // Deleting another set keeps the current one.
    ASSERT_TRUE(s.execute("keyword.saveSet", {{"name", "Birds"}, {"keywords", {"Owl"}}}));
    ASSERT_TRUE(s.execute("keyword.deleteSet", {{"name", "trips"}}));
    // The current set is remembered by name, so it stays right although deleting Trips moves Birds
    // from second place to first.
    EXPECT_EQ(s.library.prefs.keyword_set, "Birds");
}

// With the recent keywords current, using one must not move it to the front. If Boat moved there,
// index 2 would mean Sky on the next press, and toggling twice would not take Boat off again.
TEST(KeywordSets, ToggleKeepsTheRecentOrder) {
    Session s = with_sets();
    auto r = s.execute("keyword.toggleFromSet", {{"index", 2}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, json({{"added", true}, {"changed", 2}, {"keyword", "Boat"}}));
    EXPECT_EQ(meta_of(s, 1).keywords, Texts{"Boat"});
    EXPECT_EQ(meta_of(s, 2).keywords, Texts{"Boat"});
    EXPECT_EQ(meta_of(s, 3).keywords, Texts{});
    EXPECT_EQ(s.library.prefs.recent_keywords, (Texts{"Sky", "Boat"}));

    // A whole number written as a fraction, 2.0, is accepted, unlike 2.5. Both selected photos
    // carry Boat by now, so this time it is removed.
    r = s.execute("keyword.toggleFromSet", {{"index", 2.0}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, json({{"added", false}, {"changed", 2}, {"keyword", "Boat"}}));
    EXPECT_EQ(meta_of(s, 1).keywords, Texts{});

    // One of the photos lacking it: added to both, the other keeps one copy.
    auto meta = meta_of(s, 1);
    // The lower-case spelling must count as already having Boat.
    meta.keywords = {"boat"};
    ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetMeta{zm::PhotoId{1}, meta}));
    // `ids` narrows or widens the target beyond the selection of 1 and 2: photo 3 gets the
    // keyword. One photo lacking it is enough to make the toggle add, and photo 1 keeps its own
    // spelling.
    r = s.execute("keyword.toggleFromSet", {{"index", 2}, {"ids", {1, 3}}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ((*r)["added"], true);
    EXPECT_EQ(meta_of(s, 1).keywords, Texts{"boat"});
    EXPECT_EQ(meta_of(s, 3).keywords, Texts{"Boat"});

    // Beyond the slots, or an empty slot: nothing happens.
    const auto undo = s.library.stacks.undo.size();
    // Just two recent keywords exist, so index 3 is in range but has no slot. That is a success
    // without `keyword` or `added`, not a refusal.
    EXPECT_EQ(s.execute("keyword.toggleFromSet", {{"index", 3}}).value(), json({{"changed", 0}}));
    ASSERT_TRUE(s.execute("keyword.useSet", {{"name", "Trips"}}));
    EXPECT_EQ(s.execute("keyword.toggleFromSet", {{"index", 2}}).value(), json({{"changed", 0}}));
    // The count was taken before useSet, so choosing a set must not add an undo step either.
    EXPECT_EQ(s.library.stacks.undo.size(), undo);

    // With a saved set current, the recent keywords take the change.
    r = s.execute("keyword.toggleFromSet", {{"index", 3}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ((*r)["keyword"], "Hill");
    // Hill goes to the front here because the slots now come from Trips, so reordering the recent
    // keywords can't shift an index under the user.
    EXPECT_EQ(s.library.prefs.recent_keywords, (Texts{"Hill", "Sky", "Boat"}));
}

TEST(KeywordSets, ToggleNeedsPhotos) {
    Session s = with_sets();
    select_ids(s, {}, std::nullopt);
    // Giving `ids` does not replace the need for a selection. Index 1 holds Sky, so the refusal
    // can't come from an empty slot.
    const auto r = s.execute("keyword.toggleFromSet", {{"index", 1}, {"ids", {1}}});
    ASSERT_FALSE(r);
    EXPECT_NE(message_of(r).find("no photos selected"), std::string::npos) << message_of(r);
}

TEST(RecentKeywords, TenAddedLeaveNineNewestFirst) {
    Session s = shown_in_order(1);
    select_ids(s, {1}, 1);
    Texts expected;
    for (int i = 0; i < 10; ++i) {
        const std::string k = "k" + std::to_string(i);
        ASSERT_TRUE(s.execute("photo.setMeta", {{"addKeywords", {k}}}));
        expected.insert(expected.begin(), k);
    }
    // After k0 to k9 the list runs from k9 down to k0; cutting it to nine drops k0, the oldest.
    expected.resize(9);
    EXPECT_EQ(s.library.prefs.recent_keywords, expected);
}

// The rows share one session, unlike the other tables here, because the point is what piles up in
// memory: Fish is added and becomes current, then Trips becomes current, then Birds goes. Each
// command reports the failed write, yet its change stays.
TEST(KeywordSets, AFailedSaveKeepsTheChangeInMemory) {
    samples::LibraryDir dir;
    Session s;
    dir.open(s);
    add_sets(s);
    // Fails the write of prefs.json alone, by name; other files go through.
    dir.log->fail_write = [](const std::string& name) { return name == "prefs.json"; };
    const struct {
        const char* command;
        json params;
    } cases[] = {
        {"keyword.saveSet", {{"name", "Fish"}, {"keywords", {"Cod"}}}},
        {"keyword.useSet", {{"name", "Trips"}}},
        {"keyword.deleteSet", {{"name", "Birds"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = s.execute(c.command, c.params);
        ASSERT_FALSE(r);
        EXPECT_NE(message_of(r).find("disk full"), std::string::npos) << message_of(r);
    }
    EXPECT_EQ(s.library.prefs.keyword_sets,
              (std::vector<KeywordSet>{{"Trips", {"Sea", "", "Hill"}}, {"Fish", {"Cod"}}}));
    EXPECT_EQ(s.library.prefs.keyword_set, "Trips");
    EXPECT_EQ(dir.text("prefs.json"), std::nullopt);

    // The next save that goes through writes all of it; Python reads the records back.
    dir.log->fail_write = [](const std::string&) { return false; };
    ASSERT_TRUE(s.execute("keyword.saveSet", {{"name", "fish"}, {"keywords", {"Cod", "", "Eel"}}}));
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/prefs_keyword_sets.py",
                                       zorva_test::shell_quote(dir / "prefs.json"), out));
    // Slots are joined with a bar, so an empty one shows as two bars in a row. The recent keywords
    // were so far only in memory, and their presence shows that the save writes more than the set
    // it was asked for.
    EXPECT_EQ(out, "Trips: Sea||Hill\nfish: Cod||Eel\ncurrent: fish\nrecent: Sky|Boat\n");
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/json_keys.py",
                                       zorva_test::shell_quote(dir / "prefs.json"), out));
    // In the file each record has `name` before `keywords`, and the order is part of the check.
    // The search is for a piece of the output, as the script may list other members too.
    EXPECT_NE(out.find("/keywordSets/0: name,keywords\n/keywordSets/1: name,keywords"), std::string::npos) << out;

    // Opened again, the sets come back as they were.
    Session again;
    dir.open(again);
    // The empty middle slot of both sets must survive the round trip, or the indexes after it
    // would shift.
    EXPECT_EQ(again.library.prefs.keyword_sets, s.library.prefs.keyword_sets);
    EXPECT_EQ(again.library.prefs.keyword_set, "fish");
}

}  // namespace
}  // namespace keyword_sets
