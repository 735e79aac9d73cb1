/*
 * Tests presets from end to end: choosing settings groups, extracting their keys as JSON, blending
 * that JSON with a photo's settings by an amount, and reading and writing presets. scale_patch and
 * deep_merge are checked on bare JSON first, then apply_partial on whole documents, then
 * Preset::apply, which also adds the preset's masks. Amount 0 stands for the photo as it is and 1
 * for the patch as it is. Floats move in between, while other values switch at 0.5.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "zorva/develop/json_patch.h"
#include "zorva/develop/presets.h"
#include "zorva/json/json.h"

namespace zj = zorva::json;
using namespace zorva::develop::presets;
using namespace zorva::develop::settings;
using nlohmann::json;

namespace {

json parse(const char* text) {
    auto v = zj::parse_value(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json();
}

// nlohmann::json keeps object keys sorted, so the lists these are compared with must be
// alphabetical, whatever order the groups were given in.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items()) out.push_back(k);
    return out;
}

// The id stays at its default, because applying a preset hands out new ids; with_mask_ids sets its
// own afterwards.
Mask named_mask(std::string name, double amount) {
    Mask m;
    m.name = std::move(name);
    m.adjust.amount = amount;
    m.components.push_back({std::nullopt, MaskOp::Add, false, MaskShape{SkyShape{}}});
    return m;
}

DevelopSettings with_mask_ids(std::initializer_list<std::uint32_t> ids) {
    DevelopSettings d;
    for (auto id : ids) {
        // The id in the name keeps the photo's masks distinct from each other and from the preset
        // masks "a" and "b".
        d.masks.push_back(named_mask("own " + std::to_string(id), 100));
        d.masks.back().id = id;
    }
    return d;
}

}  // namespace

TEST(SettingsGroups, NamesKeysAndDefaultCopy) {
    EXPECT_EQ(zj::to_text(SettingsGroup::WhiteBalance), R"("whiteBalance")");
    EXPECT_EQ(zj::from_text<SettingsGroup>(R"({"lensBlur":null})"), SettingsGroup::LensBlur);
    auto unknown = zj::from_value<SettingsGroup>(json("wb"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(),
              "unknown variant `wb`, expected one of `profile`, `treatment`, `whiteBalance`, `light`, `toneCurve`, "
              "`color`, `colorMixer`, `colorGrading`, `effects`, `vignette`, `grain`, `detail`, `optics`, "
              "`geometry`, `crop`, `masks`, `spots`, `redEye`, `lensBlur`, `calibration`");
    // Sixteen is the twenty groups less the four checked below, which belong to one particular
    // photo's framing and retouching.
    const auto copy = default_copy();
    ASSERT_EQ(copy.size(), 16u);
    for (auto g : {SettingsGroup::Crop, SettingsGroup::Masks, SettingsGroup::Spots, SettingsGroup::RedEye})
        EXPECT_EQ(std::count(copy.begin(), copy.end(), g), 0);
    EXPECT_EQ(copy.front(), SettingsGroup::Profile);
    EXPECT_EQ(copy.back(), SettingsGroup::Calibration);
    // Every document key but version, process and disabled_sections belongs to one group.
    std::vector<std::string> all;
    // The cast needs the enumerators to run from 0 without gaps. A new group must raise the 20
    // here, and its keys the 25 below; a key listed under two groups would also push that count
    // up.
    for (int g = 0; g < 20; ++g)
        for (auto k : document_keys(static_cast<SettingsGroup>(g))) all.emplace_back(k);
    EXPECT_EQ(all.size(), 25u);
    // A default document leaves some keys out, such as hdr, so the lookup needs a document that
    // writes them all.
    const json doc = document_test::busy_document().to_json();
    for (const auto& k : all) EXPECT_TRUE(doc.contains(k)) << k;
}

TEST(SettingsGroups, ExtractGroups) {
    const std::vector<SettingsGroup> groups = {SettingsGroup::Light, SettingsGroup::ColorMixer};
    EXPECT_EQ(keys(extract_groups(DevelopSettings{}, groups)),
              (std::vector<std::string>{"bw_mix", "light", "mixer", "point_colors"}));
    DevelopSettings hdr;
    // Setting max_ev is enough to make the hdr key appear in the extract; for the default document
    // above it is absent.
    hdr.hdr().max_ev = 2;
    const json extract = extract_groups(hdr, groups);
    EXPECT_EQ(keys(extract), (std::vector<std::string>{"bw_mix", "hdr", "light", "mixer", "point_colors"}));
    EXPECT_EQ(extract["hdr"]["max_ev"], 2.0);
    // No groups gives an empty object rather than null, so the result can still be merged as a
    // patch that changes nothing.
    EXPECT_EQ(extract_groups(hdr, {}), json::object());
    const Preset p = Preset::from_settings("id", "Name", "User Presets", hdr, groups);
    EXPECT_EQ(p.settings, extract);
    EXPECT_FALSE(p.favorite || p.builtin);
}

TEST(JsonPatch, ScalePatch) {
    struct Case {
        const char* base;
        const char* patch;
        double t;
        const char* expected;
    };
    // Two numbers blend as base + (patch - base) * t if the base is a float: 10.0 to 20 at 0.25
    // gives 12.5. Two integers switch at 0.5 like booleans, strings and arrays. t is not limited
    // to 1, so 1.0 to 3.0 at 2.0 gives 5.0. A NaN t turns floats into null but keeps the base
    // string, as NaN fails the test against 0.5. Keys found only in the base are left out, because
    // the result is again a patch. An overflow to infinity also becomes null.
    const Case cases[] = {
        {"10.0", "20", 0.25, "12.5"},
        {"10", "20", 0.25, "10"},
        {"10", "20", 0.5, "20"},
        {"true", "false", 0.49, "true"},
        {"true", "false", 0.5, "false"},
        {R"({"a":1.0,"b":2.0})", R"({"a":3.0})", 0.5, R"({"a":2.0})"},
        {"1.0", "3.0", 2.0, "5.0"},
        {"1.0", "3.0", std::numeric_limits<double>::quiet_NaN(), "null"},
        {"\"x\"", "\"y\"", std::numeric_limits<double>::quiet_NaN(), "\"x\""},
        {"[1]", "[2,3]", 0.7, "[2,3]"},
        {"1.0", "\"a\"", 0.3, "1.0"},
        {R"({"a":{"b":1.0}})", R"({"a":{"b":2.0,"c":true}})", 0.5, R"({"a":{"b":1.5,"c":true}})"},
        // A key the base does not hold: the patch's value from 0.5 on, left out below.
        {R"({"a":1.0})", R"({"a":3.0,"b":{"c":1.0}})", 0.25, R"({"a":1.5})"},
        {"1e308", "-1e308", 2.0, "null"},
    };
    for (const auto& c : cases) {
        // Comparing text keeps integers and floats apart; nlohmann::json's own equality treats 5
        // and 5.0 as the same.
        EXPECT_EQ(zj::value_text(scale_patch(parse(c.base), parse(c.patch), c.t)), c.expected)
            << c.base << " " << c.patch << " " << c.t;
    }
}

TEST(JsonPatch, DeepMerge) {
    struct Case {
        const char* target;
        const char* patch;
        const char* expected;
    };
    // Only two objects are merged key by key; any other pairing replaces the target whole, arrays
    // included. Null is stored as a value and does not delete the key, unlike in a standard JSON
    // merge patch.
    const Case cases[] = {
        {R"({"a":{"x":1,"y":2}})", R"({"a":{"y":3},"b":null})", R"({"a":{"x":1,"y":3},"b":null})"},
        {R"({"a":{"x":1,"y":2}})", R"({"a":[1]})", R"({"a":[1]})"},
        {R"({"a":[1,2]})", R"({"a":[3]})", R"({"a":[3]})"},
        {"[1,2]", R"({"a":1})", R"({"a":1})"},
        {"5", "null", "null"},
        {R"({"a":1})", "{}", R"({"a":1})"},
    };
    for (const auto& c : cases) {
        json target = parse(c.target);
        deep_merge(target, parse(c.patch));
        EXPECT_EQ(target, parse(c.expected)) << c.target << " + " << c.patch;
    }
}

TEST(ApplyPartial, AmountOneTakesThePatchAsItIs) {
    const json p = parse(R"({"light":{"exposure":2.0},"treatment":"bw"})");
    // An amount within rounding of 1 must take the unscaled path: blending at 1 + 1e-10 would give
    // an exposure slightly above 2.0 and fail the exact comparison.
    for (double t : {1.0, 1.0 + 1e-10}) {
        auto d = apply_partial(DevelopSettings{}, p, t);
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->light.exposure, 2.0);
        EXPECT_EQ(d->treatment, Treatment::Bw);
    }
}

TEST(ApplyPartial, ScalesFloatsAndSwitchesTheRest) {
    DevelopSettings doc;
    doc.light.exposure = 1.0;
    const json p = parse(R"({"light":{"exposure":3.0,"contrast":50.0},"treatment":"bw","grain":{"seed":9}})");
    struct Case {
        double t;
        double exposure;
        double contrast;
        Treatment treatment;
        std::uint32_t seed;
    };
    // Exposure follows 1 + 2t and contrast 50t. At 3.0 that makes 7 and 150, which the merge then
    // clamps to 5 and 100. Treatment and the integer seed have no middle and switch at 0.5.
    for (auto c : {Case{0.0, 1.0, 0.0, Treatment::Color, 0}, Case{0.25, 1.5, 12.5, Treatment::Color, 0},
                   Case{0.5, 2.0, 25.0, Treatment::Bw, 9}, Case{3.0, 5.0, 100.0, Treatment::Bw, 9}}) {
        auto d = apply_partial(doc, p, c.t);
        ASSERT_TRUE(d) << c.t << ": " << d.error().message();
        EXPECT_EQ(d->light.exposure, c.exposure) << c.t;
        EXPECT_EQ(d->light.contrast, c.contrast) << c.t;
        EXPECT_EQ(d->treatment, c.treatment) << c.t;
        EXPECT_EQ(d->grain().seed, c.seed) << c.t;
    }
    // The patch holds default values for every copied group, so any leak of the patch at amount 0
    // would show up as a difference.
    auto zero = apply_partial(document_test::busy_document(), extract_groups(DevelopSettings{}, default_copy()), 0.0);
    ASSERT_TRUE(zero) << zero.error().message();
    // The busy document's values are all in range, so nothing moves at amount 0.
    EXPECT_EQ(*zero, document_test::busy_document());
}

TEST(ApplyPartial, KeysTheDocumentLeavesOutKeepThePhotosValueBelowHalf) {
    // The photo's written form has no "hdr", no wb "scale" and no "camera_local_tone".
    const json p = parse(R"({"hdr":{"enabled":true,"max_ev":2.0},"wb":{"temp":5000.0,"scale":"kelvin"},)"
                         R"("profile":{"amount":50.0,"camera_local_tone":true},"enhance":{"denoise_on":true}})");
    // The temperature goes a quarter of the way from 6500 to 5000, giving 6125, and the profile
    // amount from 100 to 50, giving 87.5. The scale is left out of the scaled patch below 0.5, so
    // the photo's Legacy stays.
    auto low = apply_partial(DevelopSettings{}, p, 0.25);
    ASSERT_TRUE(low) << low.error().message();
    EXPECT_EQ(low->hdr(), Hdr{});
    EXPECT_EQ(low->wb.scale, WbScale::Legacy);
    EXPECT_EQ(low->wb.temp, 6125.0);
    EXPECT_FALSE(low->profile.camera_local_tone);
    EXPECT_EQ(low->profile.amount, 87.5);
    EXPECT_FALSE(low->enhance().denoise_on);
    // A patch's temperature without a scale is relative; below half the amount a photo
    // with an absolute white balance keeps it absolute.
    DevelopSettings kelvin;
    kelvin.wb = {WbMode::Custom, 4000, 0, WbScale::Kelvin};
    const json relative = parse(R"({"wb":{"mode":"asShot","temp":6500.0,"tint":0.0}})");
    auto kept = apply_partial(kelvin, relative, 0.25);
    ASSERT_TRUE(kept) << kept.error().message();
    // 4000 + (6500 - 4000) * 0.25 = 4625. A plain merge of a temperature without a scale would
    // switch to Legacy, so Kelvin has to be kept explicitly here.
    EXPECT_EQ(kept->wb, (WhiteBalance{WbMode::Custom, 4625, 0, WbScale::Kelvin}));
    auto taken = apply_partial(kelvin, relative, 0.5);
    ASSERT_TRUE(taken) << taken.error().message();
    // From 0.5 on the patch's mode and relative scale win, while the temperature is still blended:
    // 4000 + 2500 * 0.5 = 5250.
    EXPECT_EQ(taken->wb, (WhiteBalance{WbMode::AsShot, 5250, 0, WbScale::Legacy}));

    auto high = apply_partial(DevelopSettings{}, p, 0.5);
    ASSERT_TRUE(high) << high.error().message();
    EXPECT_TRUE(high->hdr().enabled);
    EXPECT_EQ(high->hdr().max_ev, 2.0);
    EXPECT_EQ(high->wb.scale, WbScale::Kelvin);
    EXPECT_TRUE(high->profile.camera_local_tone);
    // denoise_on is optional, so it is compared with true; a bare truth check would also pass for
    // an optional that holds false.
    EXPECT_EQ(high->enhance().denoise_on, true);
}

TEST(ApplyPartial, AMergeThatFailsIsAnError) {
    auto bad = apply_partial(DevelopSettings{}, parse(R"({"light":{"exposure":"high"}})"), 1.0);
    ASSERT_FALSE(bad);
    // The merge's own message is kept behind a prefix, so the cause stays readable.
    EXPECT_EQ(bad.error().message(),
              R"(The settings could not be applied: invalid type: string "high", expected f64)");
    // A NaN amount makes every scaled float null, which no section reads.
    EXPECT_FALSE(apply_partial(DevelopSettings{}, parse(R"({"light":{"exposure":2.0}})"),
                               std::numeric_limits<double>::quiet_NaN()));
}

TEST(ApplyPartial, AnEmptyMasksListDeletesNothing) {
    const DevelopSettings doc = with_mask_ids({3, 7});
    // One amount goes through scaling and the other takes the patch directly; both must drop the
    // empty list, which merged on its own would use to clear the masks.
    for (double t : {0.25, 1.0}) {
        auto d = apply_partial(doc, parse(R"({"masks":[],"light":{"exposure":1.0}})"), t);
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->masks, doc.masks) << t;
    }
    Preset p{"p", "P", "g", parse(R"({"masks":[]})")};
    auto applied = p.apply(doc, 1.0);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->masks, doc.masks);
}

TEST(PresetApply, MasksAreAddedAfterThePhotosOwn) {
    Preset p{"p", "P", "g", json::object()};
    // Of four entries two can be added: the string is skipped without failing the apply, and the
    // second "a" repeats the first.
    p.settings["masks"] = json::array({zj::to_value(named_mask("a", 100)), zj::to_value(named_mask("b", 100)),
                                       json("not a mask"), zj::to_value(named_mask("a", 100))});
    p.settings["light"] = parse(R"({"exposure":1.0})");
    const DevelopSettings doc = with_mask_ids({3, 7});
    auto once = p.apply(doc, 0.5);
    ASSERT_TRUE(once) << once.error().message();
    ASSERT_EQ(once->masks.size(), 4u);
    // New ids continue after the photo's highest, 7, and mask amounts are scaled by the preset
    // amount: 100 * 0.5 = 50.
    EXPECT_EQ(once->masks[2].id, 8u);
    EXPECT_EQ(once->masks[2].name, "a");
    EXPECT_EQ(once->masks[2].adjust.amount, 50.0);
    EXPECT_EQ(once->masks[3].id, 9u);
    EXPECT_EQ(once->masks[3].name, "b");
    EXPECT_EQ(once->light.exposure, 0.5);
    // Applying the same preset at the same amount again finds its masks already there and adds
    // none.
    auto twice = p.apply(*once, 0.5);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->masks.size(), 4u);
    // Amounts above the limit are held to 200.
    auto strong = p.apply(DevelopSettings{}, 3.0);
    ASSERT_TRUE(strong);
    EXPECT_EQ(strong->masks[0].id, 1u);
    // 100 * 3.0 would be 300.
    EXPECT_EQ(strong->masks[0].adjust.amount, 200.0);
    // Ids never wrap to one in use.
    EXPECT_FALSE(p.apply(with_mask_ids({1, 4294967295u}), 1.0));
}

TEST(PresetJson, KeyOrderAndReading) {
    Preset p{"p1", "Warm", "User Presets", parse(R"({"wb":{"temp":5000.0},"light":{"exposure":0.5}})"), true, false};
    // The preset's own fields are written in a fixed order, but the keys inside settings come out
    // sorted: light precedes wb although it was parsed second.
    EXPECT_EQ(zj::to_text(p),
              R"({"id":"p1","name":"Warm","group":"User Presets","settings":{"light":{"exposure":0.5},)"
              R"("wb":{"temp":5000.0}},"favorite":true,"builtin":false})");
    const std::string pretty = zj::to_pretty_text(p);
    EXPECT_LT(pretty.find("\"id\""), pretty.find("\"name\""));
    EXPECT_LT(pretty.find("\"settings\""), pretty.find("\"favorite\""));
    EXPECT_NE(pretty.find('\n'), std::string::npos);
    auto back = zj::from_text<Preset>(pretty);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, p);

    // Unknown keys such as note are ignored, and the two flags default to false when missing.
    auto minimal = zj::from_text<Preset>(R"({"id":"p","name":"n","group":"g","settings":{},"note":"x"})");
    ASSERT_TRUE(minimal) << minimal.error().message();
    EXPECT_FALSE(minimal->favorite || minimal->builtin);
    // A preset can also be read from an array by position. The two trailing flags may be left out,
    // but settings may not, as the three-element case below shows.
    auto four = zj::from_text<Preset>(R"(["p","n","g",{}])");
    ASSERT_TRUE(four) << four.error().message();
    EXPECT_EQ(four->settings, json::object());

    struct Bad {
        const char* text;
        const char* error;
    };
    for (auto b : {Bad{R"({"id":"p","name":"n","settings":{}})", "missing field `group`"},
                   Bad{R"({"name":"n","group":"g","settings":{}})", "missing field `id`"},
                   Bad{R"({"id":"p","name":"n","group":"g"})", "missing field `settings`"},
                   Bad{R"({"id":"p","name":"n","name":"m","group":"g","settings":{}})", "duplicate field `name`"},
                   Bad{R"({"id":1,"name":"n","group":"g","settings":{}})", "invalid type: integer `1`, expected a string"},
                   Bad{R"({"id":"p","name":"n","group":"g","settings":{},"favorite":1})",
                       "invalid type: integer `1`, expected a boolean"},
                   Bad{R"(["p","n","g"])", "invalid length 3, expected struct Preset with 6 elements"},
                   Bad{"7", "invalid type: integer `7`, expected struct Preset"}}) {
        auto r = zj::from_text<Preset>(b.text);
        ASSERT_FALSE(r) << b.text;
        // The position suffix is cut off before comparing. When there is none, find returns npos
        // and substr keeps the whole message.
        EXPECT_EQ(r.error().message().substr(0, r.error().message().find(" at line ")), b.error) << b.text;
    }
}

TEST(PresetJson, DeeplyNestedSettingsAreAnError) {
    // Nesting must be refused with an error on both routes, text and ready-made JSON, since
    // following it by recursion could exhaust the stack.
    const std::string deep = R"({"id":"p","name":"n","group":"g","settings":)" + std::string(5000, '[') +
                             std::string(5000, ']') + "}";
    EXPECT_FALSE(zj::from_text<Preset>(deep));
    json nested = json::array();
    // Each turn wraps the previous value, ending 1001 arrays deep; building it in a loop avoids
    // the text parser.
    for (int i = 0; i < 1000; ++i) nested = json::array({std::move(nested)});
    json value = {{"id", "p"}, {"name", "n"}, {"group", "g"}, {"settings", std::move(nested)}};
    EXPECT_FALSE(zj::from_value<Preset>(value));
}
