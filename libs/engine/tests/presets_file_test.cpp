/*
 * Checks how a session's presets and profile lists are written to presets.json and read back. Most
 * tests start from a session with two built-in presets, open a scratch library with it, change the
 * session directly and call save_presets. Opening replaces whatever the session held from before
 * with what the file says, and drops the entries that do not fit. Before saving a changed preset
 * list the tests take a new generation, while the profile lists are changed without one. The
 * directory's write counter then tells whether a save reached the disk.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "library_samples.h"
#include "python_ref.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/session.h"

namespace {

using samples::LibraryDir;
using zorva::develop::presets::Preset;
using zorva::engine::Session;
namespace library = zorva::engine::library;

// Name and settings follow from the id, so a test needs to state only what it is about. The two
// flags are passed as builtin, favorite but stored the other way round, favorite first.
Preset preset(std::string id, bool builtin = false, bool favorite = false) {
    return Preset{id, "Name " + id, "Group", nlohmann::json{{"exposure", 0.5}}, favorite, builtin};
}

// A session whose preset list holds the built-in presets "bw" and "warm", as the program's
// own list would.
Session with_builtins() {
    Session s;
    s.library.presets.presets = {preset("bw", true), preset("warm", true)};
    return s;
}

// Puts order, ids and flags into short strings: "*" marks a favourite and "+" a preset that is not
// built in, so "a*+" is a favourite of the user's.
std::vector<std::string> ids(const Session& s) {
    std::vector<std::string> out;
    for (const auto& p : s.library.presets.presets)
        out.push_back(p.id + (p.favorite ? "*" : "") + (p.builtin ? "" : "+"));
    return out;
}

// Imported LUT profiles l1 to l7 (records need all four members).
const std::string LUTS_PREFS = [] {
    // Seven profiles are more than the recent list keeps, which lets the loading test see it cut.
    // Ids missing here count as gone.
    std::string out = R"({"lutProfiles": [)";
    for (int i = 1; i <= 7; ++i) {
        if (i > 1) out += ", ";
        out += R"({"id": "l)" + std::to_string(i) + R"(", "name": "L", "group": "G", "file": "/luts/l.cube"})";
    }
    return out + "]}";
}();

TEST(PresetsFile, DefaultsAndAFilledListInTheFileForm) {
    Session s = with_builtins();
    // No library is opened: the text depends on the session's lists alone. Built-in presets are
    // not written out, so "user" stays empty although the session holds two.
    EXPECT_EQ(library::presets_json(s), R"({
  "user": [],
  "favorites": [],
  "profileFavorites": [],
  "profileRecent": []
})");
    // A built-in favourite appears by its id under "favorites", as it has no record of its own in
    // the file. A user preset carries the flag inside its record.
    s.library.presets.presets[1].favorite = true;
    s.library.presets.presets.push_back(preset("mine"));
    s.library.profile_favorites = {"l1"};
    s.library.profile_recents = {"l2", "l1"};
    EXPECT_EQ(library::presets_json(s), R"({
  "user": [
    {
      "id": "mine",
      "name": "Name mine",
      "group": "Group",
      "settings": {
        "exposure": 0.5
      },
      "favorite": false,
      "builtin": false
    }
  ],
  "favorites": [
    "warm"
  ],
  "profileFavorites": [
    "l1"
  ],
  "profileRecent": [
    "l2",
    "l1"
  ]
})");
}

TEST(PresetsFile, LoadingKeepsBuiltInsFirstAndTheFirstOfEachId) {
    LibraryDir dir;
    dir.put("prefs.json", LUTS_PREFS);
    // "bw" collides with a built-in preset and the second "a" with the first, so both are dropped.
    // "b" is kept but loses its claim to be built in. "BW" matches nothing, because ids are
    // compared with their case.
    dir.put("presets.json", R"({
        "user": [
          {"id": "bw", "name": "mine too", "group": "", "settings": {}},
          {"id": "a", "name": "first a", "group": "", "settings": {}, "favorite": true},
          {"id": "a", "name": "second a", "group": "", "settings": {}},
          {"id": "b", "name": "claims to be built in", "group": "", "settings": {}, "builtin": true}
        ],
        "favorites": ["warm", "nothing-like-it", "BW"],
        "profileFavorites": ["l3", "gone", "l1"],
        "profileRecent": ["l1", "gone", "l2", "l3", "l4", "l5", "l6", "l7"]
    })");
    Session s = with_builtins();
    // Flags and presets left from an earlier library must vanish on opening: "bw" is no favourite
    // in this file and "older" does not occur in it.
    s.library.presets.presets[0].favorite = true;         // of a library opened before
    s.library.presets.presets.push_back(preset("older"));  // ditto
    dir.open(s);
    EXPECT_EQ(ids(s), (std::vector<std::string>{"bw", "warm*", "a*+", "b+"}));
    EXPECT_EQ(s.library.presets.presets[2].name, "first a");
    EXPECT_EQ(s.library.profile_favorites, (std::vector<std::string>{"l3", "l1"}));
    // "gone" is no known profile and drops out. Of the remaining seven the first five are kept, so
    // l6 and l7 fall off the end.
    EXPECT_EQ(s.library.profile_recents, (std::vector<std::string>{"l1", "l2", "l3", "l4", "l5"}));

    // Changed once, the file is written without what was dropped.
    s.library.profile_favorites.push_back("l7");
    library::save_presets(s);
    const std::string written = dir.text("presets.json").value();
    EXPECT_EQ(written.find("nothing-like-it"), std::string::npos);
    EXPECT_EQ(written.find("second a"), std::string::npos);
    EXPECT_EQ(written.find("mine too"), std::string::npos);
    // Only the false flag was refused, so the preset itself is still written.
    EXPECT_NE(written.find("claims to be built in"), std::string::npos);
    EXPECT_NE(written.find("\"favorites\": [\n    \"warm\"\n  ],"), std::string::npos) << written;

    std::string out;
    // The key order is read by a script, because nlohmann::json sorts the keys of an object when
    // it parses one and would hide the order in the file.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/json_keys.py",
                                       zorva_test::shell_quote(dir / "presets.json"), out));
    EXPECT_EQ(out.substr(0, out.find('\n')), ": user,favorites,profileFavorites,profileRecent");
    EXPECT_NE(out.find("/user/0: id,name,group,settings,favorite,builtin"), std::string::npos) << out;
}

TEST(PresetsFile, WithoutAFileOnlyBuiltInsWithoutFavourites) {
    // An empty file, a file whose "user" has the wrong type, and no file at all must end alike.
    // "(none)" is a marker for the last case and is never written.
    for (const std::string& text : {std::string(""), std::string("{\"user\": 3}"), std::string("(none)")}) {
        LibraryDir dir;
        if (text != "(none)") dir.put("presets.json", text);
        Session s = with_builtins();
        // The session is filled with leftovers first. An opening that merely gave up on the bad
        // file would leave them in place.
        s.library.presets.presets[1].favorite = true;
        s.library.presets.presets.push_back(preset("older"));
        s.library.profile_favorites = {"x"};
        s.library.profile_recents = {"y"};
        dir.open(s);
        EXPECT_EQ(ids(s), (std::vector<std::string>{"bw", "warm"})) << text;
        EXPECT_TRUE(s.library.profile_favorites.empty());
        EXPECT_TRUE(s.library.profile_recents.empty());
    }
}

TEST(PresetsFile, WrittenAtMostOncePerChange) {
    LibraryDir dir;
    Session s = with_builtins();
    dir.open(s);
    library::save_presets(s);
    EXPECT_EQ(dir.writes("presets.json"), 0);  // nothing changed since opening

    s.library.presets.presets.push_back(preset("mine"));
    // Tells save_presets that the preset list has changed.
    s.library.presets.generation = zorva::engine::presets::take_preset_generation();
    library::save_presets(s);
    library::save_presets(s);
    // The second save finds nothing new since the first, so there is one write for the two calls.
    EXPECT_EQ(dir.writes("presets.json"), 1);

    // A change and its reversal: new generations, the same bytes as those written.
    s.library.presets.presets[0].favorite = true;
    s.library.presets.generation = zorva::engine::presets::take_preset_generation();
    s.library.presets.presets[0].favorite = false;
    s.library.presets.generation = zorva::engine::presets::take_preset_generation();
    library::save_presets(s);
    // The generation moved twice, yet the text came out as before, so the file was left alone.
    EXPECT_EQ(dir.writes("presets.json"), 1);

    // The profile lists have no generation of their own, and a change to them must still be
    // noticed.
    s.library.profile_recents = {"p"};
    library::save_presets(s);
    EXPECT_EQ(dir.writes("presets.json"), 2);
}

TEST(PresetsFile, AChangeAndItsReversalWriteOnceWhenNothingWasWrittenYet) {
    LibraryDir dir;
    // Put there by the test and not by the session, so it does not count as a write and the
    // session has no text of its own to compare with.
    dir.put("presets.json", R"({"favorites": ["bw"]})");
    Session s = with_builtins();
    dir.open(s);
    s.library.presets.presets[0].favorite = false;
    s.library.presets.generation = zorva::engine::presets::take_preset_generation();
    s.library.presets.presets[0].favorite = true;
    s.library.presets.generation = zorva::engine::presets::take_preset_generation();
    library::save_presets(s);
    library::save_presets(s);
    // The list is back to what was loaded, but the generation has moved and nothing was written
    // yet, so the first save writes. The second finds the same state and does not.
    EXPECT_EQ(dir.writes("presets.json"), 1);
}

TEST(PresetsFile, AFailedWriteIsTriedAgainAtTheNextPersist) {
    LibraryDir dir;
    Session s = with_builtins();
    dir.open(s);
    dir.log->fail_write = [](const std::string&) { return true; };
    s.library.profile_favorites = {"x"};
    library::save_presets(s);
    EXPECT_EQ(dir.text("presets.json"), std::nullopt);
    dir.log->fail_write = [](const std::string&) { return false; };
    // Nothing has changed since the failed attempt. The write happens only if that attempt was not
    // noted as done.
    library::save_presets(s);
    EXPECT_EQ(dir.writes("presets.json"), 1);
}

TEST(PresetsFile, AProtectedFileStaysUntouched) {
    LibraryDir dir;
    // A directory under the file's name cannot be read as a file, which makes the library mark the
    // name as not to be written.
    std::filesystem::create_directory(dir / "presets.json");
    Session s = with_builtins();
    dir.open(s);
    EXPECT_EQ(s.library.storage->keep_unwritten, std::vector<std::string>{"presets.json"});
    // Each round makes a real change with a new generation, so the protection alone is what holds
    // the writes back.
    for (int i = 0; i < 3; ++i) {
        s.library.presets.presets.push_back(preset("p" + std::to_string(i)));
        s.library.presets.generation = zorva::engine::presets::take_preset_generation();
        library::save_presets(s);
    }
    EXPECT_EQ(dir.writes("presets.json"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "presets.json"));
}

}  // namespace
