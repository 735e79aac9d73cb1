// The preset picker: headings per run of a group, translated by the run's first preset, one
// cache shared by every picker and rebuilt only for a new list, and what a click returns.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "panels/presets/presets_fixture.h"

namespace zorva::ui::preset_picker_tests {
namespace {

using namespace testing_support::presets_panel;
namespace presets = panels::presets;
using presets::PickRow;

// Only neighbouring presets of the same group share a heading, so A, A, B, A gives seven rows:
// three headings and four presets, with A heading two of the runs. A heading row carries index 0,
// which is also the index of the first preset, so a reader must test `heading` before using the
// index.
TEST(PresetPicker, OneHeadingPerRunOfAGroup) {
    const std::vector<Preset> list{preset_of("a1", "A1", "A", json::object()), preset_of("a2", "A2", "A", json::object()),
                                   preset_of("b1", "B1", "B", json::object()), preset_of("a3", "A3", "A", json::object())};
    EXPECT_EQ(presets::pick_rows(list), (std::vector<PickRow>{{"A", 0}, {std::nullopt, 0}, {std::nullopt, 1}, {"B", 0},
                                                              {std::nullopt, 2}, {"A", 0}, {std::nullopt, 3}}));
    EXPECT_TRUE(presets::pick_rows({}).empty());
}

// Both lists hold the same two presets and differ only in order. With the built-in one first the
// group name is translated; with the user's first it stays as typed, even though a built-in preset
// follows in the same run.
TEST(PresetPicker, ARunsHeadingIsTranslatedByItsFirstPreset) {
    i18n::set_language(i18n::Locale::German);
    const std::vector<Preset> builtin_first{preset_of("b", "x", "Midnight", json::object(), true),
                                            preset_of("u", "y", "Midnight", json::object())};
    const std::vector<Preset> user_first{preset_of("u", "y", "Midnight", json::object()),
                                         preset_of("b", "x", "Midnight", json::object(), true)};
    EXPECT_EQ(presets::pick_rows(builtin_first)[0].heading, "Mitternacht");
    EXPECT_EQ(presets::pick_rows(user_first)[0].heading, "Midnight");
    // The language is not held by an object of this test, so English is set again for the tests
    // that follow. The checks above are EXPECTs, so this line is reached even when one of them
    // fails.
    i18n::set_language(i18n::Locale::English);
}

TEST(PresetPicker, TheSharedCacheFollowsTheGeneration) {
    kit::Context ctx;
    const std::vector<Preset> one{preset_of("a", "A", "G", json::object())};
    const std::vector<Preset> two{preset_of("a", "A", "G", json::object()), preset_of("b", "B", "H", json::object())};
    const auto first = presets::cached_pick_rows(ctx, one, 7);
    // The generation number decides, not the contents: `two` given under 7 still yields the rows
    // built for `one`. Code that changes a preset list must therefore change its generation too.
    EXPECT_EQ(presets::cached_pick_rows(ctx, two, 7), first) << "the same generation: the same rows";
    const auto rebuilt = presets::cached_pick_rows(ctx, two, 8);
    EXPECT_NE(rebuilt, first);
    // Two groups of one preset each: two headings and two presets.
    EXPECT_EQ(rebuilt->size(), 4u);
}

// The second draw_with puts the picker rows alone in place of the whole panel that the base
// constructor drew. The callback captures `this`, so a Picker has to stay where it was built.
// `picked` is assigned in each frame and tells only that frame's answer, while `choice` keeps the
// latest pick.
struct Picker : PresetsPanel {
    explicit Picker(std::vector<Preset> list) : PresetsPanel(std::move(list), 600) {
        draw_with([this](kit::Ui& ui) {
            const auto& l = app.session().library.presets;
            picked = presets::picker_rows(ui, "import-preset", l.presets, l.generation, choice);
            if (picked) choice = picked;
        });
        frames(2);
    }
    std::optional<std::string> choice, picked;
};

TEST(PresetPicker, ClicksReturnTheIdAlsoOfTheChosenOne) {
    Picker p({preset_of("a", "Alpha", "G", json::object()), preset_of("b", "Beta", "G", json::object())});
    p.click("presetPick:import-preset:b");
    EXPECT_EQ(p.choice, "b");
    EXPECT_TRUE(p.labelled("Beta")->selected);
    p.picked.reset();
    const kit::Pos2 c = p.widget("presetPick:import-preset:b").rect.center();
    p.frame({shell::PointerMoved{c.x, c.y}});
    // Press and release go into one frame so that `picked` still holds that frame's answer when it
    // is checked; one more frame would overwrite it.
    p.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
             shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    EXPECT_EQ(p.picked, "b") << "the chosen preset again";
}

// A preset that comes above between the press on a row and the release moves another row
// under the pointer: the release there picks nothing.
TEST(PresetPicker, APressStaysWithItsPresetWhenOneComesAbove) {
    Picker p({preset_of("a", "Alpha", "G", json::object()), preset_of("b", "Beta", "G", json::object())});
    const kit::Pos2 c = p.widget("presetPick:import-preset:b").rect.center();
    p.frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
    auto& library = p.app.session().library.presets;
    // Index 1 lies between Alpha and Beta, so the new row takes the place where Beta was pressed.
    library.presets.insert(library.presets.begin() + 1, preset_of("ab", "Alpha Beta", "G", json::object()));
    // Without a new generation the picker would go on drawing the cached rows of the old list.
    ++library.generation;
    p.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    // Had no row come under the pointer, the release would pick nothing for another reason and the
    // check below would prove little.
    ASSERT_TRUE(p.widget("presetPick:import-preset:ab").rect.contains(c)) << "the new row came under the pointer";
    EXPECT_FALSE(p.picked);
}

TEST(PresetPicker, ALongListScrollsWithinThreeHundredPoints) {
    std::vector<Preset> list;
    for (int i = 0; i < 200; ++i) list.push_back(preset_of(fmt::format("p{}", i), fmt::format("P {}", i), "G", json::object()));
    Picker p(std::move(list));
    const auto rows = p.names("presetPick:import-preset:");
    EXPECT_GT(rows.size(), 5u);
    EXPECT_LT(rows.size(), 30u) << "only the rows in view";
    // The top edge of the last row is compared, so a row cut off at the bottom of the view still
    // passes.
    EXPECT_LE(p.widget(rows.back()).rect.min.y, 300 + 40);
    // The constructor has already drawn two frames of the empty list, which must give no rows and
    // no pick.
    Picker empty({});
    EXPECT_TRUE(empty.names("presetPick:").empty());
    EXPECT_FALSE(empty.picked);
}

}  // namespace
}  // namespace zorva::ui::preset_picker_tests
