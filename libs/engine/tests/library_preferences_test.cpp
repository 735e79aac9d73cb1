// The library's preferences by command: each import key's rule, the per-camera list, the two
// numbers and their caps, what is saved and when, and a refused save that keeps the values.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "library_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/preview/cache.h"
#include "zorva/preview/disk.h"

namespace library_prefs {
namespace {

using library_cmds::message_of;
using nlohmann::json;
using samples::LibraryDir;
using zorva::engine::Session;
namespace zi = zorva::engine::import;

// Compared as the whole message: a refused save does not get the "invalid parameters" prefix that
// a refused parameter gets.
constexpr const char* REFUSED_SAVE =
    "prefs: prefs.json couldn't be read when the library opened, so it isn't overwritten; reopen the library to "
    "save preferences";

// Two develop presets and two metadata presets to point at.
void add_presets(Session& s) {
    // Develop presets are referred to by id, compared exactly, and metadata presets by name,
    // whatever the case. Both kinds are put straight into memory, so prefs.json does not exist
    // until a command saves it.
    s.library.presets.presets.push_back({"user.warm", "Warm"});
    s.library.presets.presets.push_back({"user.cool", "Cool"});
    s.library.prefs.metadata_presets.push_back({"Studio", json{{"creator", "Ana"}}});
    s.library.prefs.metadata_presets.push_back({"Trips", json{{"city", "Porto"}}});
}

// Every import default set, so that a clearing shows.
zi::ImportDefaults filled_defaults() {
    zi::ImportDefaults d;
    d.raw_preset = "user.warm";
    d.per_camera = true;
    // One camera with a preset and one without, so both forms of an entry are covered; the missing
    // preset appears as null in the JSON.
    d.cameras = {{"Canon EOS R5", "user.cool"}, {"Nikon Z 8", std::nullopt}};
    d.other_preset = "user.cool";
    d.copyright = "Ana";
    d.creator = "Ana Ruiz";
    d.metadata_preset = "Studio";
    d.auto_folder = "/watched";
    d.auto_copy = true;
    d.auto_album = "Incoming";
    d.show_on_card = true;
    return d;
}

class LibraryPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        // Opening comes first, as it sets up the session's library; the presets and defaults are
        // then laid over it in memory.
        dir.open(s);
        add_presets(s);
        s.library.prefs.import_defaults = filled_defaults();
    }
    // A missing file is read as an empty object and a missing key as null, so a save that did not
    // happen shows up as a failed comparison and not as an exception.
    json saved_import() const { return zorva::json::parse_text(dir.text("prefs.json").value_or("{}")).value("import", json()); }

    // Declared before the session so that it is destroyed after it, and the folder is still there
    // while the session is taken down.
    LibraryDir dir;
    Session s;
};

TEST_F(LibraryPreferences, WithoutParametersItAnswersAndSavesNothing) {
    // A null for a top-level key counts as not given. Inside `import` it is different: a null
    // `rawPreset` clears that preset.
    for (const json& params : {json(nullptr), json::object(), json{{"import", nullptr}, {"cacheMb", nullptr}}}) {
        SCOPED_TRACE(zorva::json::dump_text(params));
        const auto r = s.execute("library.preferences", params);
        ASSERT_TRUE(r) << message_of(r);
        EXPECT_EQ((*r)["cacheMb"], 2048);  // stored 0: the default
        EXPECT_EQ((*r)["forgetLocalDays"], 30);
        EXPECT_EQ((*r)["persistent"], true);
        EXPECT_EQ((*r)["xmp"], json({{"autoWrite", false}, {"naming", "stem"}}));
        EXPECT_EQ((*r)["import"], zorva::json::to_value(filled_defaults()));
        EXPECT_EQ(dir.text("prefs.json"), std::nullopt);
    }
    // The 2048 is put in for the answer alone; the stored value stays 0, which keeps meaning "the
    // default".
    EXPECT_EQ(s.library.prefs.cache_mb, 0u);

    // A session with no library opened still answers, and `persistent` tells the caller that its
    // preferences have no file.
    Session memory;
    const auto r = memory.execute("library.preferences", json::object());
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ((*r)["persistent"], false);
}

