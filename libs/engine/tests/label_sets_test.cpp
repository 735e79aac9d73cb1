// Colour-label names and sets: the record and its two JSON forms, the JSON pieces the menus
// read, the six commands with their undo steps, and the saved sets in prefs.json.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"
#include "zorva/json/value_dump.h"

namespace label_sets {
namespace {

using nlohmann::json;
using zorva::engine::Session;
using zorva::engine::cmd::manage::LabelSet;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace manage = zorva::engine::cmd::manage;

using Names = std::array<std::string, 5>;
using Custom = std::map<zm::ColorLabel, std::string>;

// Sets custom names straight on the catalog instead of through a command, so the undo stack stays
// empty and the tests can count the steps of the command under test alone.
void name_labels(Session& s, const Custom& custom) {
    // A failed assertion here returns from this helper but not from the test that called it, so
    // the caller would run on with part of the names set.
    for (const auto& [label, name] : custom) ASSERT_TRUE(s.library.catalog.apply(zo::SetLabelName{label, name}));
}

// The five names come in the order red, yellow, green, blue, purple, with an empty string for a
// label that has no custom name. The expected arrays below rely on that order.
Names names_of(const Session& s) { return manage::current_label_names(s.library.catalog); }

// Keeps the order of the list in prefs and any names that repeat, so a test can tell a set
// replaced in place from one removed and added at the end.
std::vector<std::string> saved_names(const Session& s) {
    std::vector<std::string> out;
    for (const auto& set : s.library.prefs.label_sets) out.push_back(set.name);
    return out;
}

// Folds success and failure into one string, so a table row needs a single expected text. An
// outcome that succeeds where an error was expected then shows up as a plain text mismatch.
std::string answer_of(const zorva::engine::cmd::Outcome& r) { return r ? zorva::json::dump_text(*r) : r.error().message(); }

// The names of the built-in set "Review", by label from red to purple. The listing test checks
// this copy against the program's own set; the command tests then use it as the expected result.
const Names REVIEW = {"Reject", "Needs Work", "Approved", "Retouch", "Print"};

// Each row parses one text and either equals the same record or fails with a message that contains
// the given fragment. The object form passes over an unknown key such as "other", while a repeated
// "name" is refused.
TEST(LabelSetRecord, ReadsBothFormsAndRefusesBrokenOnes) {
    struct Case {
        const char* name;
        const char* text;
        std::string error;  // empty: reads as `want`
    };
    // A list of names must hold exactly five. Too short and too long fail with different messages:
    // four entries give "invalid length 4", six give "trailing characters".
    const Case cases[] = {
        {"object", R"({"name": "Trip", "names": ["a", "", "c", "", ""], "other": 1})", ""},
        {"array", R"(["Trip", ["a", "", "c", "", ""]])", ""},
        {"four_names", R"({"name": "Trip", "names": ["a", "", "c", ""]})", "invalid length 4"},
        {"six_names", R"({"name": "Trip", "names": ["a", "", "c", "", "", ""]})", "trailing characters"},
        {"no_names", R"({"name": "Trip"})", "missing field `names`"},
        {"no_name", R"({"names": ["a", "", "c", "", ""]})", "missing field `name`"},
        {"number_in_names", R"({"name": "Trip", "names": ["a", 3, "c", "", ""]})", "invalid type: integer `3`"},
        {"name_not_text", R"({"name": 7, "names": ["a", "", "c", "", ""]})", "invalid type: integer `7`"},
        {"name_twice", R"({"name": "A", "name": "B", "names": ["", "", "", "", ""]})", "duplicate field `name`"},
        {"not_a_record", R"(3)", "invalid type: integer `3`, expected struct LabelSet"},
    };
    // Empty strings are real entries here: they hold the places of yellow, blue and purple, so "c"
    // stays at index 2, green.
    const LabelSet want{"Trip", {"a", "", "c", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = zorva::json::from_text<LabelSet>(c.text);
        if (c.error.empty()) {
            // An assertion rather than an expectation, because the next line reads through the
            // result. It ends the whole test, so later rows do not run after a failure.
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(*read, want);
        } else {
            ASSERT_FALSE(read);
            // Looks for a fragment, since the full message may say more than the row spells out,
            // such as what was expected or where the reading stopped.
            EXPECT_NE(read.error().message().find(c.error), std::string::npos) << read.error().message();
        }
    }
    // Writing uses the object form without spaces, whichever of the two forms was read, and the
    // unknown key from the first row is not part of the record.
    EXPECT_EQ(zorva::json::to_text(want), R"({"name":"Trip","names":["a","","c","",""]})");
}

TEST(LabelSetJson, NamesAndListingFromTheCatalog) {
    Session s;
    name_labels(s, {{zm::ColorLabel::Yellow, "Maybe"}});
    EXPECT_EQ(names_of(s), (Names{"", "Maybe", "", "", ""}));
    // Each entry has the label's key, its custom name or null, and the name to show. The last
    // falls back to the colour's own name: yellow shows "Maybe", red without a custom name shows
    // "Red".
    const json names = manage::label_names_json(s.library.catalog);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], zorva::json::parse_text(R"({"custom": null, "label": "red", "name": "Red"})"));
    EXPECT_EQ(names[1], zorva::json::parse_text(R"({"custom": "Maybe", "label": "yellow", "name": "Maybe"})"));
    EXPECT_EQ(names[4], zorva::json::parse_text(R"({"custom": null, "label": "purple", "name": "Purple"})"));

