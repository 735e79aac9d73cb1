// The mask-effect preset commands: menu order and natural order, the listing, putting a preset
// on masks (also of the other selected photos, one undo step), and saving, updating, renaming,
// copying, deleting, starring and grouping presets, with every refusal changing nothing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mask_samples.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

using zorva::engine::UndoSteps;

namespace {

namespace fx = zorva::engine::cmd::mask_effects;
using namespace mask_samples;

// Builds a preset that carries exposure alone: `fields` names the one slider, so a mask that takes
// the preset keeps its other values. Tests that need a star or another slider change the result
// afterwards.
fx::MaskEffect preset(std::string name, std::string group = "", double exposure = 0.5) {
    fx::MaskEffect e;
    e.name = std::move(name);
    e.group = std::move(group);
    e.adjust.exposure = exposure;
    e.fields = {"exposure"};
    return e;
}

// Gives the names in stored order, not menu order, so `back()` is the newest preset and comparing
// whole lists also shows that the remaining presets kept their places.
std::vector<std::string> names_of(const Session& s) {
    std::vector<std::string> out;
    for (const auto& e : s.library.prefs.mask_effects) out.push_back(e.name);
    return out;
}

TEST(MaskEffectOrder, NaturalCompare) {
    // In each pair the first name sorts before the second. Runs of digits count as numbers (9
    // before 10, `b2c` before `b10a`), and letter case is ignored at first, beyond ASCII too: `ÖL
    // 2` comes before `öl 3` because of the number. Case and leading zeros only break ties, with
    // `Sky` before `sky` and `a07` before `a7`.
    const std::vector<std::pair<std::string, std::string>> less{
        {"a07", "a7"}, {"Sky", "sky"}, {"x", "x1"},      {"9", "10"},        {"apple", "Banana"},
        {"Mask 2", "Mask 10"}, {"ÖL 2", "öl 3"}, {"b2c", "b10a"}, {"", "a"}, {"Ärger", "ärger"}};
    // Both directions are checked, since sorting needs a comparison whose sign flips when its
    // arguments are swapped.
    for (const auto& [a, b] : less) {
        EXPECT_TRUE(fx::natural_cmp(a, b) < 0) << a << " < " << b;
        EXPECT_TRUE(fx::natural_cmp(b, a) > 0) << b << " > " << a;
    }
    // Zero is for identical text. `Sky` and `sky` differ by case alone and still compare unequal
    // above, which keeps the order definite.
    EXPECT_TRUE(fx::natural_cmp("Warm 3", "Warm 3") == 0);
}

// The expected numbers are indexes into `effects`, so the menu order refers to the stored list
// rather than to copies of presets. Groups that differ by case are one group under the spelling
// met first. Presets without a group come first under an empty name, even when stored last, like
// `d` at index 3, and that entry is absent when there are none.
TEST(MaskEffectOrder, GroupsAsTheyFirstOccurNamesInNaturalOrder) {
    struct Case {
        std::vector<fx::MaskEffect> effects;
        std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
    };
    // In the second case `Mask 10`, `mask 2` and `Mask 1` are stored at 0, 1 and 2; sorted as 1,
    // 2, 10 they give the indexes 2, 1, 0.
    const std::vector<Case> cases{
        {{}, {}},
        {{preset("Mask 10"), preset("mask 2"), preset("Mask 1")}, {{"", {2, 1, 0}}}},
        {{preset("a", "Portrait"), preset("b", "Sky"), preset("c", "portrait")}, {{"Portrait", {0, 2}}, {"Sky", {1}}}},
        {{preset("a", "Portrait"), preset("b", "Sky"), preset("c", "portrait"), preset("d")},
         {{"", {3}}, {"Portrait", {0, 2}}, {"Sky", {1}}}},
        // Equal names keep stored order.
        {{preset("same", "G"), preset("same", "g")}, {{"G", {0, 1}}}},
    };
    for (const auto& c : cases) {
        const auto got = fx::menu_order(c.effects);
        // This has to stop the test on a mismatch, because the loop below indexes `c.groups` by
        // the size of `got`.
        ASSERT_EQ(got.size(), c.groups.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.groups[i].first);
            EXPECT_EQ(got[i].effects, c.groups[i].second) << got[i].name;
        }
    }
}

