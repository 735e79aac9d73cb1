// The keyword tree's commands: their refusals, the counts of what changed, undo back to the
// catalog before, the browser filter following a keyword that moves, suggestions and info.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "zorva/json/value_dump.h"

namespace keyword_tree {
namespace {

using namespace library_cmds;
using nlohmann::json;
using Texts = std::vector<std::string>;

// Returns a copy, so the list stays as it was when later commands change the catalog. The photo
// must exist.
Texts keywords_of(const Session& s, std::uint64_t id) {
    return Texts(s.library.catalog.find_photo(zm::PhotoId{id})->meta.keywords);
}

// Replaces the photo's whole keyword list and keeps the rest of its record, going to the catalog
// directly and not through a command. It returns void because ASSERT needs that; a failure leaves
// this helper but not the test that called it. Keywords are set before the photo is marked
// deleted.
void give(Session& s, std::uint64_t id, Texts keywords, bool deleted = false) {
    auto meta = s.library.catalog.find_photo(zm::PhotoId{id})->meta;
    meta.keywords = std::move(keywords);
    ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetMeta{zm::PhotoId{id}, meta}));
    if (deleted) ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetDeleted{zm::PhotoId{id}, true}));
}

// 1: Places|France|Paris, Sea   2: Places|France, Boats   3: Sea, Boats, Paris
// 4 (Recently Deleted): Hidden, Sea; listed: People|Ana (a person), Empty.
Session library() {
    // Paris exists twice on purpose, at the top level on photo 3 and under Places|France on photo
    // 1, which gives moves and renames something to collide with.
    Session s = shown_in_order(4);
    give(s, 1, {"Places|France|Paris", "Sea"});
    give(s, 2, {"Places|France", "Boats"});
    give(s, 3, {"Sea", "Boats", "Paris"});
    give(s, 4, {"Hidden", "Sea"}, true);
    // EXPECT and not ASSERT, as this function returns a value. People is never created itself; it
    // exists as the parent of Ana.
    EXPECT_TRUE(s.execute("keyword.create", {{"name", "Ana"}, {"parent", "People"}, {"person", true}}));
    EXPECT_TRUE(s.execute("keyword.create", {{"name", "Empty"}}));
    // Drops the steps left by the setup, so that tests can expect exactly one step after their own
    // command.
    s.library.stacks.undo.clear();
    select_ids(s, {1}, 1);
    return s;
}

