// The develop preset commands: apply at an amount, create, update, delete, favourite, rename,
// move; and the process-wide generation counter.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "zorva/engine/cmd/develop/develop.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace {

namespace zm = zorva::catalog::model;
namespace presets = zorva::engine::presets;
using nlohmann::json;
using zorva::develop::presets::Preset;
using zorva::engine::Session;

using namespace develop_samples;

// The group is fixed to "Looks" and the favourite mark starts off, so a test that looks for
// another group or a set mark knows that a command put it there.
Preset preset(std::string id, std::string name, json settings, bool builtin = false) {
    return {std::move(id), std::move(name), "Looks", std::move(settings), false, builtin};
}

// Photos 1..3 (exposure 0), photo 1 active and selected; a built-in preset "bright" and a
// user preset "3" that both set the exposure to +1.
Session with_presets() {
    // The user preset's id "3" is also the number of a photo in this session.
    // ThePresetIdIsNeverTakenForAPhoto depends on that clash, so keep at least three photos and
    // this id.
    Session s = edited_session(3);
    s.library.presets.presets = {preset("bright", "Bright", {{"light", {{"exposure", 1.0}}}}, true),
                         preset("3", "Three", {{"light", {{"exposure", 1.0}}}})};
    return s;
}

// Gives a pointer into the session's own preset list, or null when no id matches. Commands that
// add or delete presets can move the entries, so look the preset up again after such a call
// instead of keeping the pointer.
const Preset* find(const Session& s, std::string_view id) {
    const auto& list = s.library.presets.presets;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Preset& p) { return p.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// The amount is a percentage held to 0..200. The photo starts at exposure 0 and the preset sets
// 1.0, so 12.5 gives 0.125 and 250 is cut to 200 and gives 2.0. The text "50" is treated like a
// missing amount, which means 100.
TEST(PresetApply, AmountIsClampedAndOnlyNumbersCount) {
    const struct {
        const char* name;
        json amount;
        double exposure;
    } cases[] = {
        {"absent", nullptr, 1.0},     {"half", 50, 0.5},      {"fraction", 12.5, 0.125},
        {"above", 250, 2.0},          {"below", -10, 0.0},    {"text", "50", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each row keeps the starting exposure at 0; otherwise one row's result
        // would be the next row's base.
        auto s = with_presets();
        json params = {{"id", "bright"}};
        // A null in the table stands for leaving the key out; it is not sent as a null amount.
        if (!c.amount.is_null()) params["amount"] = c.amount;
        EXPECT_EQ(ok(s, "preset.apply", params), nullptr);
        EXPECT_DOUBLE_EQ(doc(s, 1).light.exposure, c.exposure);
        EXPECT_EQ(photo(s, 1).history.back().label, "Preset: Bright");
    }
}

TEST(PresetApply, ThePresetIdIsNeverTakenForAPhoto) {
    auto s = with_presets();
    // Without "ids" the target is the active photo, so photo 1 changes and photo 3 stays at 0
    // although its number equals the preset id.
    ok(s, "preset.apply", {{"id", "3"}});
    EXPECT_DOUBLE_EQ(doc(s, 1).light.exposure, 1.0);
    EXPECT_DOUBLE_EQ(doc(s, 3).light.exposure, 0.0);

    // "ids" names the photos, in one step; unknown ones are passed over; an empty batch still
    // makes a step.
    ok(s, "preset.apply", {{"id", "3"}, {"ids", {2, 3, 50}}, {"amount", 200}});
    // Amount 200 doubles the preset's 1.0. Id 50 is not in the library and does not stop the other
    // two from changing.
    EXPECT_DOUBLE_EQ(doc(s, 2).light.exposure, 2.0);
    EXPECT_DOUBLE_EQ(doc(s, 3).light.exposure, 2.0);
    ok(s, "preset.apply", {{"id", "3"}, {"ids", {50}}});
    // Three applies give three steps: photo 1 alone, photos 2 and 3 together, and the batch that
    // reached no photo.
    EXPECT_EQ(s.library.stacks.undo.size(), 3u);
    // The first undo takes back the empty batch and the second takes back photos 2 and 3 together,
    // so both return to 0 after two calls.
    ASSERT_TRUE(UndoSteps{s}.undo());
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_DOUBLE_EQ(doc(s, 2).light.exposure, 0.0);
    EXPECT_DOUBLE_EQ(doc(s, 3).light.exposure, 0.0);
}

TEST(PresetApply, Errors) {
    auto s = with_presets();
    // The id has to be text: the number 3 counts as missing even though a preset "3" exists. In
    // the next check "Bright" is a preset's name, and names are not searched.
    EXPECT_EQ(fails(s, "preset.apply", {{"id", 3}}), invalid("preset.apply", "missing id"));
    EXPECT_EQ(fails(s, "preset.apply", {{"id", "Bright"}}), invalid("preset.apply", "unknown preset `Bright`"));
    EXPECT_EQ(fails(s, "preset.apply", {{"id", "bright"}, {"ids", {"x"}}}),
              invalid("preset.apply", "`ids` must be photo ids (whole numbers)"));
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

// A new id is "user.", a number, a dot and a form of the name. The number starts at the current
// list length and goes up while the whole id is taken.
TEST(PresetCreate, IdsCountFromTheListLength) {
    auto s = with_presets();
    // The list is filled to exactly 41 entries, one of which already holds user.42.my-look. The
    // first create therefore gets 41, and the second, starting at 42, has to move on to 43.
    s.library.presets.presets.clear();
    for (int i = 0; i < 41; ++i)
        s.library.presets.presets.push_back(
            preset(i == 5 ? "user.42.my-look" : "p" + std::to_string(i), "P", json::object()));
    EXPECT_EQ(ok(s, "preset.create", {{"name", "My Look"}}), json({{"id", "user.41.my-look"}}));
    // 42 entries now and user.42.my-look is taken.
    EXPECT_EQ(ok(s, "preset.create", {{"name", "My Look"}}), json({{"id", "user.43.my-look"}}));
    // The list now has 43 entries, and number 43 can be used again because the rest of the id
    // differs. The name is lower-cased beyond ASCII too, and each of the two spaces becomes its
    // own hyphen.
    EXPECT_EQ(ok(s, "preset.create", {{"name", "Ärger  Über"}, {"group", " Mine "}}),
              json({{"id", "user.43.ärger--über"}}));
    const auto* made = find(s, "user.43.ärger--über");
    ASSERT_TRUE(made);
    // Name and group are stored exactly as given, inner and outer spaces included. preset.rename
    // and preset.move trim theirs.
    EXPECT_EQ(made->name, "Ärger  Über");
    EXPECT_EQ(made->group, " Mine ");
    EXPECT_FALSE(made->favorite);
    EXPECT_FALSE(made->builtin);
    EXPECT_EQ(find(s, "user.41.my-look")->group, "User Presets");
    EXPECT_EQ(s.library.presets.presets.back().id, "user.43.ärger--über");
    // Creating a preset changes the preset list and not a photo, so it leaves nothing to undo.
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(PresetCreate, DefaultGroupsLeaveOutCropMasksSpotsRedEye) {
    auto s = with_presets();
    // An empty name is accepted here, unlike in preset.rename, and leaves the id's last part
    // empty. The 2 is the length of the starting list.
    const auto id = ok(s, "preset.create", {{"name", ""}})["id"].get<std::string>();
    EXPECT_EQ(id, "user.2.");
    const json& settings = find(s, id)->settings;
    EXPECT_TRUE(settings.contains("light"));
    EXPECT_TRUE(settings.contains("wb"));
    // These are keys of the settings document, not group names; the single group "crop" covers
    // both "crop" and "orientation", as the size of 2 below shows.
    for (const char* key : {"crop", "orientation", "masks", "spots", "red_eye"}) EXPECT_FALSE(settings.contains(key)) << key;

    const auto only = ok(s, "preset.create", {{"name", "Crop"}, {"groups", {"crop"}}})["id"].get<std::string>();
    EXPECT_EQ(find(s, only)->settings->size(), 2u);  // crop and orientation
}

TEST(PresetCreate, Errors) {
    auto s = with_presets();
    const auto generation = s.library.presets.generation;
    EXPECT_EQ(fails(s, "preset.create", json::object()), invalid("preset.create", "missing name"));
    // Only the start of the message is compared, because the text after "invalid `groups`: "
    // describes the particular fault.
    EXPECT_TRUE(fails(s, "preset.create", {{"name", "x"}, {"groups", {"nope"}}})
                    .starts_with(invalid("preset.create", "invalid `groups`: ")));
    // With no active photo, execute would stop at the command's enabled test, so the handler is
    // run directly to reach its own check.
    s.library.view.active.reset();
    EXPECT_EQ(handler_error(s, "preset.create", {{"name", "x"}}), invalid("preset.create", "no active photo"));
    EXPECT_EQ(s.library.presets.presets.size(), 2u);
    // The refused creates must not move the generation either, or a reader of it would take the
    // list for changed.
    EXPECT_EQ(s.library.presets.generation, generation);
}

TEST(PresetUpdate, WithoutGroupsReplacesTheSectionsThePresetSets) {
    auto s = with_presets();
    s.library.presets.presets.push_back(
        preset("mine", "Mine", {{"light", {{"exposure", 3.0}}}, {"wb", {{"mode", "custom"}}}, {"hdr", {{"enabled", true}}}}));
    auto d = doc(s, 1);
    d.light.exposure = 0.7;
    // Grain is changed on the photo but is not a section of the preset, so the first update must
    // leave it out. The second update asks for it by group.
    d.grain().amount = 30;
    ASSERT_TRUE(
        s.library.catalog.apply(zorva::catalog::ops::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(d), "t", "t"}));

    EXPECT_EQ(ok(s, "preset.update", {{"id", "mine"}}), nullptr);
    const json& settings = find(s, "mine")->settings;
    // The expected values come from the photo's own document, so new fields in a section need no
    // change here.
    const json document = d.to_json();
    // "hdr" is at its default on the photo, so the document leaves it out and so does the preset.
    EXPECT_EQ(settings, json({{"light", document["light"]}, {"wb", document["wb"]}}));

    // Naming groups replaces the settings as a whole: "light" and "wb" from the first update are
    // gone, and only "grain" is left.
    ok(s, "preset.update", {{"id", "mine"}, {"groups", {"grain"}}});
    EXPECT_EQ(find(s, "mine")->settings, json({{"grain", document["grain"]}}));
}

TEST(PresetUpdate, NonObjectSettingsBecomeEmpty) {
    auto s = with_presets();
    // An array has no named sections to read again from the photo, so the update has nothing to
    // collect and stores an empty object.
    s.library.presets.presets.push_back(preset("odd", "Odd", json::array()));
    ok(s, "preset.update", {{"id", "odd"}});
    EXPECT_EQ(find(s, "odd")->settings, json::object());
}

TEST(PresetEdits, ErrorsOfEachCommand) {
    // Some rows fix the order of checks by breaking two rules at once: bad groups win over an
    // unknown id, and a bad name wins over a missing id. "BRIGHT" shows that ids are matched by
    // case, since a loose match would give the built-in message. A null message marks the row that
    // is compared by prefix.
    const struct {
        const char* name;
        const char* id;
        json params;
        const char* message;
    } cases[] = {
        {"update_missing_id", "preset.update", json::object(), "missing id"},
        {"update_groups_first", "preset.update", {{"id", "nope"}, {"groups", 4}}, nullptr},
        {"update_unknown", "preset.update", {{"id", "nope"}}, "unknown preset `nope`"},
        {"update_builtin", "preset.update", {{"id", "bright"}}, "built-in presets can't be changed"},
        {"delete_missing_id", "preset.delete", {{"id", nullptr}}, "missing id"},
        {"delete_unknown", "preset.delete", {{"id", "nope"}}, "unknown preset"},
        {"delete_builtin", "preset.delete", {{"id", "bright"}}, "built-in presets can't be deleted"},
        {"favorite_missing_id", "preset.favorite", json::object(), "missing id"},
        {"favorite_unknown", "preset.favorite", {{"id", "nope"}}, "unknown preset"},
        {"rename_blank_name", "preset.rename", {{"id", "3"}, {"name", "   "}}, "missing name"},
        {"rename_name_before_id", "preset.rename", {{"name", 5}}, "missing name"},
        {"rename_missing_id", "preset.rename", {{"name", "x"}}, "missing id"},
        {"rename_builtin", "preset.rename", {{"id", "bright"}, {"name", "x"}}, "built-in presets can't be changed"},
        {"rename_unknown", "preset.rename", {{"id", "BRIGHT"}, {"name", "x"}}, "unknown preset `BRIGHT`"},
        {"move_blank_group", "preset.move", {{"id", "3"}, {"group", "\t"}}, "missing group"},
        {"move_builtin", "preset.move", {{"id", "bright"}, {"group", "x"}}, "built-in presets can't be changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = with_presets();
        // A full copy of the list, so that any change made before the refusal shows up, and not
        // just a change of length.
        const auto list = s.library.presets.presets;
        const auto message = fails(s, c.id, c.params);
        if (c.message) {
            EXPECT_EQ(message, invalid(c.id, c.message));
        } else {
            EXPECT_TRUE(message.starts_with(invalid(c.id, "invalid `groups`: "))) << message;
        }
        EXPECT_EQ(s.library.presets.presets, list);
    }
}

TEST(PresetEdits, RenameMoveDeleteAndFavorite) {
    auto s = with_presets();
    auto generation = s.library.presets.generation;
    ok(s, "preset.rename", {{"id", "3"}, {"name", "  Trois "}});
    ok(s, "preset.move", {{"id", "3"}, {"group", " Film "}});
    EXPECT_EQ(find(s, "3")->name, "Trois");
    EXPECT_EQ(find(s, "3")->group, "Film");
    // Only growth is checked. The counter is shared by the whole process, so the exact distance
    // between two values is not fixed.
    EXPECT_GT(s.library.presets.generation, generation);

    generation = s.library.presets.generation;
    // Built-in presets can be marked, though they can't be renamed, moved or deleted. Both calls
    // without a boolean, this one and the one with "no", leave the mark the reverse of what it
    // was.
    ok(s, "preset.favorite", {{"id", "bright"}});
    EXPECT_TRUE(find(s, "bright")->favorite);
    ok(s, "preset.favorite", {{"id", "3"}, {"favorite", true}});
    ok(s, "preset.favorite", {{"id", "3"}, {"favorite", "no"}});
    EXPECT_FALSE(find(s, "3")->favorite);
    EXPECT_GT(s.library.presets.generation, generation);
    // A built-in's mark is written among "favorites"; a user preset's inside its record.
    const auto file = zorva::json::parse_text(zorva::engine::library::presets_json(s));
    EXPECT_EQ(file["favorites"], json({"bright"}));
    EXPECT_EQ(file["user"].size(), 1u);

    // A preset placed after "3" shows that the delete closes the gap: "4" moves up to index 1
    // behind the built-in.
    s.library.presets.presets.push_back(preset("4", "Four", json::object()));
    ok(s, "preset.delete", {{"id", "3"}});
    ASSERT_EQ(s.library.presets.presets.size(), 2u);
    EXPECT_EQ(s.library.presets.presets[1].id, "4");
    EXPECT_TRUE(s.library.stacks.undo.empty());
}

TEST(PresetGeneration, NeverRepeatsAcrossThreads) {
    constexpr int THREADS = 8;
    constexpr int EACH = 20'000;
    // The outer vector has its full size before a thread starts, and each thread appends only to
    // its own inner vector, so no lock is needed. The index is captured by value because the loop
    // goes on changing it.
    std::vector<std::vector<std::uint64_t>> taken(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) taken[t].push_back(presets::take_preset_generation());
        });
    }
    // All threads must have ended before their vectors are read below.
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    for (const auto& values : taken) {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        all.insert(values.begin(), values.end());
    }
    // The sorted check lets equal neighbours pass; this count is what rules out repeats. 8 threads
    // taking 20,000 values each must leave 160,000 distinct ones, and a single duplicate would
    // make the set smaller.
    EXPECT_EQ(all.size(), std::size_t{THREADS} * EACH);
}

}  // namespace