TEST(MaskEffectCommands, ListingOfAnEmptyLibraryAndTheCurrentPreset) {
    // With no second argument no mask is selected, so there is nothing a preset could be current
    // for until `active_mask` is set below.
    Session s = session_with(three_masks());
    EXPECT_EQ(ok(s, "mask.effects", json::object()),
              (json{{"current", nullptr}, {"effects", json::array()}, {"groups", json::array()}, {"toolEffects", json::object()}}));
    // The two presets set different sliders, so at most one fits the mask chosen below: `Contrast`
    // is turned into a contrast-only preset of 20, while `Bright` asks for exposure 0.5.
    s.library.prefs.mask_effects = {preset("Contrast", "Tone", 0.0), preset("Bright")};
    s.library.prefs.mask_effects.edit()[0].adjust.contrast = 20;
    s.library.prefs.mask_effects.edit()[0].fields = {"contrast"};
    s.library.prefs.mask_tool_effects = {{"brush", "Bright"}};
    EXPECT_EQ(ok(s, "mask.effects", json::object())["current"], nullptr) << "no mask selected";
    s.library.active_mask = 2;  // contrast 20
    const json reply = ok(s, "mask.effects", json::object());
    // Mask 2 has contrast 20, the one slider this preset lists, so it is the current one. `Bright`
    // does not fit, as the mask's exposure is 0.
    EXPECT_EQ(reply["current"], "Contrast");
    // `effects` keeps the stored order, so index 1 is `Bright` in both lists. `groups` follows the
    // menu order instead and puts the ungrouped `Bright` ahead of `Contrast`.
    EXPECT_EQ(reply["effects"][1], zorva::json::to_value(s.library.prefs.mask_effects[1]));
    EXPECT_EQ(reply["groups"], (json::array({{{"name", ""}, {"effects", {"Bright"}}}, {{"name", "Tone"}, {"effects", {"Contrast"}}}})));
    EXPECT_EQ(reply["toolEffects"], (json{{"brush", "Bright"}}));
    // A selected id that no mask has is answered like no selection, with null and not with an
    // error, so the listing still works.
    s.library.active_mask = 9;
    EXPECT_EQ(ok(s, "mask.effects", json::object())["current"], nullptr) << "no such mask";
}

TEST(MaskEffectCommands, ApplyToOneMaskAllOrGivenIds) {
    Session s = session_with(three_masks(), 1);
    s.library.prefs.mask_effects = {preset("Bright", "", 0.75)};
    // The name is trimmed and matched without regard to case, and the reply, the undo label and
    // the remembered preset use the stored spelling `Bright`. With no `id`, `ids` or `all`, the
    // selected mask 1 is the target.
    const json reply = ok(s, "mask.applyEffect", {{"name", " bright "}});
    EXPECT_EQ(reply, (json{{"name", "Bright"}, {"masks", {1}}, {"photos", 1}, {"brush", nullptr}}));
    EXPECT_DOUBLE_EQ(find(s, 1)->adjust.exposure, 0.75);
    EXPECT_DOUBLE_EQ(find(s, 2)->adjust.exposure, 0.0);
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Mask Effect: Bright");
    // The preset is remembered under the kind of the mask that took it; mask 1 is a linear one.
    EXPECT_EQ(s.library.prefs.mask_tool_effects, (std::map<std::string, std::string>{{"linear", "Bright"}}));

    EXPECT_EQ(ok(s, "mask.applyEffect", {{"name", "Bright"}, {"all", true}, {"remember", false}})["masks"], (json{1, 2, 3}));
    EXPECT_DOUBLE_EQ(find(s, 3)->adjust.exposure, 0.75);
    EXPECT_DOUBLE_EQ(find(s, 2)->adjust.contrast, 20.0) << "only the fields of the preset change";
    // Entries of `ids` that are not whole non-negative numbers are dropped, not refused. The text
    // "2" is not converted either, so mask 3 alone remains of the four.
    EXPECT_EQ(ok(s, "mask.applyEffect", {{"name", "Bright"}, {"ids", {3, -1, "2", 1.5}}})["masks"], (json{3}));

    // Undo gives the adjustments back, redo the applied ones.
    s.library.prefs.mask_effects.edit()[0].adjust.exposure = -1;
    // Mask 2 stands at 0.75 from the `all` call above. Changing the preset to -1 first makes this
    // a visible change, so undo and redo have two distinct values to switch between.
    ok(s, "mask.applyEffect", {{"name", "Bright"}, {"id", 2}});
    EXPECT_DOUBLE_EQ(find(s, 2)->adjust.exposure, -1.0);
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_DOUBLE_EQ(find(s, 2)->adjust.exposure, 0.75);
    ASSERT_TRUE(UndoSteps{s}.redo());
    EXPECT_DOUBLE_EQ(find(s, 2)->adjust.exposure, -1.0);
}

