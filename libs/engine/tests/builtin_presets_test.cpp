// The built-in develop presets against a transcription typed apart from the code, what one
// of them does to a photo, and the rule that turns display names into id fragments.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace {

namespace presets = zorva::engine::presets;
using nlohmann::json;
using zorva::develop::presets::Preset;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::WbMode;

// EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void. A path
// that cannot be opened is recorded as a failure, and the parse below still runs, on empty text.
json read_json(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    return zorva::json::parse_text(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The text of a value tells 7200 from 7200.0, which nlohmann's == does not.
std::string text_of(const json& value) { return zorva::json::dump_text(value); }

// Entries are compared index by index, so the order of the list is fixed as well as its content.
// Moving a preset fails here even when none of its fields changed.
TEST(BuiltinPresets, EqualTheTranscriptionInOrder) {
    const json expected = read_json(std::string(ZORVA_TEST_DIR) + "/data/builtin-presets.json");
    const auto list = presets::builtin();
    // Fatal, because the loop indexes both lists by i, and indexing a const json array past its
    // end is undefined.
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i]["id"].get<std::string>());
        EXPECT_EQ(list[i].id, expected[i]["id"]);
        EXPECT_EQ(list[i].name, expected[i]["name"]);
        EXPECT_EQ(list[i].group, expected[i]["group"]);
        EXPECT_EQ(list[i].favorite, expected[i]["favorite"]);
        EXPECT_EQ(list[i].builtin, expected[i]["builtin"]);
        // Settings are compared as dumped text, so 18 in place of 18.0 fails even though the
        // numbers are equal.
        EXPECT_EQ(text_of(list[i].settings), text_of(expected[i]["settings"]));
    }
}

// Fixes the exact text of one record: the order of its keys, and whole numbers written with their
// ".0", as in 18.0 for the vibrance.
TEST(BuiltinPresets, FirstEntryInItsRecordText) {
    EXPECT_EQ(zorva::json::to_text(presets::builtin().front()),
              R"({"id":"bn.warm-glow","name":"Warm Glow","group":"Color","settings":{"color":{"vibrance":18.0},)"
              R"("light":{"contrast":8.0,"shadows":12.0},"wb":{"mode":"custom","temp":7200.0,"tint":8.0}},)"
              R"("favorite":false,"builtin":true})");
}

TEST(BuiltinPresets, GroupsEndsAndUniqueness) {
    const auto list = presets::builtin();
    std::map<std::string, int> per_group;
    std::vector<std::string> first_seen;
    std::set<std::string> ids, names;
    for (const Preset& p : list) {
        // operator[] enters an unseen group with a count of 0 and the post-increment returns that
        // old count, so a group is noted at its first preset only. The map sorts by name, which is
        // why the order of appearance needs a vector of its own.
        if (per_group[p.group]++ == 0) first_seen.push_back(p.group);
        ids.insert(p.id);
        names.insert(p.name);
        EXPECT_TRUE(p.id.starts_with("bn.")) << p.id;
        EXPECT_TRUE(p.settings->is_object()) << p.id;
    }
    // The counts add up to 41 presets. One added to a group must be counted here too.
    EXPECT_EQ(per_group, (std::map<std::string, int>{{"Color", 5}, {"Film", 3}, {"B&W", 4}, {"Landscape", 8},
                                                     {"Portrait", 5}, {"Style", 2}, {"Urban", 4}, {"Food", 3},
                                                     {"Seasons", 4}, {"Vintage", 3}}));
    EXPECT_EQ(first_seen, (std::vector<std::string>{"Color", "Film", "B&W", "Landscape", "Portrait", "Style", "Urban",
                                                    "Food", "Seasons", "Vintage"}));
    // A set drops repeats, so its size equals that of the list only if no two presets share an id,
    // or a name.
    EXPECT_EQ(ids.size(), list.size());
    EXPECT_EQ(names.size(), list.size());

    EXPECT_EQ(list.front().id, "bn.warm-glow");
    EXPECT_EQ(list.back().id, "bn.bw-sepia");
    // The last preset belongs to a group that first appears third, so the presets of a group need
    // not stand together.
    EXPECT_EQ(list.back().group, "B&W");
    EXPECT_EQ(list[13].id, "bn.blue-hour");
    EXPECT_EQ(list[13].name, "Blue Hour Boost");
    EXPECT_EQ(list[37].id, "bn.instant-70s");
    EXPECT_EQ(list[37].name, "Instant \u201970s");
    // A preset and a look of one name keep ids of their own.
    EXPECT_EQ(list[12].id, "bn.golden-hour");
    EXPECT_EQ(presets::profile(list[12].id), nullptr);
}

