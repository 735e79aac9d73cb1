// The built-in looks, the session's answers about profiles, its profile menu and its
// recently used profiles.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/develop/profiles.h"
#include "zorva/engine/presets/develop_presets.h"

namespace {

using zorva::engine::DevelopPresets;

namespace presets = zorva::engine::presets;
using nlohmann::json;
using zorva::engine::Session;
using zorva::engine::Profiles;

TEST(BuiltinLooks, EqualTheTranscriptionInOrder) {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/builtin-looks.json");
    // Stops here if the file cannot be opened, so a wrong path is not reported as a parsing error.
    ASSERT_TRUE(in.good());
    const json expected = zorva::json::parse_text(std::string(std::istreambuf_iterator<char>(in), {}));
    // The sizes must match before the loop, which uses one index for both lists. It also catches a
    // look missing from the end of either.
    ASSERT_EQ(presets::BUILTIN_PROFILES.size(), expected.size());
    // A row of the data file holds id, name and group in that order, and its position must be the
    // look's position in the table.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& look = presets::BUILTIN_PROFILES[i];
        SCOPED_TRACE(zorva::json::dump_text(expected[i]));
        EXPECT_EQ(look.id, expected[i][0].get<std::string>());
        EXPECT_EQ(look.name, expected[i][1].get<std::string>());
        EXPECT_EQ(look.group, expected[i][2].get<std::string>());
        const auto* found = presets::profile(look.id);
        // Comparing addresses asks more than equal texts: the lookup must return the table's own
        // entry. Two looks with the same id would fail here, since a lookup of that id cannot
        // return both.
        EXPECT_EQ(found, &look);
    }
}

// The ids that must not be found differ from real ones by case, by a space at either end, by a
// missing prefix, by a cut-off end or by an added `lut:`. Nothing is trimmed, folded or completed.
TEST(BuiltinLooks, FoundOnlyByTheirExactId) {
    const struct {
        const char* id;
        const char* name;  // null: none
        const char* group;
    } cases[] = {
        {"bn.color", "Color", "Basic"},
        {"bn.bw.sepia", "Sepia Tone", "B&W"},
        {"bn.film.golden-hour", "Golden Hour", "Film"},
        {"BN.COLOR", nullptr, nullptr},
        {"bn.Color", nullptr, nullptr},
        {"bn.color ", nullptr, nullptr},
        {" bn.color", nullptr, nullptr},
        {"color", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"bn.", nullptr, nullptr},
        {"bn.colo", nullptr, nullptr},
        {"lut:bn.color", nullptr, nullptr},
        {"lut:teal", nullptr, nullptr},
        {"bn.golden-hour", nullptr, nullptr},  // a preset's id
        {"bn.bw-sepia", nullptr, nullptr},     // ditto
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.id + "\"");
        const auto* look = presets::profile(c.id);
        // A row without a name expects no look, and the loop moves on because there is nothing to
        // read a name or group from.
        if (!c.name) {
            EXPECT_EQ(look, nullptr);
            continue;
        }
        // The two checks below read through the pointer, so a missing look has to end the test
        // here.
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->name, c.name);
        EXPECT_EQ(look->group, c.group);
    }
}

TEST(BuiltinLooks, GroupsInTheOrderTheyFirstAppear) {
    // A group is listed once although several looks carry it, and its place is set by the first of
    // them, not by the alphabet: `Film` comes before `Cinematic`.
    const auto groups = presets::profile_groups();
    EXPECT_EQ(groups, (std::vector<std::string_view>{"Basic", "Film", "Cinematic", "Muted", "B&W"}));
    // The names are the table's own texts.
    EXPECT_EQ(groups.front().data(), presets::BUILTIN_PROFILES.front().group.data());
    EXPECT_EQ(groups.back().data(), presets::BUILTIN_PROFILES.back().group.data());
}