// On the other photos the targets are found by the name of the active photo's mask, ignoring case.
// Ids play no part: mask 7 of photo 3 and mask 4 of photo 5 take the preset given to mask 2 here,
// while `Other` is left alone.
TEST(MaskEffectCommands, ApplyToTheSameNamedMasksOfTheSelectedPhotos) {
    Session s = session_with(three_masks(), 2);
    samples::add(s, photo_with(3, {mask(7, "b"), mask(8, "Other")}));
    samples::add(s, photo_with(4, {mask(1, "B ")}));  // names are not trimmed: no match
    samples::add(s, photo_with(5, {mask(4, "B", {brush(1)})}));
    s.library.prefs.mask_effects = {preset("Bright", "", 0.75)};

    // Photo 4 is selected but has no mask of that name, so it is passed over without an error and
    // the count covers photo 1 alone.
    s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{4}};
    EXPECT_EQ(ok(s, "mask.applyEffect", {{"name", "Bright"}, {"photos", "selected"}})["photos"], 1);

    // Five ids are selected and three photos count: 1, 3 and 5. Photo 4 has no matching mask, and
    // 99 is not in the library and is skipped.
    s.library.view.selection = {zm::PhotoId{3}, zm::PhotoId{1}, zm::PhotoId{4}, zm::PhotoId{5}, zm::PhotoId{99}};
    const std::size_t steps = s.library.stacks.undo.size();
    // Photo 1 already has 0.75 from the call above, so a new value is needed to see this call's
    // effect there.
    s.library.prefs.mask_effects.edit()[0].adjust.exposure = 1.25;
    EXPECT_EQ(ok(s, "mask.applyEffect", {{"name", "Bright"}, {"photos", "selected"}})["photos"], 3);
    ASSERT_EQ(s.library.stacks.undo.size(), steps + 1) << "one step for the three photos";
    EXPECT_DOUBLE_EQ(find(s, 2)->adjust.exposure, 1.25);
    EXPECT_DOUBLE_EQ(masks_of(s, 3)[0].adjust.exposure, 1.25);
    EXPECT_DOUBLE_EQ(masks_of(s, 3)[1].adjust.exposure, 0.0);
    EXPECT_DOUBLE_EQ(masks_of(s, 4)[0].adjust.exposure, 0.0);
    EXPECT_DOUBLE_EQ(masks_of(s, 5)[0].adjust.exposure, 1.25);
    EXPECT_EQ(s.library.prefs.mask_tool_effects.at("linear"), "Bright") << "the active photo's mask kinds only";
    // Photo 5's mask is painted with a brush and did take the preset, yet its kind is not
    // remembered because it is not on the active photo.
    EXPECT_FALSE(s.library.prefs.mask_tool_effects.contains("brush"));
    ASSERT_TRUE(UndoSteps{s}.undo());
    // A single undo takes back the three photos together, each to its own earlier value: 0.75 on
    // photo 1 and 0 on photos 3 and 5.
    EXPECT_DOUBLE_EQ(find(s, 2)->adjust.exposure, 0.75);
    EXPECT_DOUBLE_EQ(masks_of(s, 3)[0].adjust.exposure, 0.0);
    EXPECT_DOUBLE_EQ(masks_of(s, 5)[0].adjust.exposure, 0.0);
    EXPECT_EQ(s.library.prefs.mask_tool_effects.at("linear"), "Bright") << "undo leaves the remembered kind";
}