    // Saved sets follow the built-in ones and are never flagged built-in, whatever their names.
    s.library.prefs.label_sets = {{"Review", {"", " Maybe ", "", "", ""}}};
    // The saved set shares its name with a built-in one but not its five names. The catalog has
    // only "Maybe" on yellow, so the current set can match just the saved "Review", and only if "
    // Maybe " is trimmed before comparing. The listing itself still gives the spaces as saved.
    const json listing = manage::label_sets_json(s);
    // Two built-in sets, Colors and Review, and then the saved one.
    ASSERT_EQ(listing["sets"].size(), 3u);
    EXPECT_EQ(listing["sets"][0], zorva::json::parse_text(R"({"builtin": true, "name": "Colors", "names": ["", "", "", "", ""]})"));
    EXPECT_EQ(listing["sets"][1]["builtin"], true);
    EXPECT_EQ(listing["sets"][1]["names"], json(REVIEW));
    EXPECT_EQ(listing["sets"][2],
              zorva::json::parse_text(R"({"builtin": false, "name": "Review", "names": ["", " Maybe ", "", "", ""]})"));
    EXPECT_EQ(listing["current"], "Review");  // the saved one, its names trimmed
    // The eleven characters are the opening brace, the nine of the quoted key and the colon, so
    // "current" is written ahead of "sets".
    EXPECT_EQ(zorva::json::dump_text(listing).substr(0, 11), R"({"current":)");

