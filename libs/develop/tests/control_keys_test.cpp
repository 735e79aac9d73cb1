/*
 * Checks the text keys that address the controls of a document: finding, reading, writing with
 * clamping, indexed keys for list entries, and clamping a whole document. Plain keys are compared
 * with the document's own JSON, so a key tied to the wrong field shows up. Indexed keys need
 * entries to point at, which with_entries makes. The sharing test compares the address of the hdr
 * block before and after reads and clamps.
 */
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "special_values.h"
#include "zorva/develop/control_keys.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using namespace zorva::develop::controls;
using zorva::develop::settings::DevelopSettings;
using zorva::develop::settings::PointColor;
using zorva::develop::settings::RedEye;

namespace {

// The JSON path of a plain key by the general rule (camelCase words become snake_case
// keys), with the four keys where the rule does not give the field.
std::vector<std::string> json_path(std::string_view key) {
    if (key == "optics.defringePurple") return {"optics", "defringe_purple_amount"};
    if (key == "optics.defringeGreen") return {"optics", "defringe_green_amount"};
    if (key == "crop.angle") return {"crop", "geometry", "angle"};
    // "hdr.maxEv" becomes hdr, max_ev. "bw.red" becomes bw, red, and its first part is then
    // renamed to bw_mix.
    std::vector<std::string> path;
    std::string word;
    for (char c : key) {
        if (c == '.') {
            path.push_back(word);
            word.clear();
        } else if (std::isupper(static_cast<unsigned char>(c))) {
            word += '_';
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            word += c;
        }
    }
    path.push_back(word);
    if (path[0] == "bw") path[0] = "bw_mix";
    return path;
}

DevelopSettings with_entries(std::size_t point_colors, std::size_t red_eyes) {
    DevelopSettings d;
    d.point_colors().resize(point_colors);
    d.red_eye().resize(red_eyes);
    return d;
}

}  // namespace

TEST(ControlKeys, EveryPlainKeyNamesItsOwnField) {
    DevelopSettings d;
    // A distinct in-range value per key, so that two keys sharing a field would show.
    std::vector<double> values;
    for (std::size_t i = 0; i < CONTROLS.size(); ++i) {
        const auto& s = CONTROLS[i];
        // With 122 rows the fraction runs from 1/124 to 122/124, so no value reaches an end of its
        // range and set has nothing to clamp. Row 0, from 0 to 200, gets about 1.61.
        const double v = s.min + (s.max - s.min) * (static_cast<double>(i) + 1.0) / 124.0;
        values.push_back(v);
        ASSERT_TRUE(set(d, s.id, v)) << s.id;
    }
    const nlohmann::json written = d.to_json();
    // Reading starts after the last set, so a key that overwrote the field of an earlier one is
    // caught.
    for (std::size_t i = 0; i < CONTROLS.size(); ++i) {
        const auto& s = CONTROLS[i];
        EXPECT_EQ(get(d, s.id), values[i]) << s.id;
        EXPECT_EQ(find(s.id), &s) << s.id;
        const nlohmann::json* at = &written;
        for (const auto& part : json_path(s.id)) {
            // operator[] on a const JSON object needs the key to exist, hence the ASSERT before
            // each step down.
            ASSERT_TRUE(at->contains(part)) << s.id << " at " << part;
            at = &(*at)[part];
        }
        EXPECT_EQ(at->get<double>(), values[i]) << s.id;
    }
}

TEST(ControlKeys, SetBringsValuesIntoRange) {
    struct Case {
        const char* key;
        double value;
        double stored;
    };
    // A finite value goes to the nearest end of the range, NaN and the infinities to the default:
    // hdr.maxEv at -INF gives 3, not 0.
    const Case cases[] = {
        {"light.exposure", 7, 5},  {"light.exposure", -7, -5},  {"light.exposure", NaN, 0},
        {"light.exposure", INF, 0}, {"wb.temp", 1000, 2000},    {"crop.angle", 60, 45},
        {"hdr.maxEv", -INF, 3},    {"detail.sharpenRadius", 0.1, 0.5},
    };
    for (const auto& c : cases) {
        DevelopSettings d;
        EXPECT_TRUE(set(d, c.key, c.value)) << c.key;
        EXPECT_EQ(get(d, c.key), c.stored) << c.key << " " << c.value;
    }
    DevelopSettings d;
    ASSERT_TRUE(set(d, "crop.angle", 60));
    EXPECT_EQ(d.crop.geometry.angle, 45.0);
    // get returns what is stored, unclamped.
    d.light.exposure = NaN;
    EXPECT_TRUE(std::isnan(*get(d, "light.exposure")));
}

TEST(ControlKeys, KeysThatNameNothing) {
    DevelopSettings d = with_entries(1, 0);
    const DevelopSettings before = d;
    // Covers wrong case, a trailing space, a missing index or field, a field that is no control,
    // entries the document lacks, and 2^64, which is one too large for a 64-bit index.
    for (const char* key : {"Light.exposure", "light.exposure ", "light", "", "pointColor.0.hue", "pointColor.-0.range",
                            "pointColor..range", "pointColor.x.range", "pointColor.0", "pointColor.1.range",
                            "pointColor.3.hueShift", "redEye.0.darken", "pointColor.+.range",
                            "pointColor.18446744073709551616.range", "other.0.range"}) {
        EXPECT_FALSE(get(d, key)) << key;
        EXPECT_FALSE(set(d, key, 1.0)) << key;
    }
    // The refused writes must leave no trace in the document.
    EXPECT_EQ(d, before);
    // find takes no document, so entry 3 need not exist for its template to be found. The
    // template's own id, without an index, is not a key.
    EXPECT_EQ(find("pointColor.3.hueShift"), &INDEXED_CONTROLS[0]);
    EXPECT_EQ(find("pointColor.hueShift"), nullptr);
    EXPECT_EQ(find("pointColor.0.hue"), nullptr);
    EXPECT_EQ(find("light.exposure"), &CONTROLS[3]);
}

