// The mask-effect preset record: its JSON form, its repairs, how it is applied to and matched
// with a mask's adjustments, the collection's name rules, and what new masks start from.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mask_samples.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace {

using namespace mask_samples;
namespace fx = zorva::engine::cmd::mask_effects;
using fx::BrushSettings;
using fx::LocalAdjustments;
using fx::MaskEffect;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Starts from the defaults, where amount is 100 and the rest 0, and sets one key at a time. An
// unknown key or a non-finite value is ignored by set, so a misspelt key in a test would silently
// leave the default in place.
LocalAdjustments adjust(std::initializer_list<std::pair<std::string_view, double>> values) {
    LocalAdjustments a;
    for (const auto& [key, value] : values) a = fx::set(a, key, value);
    return a;
}

// With no fields given the preset is a full one, covering all nineteen fields; naming some makes
// it partial. The amount is not carried unless the test sets with_amount itself.
MaskEffect effect(std::string name, LocalAdjustments a, std::vector<std::string> fields = {}) {
    MaskEffect e;
    e.name = std::move(name);
    e.adjust = a;
    e.fields = std::move(fields);
    return e;
}

// Pins the exact text, including zeros written as 0.0 and amount as 100.0. The adjustments are
// written out even when all are default, while an empty group, a false flag, an empty field list
// and an absent brush leave no key behind.
TEST(MaskEffectJson, AnEmptyObjectIsTheDefaultAndWritesTwoKeys) {
    const auto read = zorva::json::from_text<MaskEffect>("{}");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, MaskEffect{});
    EXPECT_EQ(read->adjust.amount, 100.0);
    EXPECT_EQ(zorva::json::to_text(*read),
              R"({"name":"","adjust":{"temp":0.0,"tint":0.0,"exposure":0.0,"contrast":0.0,"highlights":0.0,)"
              R"("shadows":0.0,"whites":0.0,"blacks":0.0,"texture":0.0,"clarity":0.0,"dehaze":0.0,"hue":0.0,)"
              R"("saturation":0.0,"sharpness":0.0,"noise":0.0,"moire":0.0,"defringe":0.0,"color_hue":0.0,)"
              R"("color_sat":0.0,"amount":100.0}})");
}

TEST(MaskEffectJson, EveryKeyInItsDeclaredOrder) {
    MaskEffect e = effect("Warm", adjust({{"temp", 20}}), {"temp"});
    e.group = "Colour";
    e.favorite = true;
    e.with_amount = true;
    e.brush = BrushSettings{0.1, 20, 80, 90, true};
    e.extra = {{"LocalCurve", nlohmann::json::array({1, 2})}, {"Grain", 3}};
    const auto text = zorva::json::to_text(e);
    const auto value = zorva::json::parse_text(text);
    const std::string order[] = {"\"name\"",   "\"adjust\"",      "\"group\"", "\"favorite\"",
                                 "\"fields\"", "\"with_amount\"", "\"brush\"", "\"extra\""};
    // The search finds each quoted key's first place in the text and wants it beyond the previous
    // one. Starting from 0 works because the opening brace holds that position, which puts "name"
    // at 1.
    std::size_t last = 0;
    for (const auto& key : order) {
        const auto at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_NE(text.find(R"("brush":{"size":0.1,"feather":20.0,"flow":80.0,"density":90.0,"auto_mask":true})"),
              std::string::npos)
        << text;
    // Compares parsed objects, so the order of the keys inside extra plays no part here.
    EXPECT_EQ(value["extra"], (nlohmann::json{{"Grain", 3}, {"LocalCurve", {1, 2}}}));
    const auto back = zorva::json::from_text<MaskEffect>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, e);
}