    Session plain;
    // A catalog without custom names has five empty names, which is exactly the set Colors.
    EXPECT_EQ(manage::label_sets_json(plain)["current"], "Colors");
    name_labels(plain, {{zm::ColorLabel::Blue, "Odd"}});
    // One name that fits no set is enough to make the current set null, although the other four
    // labels still agree with Colors.
    EXPECT_TRUE(manage::label_sets_json(plain)["current"].is_null());
}

// Runs one command per row on a new session and compares its answer, the label names, the saved
// sets and the undo stack. Refused commands are checked the same way, so a row with an error also
// proves that nothing was changed before the refusal.
TEST(LabelCommands, CasesOfNamesAndSets) {
    struct Case {
        const char* name;
        // Custom names set before the command runs; labels left out of the map have none.
        Custom before;
        std::vector<LabelSet> saved;
        const char* command;
        // In nlohmann's braces a list of pairs that start with a string becomes an object. A real
        // array and an empty object therefore have to be spelled json::array and json::object.
        json params;
        std::string answer;  // the result's JSON text or the error
        Names after;
        std::vector<std::string> saved_after;
        // Zero both for a command that changes no name and for saving or deleting a set, as those
        // touch the settings and not the catalog.
        std::size_t undo_steps;
        // Compared only when a step is expected. For a set it carries the set's own spelling, so
        // applying "review" gives "Label Set: Review".
        std::string undo_label;
    };
    using L = zm::ColorLabel;
    const Names none{};
    const Custom stop{{L::Red, "Stop"}, {L::Green, "Go"}};
    const Names stop_names{"Stop", "", "Go", "", ""};
    // Two sets whose names differ only in case. They are put straight into prefs, since
    // label.saveSet would replace the first with the second instead of keeping both.
    const std::vector<LabelSet> trips = {{"trip", {"a", "", "", "", ""}}, {"TRIP", {"b", "", "", "", ""}}};
    // A label is cleared by null, an empty string, a number, or its own colour name in any case
    // and with spaces around it. "changed" counts labels whose stored name differs afterwards: in
    // "Mine", " Own " becomes "Own" and "yellow" on yellow is no custom name, so the count is 1.
    // One unknown colour refuses the whole request, and "red" keeps "Stop". Set names ignore case
    // throughout, but spaces are trimmed only when saving; applying or deleting " Review" or "
    // Trip " finds nothing.
    const Case cases[] = {
        {"padded_own_name_clears", stop, {}, "label.setNames", {{"names", {{"red", " Red "}}}}, R"({"changed":1})",
         {"", "", "Go", "", ""}, {}, 1, "Edit Label Names"},
        {"own_name_in_capitals_clears", stop, {}, "label.setNames", {{"names", {{"red", "RED"}}}}, R"({"changed":1})",
         {"", "", "Go", "", ""}, {}, 1, "Edit Label Names"},
        {"number_clears", stop, {}, "label.setNames", {{"names", {{"green", 5}}}}, R"({"changed":1})",
         {"Stop", "", "", "", ""}, {}, 1, "Edit Label Names"},
        {"null_and_empty_clear", stop, {}, "label.setNames", {{"names", {{"green", nullptr}, {"red", ""}}}},
         R"({"changed":2})", none, {}, 1, "Edit Label Names"},
        {"keys_ignore_ascii_case_and_names_are_trimmed", {}, {}, "label.setNames",
         {{"names", {{"BLUE", "  Sky "}, {"Purple", "Print"}}}}, R"({"changed":2})", {"", "", "", "Sky", "Print"}, {},
         1, "Edit Label Names"},
        {"same_name_changes_nothing", stop, {}, "label.setNames", {{"names", {{"red", "Stop"}, {"blue", ""}}}},
         R"({"changed":0})", stop_names, {}, 0, ""},
        {"unknown_colour_changes_nothing", stop, {}, "label.setNames",
         {{"names", {{"red", "New"}, {"crimson", "x"}}}},
         "invalid parameters for `label.setNames`: unknown label `crimson`", stop_names, {}, 0, ""},
        {"padded_colour_key_is_unknown", stop, {}, "label.setNames", {{"names", {{"red ", "x"}}}},
         "invalid parameters for `label.setNames`: unknown label `red `", stop_names, {}, 0, ""},
        {"names_not_an_object", stop, {}, "label.setNames", {{"names", json::array({"red"})}},
         "invalid parameters for `label.setNames`: missing `names`", stop_names, {}, 0, ""},
        {"apply_review_in_lower_case", {}, {}, "label.applySet", {{"name", "review"}}, R"({"changed":5})", REVIEW, {},
         1, "Label Set: Review"},
        {"apply_colors_clears_all", stop, {}, "label.applySet", {{"name", "Colors"}}, R"({"changed":2})", none, {}, 1,
         "Label Set: Colors"},
        {"apply_current_set_changes_nothing", {}, {}, "label.applySet", {{"name", "colors"}}, R"({"changed":0})",
         none, {}, 0, ""},
        {"apply_picks_the_first_of_equal_names", {}, trips, "label.applySet", {{"name", "Trip"}},
         R"({"changed":1})", {"a", "", "", "", ""}, {"trip", "TRIP"}, 1, "Label Set: trip"},
        {"apply_saved_set_names_trimmed", {}, {{"Mine", {" Own ", "yellow", "", "", ""}}}, "label.applySet",
         {{"name", "MINE"}}, R"({"changed":1})", {"Own", "", "", "", ""}, {"Mine"}, 1, "Label Set: Mine"},
        {"apply_unknown_set", {}, {}, "label.applySet", {{"name", "Nope"}},
         "invalid parameters for `label.applySet`: no label set `Nope`", none, {}, 0, ""},
        {"apply_padded_name_is_unknown", {}, {}, "label.applySet", {{"name", " Review"}},
         "invalid parameters for `label.applySet`: no label set ` Review`", none, {}, 0, ""},
        {"apply_without_name", {}, {}, "label.applySet", {{"name", 3}},
         "invalid parameters for `label.applySet`: missing `name`", none, {}, 0, ""},
        {"save_trims_the_name", stop, {}, "label.saveSet", {{"name", "  Trip "}}, R"({"name":"Trip"})", stop_names,
         {"Trip"}, 0, ""},
        {"save_replaces_in_place_with_new_capitals", stop, {{"A", {}}, {"Trip", {}}, {"Z", {}}}, "label.saveSet",
         {{"name", "TRIP"}}, R"({"name":"TRIP"})", stop_names, {"A", "TRIP", "Z"}, 0, ""},
        {"save_builtin_name", stop, {}, "label.saveSet", {{"name", " colors "}},
         "invalid parameters for `label.saveSet`: `colors` is a built-in set", stop_names, {}, 0, ""},
        {"save_blank_name", stop, {}, "label.saveSet", {{"name", " \t"}},
         "invalid parameters for `label.saveSet`: missing `name`", stop_names, {}, 0, ""},
        {"delete_padded_name_finds_nothing", {}, {{"Trip", {}}}, "label.deleteSet", {{"name", " Trip "}},
         "invalid parameters for `label.deleteSet`: no user label set ` Trip `", none, {"Trip"}, 0, ""},
        {"delete_builtin", {}, {}, "label.deleteSet", {{"name", "Review"}},
         "invalid parameters for `label.deleteSet`: no user label set `Review`", none, {}, 0, ""},
        {"delete_removes_every_equal_name", {}, {{"A", {}}, trips[0], trips[1]}, "label.deleteSet",
         {{"name", "tRiP"}}, R"({"deleted":"tRiP"})", none, {"A"}, 0, ""},
        {"delete_without_name", {}, {}, "label.deleteSet", json::object(),
         "invalid parameters for `label.deleteSet`: missing `name`", none, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each row, so names, saved sets and undo steps cannot leak into the
        // next one.
        Session s;
        name_labels(s, c.before);
        // Replaces the list directly, which also allows sets with equal names or with padding
        // inside their names.
        s.library.prefs.label_sets = c.saved;
        EXPECT_EQ(answer_of(s.execute(c.command, c.params)), c.answer);
        EXPECT_EQ(names_of(s), c.after);
        EXPECT_EQ(saved_names(s), c.saved_after);
        // Must stop the test on a mismatch, because the next check reads the last step and an
        // empty stack has none.
        ASSERT_EQ(s.library.stacks.undo.size(), c.undo_steps);
        if (c.undo_steps > 0) {
            EXPECT_EQ(s.library.stacks.undo.back().label, c.undo_label);
        }
    }
}

// Follows one set through apply, undo and redo. Red and blue start with names of their own and the
// other three without, so undo has to bring back both old names and empty ones.
TEST(LabelCommands, ReviewUndoneRestoresAllFiveNamesInOneStep) {
    Session s;
    name_labels(s, {{zm::ColorLabel::Red, "Out"}, {zm::ColorLabel::Blue, "Sky"}});
    const Names before = names_of(s);
    ASSERT_TRUE(s.execute("label.applySet", {{"name", "review"}}));
    EXPECT_EQ(names_of(s), REVIEW);
    EXPECT_EQ(manage::label_sets_json(s)["current"], "Review");
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(names_of(s), before);
    // Empty after a single undo, so the five changes were one step; separate steps would have left
    // four behind.
    EXPECT_TRUE(s.library.stacks.undo.empty());
    ASSERT_TRUE(s.execute("edit.redo", json::object()));
    EXPECT_EQ(names_of(s), REVIEW);

    // Applying Colors is the way back to no custom names, which the green entry below shows with a
    // null custom name.
    ASSERT_TRUE(s.execute("label.applySet", {{"name", "Colors"}}));
    EXPECT_EQ(manage::label_sets_json(s)["current"], "Colors");
    const auto names = s.execute("label.names", json::object());
    ASSERT_TRUE(names);
    EXPECT_EQ((*names)[2], zorva::json::parse_text(R"({"custom": null, "label": "green", "name": "Green"})"));
}

// Checks the settings file from outside: Python reads it instead of the program's own parser, so a
// mistake shared by writer and reader would still show.
TEST(LabelCommands, SavedSetsInPrefsFileReadByPython) {
    samples::LibraryDir dir;
    Session s;
    dir.open(s);
    name_labels(s, {{zm::ColorLabel::Red, "Out"}, {zm::ColorLabel::Purple, "Print"}});
    ASSERT_TRUE(s.execute("label.saveSet", {{"name", "First"}}));
    // From here on the catalog has Review's names, so Second and Third are saved with those,
    // unlike First, which took "Out" and "Print".
    ASSERT_TRUE(s.execute("label.applySet", {{"name", "Review"}}));
    ASSERT_TRUE(s.execute("label.saveSet", {{"name", "Second"}}));
    ASSERT_TRUE(s.execute("label.saveSet", {{"name", "Third"}}));
    ASSERT_TRUE(s.execute("label.deleteSet", {{"name", "second"}}));
    // Replaces First where it stands: it takes the new capitals and the current names but stays
    // ahead of Third. That is why the expected output has FIRST first, with Review's names.
    ASSERT_TRUE(s.execute("label.saveSet", {{"name", "FIRST"}}));

    const auto script = dir / "sets.py";
    // Prints one line per set. Python's json.dumps puts a space after each comma, which the
    // expected text has to match.
    zorva_test::write_text(script,
                           "import json, sys\n"
                           "for s in json.load(open(sys.argv[1], encoding='utf-8'))['labelSets']:\n"
                           "    print(json.dumps([s['name'], s['names']]))\n");
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(script.string(), zorva_test::shell_quote(dir / "prefs.json"), out));
    EXPECT_EQ(out,
              "[\"FIRST\", [\"Reject\", \"Needs Work\", \"Approved\", \"Retouch\", \"Print\"]]\n"
              "[\"Third\", [\"Reject\", \"Needs Work\", \"Approved\", \"Retouch\", \"Print\"]]\n");

    // Opened again, the library lists the saved sets after the built-in ones.
    Session again;
    dir.open(again);
    EXPECT_EQ(saved_names(again), (std::vector<std::string>{"FIRST", "Third"}));
}

// A command whose settings write fails reports the error but does not take its change back. Memory
// is then ahead of the file until a later write succeeds.
TEST(LabelCommands, FailedSettingsWriteKeepsTheChangeInMemory) {
    samples::LibraryDir dir;
    Session s;
    dir.open(s);
    ASSERT_TRUE(s.execute("label.saveSet", {{"name", "Kept"}}));
    // Taken after the one successful save, as the text the file must still have after each
    // failure.
    const auto on_disk = dir.text("prefs.json");
    // Fails writes by name, so only prefs.json is affected.
    dir.log->fail_write = [](const std::string& name) { return name == "prefs.json"; };
    struct Case {
        const char* name;
        const char* command;
        json params;
        std::vector<std::string> saved_after;
    };
    // The rows share one session and depend on their order: the first turns Kept into Kept and
    // New, the second removes Kept and leaves New.
    const Case cases[] = {
        {"save", "label.saveSet", {{"name", "New"}}, {"Kept", "New"}},
        {"delete", "label.deleteSet", {{"name", "kept"}}, {"New"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = s.execute(c.command, c.params);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find("disk full"), std::string::npos) << r.error().message();
        EXPECT_EQ(saved_names(s), c.saved_after);
        EXPECT_EQ(dir.text("prefs.json"), on_disk);
    }
    // Once writes work again, the next save writes what memory holds.
    dir.log->fail_write = [](const std::string&) { return false; };
    // One good save writes the whole list, so it also carries the earlier addition of New and the
    // removal of Kept, both of which had failed to reach the disk.
    ASSERT_TRUE(s.execute("label.saveSet", {{"name", "Last"}}));
    Session again;
    dir.open(again);
    EXPECT_EQ(saved_names(again), (std::vector<std::string>{"New", "Last"}));
}

}  // namespace
}  // namespace label_sets