TEST(ControlKeys, IndexedKeys) {
    DevelopSettings d = with_entries(1, 1);
    // A plus sign and leading zeros are accepted in an index, whereas -0 is refused in the test
    // above.
    for (const char* key : {"pointColor.0.range", "pointColor.+0.range", "pointColor.00.range"}) {
        ASSERT_TRUE(set(d, key, 70)) << key;
        EXPECT_EQ(d.point_colors()[0].range, 70.0) << key;
        // Moved away from 70 again, so that each spelling has to do its own write.
        d.point_colors()[0].range = 50;
    }
    EXPECT_TRUE(set(d, "redEye.0.darken", 120));
    EXPECT_EQ(d.red_eye()[0].darken, 100.0);
    EXPECT_TRUE(set(d, "pointColor.0.hueShift", -250));
    EXPECT_EQ(get(d, "pointColor.0.hueShift"), -100.0);

    // The first two dots split the key, and later dots stay in the field.
    auto split = split_indexed("a.+0012.b.c");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->prefix, "a");
    EXPECT_EQ(split->index, 12u);
    EXPECT_EQ(split->field, "b.c");
    auto empty_parts = split_indexed(".18446744073709551615.");
    ASSERT_TRUE(empty_parts);
    // 2^64 - 1 is the largest index that fits. Prefix and field may be empty here, as no control
    // is looked up.
    EXPECT_EQ(empty_parts->index, 18446744073709551615ull);
    EXPECT_EQ(empty_parts->prefix, "");
    EXPECT_EQ(empty_parts->field, "");
}

TEST(ControlKeys, InstancesAreGroupedByTemplate) {
    EXPECT_TRUE(indexed_instances(DevelopSettings{}).empty());
    const auto keys = indexed_instances(with_entries(2, 1));
    // Eight templates for two point colours and two for one red eye: 8 × 2 + 2 = 18.
    ASSERT_EQ(keys.size(), 18u);
    const std::vector<std::string> first = {"pointColor.0.hueShift", "pointColor.1.hueShift", "pointColor.0.satShift"};
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(keys[i].first, first[i]);
    // Entry 1 of template 7 lies at 7 × 2 + 1 = 15, so the red eye keys begin at 16.
    EXPECT_EQ(keys[15].first, "pointColor.1.lumRange");
    EXPECT_EQ(keys[16].first, "redEye.0.pupilSize");
    EXPECT_EQ(keys[16].second, &INDEXED_CONTROLS[8]);
    EXPECT_EQ(keys[17].first, "redEye.0.darken");
}

TEST(ControlKeys, ReadingAndClampingInRangeLeaveTheRareSectionsShared) {
    // Behind a handle a document is const and read by many threads at once: a read must not
    // copy the block it shares (nor would a clamp that changes nothing need to).
    DevelopSettings entries = with_entries(1, 1);
    // Brings the entries into range now, so the clamp of the copy below has nothing to change.
    clamp_all(entries);
    const struct {
        const char* name;
        zorva::develop::settings::SettingsHandle shared;
    } cases[] = {
        {"TheDefaultBlock", DevelopSettings::share({})},
        {"ABlockOfEntries", std::make_shared<const DevelopSettings>(entries)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const void* block = &c.shared->hdr();
        std::vector<std::string> keys;
        for (const auto& s : CONTROLS) keys.emplace_back(s.id);
        for (const auto& [key, spec] : indexed_instances(*c.shared)) keys.push_back(key);
        for (const auto& key : keys) EXPECT_TRUE(get(*c.shared, key)) << key;
        EXPECT_EQ(&c.shared->hdr(), block);
        DevelopSettings copy = *c.shared;
        clamp_all(copy);
        // Going through as_const makes the check itself a read.
        EXPECT_EQ(&std::as_const(copy).hdr(), block);
    }
    EXPECT_TRUE(DevelopSettings::share({})->shares_rare_sections());
}

TEST(ControlKeys, ClampAllTouchesOnlyWhatIsOutOfRange) {
    DevelopSettings d = with_entries(1, 1);
    d.light.exposure = 9;
    d.light.contrast = NaN;
    d.point_colors()[0].hue_shift = -250;
    d.red_eye()[0].pupil_size = INF;
    // Not controls: left as they are.
    d.point_colors()[0].hue = 9999;
    d.wb.mode = zorva::develop::settings::WbMode::Custom;
    clamp_all(d);
    DevelopSettings expected = with_entries(1, 1);
    expected.light.exposure = 5;
    expected.light.contrast = 0;
    expected.point_colors()[0].hue_shift = -100;
    // A non-finite value falls back to the default, 50 here and 0 for the contrast, while 9 and
    // -250 go to the nearest end of their range.
    expected.red_eye()[0].pupil_size = 50;
    expected.point_colors()[0].hue = 9999;
    expected.wb.mode = zorva::develop::settings::WbMode::Custom;
    EXPECT_EQ(d, expected);
    // A value already in range keeps its bits (-0 stays -0).
    DevelopSettings z;
    z.light.whites = -0.0;
    clamp_all(z);
    // 0.0 and -0.0 compare equal, so the sign bit has to be looked at directly.
    EXPECT_TRUE(std::signbit(z.light.whites));
}