// Lists, in list order, the ids that differ from "bn." plus the slug of the name. "Blue Hour
// Boost" would give bn.blue-hour-boost but has the id bn.blue-hour, so it belongs here. A new
// preset with an id of that kind has to be entered at its place.
TEST(BuiltinPresets, SixFragmentsAreNotMadeFromTheirNames) {
    std::vector<std::string> own;
    for (const Preset& p : presets::builtin())
        if (p.id != "bn." + zorva::develop::presets::slug(p.name)) own.push_back(p.id);
    EXPECT_EQ(own, (std::vector<std::string>{"bn.bw-high-contrast", "bn.bw-soft", "bn.bw-selenium", "bn.blue-hour",
                                             "bn.dark-moody-food", "bn.bw-sepia"}));
}

TEST(BuiltinPresets, EveryCallMakesNewRecords) {
    auto first = presets::builtin();
    first[0].name = "changed";
    // Clearing through the arrow reaches the settings object itself. If two calls shared it, the
    // second list would come back with empty settings, which the changed name alone could not
    // show.
    first[0].settings->clear();
    const auto second = presets::builtin();
    EXPECT_EQ(second[0].name, "Warm Glow");
    EXPECT_FALSE(second[0].settings->empty());
}

TEST(BuiltinPresets, EveryNewSessionStartsWithThem) {
    const auto list = presets::builtin();
    zorva::engine::Session s;
    EXPECT_EQ(s.library.presets.presets, list);
    EXPECT_EQ(s.execute("presets.list", json::object())->size(), list.size());
}

// A photo's document with values of its own in and around the fields the preset sets.
DevelopSettings photo_document() {
    // Each field that the preset sets gets a value unlike the preset's, so a field left unapplied
    // is noticed. Exposure, highlights, saturation, clarity and vignette are there to show that
    // apply leaves them alone.
    DevelopSettings doc;
    doc.wb.mode = WbMode::AsShot;
    doc.wb.temp = 5000.0;
    doc.wb.tint = -10.0;
    doc.light.exposure = 0.7;
    doc.light.contrast = 20.0;
    doc.light.shadows = -10.0;
    doc.light.highlights = -35.0;
    doc.color.vibrance = -20.0;
    doc.color.saturation = 15.0;
    doc.effects.clarity = 30.0;
    doc.vignette().amount = -12.0;
    // Sanitized before it is returned, so the hash compared later is that of a document already in
    // sanitized form.
    doc.sanitize();
    return doc;
}