TEST(ProfileInfo, LooksThenImportedProfiles) {
    Session s;
    // Two imported profiles share an id but differ in name and group, so the answers below show
    // which of them was used.
    s.library.prefs.lut_profiles = {{"lut:teal", "Teal", "Imported", "/l/teal.cube"},
                                    {"lut:teal", "Second Teal", "Other", "/l/teal2.cube"}};
    using Info = std::optional<std::pair<std::string_view, std::string_view>>;
    // The pair is name first, then group. A built-in look is found without being in the
    // preferences.
    EXPECT_EQ(Profiles{s}.info("bn.muted.bleached"), (Info{{"Bleached", "Muted"}}));
    EXPECT_EQ(Profiles{s}.info("lut:teal"), (Info{{"Teal", "Imported"}}));  // the first of the id
    // The texts are the session's own, not copies that end with the call.
    EXPECT_EQ(Profiles{s}.info("lut:teal")->first.data(), s.library.prefs.lut_profiles[0].name.data());
    // Since the answer points into the preferences' own strings, it must not be used after
    // `lut_profiles` has been changed or the session is gone.
    EXPECT_EQ(Profiles{s}.info("lut:teal")->second.data(), s.library.prefs.lut_profiles[0].group.data());
    // An unknown id, the id of a preset and an empty id give no answer rather than a pair of empty
    // texts.
    EXPECT_EQ(Profiles{s}.info("lut:amber"), std::nullopt);
    EXPECT_EQ(Profiles{s}.info("bn.golden-hour"), std::nullopt);
    EXPECT_EQ(Profiles{s}.info(""), std::nullopt);
}

TEST(RecentProfiles, NewestFirstFiveAtMostNoneTwice) {
    Session s;
    // Six ids are noted for a list of five, so the oldest, `a`, drops out.
    for (const char* id : {"a", "b", "c", "d", "e", "f"}) DevelopPresets{s}.note_profile_used(id);
    EXPECT_EQ(s.library.profile_recents, (std::vector<std::string>{"f", "e", "d", "c", "b"}));
    // `d` is already third in the list. It moves to the front and the others keep their order, so
    // the length stays five and nothing is pushed out.
    DevelopPresets{s}.note_profile_used("d");
    EXPECT_EQ(s.library.profile_recents, (std::vector<std::string>{"d", "f", "e", "c", "b"}));
    // Noting the profile that is already at the front changes nothing.
    DevelopPresets{s}.note_profile_used("d");
    EXPECT_EQ(s.library.profile_recents, (std::vector<std::string>{"d", "f", "e", "c", "b"}));
}

// The whole menu of a session with two imported groups, favourites and recent profiles
// that name looks, imported profiles and nothing at all.
constexpr const char* MENU = R"({
  "favorites": [
    {"favorite": true, "group": "Zeta", "id": "lut:z1", "imported": true, "name": "Zed One"},
    {"favorite": true, "group": "Film", "id": "bn.film.cool-fade", "name": "Cool Fade"}
  ],
  "groups": [
    {"name": "Basic", "profiles": [
      {"favorite": false, "group": "Basic", "id": "bn.color", "name": "Color"},
      {"favorite": false, "group": "Basic", "id": "bn.neutral", "name": "Neutral"},
      {"favorite": false, "group": "Basic", "id": "bn.vivid", "name": "Vivid"},
      {"favorite": false, "group": "Basic", "id": "bn.landscape", "name": "Landscape"},
      {"favorite": false, "group": "Basic", "id": "bn.portrait", "name": "Portrait"},
      {"favorite": false, "group": "Basic", "id": "bn.mono", "name": "Monochrome"}]},
    {"name": "Film", "profiles": [
      {"favorite": false, "group": "Film", "id": "bn.film.warm-print", "name": "Warm Print"},
      {"favorite": true, "group": "Film", "id": "bn.film.cool-fade", "name": "Cool Fade"},
      {"favorite": false, "group": "Film", "id": "bn.film.golden-hour", "name": "Golden Hour"},
      {"favorite": false, "group": "Film", "id": "bn.film.faded-slide", "name": "Faded Slide"}]},
    {"name": "Cinematic", "profiles": [
      {"favorite": false, "group": "Cinematic", "id": "bn.cine.teal-amber", "name": "Teal & Amber"},
      {"favorite": false, "group": "Cinematic", "id": "bn.cine.night-blue", "name": "Night Blue"},
      {"favorite": false, "group": "Cinematic", "id": "bn.cine.desert-heat", "name": "Desert Heat"},
      {"favorite": false, "group": "Cinematic", "id": "bn.cine.neon-dusk", "name": "Neon Dusk"}]},
    {"name": "Muted", "profiles": [
      {"favorite": false, "group": "Muted", "id": "bn.muted.matte-soft", "name": "Matte Soft"},
      {"favorite": false, "group": "Muted", "id": "bn.muted.bleached", "name": "Bleached"},
      {"favorite": false, "group": "Muted", "id": "bn.muted.pastel-haze", "name": "Pastel Haze"},
      {"favorite": false, "group": "Muted", "id": "bn.muted.quiet-green", "name": "Quiet Green"}]},
    {"name": "B&W", "profiles": [
      {"favorite": false, "group": "B&W", "id": "bn.bw.mono-rich", "name": "Mono Rich"},
      {"favorite": false, "group": "B&W", "id": "bn.bw.red-filter", "name": "Mono Red Filter"},
      {"favorite": false, "group": "B&W", "id": "bn.bw.soft", "name": "Mono Soft"},
      {"favorite": false, "group": "B&W", "id": "bn.bw.sepia", "name": "Sepia Tone"}]},
    {"imported": true, "name": "Alpha", "profiles": [
      {"favorite": false, "group": "Alpha", "id": "lut:a1", "imported": true, "name": "Ay One"}]},
    {"imported": true, "name": "Film", "profiles": [
      {"favorite": false, "group": "Film", "id": "lut:f1", "imported": true, "name": "Film Lut"}]},
    {"imported": true, "name": "Zeta", "profiles": [
      {"favorite": true, "group": "Zeta", "id": "lut:z1", "imported": true, "name": "Zed One"},
      {"favorite": false, "group": "Zeta", "id": "lut:z2", "imported": true, "name": "Zed Two"}]}
  ],
  "recent": [
    {"favorite": false, "group": "Alpha", "id": "lut:a1", "imported": true, "name": "Ay One"},
    {"favorite": false, "group": "Basic", "id": "bn.mono", "name": "Monochrome"}
  ]
})";