TEST(MaskEffectCommands, SaveAndUpdateFromTheSelectedMask) {
    Session s = session_with(three_masks(), 2);
    auto starred = preset("Warm", "Old");
    starred.favorite = true;
    s.library.prefs.mask_effects = {starred};

    // This refers to the library's own list, so each check below reads what the latest command
    // left there.
    auto& m2 = s.library.prefs.mask_effects;
    // `WARM` matches the stored `Warm`, so the preset is replaced in place: the list stays at one
    // entry, the new spelling and the trimmed group are taken over, and the star survives.
    // "changed" picks the sliders the mask has moved, here contrast alone. An empty `brush` object
    // stands for the default brush settings, not for no brush.
    ok(s, "mask.saveEffect", {{"name", "WARM"}, {"group", " Skin "}, {"fields", "changed"}, {"amount", true}, {"brush", json::object()}});
    ASSERT_EQ(m2.size(), 1u);
    EXPECT_EQ(m2[0].name, "WARM");
    EXPECT_TRUE(m2[0].favorite);
    EXPECT_EQ(m2[0].group, "Skin");
    EXPECT_EQ(m2[0].fields, (std::vector<std::string>{"contrast"}));
    EXPECT_TRUE(m2[0].with_amount);
    EXPECT_EQ(m2[0].brush, fx::BrushSettings{});

    // A tint alone is saved as its saturation and hue.
    s.library.active_mask = 3;
    // No `id` is given, so the values go to mask 3, selected just above. The save that follows
    // reads them from the same mask.
    ok(s, "mask.adjust", {{"values", {{"color_sat", 30}, {"color_hue", 200}}}});
    ok(s, "mask.saveEffect", {{"name", "Tint"}, {"fields", "changed"}, {"group", ""}});
    EXPECT_EQ(m2[1].fields, (std::vector<std::string>{"color_hue", "color_sat"}));
    EXPECT_EQ(m2[1].group, "");

    // Update: the field list stays without "fields" or with null; "all" carries all; extra goes.
    m2.edit()[1].extra = {{"Lightroom", 1}};
    // `id` wins over the selected mask 3. Contrast 20 from mask 2 is stored although `fields` does
    // not list it: the adjustments are taken over whole, and the field list says which of them the
    // preset carries.
    ok(s, "mask.updateEffect", {{"name", "tint"}, {"id", 2}});
    EXPECT_EQ(m2[1].fields, (std::vector<std::string>{"color_hue", "color_sat"}));
    EXPECT_DOUBLE_EQ(m2[1].adjust.contrast, 20.0);
    EXPECT_TRUE(m2[1].extra.empty());
    ok(s, "mask.updateEffect", {{"name", "tint"}, {"fields", nullptr}});
    EXPECT_EQ(m2[1].fields.size(), 2u);
    ok(s, "mask.updateEffect", {{"name", "tint"}, {"fields", "all"}, {"brush", {{"size", 9}}}});
    // An empty field list means every slider, not none. Code that reads `fields` has to treat the
    // two cases apart.
    EXPECT_TRUE(m2[1].fields.empty());
    // The size of 9 sent above is not refused; 0.5 is stored in its place.
    EXPECT_DOUBLE_EQ(m2[1].brush->size, 0.5) << "the brush is repaired";
}