// A keyword counts as existing when photos carry it, listed or not, so creating sea is refused
// because of Sea. Paths are compared without regard to case, which is how places|France is
// recognised as lying inside Places. Messages show the cleaned path: " Nope | x " becomes Nope|x.
// A move onto an existing keyword is refused unless `merge` is given, and an edit onto one is
// refused outright.
TEST(KeywordTree, Refusals) {
    const struct {
        const char* command;
        json params;
        std::string message;
    } cases[] = {
        {"keyword.info", json::object(), "missing `keyword`"},
        {"keyword.info", {{"keyword", 5}}, "missing `keyword`"},
        {"keyword.info", {{"keyword", " Nope | x "}}, "no keyword \u201cNope|x\u201d"},
        {"keyword.edit", {{"keyword", "nope"}}, "no keyword \u201cnope\u201d"},
        {"keyword.move", {{"keyword", "nope"}, {"parent", nullptr}}, "no keyword \u201cnope\u201d"},
        {"keyword.setDefaultParent", {{"keyword", "nope"}}, "no keyword \u201cnope\u201d"},
        {"keyword.setDefaultParent", {{"keyword", 3}}, "missing `keyword`"},
        {"keyword.create", json::object(), "missing `name`"},
        {"keyword.create", {{"name", " | "}}, "missing `name`"},
        {"keyword.create", {{"name", "sea"}}, "there is a keyword \u201csea\u201d already"},
        {"keyword.create", {{"name", "X"}, {"addToSelected", true}, {"ids", {99}}}, "no such photo PhotoId(99)"},
        {"keyword.edit", {{"keyword", "Sea"}, {"name", "boats"}},
         "there is a keyword \u201cboats\u201d already (to merge them, use keyword.merge)"},
        {"keyword.edit", {{"keyword", "Sea"}, {"name", "a|b"}}, "a keyword's name is one level, without \u201c|\u201d"},
        {"keyword.edit", {{"keyword", "Sea"}, {"name", "  "}}, "a keyword's name is one level, without \u201c|\u201d"},
        {"keyword.move", {{"keyword", "Sea"}}, "`parent` is a keyword, or null for the top level"},
        {"keyword.move", {{"keyword", "Sea"}, {"parent", 3}}, "`parent` is a keyword, or null for the top level"},
        {"keyword.move", {{"keyword", "Places"}, {"parent", "places|France"}}, "can't move a keyword inside itself"},
        {"keyword.move", {{"keyword", "Places|France|Paris"}, {"parent", nullptr}},
         "there is a keyword \u201cParis\u201d already: moving would merge the two (merge: true)"},
        {"keyword.rename", {{"to", "b"}}, "missing `from`"},
        {"keyword.rename", {{"from", "Sea"}}, "missing `to`"},
        {"keyword.rename", {{"from", " | "}, {"to", "b"}}, "keyword names can't be empty"},
        {"keyword.rename", {{"from", "Sea"}, {"to", "  "}}, "keyword names can't be empty"},
        {"keyword.rename", {{"from", "Sea"}, {"to", "sea|Deep"}}, "can't move a keyword below itself"},
        {"keyword.delete", json::object(), "missing `keyword`"},
        {"keyword.delete", {{"keyword", " | "}}, "empty keyword"},
        {"keyword.merge", {{"from", {"Sea"}}}, "missing `into`"},
        {"keyword.merge", {{"from", {"Sea"}}, {"into", "sea"}}, "merge needs keywords and a target"},
        {"keyword.merge", {{"from", json::array()}, {"into", "Sea"}}, "merge needs keywords and a target"},
        {"keyword.merge", {{"from", {"Sea"}}, {"into", " "}}, "merge needs keywords and a target"},
        {"keyword.merge", {{"from", "Places"}, {"into", "Places|France"}}, "can't merge a keyword into one below it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + zorva::json::dump_text(c.params)));
        Session s = library();
        // The filter is set to a keyword that some rows try to move, so a refusal that had already
        // moved it could be noticed.
        s.library.view.filter.keyword = "Places|France";
        // A full copy, compared as a whole afterwards. It matters for rows that fail late, such as
        // creating X for photo 99: the keyword must not be listed when the photo is not found.
        const auto catalog = s.library.catalog;
        const auto before = state_of(s);
        const auto r = s.execute(c.command, c.params);
        EXPECT_EQ(message_of(r), fmt::format("invalid parameters for `{}`: {}", c.command, c.message));
        EXPECT_TRUE(s.library.catalog == catalog);
        EXPECT_EQ(state_of(s), before);
    }
}

TEST(KeywordTree, TargetErrorsPassThrough) {
    // std::pair turns the two literals, of different lengths, into the same pointer type, which
    // the list needs to hold both. An id of -1 is refused for its form, while 99 in the table
    // above is well formed and fails because no photo has it.
    for (const auto& [command, params] : {std::pair{"keyword.suggest", json{{"ids", "x"}}},
                                          std::pair{"keyword.create", json{{"name", "X"}, {"addToSelected", true},
                                                                           {"ids", {-1}}}}}) {
        SCOPED_TRACE(command);
        Session s = library();
        const auto r = s.execute(command, params);
        ASSERT_FALSE(r);
        EXPECT_EQ(message_of(r),
                  fmt::format("invalid parameters for `{}`: `ids` must be photo ids (whole numbers)", command));
    }
}

// Photos in Recently Deleted change too: renaming Sea to SEA counts 3, photos 1, 3 and 4. A photo
// that would end up with the target twice keeps one, so merging Boats into Sea turns {Sea, Boats,
// Paris} into {Sea, Paris}. Sources are merged deepest first: Places|France becomes Europe before
// Places does, giving photo 1 Europe|Paris. The other way round it would get Europe|France|Paris.
TEST(KeywordTree, EditsCountUndoAndMoveTheFilter) {
    const struct {
        const char* name;
        const char* command;
        json params;
        // `changed` counts photos and `listed` counts changes to the keyword list, so a keyword
        // that no photo carries gives 0 for the first and more for the second.
        json answer;
        // Only the photos worth checking in a row; an empty list means that no photo is looked at,
        // not that the photos have no keywords.
        std::vector<std::pair<std::uint64_t, Texts>> photos;  // keywords after
        // The filter follows by its leading levels, even when it names a keyword that nobody has:
        // with Paris renamed to Places|France|Paris, Paris|Old becomes Places|France|Paris|Old.
        // Deleting Places clears a filter on Places|France, as that lies below it, while deleting
        // Boats leaves a filter on Sea alone.
        std::optional<std::string> filter_before, filter_after;
        const char* undo_label;
    } cases[] = {
        {"rename_with_children", "keyword.rename", {{"from", "places"}, {"to", "Travel"}},
         {{"changed", 2}, {"listed", 0}},
         {{1, {"Travel|France|Paris", "Sea"}}, {2, {"Travel|France", "Boats"}}},
         "Places|France", "Travel|France", "Rename Keyword"},
        {"rename_to_other_case", "keyword.rename", {{"from", "Sea"}, {"to", "SEA"}}, {{"changed", 3}, {"listed", 0}},
         {{1, {"Places|France|Paris", "SEA"}}, {3, {"SEA", "Boats", "Paris"}}, {4, {"Hidden", "SEA"}}},
         std::nullopt, std::nullopt, "Rename Keyword"},
        {"rename_onto_existing_merges", "keyword.rename", {{"from", "Paris"}, {"to", "Places|France|Paris"}},
         {{"changed", 1}, {"listed", 0}}, {{3, {"Sea", "Boats", "Places|France|Paris"}}}, "Paris|Old",
         "Places|France|Paris|Old", "Rename Keyword"},
        {"move_merging", "keyword.move", {{"keyword", "Places|France|paris"}, {"parent", nullptr}, {"merge", true}},
         {{"changed", 1}, {"listed", 0}}, {{1, {"Paris", "Sea"}}, {3, {"Sea", "Boats", "Paris"}}},
         "Places|France|Paris", "Paris", "Move Keyword"},
        {"move_listed_one", "keyword.move", {{"keyword", "empty"}, {"parent", "People"}},
         {{"changed", 0}, {"listed", 2}}, {}, "Empty", "People|Empty", "Move Keyword"},
        {"edit_name_and_person", "keyword.edit", {{"keyword", "places|france"}, {"name", " Gaul "}, {"person", false}},
         {{"changed", 2}, {"listed", 0}}, {{1, {"Places|Gaul|Paris", "Sea"}}, {2, {"Places|Gaul", "Boats"}}},
         "Places|France|Paris", "Places|Gaul|Paris", "Edit Keyword"},
        {"edit_a_listed_one", "keyword.edit", {{"keyword", "people|ana"}, {"name", "Anna"}, {"person", false}},
         {{"changed", 0}, {"listed", 3}}, {}, "People|ana", "People|Anna", "Edit Keyword"},
        {"edit_synonyms_only", "keyword.edit", {{"keyword", "Sea"}, {"synonyms", {" Ocean ", "", "Ocean"}}},
         {{"changed", 0}, {"listed", 1}}, {}, "Sea", "Sea", "Edit Keyword"},
        {"delete_clears_the_filter", "keyword.delete", {{"keyword", " places "}}, {{"changed", 2}, {"listed", 0}},
         {{1, {"Sea"}}, {2, {"Boats"}}}, "Places|France", std::nullopt, "Delete Keyword"},
        {"delete_keeps_other_filters", "keyword.delete", {{"keyword", "Boats"}}, {{"changed", 2}, {"listed", 0}},
         {{2, {"Places|France"}}, {3, {"Sea", "Paris"}}}, "Sea", "Sea", "Delete Keyword"},
        {"merge_from_the_deepest", "keyword.merge", {{"from", {"Places", "Places|France"}}, {"into", "Europe"}},
         {{"changed", 2}, {"listed", 0}}, {{1, {"Europe|Paris", "Sea"}}, {2, {"Europe", "Boats"}}},
         "Places|France|Paris", "Europe|Paris", "Merge Keywords"},
        {"merge_one_text", "keyword.merge", {{"from", "Boats"}, {"into", "Sea"}}, {{"changed", 2}, {"listed", 0}},
         {{2, {"Places|France", "Sea"}}, {3, {"Sea", "Paris"}}}, "Boats|Red", "Sea|Red", "Merge Keywords"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = library();
        s.library.view.filter.keyword = c.filter_before;
        // Taken before the command, as the state that undo must bring back.
        const auto catalog = s.library.catalog;
        const auto r = s.execute(c.command, c.params);
        ASSERT_TRUE(r) << message_of(r);
        EXPECT_EQ(*r, c.answer);
        for (const auto& [id, keywords] : c.photos) EXPECT_EQ(keywords_of(s, id), keywords) << id;
        EXPECT_EQ(s.library.view.filter.keyword, c.filter_after);
        // One command is one step, even when it merges several keywords. This has to be an ASSERT,
        // because back() on an empty list is undefined.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, c.undo_label);
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        // Compares the whole catalog, so keywords, photos and the keyword list must all return,
        // not just the photos named in the row.
        EXPECT_TRUE(s.library.catalog == catalog);
    }
}

// Renaming, deleting or merging a keyword that doesn't exist succeeds with zero counts, whereas
// edit and move refuse it. A blank parent means the top level, just like null, so Sea is already
// where it is asked to go. For the default parent, a missing `keyword` works as null, though a
// number is refused.
TEST(KeywordTree, NothingToChangeMakesNoUndoStep) {
    const struct {
        const char* command;
        json params;
        json answer;
    } cases[] = {
        {"keyword.rename", {{"from", "Nobody"}, {"to", "Else"}}, {{"changed", 0}, {"listed", 0}}},
        {"keyword.delete", {{"keyword", "Nobody"}}, {{"changed", 0}, {"listed", 0}}},
        {"keyword.move", {{"keyword", "Sea"}, {"parent", nullptr}}, {{"changed", 0}, {"listed", 0}}},
        {"keyword.move", {{"keyword", "Sea"}, {"parent", " "}}, {{"changed", 0}, {"listed", 0}}},
        {"keyword.edit", {{"keyword", "Sea"}}, {{"changed", 0}, {"listed", 0}}},
        {"keyword.merge", {{"from", {"Nobody"}}, {"into", "Sea"}}, {{"changed", 0}, {"listed", 0}}},
        {"keyword.setDefaultParent", {{"keyword", nullptr}}, {{"keyword", nullptr}}},
        {"keyword.setDefaultParent", json::object(), {{"keyword", nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + zorva::json::dump_text(c.params)));
        Session s = library();
        s.library.view.filter.keyword = "Sea";
        const auto before = state_of(s);
        const auto r = s.execute(c.command, c.params);
        ASSERT_TRUE(r) << message_of(r);
        // The zeros are answered in full, so a caller can read both counts without checking
        // whether they are there.
        EXPECT_EQ(*r, c.answer);
        EXPECT_EQ(state_of(s), before);
    }
}

TEST(KeywordTree, PurgeAndDefaultParent) {
    Session s = library();
    auto r = s.execute("keyword.purgeUnused", json::object());
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, json({{"purged", 2}}));  // People|Ana, Empty
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Purge Unused Keywords");
    // Purging again finds nothing and must not add a second step.
    EXPECT_EQ(s.execute("keyword.purgeUnused", json::object()).value(), json({{"purged", 0}}));
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);

    // Starts over, because the purge removed Ana and with her the parent People that the next part
    // needs.
    s = library();
    r = s.execute("keyword.setDefaultParent", {{"keyword", "people"}});
    ASSERT_TRUE(r) << message_of(r);
    // The answer has the spelling of the existing keyword, not the one typed. People serves as a
    // parent although it was never created by itself.
    EXPECT_EQ(*r, json({{"keyword", "People"}}));
    EXPECT_EQ(s.library.stacks.undo.back().label, "Put New Keywords Inside");
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "People"}}).value()["newKeywordsInside"], true);
    // Without "parent" a new keyword goes inside the default parent; with null, to the top.
    EXPECT_EQ(s.execute("keyword.create", {{"name", "Ben"}}).value(), json({{"keyword", "People|Ben"}}));
    EXPECT_EQ(s.execute("keyword.create", {{"name", "Top"}, {"parent", nullptr}}).value(), json({{"keyword", "Top"}}));
    // The parent is cleaned to Pets, which doesn't exist yet: a new keyword may name a parent
    // nobody has used. An explicit parent also wins over the default one, which is still People at
    // this point.
    EXPECT_EQ(s.execute("keyword.create", {{"name", "Cat"}, {"parent", " Pets | "}}).value(),
              json({{"keyword", "Pets|Cat"}}));
    EXPECT_EQ(s.execute("keyword.setDefaultParent", {{"keyword", nullptr}}).value(), json({{"keyword", nullptr}}));
    // The member is left out when it doesn't apply, not set to false, hence the test for its
    // presence.
    EXPECT_FALSE(s.execute("keyword.info", {{"keyword", "People"}}).value().contains("newKeywordsInside"));
}

