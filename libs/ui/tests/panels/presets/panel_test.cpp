// The presets panel: grouping and titles, applying at an amount as one undo step, the record
// that keeps the Amount slider and what ends it, rows laid out only near the view, the hover
// preview, thumbnails, and the header's and rows' menus.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "fixtures/counted_renders.h"
#include "panels/presets/presets_fixture.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/engine/render/jobs.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::presets_panel_tests {
namespace {

using namespace testing_support::presets_panel;
namespace presets = panels::presets;
using testing_support::Sent;

// The settings of user.p, the preset most of these tests apply. They span two sections, so a
// comparison of whole documents covers more than one.
const json P_SETTINGS = {{"light", {{"exposure", 1.0}, {"contrast", 30}}}, {"color", {{"vibrance", 20}}}};

std::vector<Preset> three_groups() {
    return {
        preset_of("user.portrait", "Soft Skin", "Portrait", {{"light", {{"contrast", -10}}}}),
        preset_of("user.land", "Big Sky", "landscape", {{"light", {{"highlights", -40}}}}),
        preset_of("bn.bw.x", "Grainy", "B&W", {{"treatment", "bw"}}, true),
        preset_of("user.p", "Punch", "Portrait", P_SETTINGS, false, true),
    };
}

// Byte order puts capitals before small letters: B is 66, P is 80 and l is 108, so landscape comes
// last. Inside a group the presets keep their list order.
TEST(PresetsPanel, GroupsInByteOrderWithTheirIndexes) {
    const auto list = three_groups();
    const auto groups = presets::grouped(list);
    ASSERT_EQ(groups.size(), 3u);
    // The indexes point into the ungrouped list. The two flags say whether the group holds a
    // built-in preset and whether it holds a user one; the title and the Move to Group menu depend
    // on that difference.
    EXPECT_EQ(groups[0], (presets::Group{"B&W", {2}, true, false}));
    EXPECT_EQ(groups[1], (presets::Group{"Portrait", {0, 3}, false, true}));
    EXPECT_EQ(groups[2], (presets::Group{"landscape", {1}, false, true}));
    PresetsPanel p(list);
    EXPECT_EQ(p.names("presetGroup:"),
              (std::vector<std::string>{"presetGroup:B&W", "presetGroup:Portrait", "presetGroup:landscape"}));
    // Rows follow the groups, so the list indexes appear on screen in the order 2, 0, 3, 1.
    EXPECT_EQ(p.names("preset:"), (std::vector<std::string>{"preset:bn.bw.x", "preset:user.portrait", "preset:user.p",
                                                             "preset:user.land"}));
}

TEST(PresetsPanel, TitlesAreTranslatedOnlyForGroupsWithABuiltInPreset) {
    i18n::set_language(i18n::Locale::German);
    // Both lists use the same word, so the difference between the titles can come only from the
    // built-in flag.
    const std::vector<Preset> user_only{preset_of("u1", "Midnight", "Midnight", json::object())};
    const std::vector<Preset> mixed{preset_of("u1", "Midnight", "Midnight", json::object()),
                                    preset_of("b1", "Midnight", "Midnight", json::object(), true)};
    const auto a = presets::grouped(user_only), b = presets::grouped(mixed);
    EXPECT_EQ(presets::group_title(a[0]), "Midnight");
    // One built-in preset is enough to translate the title for the whole group, while names are
    // decided preset by preset.
    EXPECT_EQ(presets::group_title(b[0]), "Mitternacht");
    EXPECT_EQ(presets::display_name(mixed[0]), "Midnight") << "a user preset's name as stored";
    EXPECT_EQ(presets::display_name(mixed[1]), "Mitternacht");
    // The language is shared by the whole process, so it is put back before other tests compare
    // English labels.
    i18n::set_language(i18n::Locale::English);
}

// The Amount slider's track position of `value`.
kit::Pos2 amount_at(const PresetsPanel& p, double value) {
    // The slider must already be laid out, so a preset has to be applied and a frame drawn before
    // this is called.
    const kit::Rect r = p.widget("slider:presetAmount").rect;
    const auto* spec = develop::controls::find("profile.amount");
    // position() gives the value's place as a fraction of the track, taken from the profile.amount
    // control. A fraction of 0.5 on a track 200 points wide lands 100 points from its left edge.
    return {r.min.x + r.width() * static_cast<float>(spec->position(value)), r.center().y};
}
// Move, press and release go in separate frames so that the panel sees them as successive states.
// The two extra frames let the result of the click be laid out before a test reads the panel
// again.
void click_at(PresetsPanel& p, kit::Pos2 at) {
    p.frame({shell::PointerMoved{at.x, at.y}});
    p.frame({shell::PointerButton{at.x, at.y, shell::Button::primary, true, {}}});
    p.frame({shell::PointerButton{at.x, at.y, shell::Button::primary, false, {}}});
    p.frames(2);
}

TEST(PresetsPanel, AmountReappliesToTheSettingsBeforeThePresetInOneStep) {
    PresetsPanel p(three_groups());
    // Edits photo 2 alone, so the two photos start from different settings. A reapply that used
    // one photo's settings for both would then show up in the comparison at the end.
    ASSERT_TRUE(p.app.run_typed("develop.set", {{"control", "light.exposure"}, {"value", 0.25}, {"ids", json::array({2})}}));
    p.frames(1);
    const auto before_1 = p.stored_of(1), before_2 = p.stored_of(2);
    const std::size_t steps_before = p.undo_labels().size();
    EXPECT_FALSE(p.has("slider:presetAmount"));
    // Clears the log so that the next check sees just what the click sends.
    p.sent.clear();
    p.click("preset:user.p");
    EXPECT_EQ(p.sent, (std::vector<Sent>{{"preset.apply", {{"id", "user.p"}, {"amount", 100}}}}));
    p.frames(1);
    ASSERT_TRUE(p.has("slider:presetAmount"));
    std::vector<double> amounts;
    // Each new amount must undo the last application and apply afresh. Without the undo, 150 would
    // be applied over settings already changed at 50.
    for (double v : {50.0, 150.0}) {
        p.sent.clear();
        click_at(p, amount_at(p, v));
        ASSERT_EQ(p.sent.size(), 2u);
        EXPECT_EQ(p.sent[0].id, "edit.undo");
        EXPECT_EQ(p.sent[1].id, "preset.apply");
        amounts.push_back(p.sent[1].params.at("amount").get<double>());
        ASSERT_TRUE(p.has("slider:presetAmount")) << "still the current application at " << v;
    }
    // A click lands on a screen position, so the amount sent may be slightly off the one aimed at.
    EXPECT_NEAR(amounts[0], 50, 1);
    EXPECT_NEAR(amounts[1], 150, 1);
    auto labels = p.undo_labels();
    // Three applications leave one step, because each undo takes away the step that the next
    // application replaces.
    ASSERT_EQ(labels.size(), steps_before + 1);
    EXPECT_EQ(labels.back(), "Preset: Punch");
    // The same photos with the preset applied once at that amount.
    PresetsPanel once(three_groups());
    ASSERT_TRUE(once.app.run_typed("develop.set", {{"control", "light.exposure"}, {"value", 0.25}, {"ids", json::array({2})}}));
    // Uses the amount really sent, not 150, since the stored settings are compared for equality
    // below.
    ASSERT_TRUE(once.app.run_typed("preset.apply", {{"id", "user.p"}, {"amount", amounts[1]}}));
    EXPECT_EQ(p.stored_of(1), once.stored_of(1));
    EXPECT_EQ(p.stored_of(2), once.stored_of(2));
    // Guards the equalities above: they would also hold if neither panel had changed anything.
    EXPECT_NE(p.stored_of(1), before_1);
    EXPECT_NE(p.stored_of(2), before_2);
}

TEST(PresetsPanel, AFailedReapplyIsRedoneAway) {
    PresetsPanel p(three_groups());
    p.click("preset:user.p");
    p.frames(1);
    // Taken after the first, successful application, which is the state that has to come back.
    const auto applied_1 = p.stored_of(1), applied_2 = p.stored_of(2);
    const auto labels = p.undo_labels();
    // Installed after the first application, so just the reapply fails. nullopt lets the undo and
    // the redo run as usual.
    testing_support::answer_commands(p.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "preset.apply") return std::unexpected(CommandError{"the preset could not be applied"});
        return std::nullopt;
    });
    p.sent.clear();
    click_at(p, amount_at(p, 40));
    // By the time the apply fails the undo has already happened. Without the redo the photos would
    // lose the preset and the undo list its step.
    EXPECT_EQ(p.sent_ids(), (std::vector<std::string>{"edit.undo", "preset.apply", "edit.redo"}));
    EXPECT_EQ(p.stored_of(1), applied_1);
    EXPECT_EQ(p.stored_of(2), applied_2);
    EXPECT_EQ(p.undo_labels(), labels);
    EXPECT_FALSE(p.has("slider:presetAmount")) << "the record is dropped";
}