// The amount blends linearly from the document's value to the preset's. At 0.5 the temperature is
// 5000 + 0.5 * (7200 - 5000) = 6100 and the contrast 20 + 0.5 * (8 - 20) = 14.
TEST(BuiltinPresets, WarmGlowAppliedAtFullAndHalfAmount) {
    const DevelopSettings doc = photo_document();
    const Preset warm = presets::builtin().front();
    const struct {
        double amount;
        double temp, tint, contrast, shadows, vibrance;
    } cases[] = {
        {1.0, 7200.0, 8.0, 8.0, 12.0, 18.0},
        {0.5, 6100.0, -1.0, 14.0, 1.0, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        const auto applied = warm.apply(doc, c.amount);
        ASSERT_TRUE(applied) << applied.error().message();
        // A mode has no halfway value, so it is checked at the full amount only.
        if (c.amount == 1.0) EXPECT_EQ(applied->wb.mode, WbMode::Custom);
        EXPECT_DOUBLE_EQ(applied->wb.temp, c.temp);
        EXPECT_DOUBLE_EQ(applied->wb.tint, c.tint);
        EXPECT_DOUBLE_EQ(applied->light.contrast, c.contrast);
        EXPECT_DOUBLE_EQ(applied->light.shadows, c.shadows);
        EXPECT_DOUBLE_EQ(applied->color.vibrance, c.vibrance);

        // With the preset's fields put back, nothing else of the document moved.
        DevelopSettings rest = *applied;
        // The whole white balance goes back, mode included, since apply may change the mode as
        // well as the two numbers.
        rest.wb = doc.wb;
        rest.light.contrast = doc.light.contrast;
        rest.light.shadows = doc.light.shadows;
        rest.color.vibrance = doc.color.vibrance;
        EXPECT_EQ(rest.hash64(), doc.hash64()) << zorva::json::dump_text(rest.to_json()) << "\n" << zorva::json::dump_text(doc.to_json());
    }
}

TEST(Slug, NamesTurnedIntoFragments) {
    const struct {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"Teal & Orange", "teal-orange"},
        {"Instant \u201970s", "instant-70s"},
        {"High Contrast B&W", "high-contrast-b-w"},
        {"  Hello__World!!  ", "hello-world"},
        {"a--b", "a-b"},
        {"Caf\u00e9 Cr\u00e8me", "caf-cr-me"},
        {"", "preset"},
        {"---", "preset"},
        {"\u65e5\u672c\u8a9e", "preset"},
        {"\u041f\u0440\u0435\u0441\u0435\u0442", "preset"},
        {"Warm Glow", "warm-glow"},
        {"User Presets-Warm", "user-presets-warm"},
        {"ABC123xyz", "abc123xyz"},
        {"\u00c9t\u00e9 2024", "t-2024"},
        {"\t\nx", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(zorva::develop::presets::slug(c.text), c.fragment) << c.text;
}

TEST(Slug, RandomTextsAgreeWithTheReferenceRule) {
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/slug_ref.py", "10000", out));
    // The script prints an array of pairs, each a text and the fragment expected for it.
    const json pairs = zorva::json::parse_text(out);
    ASSERT_EQ(pairs.size(), 10000u);
    for (const auto& pair : pairs) {
        const std::string text = pair[0];
        const std::string got = zorva::develop::presets::slug(text);
        EXPECT_EQ(got, pair[1].get<std::string>()) << zorva::json::dump_text(pair[0]);
        // Fatal, since front and back of an empty string are undefined.
        ASSERT_FALSE(got.empty());
        EXPECT_NE(got.front(), '-') << got;
        EXPECT_NE(got.back(), '-') << got;
        for (const char ch : got)
            EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-') << got;
    }
}

TEST(BuiltinTexts, EveryNameAndGroupIsATranslationKey) {
    const json keys = read_json(std::string(ZORVA_SOURCE_DIR) + "/libs/ui/i18n/en-keys.json");
    // The set is built from the elements of the JSON, each converted to a string, so the file has
    // to hold strings.
    const std::set<std::string> known(keys.begin(), keys.end());
    for (const Preset& p : presets::builtin()) {
        EXPECT_TRUE(known.contains(p.name)) << p.name;
        EXPECT_TRUE(known.contains(p.group)) << p.group;
    }
    for (const auto& look : presets::BUILTIN_PROFILES) {
        EXPECT_TRUE(known.contains(std::string(look.name))) << look.name;
        EXPECT_TRUE(known.contains(std::string(look.group))) << look.group;
    }
}

}  // namespace