// The parent is given in lower case, but the new path takes the spelling already in use,
// Places|France. The keyword goes to the end of each selected photo's list and to the front of the
// recent ones, in both places as a full path.
TEST(KeywordTree, CreateOnSelectedPhotosNotesItRecent) {
    Session s = library();
    select_ids(s, {2, 3}, 2);
    s.library.prefs.recent_keywords = {"Old"};
    const auto r = s.execute("keyword.create",
                             {{"name", " Quay "}, {"parent", "places|france"}, {"addToSelected", true},
                              {"synonyms", {" Dock ", " ", "Pier"}}, {"includeOnExport", false}, {"person", "yes"}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, json({{"keyword", "Places|France|Quay"}}));
    EXPECT_EQ(keywords_of(s, 2), (Texts{"Places|France", "Boats", "Places|France|Quay"}));
    EXPECT_EQ(keywords_of(s, 3), (Texts{"Sea", "Boats", "Paris", "Places|France|Quay"}));
    EXPECT_EQ(s.library.prefs.recent_keywords, (Texts{"Places|France|Quay", "Old"}));
    EXPECT_EQ(s.library.stacks.undo.back().label, "Create Keyword");
    const json info = s.execute("keyword.info", {{"keyword", "places|france|quay"}}).value();
    // Options that were not given come out as true for exporting. `person` was the text "yes",
    // which is no boolean and so counts as false, not as an error. The blank synonym is gone and
    // the others are trimmed.
    EXPECT_EQ(info, json({{"count", 2},
                          {"exportContaining", true},
                          {"exportSynonyms", true},
                          {"includeOnExport", false},
                          {"listed", true},
                          {"path", "Places|France|Quay"},
                          {"person", false},
                          {"synonyms", {"Dock", "Pier"}}}));
    // Without addToSelected the photos are untouched and nothing becomes recent.
    ASSERT_TRUE(s.execute("keyword.create", {{"name", "Alone"}}));
    // Still Quay and Old: the list would hold three entries if Alone had been noted.
    EXPECT_EQ(s.library.prefs.recent_keywords.size(), 2u);
}

// Sea was never created, so `listed` is false and the options are the defaults. It can still be
// looked up in any case, and `path` gives the spelling the photos have.
TEST(KeywordTree, InfoOfAKeywordOnlyPhotosCarry) {
    Session s = library();
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "SEA"}}).value(),
              json({{"count", 2},  // the deleted photo aside
                    {"exportContaining", true},
                    {"exportSynonyms", true},
                    {"includeOnExport", true},
                    {"listed", false},
                    {"path", "Sea"},
                    {"person", false},
                    {"synonyms", json::array()}}));
    // The count takes in keywords below: photo 1 through Places|France|Paris and photo 2 through
    // Places|France, although neither carries plain Places.
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "places"}}).value()["count"], 2);  // each photo once
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "People|Ana"}}).value()["person"], true);
}