TEST(PresetsPanel, ApplyingShowsAToastAndRecordsNothingOnFailure) {
    PresetsPanel p(three_groups());
    p.click("preset:user.p");
    ASSERT_TRUE(p.app.state().runtime.toast);
    EXPECT_EQ(p.app.state().runtime.toast->text, "Preset: Punch");
    PresetsPanel failing(three_groups());
    // A second panel that fails from the start, so that no earlier application can leave a record
    // or a toast behind.
    testing_support::answer_commands(failing.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "preset.apply") return std::unexpected(CommandError{"no"});
        return std::nullopt;
    });
    failing.click("preset:user.p");
    failing.frames(1);
    EXPECT_FALSE(failing.has("slider:presetAmount"));
    ASSERT_TRUE(failing.app.state().runtime.toast) << "the failure is shown, not the preset's name";
    EXPECT_EQ(failing.app.state().runtime.toast->text, "no");
}

TEST(PresetsPanel, EachConditionOfTheRecordHidesTheSlider) {
    using catalog::model::PhotoId;
    // Each case starts from a new panel with the preset applied and then changes one thing, so a
    // slider that stays visible points to the condition that was missed.
    struct Case {
        const char* name;
        std::function<void(engine::Session&)> change;
    };
    // The changes go straight into the session and not through commands, so the panel has to
    // notice them by comparing its record with the session. Renaming index 3 makes the expected
    // label "Preset: Renamed" while the last step still says "Preset: Punch". The ASSERT in a
    // lambda leaves that lambda, not the test.
    const Case cases[] = {
        {"selection", [](engine::Session& s) { s.library.view.selection = {PhotoId{2}, PhotoId{1}}; }},
        {"active photo", [](engine::Session& s) { s.library.view.active = PhotoId{2}; }},
        {"commit serial", [](engine::Session& s) { ++s.library.stacks.commit_count; }},
        {"open interaction", [](engine::Session& s) { ASSERT_TRUE(engine::DevelopEdits{s}.begin_interaction("Exposure")); }},
        {"something to redo", [](engine::Session& s) { s.library.stacks.redo.push_back(s.library.stacks.undo.back()); }},
        {"last step of another label", [](engine::Session& s) { s.library.presets.presets[3].name = "Renamed"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetsPanel p(three_groups());
        p.click("preset:user.p");
        p.frames(1);
        // Checked before the change, since a slider that was never shown would pass the last check
        // for the wrong reason.
        ASSERT_TRUE(p.has("slider:presetAmount"));
        c.change(p.app.session());
        // One frame is enough: the conditions must be looked at again whenever the panel is drawn.
        p.frame();
        EXPECT_FALSE(p.has("slider:presetAmount"));
    }
}

TEST(PresetsPanel, OnlyRowsNearTheViewAreLaidOut) {
    std::vector<Preset> many;
    // Ten thousand rows in one group make a panel that lays out the full list easy to tell from
    // one that does not.
    for (int i = 0; i < 10000; ++i) many.push_back(preset_of(fmt::format("u{}", i), fmt::format("P {}", i), "Many", json::object()));
    many.push_back(preset_of("z", "Last", "Zed", json::object()));
    PresetsPanel p(std::move(many));
    const std::size_t laid_out = p.names("preset:").size();
    EXPECT_GT(laid_out, 10u);
    EXPECT_LT(laid_out, 60u) << "rows of a 900-point panel";
    // The rows not laid out keep their space: the next group's header lies below all of them.
    EXPECT_GT(p.widget("presetGroup:Zed").rect.min.y, 10000 * 26);
    // The band itself.
    EXPECT_EQ(presets::rows_near_view(100, 400, 50, 26, 10000), (std::pair<std::size_t, std::size_t>{0, 15}));
    // The view starts at row 2600 / 26 = 100 and ends inside row 111, as 2900 / 26 is about 111.5.
    // One spare row on each side gives 99 as the first and 113 as the end, which is itself left
    // out.
    EXPECT_EQ(presets::rows_near_view(2600, 2900, 0, 26, 10000), (std::pair<std::size_t, std::size_t>{99, 113}));
    // The rows start at 1000, far below a view that ends at 300, so the range is clamped to empty
    // instead of going negative.
    EXPECT_EQ(presets::rows_near_view(0, 300, 1000, 26, 5), (std::pair<std::size_t, std::size_t>{0, 0}));
    // With no usable start position there is nothing to measure from, so the full range of five
    // rows is returned.
    EXPECT_EQ(presets::rows_near_view(0, 300, std::nanf(""), 26, 5), (std::pair<std::size_t, std::size_t>{0, 5}));
}

TEST(PresetsPanel, HoverPreviewSurvivesHeadersAndEndsOutside) {
    PresetsPanel p(three_groups());
    p.hover("preset:user.p");
    // A reference, so the test reads the panel's own state and not a copy of it.
    const auto& h = p.app.panel_state().loupe.hover_preview_next;
    ASSERT_TRUE(h);
    EXPECT_EQ(h->label, "Preset: Punch");
    // The preview is the stored settings of the active photo, photo 1, with the preset applied
    // over them.
    EXPECT_EQ(*h->settings, *three_groups()[3].apply(p.stored_of(1), 1.0));
    // Moving over a header on the way to another row must not make the preview flicker off.
    p.hover("presetGroup:landscape");
    ASSERT_TRUE(p.app.panel_state().loupe.hover_preview_next);
    EXPECT_EQ(p.app.panel_state().loupe.hover_preview_next->label, "Preset: Punch");
    // This point lies outside the panel, and it is there that the preview ends.
    p.frame({shell::PointerMoved{500, 500}});
    p.frame({shell::PointerMoved{500, 500}});
    EXPECT_FALSE(p.app.panel_state().loupe.hover_preview_next);
    // A header keeps a preview that is already showing but does not start one.
    p.hover("presetGroup:landscape");
    EXPECT_FALSE(p.app.panel_state().loupe.hover_preview_next) << "forgotten once the pointer left";
}

TEST(PresetsPanel, ThumbnailsAndNoActivePhoto) {
    // row is the expected row height and renders the expected number of thumbnail jobs: one for
    // each of the four presets, or none. Thumbnails need both the setting and an active photo, so
    // the last two cases fall back to the plain 26-point row.
    struct Case {
        const char* name;
        bool thumbs, active;
        float row;
        int renders;
    };
    const Case cases[] = {
        {"thumbnails", true, true, 54, 4},
        {"no thumbnails", false, true, 26, 0},
        {"thumbnails without an active photo", true, false, 26, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetsPanel p(three_groups());
        // The counter goes in before thumbnails are turned on, so no render is missed.
        const auto counted = testing_support::count_renders(p.app);
        p.app.state().preset_thumbs = c.thumbs;
        if (!c.active) p.app.session().library.view.active.reset();
        // Drawing the rows asks for the renders, and take_renders() then collects them, so the
        // count is read after both.
        p.frames(2);
        testing_support::take_renders(p.app);
        EXPECT_EQ(p.widget("preset:user.p").rect.height(), c.row);
        EXPECT_EQ(counted->count(), c.renders);
        if (c.thumbs && c.active) {
            const auto doc = *three_groups()[3].apply(p.stored_of(1), 1.0);
            // Looks for the key of photo 1 with this preset's settings at size 128. The count
            // alone would also be met by four renders of the unchanged photo.
            EXPECT_EQ(counted->keys().count(engine::RenderJobs{p.app.session()}.variant(catalog::model::PhotoId{1}, doc, 128)->key), 1u);
        }
        // If the button is missing, the first operand becomes the opposite of what is expected, so
        // the check fails in either case without reading through a null result.
        EXPECT_EQ(p.labelled("Create Preset…") ? p.labelled("Create Preset…")->enabled : !c.active, c.active);
        if (!c.active) {
            p.hover("preset:user.p");
            EXPECT_FALSE(p.app.panel_state().loupe.hover_preview_next) << "no preview source";
            p.sent.clear();
            p.click("preset:user.p");
            EXPECT_EQ(p.sent_ids(), (std::vector<std::string>{"preset.apply"})) << "a click still applies";
            p.click("preset:user.p", shell::Button::secondary);
            ASSERT_TRUE(p.entry("Update with Current Settings"));
            // Updating takes its settings from the active photo, so the entry is disabled without
            // one. Renaming needs no photo and stays enabled.
            EXPECT_FALSE(p.entry("Update with Current Settings")->enabled);
            EXPECT_TRUE(p.entry("Rename…")->enabled);
        } else {
            p.click("preset:user.p", shell::Button::secondary);
            ASSERT_TRUE(p.entry("Update with Current Settings"));
            EXPECT_TRUE(p.entry("Update with Current Settings")->enabled);
        }
    }
}

TEST(PresetsPanel, HeaderButtonsAndTheMoreMenu) {
    {
        PresetsPanel p(three_groups());
        p.click("icon:presetCreate");
        ASSERT_TRUE(p.app.state().dialog.has_value());
        EXPECT_TRUE(p.app.state().dialog == state::Dialog::create_preset());
        p.app.state().dialog = std::nullopt;
        p.click("icon:presetMore");
        ASSERT_TRUE(p.has("presetMenu:thumbnails"));
        EXPECT_TRUE(p.labelled("Export User Presets…")->enabled);
        // The menu stays open after this click, as the import entry below is clicked without
        // opening it again.
        p.click("presetMenu:thumbnails");
        EXPECT_TRUE(p.app.state().preset_thumbs);
        p.sent.clear();
        p.click_label("Import Presets…");
        EXPECT_EQ(p.sent_ids(), (std::vector<std::string>{"file.importPresets"}));
    }
    // With nothing but built-in presets there is nothing to export, so the entry is still listed
    // but disabled.
    PresetsPanel built_in_only({preset_of("bn.a", "A", "G", json::object(), true)});
    built_in_only.click("icon:presetMore");
    ASSERT_TRUE(built_in_only.labelled("Export User Presets…"));
    EXPECT_FALSE(built_in_only.labelled("Export User Presets…")->enabled);
}

TEST(PresetsPanel, RowMenus) {
    // Two groups are added for the Move to Group checks: Builtins holds just a built-in preset,
    // and Mine just a user one.
    auto list = three_groups();
    list.push_back(preset_of("bn.only", "Only", "Builtins", json::object(), true));
    list.push_back(preset_of("user.other", "Other", "Mine", json::object()));
    {
        // A panel of its own, so this row's menu is not still open when the user preset's menu is
        // checked.
        PresetsPanel p(list);
        p.click("preset:bn.bw.x", shell::Button::secondary);
        EXPECT_TRUE(p.labelled("Add to Favorites"));
        EXPECT_FALSE(p.labelled("Rename…")) << "a built-in preset has only its favourite entry";
    }
    PresetsPanel p(list);
    p.click("preset:user.p", shell::Button::secondary);
    // user.p is marked as a favourite, so its entry offers removal where the row above offered
    // adding.
    EXPECT_TRUE(p.labelled("Remove from Favorites"));
    for (const char* entry : {"Update with Current Settings", "Rename…", "Move to Group", "Delete Preset"})
        EXPECT_TRUE(p.labelled(entry)) << entry;
    // Move to Group: groups holding a user preset, not its own.
    p.click_label("Move to Group");
    // Of the five groups, landscape and Mine qualify. Portrait is where the preset already is, and
    // Builtins and B&W hold no user preset.
    EXPECT_TRUE(p.entry("landscape"));
    EXPECT_TRUE(p.entry("Mine"));
    EXPECT_FALSE(p.entry("Portrait")) << "its own group";
    EXPECT_FALSE(p.entry("Builtins"));
    EXPECT_FALSE(p.entry("B&W"));
    EXPECT_TRUE(p.entry("New Group…"));
    p.sent.clear();
    p.click_label("Mine");
    EXPECT_EQ(p.sent, (std::vector<Sent>{{"preset.move", {{"id", "user.p"}, {"group", "Mine"}}}}));
    // Delete runs at once, unconfirmed.
    p.frames(1);
    p.click("preset:user.land", shell::Button::secondary);
    p.sent.clear();
    p.click_label("Delete Preset");
    EXPECT_EQ(p.sent, (std::vector<Sent>{{"preset.delete", {{"id", "user.land"}}}}));
    // No dialog may be open, as the command has already been sent by the click itself.
    EXPECT_FALSE(p.app.state().dialog.has_value());
    p.frames(1);
    // The row disappears on the next frame, which shows that the deletion was carried out and not
    // just sent.
    EXPECT_FALSE(p.has("preset:user.land"));
}

}  // namespace
}  // namespace zorva::ui::presets_panel_tests