TEST(MaskEffectCommands, RenameDuplicateDelete) {
    Session s = session_with(three_masks(), 1);
    auto warm = preset("Warm", "Skin");
    warm.favorite = true;
    // `Warm copy` and `Warm copy 2` are taken beforehand, so the next free name for a copy of
    // `Warm` is `Warm copy 3`.
    s.library.prefs.mask_effects = {warm, preset("Warm copy"), preset("Warm copy 2"), preset("Cool")};
    // `WARM` is spelled unlike the preset on purpose: the rename below has to find this reference
    // without regard to case.
    s.library.prefs.mask_tool_effects = {{"radial", "WARM"}, {"brush", "Cool"}};

    const json copy = ok(s, "mask.duplicateEffect", {{"name", "warm"}});
    EXPECT_EQ(copy["name"], "Warm copy 3");
    // A copy goes to the end of the list, not next to its source. It keeps the group but not the
    // star.
    EXPECT_EQ(names_of(s).back(), "Warm copy 3");
    EXPECT_FALSE(s.library.prefs.mask_effects.back().favorite);
    EXPECT_EQ(s.library.prefs.mask_effects.back().group, "Skin");
    EXPECT_EQ(ok(s, "mask.duplicateEffect", {{"name", "Cool"}, {"to", " Icy "}})["name"], "Icy");
    // `Icy` was created just above, so a second copy with that name is refused. The message quotes
    // the name as requested, not as stored.
    EXPECT_EQ(fails(s, "mask.duplicateEffect", {{"name", "Cool"}, {"to", "icy"}}),
              invalid("mask.duplicateEffect", "an effect named `icy` exists already"));

    // Changing only the case of a preset's own name is no clash with itself. The remembered `WARM`
    // follows to the new spelling, so the tool still points at the preset.
    ok(s, "mask.renameEffect", {{"name", "Warm"}, {"to", "warm"}});
    EXPECT_EQ(names_of(s)[0], "warm");
    EXPECT_EQ(s.library.prefs.mask_tool_effects.at("radial"), "warm");
    EXPECT_EQ(fails(s, "mask.renameEffect", {{"name", "warm"}, {"to", "COOL"}}),
              invalid("mask.renameEffect", "an effect named `COOL` exists already"));

    const auto before = names_of(s);
    // The names are checked before anything is removed: `Cool` exists and comes first, but stays
    // because `Nope` does not exist.
    EXPECT_EQ(fails(s, "mask.deleteEffect", {{"names", {"Cool", "Nope"}}}), invalid("mask.deleteEffect", "no effect `Nope`"));
    EXPECT_EQ(names_of(s), before);
    // The number 5 is skipped, and ` cool ` is trimmed and matched without case. Deleting `Cool`
    // also drops the brush entry that pointed at it; the radial entry for `warm` stays.
    ok(s, "mask.deleteEffect", {{"names", {" cool ", 5, "Icy"}}});
    EXPECT_EQ(names_of(s), (std::vector<std::string>{"warm", "Warm copy", "Warm copy 2", "Warm copy 3"}));
    EXPECT_EQ(s.library.prefs.mask_tool_effects, (std::map<std::string, std::string>{{"radial", "warm"}}));
}

TEST(MaskEffectCommands, ACopyIsNeverNamedLikeAnother) {
    Session s = session_with(three_masks(), 1);
    s.library.prefs.mask_effects = {preset("W"), preset("W copy")};
    // This fills each numbered name from 2 to 9999, which with `W` and `W copy` makes 10000
    // presets. The search for a free name ends there, and the command refuses with the unnumbered
    // name `W copy` instead of adding a duplicate.
    for (int n = 2; n <= 9999; ++n) s.library.prefs.mask_effects.edit().push_back(preset("W copy " + std::to_string(n)));
    const std::size_t count = s.library.prefs.mask_effects.size();
    EXPECT_EQ(fails(s, "mask.duplicateEffect", {{"name", "W"}}),
              invalid("mask.duplicateEffect", "an effect named `W copy` exists already"));
    EXPECT_EQ(s.library.prefs.mask_effects.size(), count);
}