TEST(KeywordTree, ListIsTheTreeWithCounts) {
    Session s = library();
    const json tree = s.execute("keyword.list", json::object()).value();
    ASSERT_TRUE(tree.is_array());
    Texts top;
    for (const auto& node : tree) top.push_back(node["path"]);
    // People appears as a node because Ana is below it. Hidden does not, since the one photo
    // carrying it is deleted.
    EXPECT_EQ(top, (Texts{"Boats", "Empty", "Paris", "People", "Places", "Sea"}));
    // The index relies on the order checked just above, in which Places is fifth.
    const json& places = tree[4];
    EXPECT_EQ(places["count"], 2);
    EXPECT_EQ(places["children"][0]["path"], "Places|France");
    // A keyword with nothing below it has an empty list of children, not a missing one. Its count
    // is 1, for photo 1 alone, because the top-level Paris on photo 3 is a different keyword.
    EXPECT_EQ(places["children"][0]["children"][0], json({{"children", json::array()}, {"count", 1},
                                                           {"name", "Paris"}, {"path", "Places|France|Paris"}}));
}

// Keywords the given photo already has are left out, prefix or not: for photo 3, "pa" matches
// Paris too, but only Places|France|Paris is offered. For photo 2 and "a", People|Ana leads
// because its last level starts with the letter, although no photo uses it. Sea follows with two
// photos, and then the two named Paris, tied at one each and ordered by path.
TEST(KeywordTree, SuggestionOrder) {
    const struct {
        const char* name;
        json params;
        Texts answer;
    } cases[] = {
        // Photo 1 has Places|France|Paris and Sea: photo 3 shares Sea, so Boats and Paris
        // co-occur; then by use, ties by lower-cased path. People is not a keyword of its own,
        // and the deleted photo's Hidden is no candidate.
        {"co_occurring_first", {{"ids", {1}}}, {"Boats", "Paris", "Places|France", "Empty", "People|Ana"}},
        {"limit", {{"ids", {1}}, {"limit", 2}}, {"Boats", "Paris"}},
        {"limit_zero", {{"ids", {1}}, {"limit", 0}}, {}},
        {"negative_limit_is_twelve", {{"ids", {1}}, {"limit", -1}},
         {"Boats", "Paris", "Places|France", "Empty", "People|Ana"}},
        {"fractional_limit_is_twelve", {{"ids", {1}}, {"limit", 1.5}},
         {"Boats", "Paris", "Places|France", "Empty", "People|Ana"}},
        // A prefix: starting (the path or its last level) before containing, then by use.
        {"prefix", {{"ids", {3}}, {"prefix", " PA "}}, {"Places|France|Paris"}},
        {"prefix_last_level_and_contains", {{"ids", {2}}, {"prefix", "a"}},
         {"People|Ana", "Sea", "Paris", "Places|France|Paris"}},
        {"gathered_from_the_selection", json::object(), {"Boats", "Paris", "Places|France", "Empty", "People|Ana"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // library() leaves photo 1 selected, so the row without `ids` must give the same answer as
        // the one that names photo 1.
        Session s = library();
        const auto r = s.execute("keyword.suggest", c.params);
        ASSERT_TRUE(r) << message_of(r);
        // Arrays are compared item by item, so this checks the ranking and not just which keywords
        // are offered. An empty list becomes an empty array and not null, as the limit of zero
        // needs.
        EXPECT_EQ(*r, json(c.answer));
    }
}

}  // namespace
}  // namespace keyword_tree