// For a camera, the entry with the same name in any case is taken out and the new one goes to the
// end. From Canon EOS R5, Nikon Z 8, giving "canon eos r5" without a preset leaves Nikon Z 8,
// canon eos r5, the latter with a null preset. When `import` and `camera` come together the list
// is replaced first: an emptied list plus "A B" ends as just "A B".
TEST_F(LibraryPreferences, ImportKeysEachByItsRule) {
    struct Case {
        const char* name;
        json params;
        json changed;  // the keys of the answer's "import" that differ from the filled defaults
    };
    // The word "default", an empty string and null clear a develop preset; "none", an empty string
    // and null clear the metadata preset. A flag or text of the wrong JSON kind is skipped and the
    // command still succeeds, so a null `creator` changes nothing while a blank one empties it.
    // The watched folder's keys are skipped even with values of the right kind.
    const Case cases[] = {
        {"raw_default_clears", {{"import", {{"rawPreset", "default"}}}}, {{"rawPreset", nullptr}}},
        {"raw_empty_clears", {{"import", {{"rawPreset", ""}}}}, {{"rawPreset", nullptr}}},
        {"raw_null_clears", {{"import", {{"rawPreset", nullptr}}}}, {{"rawPreset", nullptr}}},
        {"raw_known_id", {{"import", {{"rawPreset", "user.cool"}}}}, {{"rawPreset", "user.cool"}}},
        {"other_default_clears", {{"import", {{"otherPreset", "default"}}}}, {{"otherPreset", nullptr}}},
        {"flags_taken_when_bools", {{"import", {{"perCamera", false}, {"showOnCard", false}}}},
         {{"perCamera", false}, {"showOnCard", false}}},
        {"flags_of_another_kind_ignored", {{"import", {{"perCamera", 0}, {"showOnCard", "no"}}}}, json::object()},
        {"texts_trimmed", {{"import", {{"copyright", "  \u00a9 Bo\t"}, {"creator", " Bo "}}}},
         {{"copyright", "\u00a9 Bo"}, {"creator", "Bo"}}},
        {"empty_text_clears", {{"import", {{"creator", "   "}}}}, {{"creator", ""}}},
        {"texts_of_another_kind_ignored", {{"import", {{"copyright", 5}, {"creator", nullptr}}}}, json::object()},
        {"metadata_preset_in_the_given_spelling", {{"import", {{"metadataPreset", "TRIPS"}}}},
         {{"metadataPreset", "TRIPS"}}},
        {"metadata_none_clears", {{"import", {{"metadataPreset", "none"}}}}, {{"metadataPreset", nullptr}}},
        {"metadata_empty_clears", {{"import", {{"metadataPreset", ""}}}}, {{"metadataPreset", nullptr}}},
        {"metadata_null_clears", {{"import", {{"metadataPreset", nullptr}}}}, {{"metadataPreset", nullptr}}},
        {"metadata_of_another_kind_ignored", {{"import", {{"metadataPreset", 7}}}}, json::object()},
        {"cameras_empty_list_empties", {{"import", {{"cameras", json::array()}}}}, {{"cameras", json::array()}}},
        {"cameras_replace_in_order_trimmed",
         {{"import", {{"cameras", {{{"camera", " Sony A7 IV "}, {"preset", "default"}}, {{"camera", "Canon EOS R5"}}}}}}},
         {{"cameras", {{{"camera", "Sony A7 IV"}, {"preset", nullptr}}, {{"camera", "Canon EOS R5"}, {"preset", nullptr}}}}}},
        {"cameras_not_a_list_ignored", {{"import", {{"cameras", {{"camera", "X"}}}}}}, json::object()},
        {"watched_folder_keys_not_taken", {{"import", {{"autoFolder", "/else"}, {"autoCopy", false}, {"autoAlbum", ""}}}},
         json::object()},
        {"camera_appended_at_the_end", {{"camera", {{"camera", " Leica Q3 "}, {"preset", "user.warm"}}}},
         {{"cameras",
           {{{"camera", "Canon EOS R5"}, {"preset", "user.cool"}},
            {{"camera", "Nikon Z 8"}, {"preset", nullptr}},
            {{"camera", "Leica Q3"}, {"preset", "user.warm"}}}}}},
        {"camera_replaces_another_spelling", {{"camera", {{"camera", "canon eos r5"}}}},
         {{"cameras",
           {{{"camera", "Nikon Z 8"}, {"preset", nullptr}}, {{"camera", "canon eos r5"}, {"preset", nullptr}}}}}},
        {"camera_removed_whatever_its_case", {{"camera", {{"camera", "NIKON z 8"}, {"remove", true}}}},
         {{"cameras", {{{"camera", "Canon EOS R5"}, {"preset", "user.cool"}}}}}},
        {"camera_after_the_list", {{"import", {{"cameras", json::array()}}}, {"camera", {{"camera", "A B"}}}},
         {{"cameras", {{{"camera", "A B"}, {"preset", nullptr}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one session and a successful command keeps its change, so the defaults are
        // put back before each case.
        s.library.prefs.import_defaults = filled_defaults();
        const auto r = s.execute("library.preferences", c.params);
        ASSERT_TRUE(r) << message_of(r);
        json expected = zorva::json::to_value(filled_defaults());
        // Starts from the full defaults and replaces the listed keys, so the comparisons also
        // catch a key that changed without being asked to.
        for (const auto& [key, value] : c.changed.items()) expected[key] = value;
        EXPECT_EQ((*r)["import"], expected);
        EXPECT_EQ(zorva::json::to_value(s.library.prefs.import_defaults), expected);
        // The cases that ignore their input must save as well: the file still holds the case
        // before, for example `perCamera` false, and has to be back at the defaults here.
        EXPECT_EQ(saved_import(), expected);
    }
}

TEST_F(LibraryPreferences, RefusedReferencesChangeNothing) {
    struct Case {
        const char* name;
        json params;
        std::string message;
    };
    // Develop preset ids are case-sensitive, so `USER.WARM` is unknown. A value of the wrong kind
    // is quoted in the message as compact JSON. An entry of the camera list and the single
    // `camera` parameter fail with different texts, though both need a camera name that is not
    // blank.
    const Case cases[] = {
        {"raw_unknown", {{"import", {{"rawPreset", "user.nope"}}}}, "unknown preset `user.nope` (see preset.list)"},
        {"raw_id_compared_exactly", {{"import", {{"rawPreset", "USER.WARM"}}}},
         "unknown preset `USER.WARM` (see preset.list)"},
        {"raw_number", {{"import", {{"rawPreset", 5}}}}, "preset must be a preset id or \"default\", not 5"},
        {"other_object", {{"import", {{"otherPreset", {{"id", "x"}}}}}},
         "preset must be a preset id or \"default\", not {\"id\":\"x\"}"},
        {"metadata_none_in_capitals_is_a_name", {{"import", {{"metadataPreset", "NONE"}}}},
         "unknown metadata preset `NONE` (see metadata.presets)"},
        {"camera_entry_without_camera", {{"import", {{"cameras", {{{"preset", "user.warm"}}}}}}},
         "each camera default needs `camera` (make + model)"},
        {"camera_entry_blank", {{"import", {{"cameras", {{{"camera", " "}}}}}}},
         "each camera default needs `camera` (make + model)"},
        {"camera_entry_not_an_object", {{"import", {{"cameras", {"Canon"}}}}},
         "each camera default needs `camera` (make + model)"},
        {"camera_entry_bad_preset", {{"import", {{"cameras", {{{"camera", "A"}, {"preset", "gone"}}}}}}},
         "unknown preset `gone` (see preset.list)"},
        {"one_camera_without_camera", {{"camera", {{"preset", "user.warm"}}}}, "`camera.camera` (make + model) is required"},
        {"one_camera_not_an_object", {{"camera", "Canon"}}, "`camera.camera` (make + model) is required"},
        {"one_camera_bad_preset", {{"camera", {{"camera", "A"}, {"preset", 1.5}}}},
         "preset must be a preset id or \"default\", not 1.5"},
        // An earlier key that was fine is not kept either.
        {"after_a_good_key", {{"import", {{"copyright", "New"}, {"metadataPreset", "Nobody"}}}},
         "unknown metadata preset `Nobody` (see metadata.presets)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = s.execute("library.preferences", c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid parameters for `library.preferences`: " + c.message);
        EXPECT_EQ(s.library.prefs.import_defaults, filled_defaults());
        // A refusal comes before the save, so even the first write of the file has not happened.
        EXPECT_EQ(dir.text("prefs.json"), std::nullopt);
    }
}

TEST_F(LibraryPreferences, AMetadataPresetNamedNoneIsFoundByName) {
    s.library.prefs.metadata_presets.push_back({"None", json::object()});
    // Names are matched without regard to case, so "NONE" finds the preset called "None", and it
    // is kept as the caller spelled it.
    const auto r = s.execute("library.preferences", {{"import", {{"metadataPreset", "NONE"}}}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ((*r)["import"]["metadataPreset"], "NONE");
    // The lower-case word still means none.
    ASSERT_TRUE(s.execute("library.preferences", {{"import", {{"metadataPreset", "none"}}}}));
    // The exact word "none" is tested before the names are searched. A preset called "None" can
    // therefore be chosen by any spelling except the all-lower-case one.
    EXPECT_EQ(s.library.prefs.import_defaults.metadata_preset, std::nullopt);
}

TEST_F(LibraryPreferences, NumbersAreCappedOrRefused) {
    struct Case {
        const char* name;
        json params;
        std::string message;  // empty: taken
        std::uint32_t forget, cache;  // stored afterwards
        json answer_cache;
    };
    // Too large a number is lowered to its cap and accepted: 100000 days become 36500, and 5000000
    // megabytes become 1048576. Negative numbers, fractions and texts are refused. The JSON kind
    // counts as well as the value, so 7.0 is refused for the days although it is whole. Zero is
    // stored as given for both keys, but means "never" for the days and "the default" for the
    // cache.
    const Case cases[] = {
        {"forget_capped", {{"forgetLocalDays", 100000}}, "", 36500, 0, 2048},
        {"forget_zero_is_never", {{"forgetLocalDays", 0}}, "", 0, 0, 2048},
        {"forget_negative", {{"forgetLocalDays", -1}}, "forgetLocalDays must be a whole number of days (0 = never)", 30,
         0, nullptr},
        {"forget_fraction", {{"forgetLocalDays", 1.5}}, "forgetLocalDays must be a whole number of days (0 = never)",
         30, 0, nullptr},
        {"forget_whole_float", {{"forgetLocalDays", 7.0}}, "forgetLocalDays must be a whole number of days (0 = never)",
         30, 0, nullptr},
        {"forget_text", {{"forgetLocalDays", "7"}}, "forgetLocalDays must be a whole number of days (0 = never)", 30,
         0, nullptr},
        {"cache_zero_is_the_default", {{"cacheMb", 0}}, "", 30, 0, 2048},
        {"cache_taken", {{"cacheMb", 512}}, "", 30, 512, 512},
        {"cache_capped", {{"cacheMb", 5000000}}, "", 30, 1048576, 1048576},
        {"cache_negative", {{"cacheMb", -1}}, "cacheMb must be a number of megabytes", 30, 0, nullptr},
        {"cache_text", {{"cacheMb", "512"}}, "cacheMb must be a number of megabytes", 30, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and session for each case, so a refused number can be compared with the
        // untouched 30 and 0, and the count of writes starts at zero.
        LibraryDir fresh;
        Session t;
        fresh.open(t);
        const auto r = t.execute("library.preferences", c.params);
        // Checked before the outcome is looked at, because it holds for both: an accepted number
        // is stored after capping and a refused one leaves the old value.
        EXPECT_EQ(t.library.prefs.forget_local_days, c.forget);
        EXPECT_EQ(t.library.prefs.cache_mb, c.cache);
        if (!c.message.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "invalid parameters for `library.preferences`: " + c.message);
            EXPECT_EQ(fresh.text("prefs.json"), std::nullopt);
            continue;
        }
        ASSERT_TRUE(r) << message_of(r);
        EXPECT_EQ((*r)["cacheMb"], c.answer_cache);
        EXPECT_EQ((*r)["forgetLocalDays"], c.forget);
        const json file = zorva::json::parse_text(fresh.text("prefs.json").value_or("{}"));
        // The file gets the stored number and not the answered one: with `cacheMb` 0 the answer
        // says 2048 and the file says 0.
        EXPECT_EQ(file["cacheMb"], c.cache);
        EXPECT_EQ(file["forgetLocalDays"], c.forget);
        EXPECT_EQ(fresh.writes("prefs.json"), 1);  // one save, also with both numbers
        if (c.params.contains("cacheMb")) {
            // The new limit must reach the disk cache that is already open, without the library
            // being reopened.
            const auto& disk = t.media.preview_cache()->disk();
            ASSERT_TRUE(disk);
            // Megabytes become bytes by a shift of 20: 512 gives 536870912. The `ull` makes the
            // whole choice 64 bits wide before the shift, as 1048576 << 20 is 2^40 and would not
            // fit in 32 bits.
            EXPECT_EQ(disk->budget(), (c.cache == 0 ? 2048ull : c.cache) << 20);
        }
    }
}

TEST_F(LibraryPreferences, ABadNumberLeavesTheImportChangeUnsavedInMemory) {
    const auto r = s.execute("library.preferences", {{"import", {{"creator", "Bo"}}}, {"cacheMb", 1.5}});
    ASSERT_FALSE(r);
    // The import keys are applied before the numbers are checked, so a bad `cacheMb` stops the
    // command with the new creator in memory and nothing saved. A bad key inside `import`, by
    // contrast, undoes its neighbours.
    EXPECT_EQ(s.library.prefs.import_defaults.creator, "Bo");
    EXPECT_EQ(dir.text("prefs.json"), std::nullopt);
    // The next save takes it along.
    ASSERT_TRUE(s.execute("library.preferences", {{"forgetLocalDays", 9}}));
    // A save writes the preferences as a whole, so a command that sets just the days also brings
    // the earlier creator to the file.
    EXPECT_EQ(saved_import()["creator"], "Bo");
}

// Does not use the fixture, because the first half has to put its folder in place before the
// library is opened.
TEST(LibraryPreferencesSave, RefusedOrFailedSavesKeepTheChangedValues) {
    struct Case {
        const char* name;
        json params;
    };
    const Case cases[] = {
        {"import", {{"import", {{"copyright", "Bo"}}}}},
        {"camera", {{"camera", {{"camera", "Canon EOS R5"}}}}},
        {"forget", {{"forgetLocalDays", 12}}},
        {"cache", {{"cacheMb", 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Unreadable at opening (a folder in its place): never overwritten.
            LibraryDir dir;
            // A folder under that name exists but can't be read as a file, and that differs from a
            // missing file, which may be created by the first save.
            std::filesystem::create_directory(dir / "prefs.json");
            Session s;
            dir.open(s);
            const auto r = s.execute("library.preferences", c.params);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), REFUSED_SAVE);
            EXPECT_TRUE(std::filesystem::is_directory(dir / "prefs.json"));
            // Zero writes show that the save is turned down before it reaches the store, and not
            // by a failing write.
            EXPECT_EQ(dir.writes("prefs.json"), 0);
            // A call without parameters saves nothing, so it still succeeds here and can show that
            // the refused command's values stayed in memory.
            const auto now = s.execute("library.preferences", json::object());
            ASSERT_TRUE(now) << message_of(now);
            // Lists just what the case sent. The session starts from plain defaults, so the camera
            // list holds the one new entry; for the two numbers no import key is compared.
            const json expected_now = c.params.contains("import")   ? json{{"copyright", "Bo"}}
                                      : c.params.contains("camera") ? json{{"cameras", {{{"camera", "Canon EOS R5"},
                                                                                          {"preset", nullptr}}}}}
                                                                    : json::object();
            for (const auto& [key, value] : expected_now.items()) EXPECT_EQ((*now)["import"][key], value) << key;
            EXPECT_EQ((*now)["forgetLocalDays"], c.params.contains("forgetLocalDays") ? 12 : 30);
            EXPECT_EQ((*now)["cacheMb"], c.params.contains("cacheMb") ? 300 : 2048);
        }
        {
            // The store fails the write.
            LibraryDir dir;
            Session s;
            dir.open(s);
            // Set after opening and limited to one name, so that opening and writes to other files
            // go on as usual.
            dir.log->fail_write = [](const std::string& name) { return name == "prefs.json"; };
            const auto r = s.execute("library.preferences", c.params);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "prefs: disk full");
            EXPECT_EQ(dir.text("prefs.json"), std::nullopt);
            // The failed write does not roll the value back: 12 days stay in memory, or 30 if the
            // case did not touch them.
            EXPECT_EQ(s.library.prefs.forget_local_days, c.params.contains("forgetLocalDays") ? 12u : 30u);
            EXPECT_EQ(s.library.prefs.cache_mb, c.params.contains("cacheMb") ? 300u : 0u);
        }
    }
}

TEST_F(LibraryPreferences, TheSavedFileReadsBackEqualInItsKeyOrder) {
    // Combines the kinds of change in one command: the list is replaced by the Fujifilm entry, the
    // Ricoh one is added behind it, and "trips" matches the preset "Trips" but keeps its own
    // spelling.
    ASSERT_TRUE(s.execute("library.preferences",
                          {{"import",
                            {{"rawPreset", "user.cool"},
                             {"cameras", {{{"camera", "Fujifilm X-T5"}, {"preset", "user.warm"}}}},
                             {"metadataPreset", "trips"},
                             {"showOnCard", false}}},
                           {"camera", {{"camera", "Ricoh GR III"}}},
                           {"forgetLocalDays", 45}}));
    // The watched folder's settings stay as the automatic import stored them.
    const auto stored = s.library.prefs.import_defaults;
    // The command can't set these three, so a save that rebuilt the import section from the
    // parameters alone would lose them.
    EXPECT_EQ(stored.auto_folder, "/watched");
    EXPECT_TRUE(stored.auto_copy);
    EXPECT_EQ(stored.auto_album, "Incoming");

    Session again;
    dir.open(again);
    // Checked first, since a file that was rejected in part would also make the comparisons below
    // fail, and the warning names the cause.
    EXPECT_EQ(again.library.storage->warnings, std::vector<std::string>{});
    // Compared with the values held by the first session, not with a list written out here, so any
    // field that is dropped or altered on the way through the file shows up.
    EXPECT_EQ(again.library.prefs.import_defaults, stored);
    EXPECT_EQ(again.library.prefs.forget_local_days, 45u);
    // Opening takes the folder to watch from the saved `autoFolder`, so the automatic import picks
    // it up again without a command.
    EXPECT_EQ(again.library.auto_import_folder, std::filesystem::path("/watched"));

    std::string out;
    // The order of keys is checked by a script because nlohmann::json sorts an object's keys by
    // default, so parsing the file here would hide the order in which they were written.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/json_keys.py",
                                       zorva_test::shell_quote(dir / "prefs.json"), out));
    // The newlines on both sides make this match a complete line, so an extra key at the end of
    // the list fails the test too.
    EXPECT_NE(out.find("\n/import: rawPreset,perCamera,cameras,otherPreset,copyright,creator,metadataPreset,"
                       "autoFolder,autoCopy,autoAlbum,showOnCard\n"),
              std::string::npos)
        << out;
    // Entry 0 is the Fujifilm one, which has a preset; `camera` must be written before it.
    EXPECT_NE(out.find("\n/import/cameras/0: camera,preset\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace library_prefs