TEST(MaskEffectCommands, StarsGroupsAndToolEffects) {
    Session s = session_with(three_masks(), 1);
    auto a = preset("A", "Portrait");
    a.favorite = true;
    s.library.prefs.mask_effects = {a, preset("B"), preset("C", "Sky")};
    auto& e = s.library.prefs.mask_effects;

    // Without `favorite` each named preset is flipped on its own, so the mixed pair swaps: A loses
    // its star and B gains one.
    ok(s, "mask.favoriteEffect", {{"names", {"A", "B"}}});
    EXPECT_FALSE(e[0].favorite);
    EXPECT_TRUE(e[1].favorite);
    ok(s, "mask.favoriteEffect", {{"names", {"C", "C"}}});
    EXPECT_FALSE(e[2].favorite) << "toggled twice";
    // A given `favorite` sets the star instead of flipping it, so the result does not depend on
    // the earlier state.
    ok(s, "mask.favoriteEffect", {{"name", "C"}, {"favorite", true}});
    EXPECT_TRUE(e[2].favorite);

    // The group is trimmed and matched without case against those in use, so B joins A's
    // `Portrait` and does not open a second group beside it.
    ok(s, "mask.setEffectGroup", {{"name", "B"}, {"group", " portrait "}});
    EXPECT_EQ(e[1].group, "Portrait") << "the first spelling stored";
    ok(s, "mask.setEffectGroup", {{"name", "B"}, {"group", ""}});
    EXPECT_EQ(e[1].group, "");

    // Renaming a group to one that exists merges the two. `PORTRAIT` gives way to the stored
    // `Portrait`, so C moves in with A under one entry.
    const json merged = ok(s, "mask.renameEffectGroup", {{"group", "sky"}, {"to", "PORTRAIT"}});
    EXPECT_EQ(merged["groups"], (json::array({{{"name", ""}, {"effects", {"B"}}}, {{"name", "Portrait"}, {"effects", {"A", "C"}}}})));
    ok(s, "mask.renameEffectGroup", {{"group", "portrait"}, {"to", ""}});
    EXPECT_EQ(e[0].group, "");
    EXPECT_EQ(e[2].group, "");

    // The tool entry stores the preset's own spelling, `A`, though `a` was sent.
    EXPECT_EQ(ok(s, "mask.toolEffect", {{"tool", "brush"}, {"name", "a"}}), (json{{"toolEffects", {{"brush", "A"}}}}));
    ok(s, "mask.toolEffect", {{"tool", "radial"}, {"name", "C"}});
    // Leaving out `name` clears the tool's entry. A blank name does the same in the next call, and
    // clearing `linear`, which has no entry, is no error.
    EXPECT_EQ(ok(s, "mask.toolEffect", {{"tool", "brush"}}), (json{{"toolEffects", {{"radial", "C"}}}}));
    EXPECT_EQ(ok(s, "mask.toolEffect", {{"tool", "linear"}, {"name", "  "}}), (json{{"toolEffects", {{"radial", "C"}}}}));
}