TEST(ProfileMenu, WholeMenuOfLooksAndImportedGroups) {
    Session s;
    // The imports are given as Zeta, Film, Alpha, Zeta, but the menu shows Alpha, Film, Zeta after
    // the looks' groups, with both Zeta profiles together. The imported `Film` stays a group of
    // its own beside the looks' `Film`, told apart by its `imported` key.
    s.library.prefs.lut_profiles = {{"lut:z1", "Zed One", "Zeta", "/l/z1.cube"},
                                    {"lut:f1", "Film Lut", "Film", "/l/f1.cube"},
                                    {"lut:a1", "Ay One", "Alpha", "/l/a1.cube"},
                                    {"lut:z2", "Zed Two", "Zeta", "/l/z2.cube"}};
    // Of five favourites two are left, in the order given here. The ids that name no profile,
    // among them a preset's, are passed over without an error. They also leave no gap in the list.
    s.library.profile_favorites = {"lut:z1", "bn.gone", "bn.film.cool-fade", "lut:gone", "bn.golden-hour"};
    // Recent profiles follow the same rule: `nothing` is skipped, and the other two keep their
    // order.
    s.library.profile_recents = {"lut:a1", "nothing", "bn.mono"};
    const json menu = Profiles{s}.menu();
    // Parsing `MENU` and dumping it again removes its line breaks and indents, so the texts differ
    // just where the menus do, and a failure prints both whole.
    EXPECT_EQ(zorva::json::dump_text(menu), zorva::json::dump_text(zorva::json::parse_text(MENU)));
    // The command must answer with the same menu as the direct call, so a change to one that
    // misses the other shows up here.
    const auto answered = s.execute("profiles.menu", json::object());
    ASSERT_TRUE(answered) << answered.error().message();
    EXPECT_EQ(zorva::json::dump_text(*answered), zorva::json::dump_text(menu));
}

TEST(ProfileMenu, WithoutImportedProfilesOneGroupPerLookGroup) {
    Session s;
    // The one favourite names nothing, so the list comes out empty. It must still be there as an
    // array, as must the recent list of a new session.
    s.library.profile_favorites = {"lut:none"};
    const json menu = Profiles{s}.menu();
    EXPECT_EQ(menu["favorites"], json::array());
    EXPECT_EQ(menu["recent"], json::array());
    ASSERT_EQ(menu["groups"].size(), presets::profile_groups().size());
    // Adding up the groups' sizes and comparing with the table shows that no look was left out or
    // listed in two groups.
    std::size_t looks = 0;
    for (const auto& group : menu["groups"]) {
        // For a group of looks the `imported` key is absent, not false, so a reader of the menu
        // has to test whether it is there.
        EXPECT_FALSE(group.contains("imported")) << group["name"];
        looks += group["profiles"].size();
    }
    EXPECT_EQ(looks, presets::BUILTIN_PROFILES.size());
}

}  // namespace