// The reader refuses a wrong type instead of converting it, at the top level as well as inside
// adjust, brush and fields. A repeated key is an error too, so neither value silently wins.
TEST(MaskEffectJson, ReadingFailsOnTheWrongTypeOrARepeatedKey) {
    const struct {
        const char* name;
        const char* text;
        const char* error;  // a run of the reader's message
    } cases[] = {
        {"name_a_number", R"({"name": 3})", "invalid type: integer `3`, expected a string"},
        {"favorite_a_string", R"({"favorite": "yes"})", "expected a boolean"},
        {"brush_a_string", R"({"brush": "soft"})", "expected struct BrushSettings"},
        {"not_an_object", R"("Warm")", "expected struct MaskEffect"},
        {"name_twice", R"({"name": "a", "name": "b"})", "duplicate field `name`"},
        {"brush_too_many_values", R"({"brush": [0.1, 20, 80, 90, true, 5]})", ""},
        {"extra_not_an_object", R"({"extra": [1]})", "invalid type: sequence"},
        {"adjust_value_a_string", R"({"adjust": {"exposure": "1"}})", "invalid type: string"},
        {"fields_not_texts", R"({"fields": [1]})", "invalid type: integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = zorva::json::from_text<MaskEffect>(c.text);
        // Has to stop on an unexpected success, since there would be no error to take a message
        // from. For the case with an empty expected run the search below succeeds on any message,
        // so that case tests the failure alone.
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message().find(c.error), std::string::npos) << read.error().message();
    }
}