TEST(MaskEffectCommands, RefusalsChangeNothing) {
    struct Case {
        std::string id;
        json params;
        // The mask selected for the case; nullopt leaves none selected.
        std::optional<std::uint32_t> selected;
        std::string message;
    };
    // The message is compared as a whole, so a slider added, removed or reordered in the command's
    // list has to be changed here too.
    const std::string all_fields = "temp, tint, exposure, contrast, highlights, shadows, whites, blacks, texture, "
                                   "clarity, dehaze, hue, saturation, sharpness, noise, moire, defringe, color_hue, color_sat";
    // In some cases part of the input is good: `ids` 1, 12, 13 starts with a real mask, and `Warm`
    // stands before `Nope`. The first bad entry refuses the whole command, and the message names
    // it. In `ids` "x" and -3 both entries are dropped, which leaves no target.
    const std::vector<Case> cases{
        {"mask.applyEffect", {{"name", "  "}}, 1, "missing `name`"},
        {"mask.applyEffect", {{"name", "Nope"}}, 1, "no effect `Nope`"},
        {"mask.applyEffect", {{"name", "Warm"}}, std::nullopt, "no mask selected (give `id`)"},
        {"mask.applyEffect", {{"name", "Warm"}, {"id", 9}}, 1, "no mask 9"},
        {"mask.applyEffect", {{"name", "Warm"}, {"ids", {"x", -3}}}, 1, "no masks to apply the effect to"},
        {"mask.applyEffect", {{"name", "Warm"}, {"ids", {1, 12, 13}}}, 1, "no mask 12"},
        {"mask.saveEffect", {{"name", "New"}}, std::nullopt, "no mask selected (give `id`)"},
        {"mask.saveEffect", {{"name", "New"}, {"fields", "changed"}}, 1, "the mask changes no slider; nothing to save"},
        {"mask.saveEffect", {{"name", "New"}, {"fields", {"amount", 3}}}, 1, "`fields` names no slider (one of " + all_fields + ")"},
        {"mask.saveEffect", {{"name", "New"}, {"fields", true}}, 1, "`fields` is \"all\", \"changed\" or a list of slider names"},
        {"mask.saveEffect", {{"name", "New"}, {"fields", "some"}}, 1, "`fields` is \"all\", \"changed\" or a list of slider names"},
        {"mask.updateEffect", {{"name", "Warm"}, {"fields", "changed"}}, 1, "the mask changes no slider; nothing to save"},
        {"mask.updateEffect", {{"name", "Nope"}}, 1, "no effect `Nope`"},
        {"mask.renameEffect", {{"name", "Warm"}}, 1, "missing `to`"},
        {"mask.renameEffect", {{"name", "Warm"}, {"to", "cool"}}, 1, "an effect named `cool` exists already"},
        {"mask.duplicateEffect", {{"names", {"Warm"}}}, 1, "unknown parameter `names` for mask.duplicateEffect"},
        {"mask.deleteEffect", json::object(), 1, "missing `name`"},
        {"mask.favoriteEffect", {{"names", {"Warm", "Nope"}}}, 1, "no effect `Nope`"},
        {"mask.setEffectGroup", {{"name", "Warm"}}, 1, "missing `group` (\"\" = none)"},
        {"mask.setEffectGroup", {{"name", "Nope"}, {"group", "G"}}, 1, "no effect `Nope`"},
        {"mask.renameEffectGroup", {{"group", "Skin"}}, 1, "missing `to` (\"\" = ungroup)"},
        {"mask.renameEffectGroup", {{"group", "Hair"}, {"to", "X"}}, 1, "no group `Hair`"},
        {"mask.renameEffectGroup", {{"to", "X"}}, 1, "missing `group`"},
        {"mask.toolEffect", {{"name", "Warm"}}, 1, "missing `tool`"},
        {"mask.toolEffect", {{"tool", "brush"}, {"name", "Nope"}}, 1, "no effect `Nope`"},
    };
    for (const auto& c : cases) {
        // A new session for each case keeps one case's damage out of the next, and makes an empty
        // undo list proof that the refused command recorded nothing.
        Session s = session_with(three_masks(), c.selected);
        s.library.prefs.mask_effects = {preset("Warm", "Skin"), preset("Cool")};
        s.library.prefs.mask_tool_effects = {{"radial", "Warm"}};
        // These are copies taken before the command runs; references would follow any change and
        // compare equal regardless.
        const auto presets = s.library.prefs.mask_effects;
        const auto tools = s.library.prefs.mask_tool_effects;
        const auto masks = masks_of(s);
        EXPECT_EQ(fails(s, c.id, c.params), invalid(c.id, c.message)) << c.id << " " << zorva::json::dump_text(c.params);
        EXPECT_EQ(s.library.prefs.mask_effects, presets) << c.id;
        EXPECT_EQ(s.library.prefs.mask_tool_effects, tools) << c.id;
        EXPECT_EQ(masks_of(s), masks) << c.id;
        EXPECT_TRUE(s.library.stacks.undo.empty()) << c.id;
    }
    // Without an active photo the enabled test refuses first.
    Session s = session_with(three_masks(), 1);
    // Mask 1 stays selected and `Warm` exists, so the missing photo is the one thing left to
    // refuse for.
    s.library.view.active.reset();
    s.library.prefs.mask_effects = {preset("Warm")};
    for (const std::string id : {"mask.applyEffect", "mask.saveEffect", "mask.updateEffect"})
        EXPECT_NE(fails(s, id, {{"name", "Warm"}}).find("no photo selected"), std::string::npos) << id;
}

}  // namespace