// Reading repairs nothing: exposure 9, the spaces around the name and the field "bogus" all come
// through as written. Bringing them into range is the job of normalized.
TEST(MaskEffectJson, LenientForms) {
    const struct {
        const char* name;
        const char* text;
        MaskEffect want;
    } cases[] = {
        {"unknown_keys_skipped", R"({"name": "A", "stars": 5})", effect("A", {})},
        {"brush_null_is_none", R"({"name": "A", "brush": null})", effect("A", {})},
        {"nothing_clamped_or_trimmed", R"({"name": " A ", "adjust": {"exposure": 9}, "fields": ["bogus"]})",
         effect(" A ", adjust({{"exposure", 9}}), {"bogus"})},
        {"positional", R"(["A", {"contrast": 10}, "G", true])",
         [] {
             // An array is read by position in the declared key order: name, adjust, group,
             // favorite. The entries after the last one given keep their defaults.
             auto e = effect("A", adjust({{"contrast", 10}}));
             e.group = "G";
             e.favorite = true;
             return e;
         }()},
        {"brush_positional_with_defaults", R"({"name": "A", "brush": [0.2, 10]})",
         [] {
             // Two values fill size and feather; flow and density fall back to 100 and auto_mask
             // to false.
             auto e = effect("A", {});
             e.brush = BrushSettings{0.2, 10, 100, 100, false};
             return e;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = zorva::json::from_text<MaskEffect>(c.text);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(*read, c.want);
    }
    // The brush alone from a JSON value, in either form.
    EXPECT_EQ(zorva::json::from_value<BrushSettings>(nlohmann::json::array({0.3})).value(),
              (BrushSettings{0.3, 50, 100, 100, false}));
    // Keys left out take the brush's own defaults, which are size 0.04, feather 50, flow 100 and
    // density 100, and not zero.
    EXPECT_EQ(zorva::json::from_value<BrushSettings>({{"flow", 5}}).value(), (BrushSettings{0.04, 50, 5, 100, false}));
}

TEST(MaskEffectRecord, NormalizedRepairs) {
    // Runs a field list through normalized on a preset that is otherwise default, so the result
    // shows the list's repair alone.
    const auto fields_of = [](std::vector<std::string> in) {
        return (effect("A", {}, std::move(in)).normalized()).fields;
    };
    // The list comes back in the declared field order, with the unknown name dropped and the
    // second "saturation" merged. "color_hue" was not asked for: it is added because "color_sat"
    // is there, as a tint needs both.
    EXPECT_EQ(fields_of({"saturation", "color_sat", "no_field", "temp", "saturation"}),
              (std::vector<std::string>{"temp", "saturation", "color_hue", "color_sat"}));
    // Naming all nineteen fields means the same as naming none, so the list collapses to empty,
    // whatever its order. Because the list is built in reverse, pop_back then removes the first
    // field, and the eighteen left stay a real partial list.
    std::vector<std::string> all(fx::EFFECT_FIELDS.rbegin(), fx::EFFECT_FIELDS.rend());
    EXPECT_TRUE(fields_of(all).empty());
    all.pop_back();  // without "temp"
    EXPECT_EQ(fields_of(all).size(), 18u);
    // Field names are case-sensitive and the amount is not one of them, so nothing is left of this
    // list.
    EXPECT_EQ(fields_of({"Exposure", "amount"}), std::vector<std::string>{});
    // The pairing works one way: the hue does not bring the saturation with it.
    EXPECT_EQ(fields_of({"color_hue"}), std::vector<std::string>{"color_hue"});

    // Three repairs in one preset: exposure 7 is cut to its limit of 4, the hue of -5 without
    // saturation comes back as 0, and amount 35 returns to 100 because with_amount is off. Once
    // the flag is on, the 35 is kept.
    auto amount = effect("A", adjust({{"amount", 35}, {"exposure", 7}, {"color_hue", -5}}));
    EXPECT_EQ(MaskEffect(amount).normalized().adjust, adjust({{"exposure", 4}}));
    amount.with_amount = true;
    EXPECT_EQ(MaskEffect(amount).normalized().adjust, adjust({{"amount", 35}, {"exposure", 4}}));
    // A carried amount is still limited: 500 becomes 200.
    amount.adjust.amount = 500;
    EXPECT_EQ(MaskEffect(amount).normalized().adjust.amount, 200.0);

    auto brushed = effect("A", {});
    // Out-of-range numbers go to the nearest limit: size 0.9 to 0.5, feather -5 to 0, flow 0 to 1.
    // A NaN has no nearest limit, so density takes its default of 100.
    brushed.brush = BrushSettings{0.9, -5, 0, NaN, true};
    EXPECT_EQ(MaskEffect(brushed).normalized().brush, (BrushSettings{0.5, 0, 1, 100, true}));
    // The other ends of the ranges: feather 150 becomes 100 and density 0.5 becomes 1. The NaN
    // size falls back to 0.04, and the infinite flow ends at 100.
    brushed.brush = BrushSettings{NaN, 150, std::numeric_limits<double>::infinity(), 0.5, false};
    EXPECT_EQ(MaskEffect(brushed).normalized().brush, (BrushSettings{0.04, 100, 100, 1, false}));

    // The name is wrapped in a no-break space and an ideographic space, so trimming must know
    // Unicode spaces and not just the ASCII ones.
    auto named = effect("\u00a0 Warm \u3000", {});
    named.group = "\tPortraits\n";
    named.favorite = true;
    named.extra = {{"Keep", 1}};
    const auto repaired = MaskEffect(named).normalized();
    EXPECT_EQ(repaired.name, "Warm");
    EXPECT_EQ(repaired.group, "Portraits");
    EXPECT_TRUE(repaired.favorite);
    EXPECT_EQ(repaired.extra, named.extra);
    // Repairing does not invent a brush for a preset that has none.
    EXPECT_EQ(repaired.brush, std::nullopt);
}

// The result follows the declared field order, except that the hue is moved behind the saturation.
// The hue depends wholly on the saturation: a hue of 30 alone is not reported, while a saturation
// of 5 reports both, even with the hue at 0.
TEST(MaskEffectRecord, ChangedFields) {
    const struct {
        const char* name;
        LocalAdjustments adjust;
        std::vector<std::string> changed;
    } cases[] = {
        {"none", {}, {}},
        {"hue_without_saturation", adjust({{"exposure", 0.5}, {"color_hue", 30}}), {"exposure"}},
        {"hue_last_after_saturation",
         adjust({{"exposure", 0.5}, {"color_hue", 30}, {"color_sat", 20}, {"temp", -3}}),
         {"temp", "exposure", "color_sat", "color_hue"}},
        {"saturation_alone_brings_the_hue", adjust({{"color_sat", 5}}), {"color_sat", "color_hue"}},
        {"tiny_is_unchanged", adjust({{"contrast", 1e-10}, {"shadows", -2e-9}}), {"shadows"}},
        {"amount_never", adjust({{"amount", 20}}), {}},
        {"one_field", adjust({{"dehaze", 1}}), {"dehaze"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fx::changed_fields(c.adjust), c.changed);
    }
    // Assigned directly, since set would refuse these values. Neither NaN nor infinity counts as a
    // change, so a broken value is not offered as a field to store.
    LocalAdjustments broken;
    broken.clarity = NaN;
    broken.texture = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(fx::changed_fields(broken).empty());
}

// An unknown key reads as 0.0 and setting it changes nothing, so callers get no error for a wrong
// name. A non-finite value is refused in the same quiet way.
TEST(MaskEffectRecord, GetAndSetByKey) {
    auto a = adjust({{"exposure", 1.5}});
    EXPECT_EQ(fx::get(a, "exposure"), 1.5);
    EXPECT_EQ(fx::get(a, "amount"), 100.0);
    EXPECT_EQ(fx::get(a, "Exposure"), 0.0);
    EXPECT_EQ(fx::get(a, "refine"), 0.0);
    EXPECT_EQ(fx::set(a, "amount", 40).amount, 40.0);
    EXPECT_EQ(fx::set(a, "amount", NaN), a);
    EXPECT_EQ(fx::set(a, "exposure", std::numeric_limits<double>::infinity()), a);
    EXPECT_EQ(fx::set(a, "bogus", 3), a);
    // Every key of the adjustments' JSON form is reached.
    const auto value = zorva::json::to_value(LocalAdjustments{});
    for (const auto& [key, _] : value.items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(fx::get(fx::set(LocalAdjustments{}, key, 7.25), key), 7.25);
    }
}

// The tolerance lies between the two exposure cases: a difference of 5e-7 still matches and one of
// 2e-6 does not. Hues of 40 and 200 are equal while neither side has any saturation, but a
// saturation on one side is enough to make the hue count.
TEST(MaskEffectRecord, Matching) {
    const auto base = adjust({{"exposure", 1}, {"contrast", 20}});
    const struct {
        const char* name;
        MaskEffect preset;
        LocalAdjustments mask;
        bool matches;
    } cases[] = {
        {"equal", effect("P", base), base, true},
        {"within_tolerance", effect("P", base), adjust({{"exposure", 1 + 5e-7}, {"contrast", 20}}), true},
        {"outside_tolerance", effect("P", base), adjust({{"exposure", 1 + 2e-6}, {"contrast", 20}}), false},
        {"hue_ignored_without_tint", effect("P", adjust({{"exposure", 1}, {"contrast", 20}, {"color_hue", 40}})),
         adjust({{"exposure", 1}, {"contrast", 20}, {"color_hue", 200}}), true},
        {"hue_counts_with_a_tint_on_one_side",
         effect("P", adjust({{"exposure", 1}, {"contrast", 20}, {"color_hue", 40}})),
         adjust({{"exposure", 1}, {"contrast", 20}, {"color_hue", 200}, {"color_sat", 10}}), false},
        {"partial_looks_at_its_fields", effect("P", adjust({{"exposure", 1}}), {"exposure"}), base, true},
        {"partial_differs", effect("P", adjust({{"exposure", 2}}), {"exposure"}), base, false},
        {"amount_ignored", effect("P", base), adjust({{"exposure", 1}, {"contrast", 20}, {"amount", 50}}), true},
        {"not_finite_never_matches", effect("P", adjust({{"exposure", 1}}), {"exposure"}),
         [] {
             // Set on the field itself, because the adjust helper goes through set, which drops a
             // NaN and would leave a plain 0.
             LocalAdjustments a;
             a.exposure = NaN;
             return a;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.preset.matches(c.mask), c.matches);
    }
    // With the amount carried it takes part in the match: 60 against 60 agrees and 61 does not.
    // Without the flag a differing amount is ignored, as in the case above.
    auto carried = effect("P", adjust({{"amount", 60}}), {"exposure"});
    carried.with_amount = true;
    EXPECT_TRUE(carried.matches(adjust({{"amount", 60}})));
    EXPECT_FALSE(carried.matches(adjust({{"amount", 61}})));
    // A preset never normalized that names no known field looks at the amount only.
    auto unknown = effect("P", adjust({{"amount", 60}}), {"bogus"});
    EXPECT_TRUE(unknown.matches(adjust({{"exposure", 3}})));
    unknown.with_amount = true;
    EXPECT_FALSE(unknown.matches(adjust({{"exposure", 3}})));
}

// A partial preset writes its named fields alone: exposure becomes -2, while the preset's contrast
// of 5 is ignored and the mask keeps its 20.
TEST(MaskEffectRecord, Applying) {
    const auto mask = adjust({{"exposure", 1}, {"contrast", 20}, {"amount", 70}});
    EXPECT_EQ(effect("P", adjust({{"exposure", -2}, {"contrast", 5}}), {"exposure"}).apply(mask),
              adjust({{"exposure", -2}, {"contrast", 20}, {"amount", 70}}));
    // A full preset sets all nineteen fields; the amount stays the mask's unless carried.
    auto full = effect("P", adjust({{"clarity", 30}, {"amount", 10}}));
    // Fields at zero are applied too, so the mask's exposure 1 and contrast 20 are reset to 0
    // rather than left standing.
    EXPECT_EQ(full.apply(mask), adjust({{"clarity", 30}, {"amount", 70}}));
    full.with_amount = true;
    EXPECT_EQ(full.apply(mask), adjust({{"clarity", 30}, {"amount", 10}}));
    // Not clamped here.
    EXPECT_EQ(effect("P", adjust({{"exposure", 9}})).apply({}).exposure, 9.0);
}

// A preset is empty when it would change nothing within its own fields and has no extra. Shadows
// 10 under a list naming just "whites" therefore counts as empty, and so does a brush or a carried
// amount without any changed field.
TEST(MaskEffectRecord, IsEmpty) {
    auto extra = effect("P", {});
    extra.extra = {{"LocalCurve", 1}};
    auto brushed = effect("P", {});
    brushed.brush = BrushSettings{};
    brushed.with_amount = true;
    const struct {
        const char* name;
        MaskEffect preset;
        bool empty;
    } cases[] = {
        {"all_zero", effect("P", {}), true},
        {"a_value", effect("P", adjust({{"shadows", 10}})), false},
        {"extra_counts", extra, false},
        {"brush_and_amount_do_not", brushed, true},
        {"partial_with_its_field_changed", effect("P", adjust({{"shadows", 10}}), {"shadows"}), false},
        {"partial_with_only_other_fields_changed", effect("P", adjust({{"shadows", 10}}), {"whites"}), true},
        {"partial_hue_with_saturation", effect("P", adjust({{"color_sat", 10}}), {"color_hue"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.preset.is_empty(), c.empty);
    }
}

// The two arguments are not interchangeable. The looked-up name is trimmed and the stored one is
// taken as it stands, so " Warm" in the store is not found by "Warm". Case is folded for ASCII
// letters alone: T matches t, but an accented capital does not match its small form.
TEST(MaskEffectCollection, NamesMatchTrimmedAndAsciiCaseFolded) {
    const struct {
        const char* looked_up;
        const char* stored;
        bool same;
    } cases[] = {
        {"Warm", "warm", true},
        {"  WARM\t", "Warm", true},
        {"Warm", " Warm", false},
        {"Warmer", "Warm", false},
        {"\u00c9t\u00e9", "\u00e9t\u00e9", false},
        {"\u00e9T\u00e9", "\u00e9t\u00e9", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.looked_up) + "|" + c.stored);
        EXPECT_EQ(fx::same_name(c.looked_up, c.stored), c.same);
    }
}

// The new preset takes over the old one's place and brings its own spelling of the name. The
// favorite flag is the exception: it stays true although the incoming preset has it false, so
// saving over a favorite does not unmark it.
TEST(MaskEffectCollection, UpsertReplacesInPlaceOrAppends) {
    Session s;
    auto fav = effect("Warm Light", adjust({{"temp", 10}}));
    fav.favorite = true;
    s.library.prefs.mask_effects = {effect("Cool", {}), fav, effect("Dark", {})};
    fx::upsert(s, effect("warm LIGHT", adjust({{"temp", 30}})));
    // A reference, so the size of 4 further down is seen after the second upsert without fetching
    // the list again.
    const auto& list = s.library.prefs.mask_effects;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "warm LIGHT");
    EXPECT_EQ(list[1].adjust.temp, 30.0);
    EXPECT_TRUE(list[1].favorite);
    fx::upsert(s, effect("Dusk", {}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().name, "Dusk");
    EXPECT_FALSE(list.back().favorite);
}

// "Partial" stands earlier in the list and matches as well, yet "Full" is returned, so list order
// does not decide between the two kinds. With clarity at 5 the full preset no longer fits, and the
// partial one, which looks at exposure alone, is found.
TEST(MaskEffectCollection, TheFullPresetWinsTheMatch) {
    Session s;
    const auto a = adjust({{"exposure", 1}});
    s.library.prefs.mask_effects = {effect("Other", adjust({{"exposure", 3}})), effect("Partial", a, {"exposure"}),
                                    effect("Full", a)};
    EXPECT_EQ(fx::matching_effect(s, a), "Full");
    EXPECT_EQ(fx::matching_effect(s, adjust({{"exposure", 1}, {"clarity", 5}})), "Partial");
    EXPECT_EQ(fx::matching_effect(s, adjust({{"exposure", 2}})), std::nullopt);
}

// The first component decides the kind, so a linear gradient with a brush added stays "linear". A
// mask without components has no kind.
TEST(MaskEffectCollection, ToolKindOfAMask) {
    EXPECT_EQ(fx::mask_tool(mask(1, "A", {linear(), brush(1)})), "linear");
    EXPECT_EQ(fx::mask_tool(mask(1, "A", {brush(0)})), "brush");
    EXPECT_EQ(fx::mask_tool(mask(1, "A", {})), std::nullopt);
}

// The preset is repaired before use: exposure 9 arrives as 4, and the amount of 40 is dropped for
// the default 100 because it is not carried. The preset name " BRIGHT " is matched trimmed and
// case-folded, but the tool key is exact, so "Brush" finds no entry. A missing entry or a vanished
// preset gives the defaults.
TEST(MaskEffectCollection, NewMasksStartFromTheirToolsPreset) {
    Session s;
    s.library.prefs.mask_effects = {effect("Bright", adjust({{"exposure", 9}, {"clarity", 12}, {"amount", 40}}))};
    s.library.prefs.mask_tool_effects = {{"brush", " BRIGHT "}, {"radial", "Gone"}};
    EXPECT_EQ(fx::new_mask_adjust(s, "brush"), adjust({{"exposure", 4}, {"clarity", 12}}));
    EXPECT_EQ(fx::new_mask_adjust(s, "radial"), LocalAdjustments{});
    EXPECT_EQ(fx::new_mask_adjust(s, "Brush"), LocalAdjustments{});
    EXPECT_EQ(fx::new_mask_adjust(s, "linear"), LocalAdjustments{});
}

TEST(MaskEffectCollection, ANewBrushMaskTakesTheRememberedPreset) {
    auto s = session_with({mask(1, "A")});
    auto remembered = effect("Soft", adjust({{"texture", -30}, {"amount", 55}}), {"texture"});
    remembered.with_amount = true;
    s.library.prefs.mask_effects = {remembered};
    s.library.prefs.mask_tool_effects = {{"brush", "soft"}};
    // The stroke adds a mask beside "A", and the new one takes texture -30 and the carried amount
    // 55.
    ok(s, "mask.brushStroke", {{"points", {{0.1, 0.1}}}});
    EXPECT_EQ(masks_of(s).back().adjust, adjust({{"texture", -30}, {"amount", 55}}));
    // Painting into it again leaves its adjustments alone.
    s.library.prefs.mask_effects.edit()[0].adjust.texture = 10;
    ok(s, "mask.brushStroke", {{"points", {{0.2, 0.2}}}});
    EXPECT_EQ(masks_of(s).back().adjust.texture, -30.0);
    // Once the preset is gone, a new mask starts from the defaults.
    s.library.prefs.mask_effects.edit().clear();
    // Clears the selection so that the next stroke starts another mask instead of painting into
    // the current one. That gives three in all: "A" and the two made by strokes.
    ok(s, "mask.select", {{"id", nullptr}});
    ok(s, "mask.brushStroke", {{"points", {{0.3, 0.3}}}});
    EXPECT_EQ(masks_of(s).size(), 3u);
    EXPECT_EQ(masks_of(s).back().adjust, LocalAdjustments{});
}

}  // namespace
