// The curve editor's preset row and its menus: the drop-down names the preset the photo's point
// curves match, the preset menu applies, deletes, saves (through the prompt), imports and
// exports with its entries enabled as the presets and the platform allow, and the plot's reset
// menu resets the shown channel or all curves.

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::edit_curve_footer {
namespace {

using namespace testing_support::edit_panel;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;

Services with_dialogs(bool open, bool save) {
    Services s;
    if (open) s.pick_curve_presets = [] { return PathList{}; };
    if (save) s.save_curve_presets = [](std::string_view) { return std::optional<std::string>{}; };
    return s;
}

// Shows the curve flyout for a single JPEG photo with a chosen set of platform services. It reads
// what was drawn through the toolkit's own widget entries, which hold the label, enabled and
// selected state.
struct Footer : EditPanel {
    explicit Footer(Services services = {}, std::string channel = "master")
        : EditPanel(session_of({Kind::Jpeg}), std::move(services)) {
        app.state().open_sections = {"light"};
        app.state().open_flyouts = {"curve"};
        app.state().curve_channel = std::move(channel);
        frames(2);
        sent.clear();
    }
    // The toolkit's entry drawn in the rectangle registered as `name`.
    const kit::WidgetInfo& info(std::string_view name) const {
        // The registered widget gives only a place, so the toolkit's entry is found by an equal
        // rectangle. Entries without a role are passed over, as they may cover the same area.
        // Throwing makes a missing entry fail the test with its name.
        const kit::Rect r = widget(name).rect;
        for (const auto& w : app.kit().widgets())
            if (w.rect == r && w.role != kit::Role::Unknown) return w;
        throw std::runtime_error("no toolkit entry for " + std::string(name));
    }
    std::string face() const { return info("dropdown:curvePreset").label; }
    // The extra frames let the opened menu be laid out, so that its entries are registered before
    // a test looks them up.
    void open_menu() {
        click("dropdown:curvePreset");
        frames(2);
    }
    void curve(std::string_view channel, json points) {
        ASSERT_TRUE(app.run_typed("develop.curve", {{"channel", channel}, {"points", std::move(points)}}));
        frames(2);
        sent.clear();
    }
    // The green curve comes first because a preset is saved from the photo's present curves and
    // must differ from the built-in ones. Afterwards the photo matches the new preset, which the
    // tests rely on when they expect it to be named and selected.
    void save_user_preset(std::string name) {
        curve("green", json::array({{0, 0}, {0.4, 0.62}, {1, 1}}));
        auto saved = app.run_typed("curve.savePreset", {{"name", name}});
        ASSERT_TRUE(saved) << saved.error().message;
        frames(2);
        sent.clear();
    }
};

// The name follows from the curves and is not a stored choice: editing a point turns it into
// "Custom", and applying a preset brings that preset's name back.
TEST(CurveFooter, DropDownNamesTheMatchingPreset) {
    {
        Footer f;
        EXPECT_EQ(f.face(), "Linear") << "straight point curves";
        f.curve("master", json::array({{0, 0}, {0.3, 0.45}, {1, 1}}));
        EXPECT_EQ(f.face(), "Custom");
        ASSERT_TRUE(f.app.run_typed("curve.applyPreset", {{"name", "Strong Contrast"}}));
        f.frames(2);
        EXPECT_EQ(f.face(), "Strong Contrast");
        // Compares the label with the engine's own matching, so the two cannot drift apart. The
        // "?" makes the check fail when the engine finds no match.
        EXPECT_EQ(f.face(), engine::cmd::curves::matching_preset(f.app.session(), f.stored().curve).value_or("?"));
    }
    Footer f;
    f.save_user_preset("Muted greens");
    EXPECT_EQ(f.face(), "Muted greens") << "a user preset's name as stored";
}

// Import needs only an open dialog. Export needs a save dialog and at least one user preset. Save
// needs curves that are not straight, and no dialog at all.
TEST(CurveFooter, PresetMenuEntriesFollowPresetsAndPlatform) {
    struct Case {
        const char* name;
        bool open_dialog, save_dialog;
        const char* user_preset;  // saved first, when given
        bool linear;
        bool import_enabled, export_enabled, save_enabled;
    };
    // The first row has both dialogs, yet export is off because there is no user preset to write,
    // and save is off because the curves are straight. The last row has no open dialog, so import
    // is off while export stays on.
    const Case cases[] = {
        {"no_user_presets_linear", true, true, nullptr, true, true, false, false},
        {"no_dialogs", false, false, "Mine", false, false, false, true},
        {"user_preset_with_dialogs", true, true, "Mine", false, true, true, true},
        {"save_dialog_only", false, true, "Mine", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Footer f(with_dialogs(c.open_dialog, c.save_dialog));
        if (c.user_preset) f.save_user_preset(c.user_preset);
        f.open_menu();
        std::vector<std::string> entries = f.names("curvePreset:");
        std::vector<std::string> want{"curvePreset:Linear", "curvePreset:Medium Contrast",
                                      "curvePreset:Strong Contrast"};
        if (c.user_preset) want.push_back(fmt::format("curvePreset:{}", c.user_preset));
        // The order counts too: the built-in presets come first and the user's own after them.
        EXPECT_EQ(entries, want);
        EXPECT_EQ(f.info("curvePresetMenu:save").enabled, c.save_enabled);
        EXPECT_EQ(f.info("curvePresetMenu:import").enabled, c.import_enabled);
        EXPECT_EQ(f.info("curvePresetMenu:export").enabled, c.export_enabled);
        EXPECT_EQ(f.info("curvePreset:Linear").selected, c.linear);
        if (c.user_preset) EXPECT_TRUE(f.info(fmt::format("curvePreset:{}", c.user_preset)).selected);
    }
}

TEST(CurveFooter, MenuEntriesRunTheirCommands) {
    {
        Footer f(with_dialogs(true, true));
        f.open_menu();
        f.click("curvePreset:Medium Contrast");
        ASSERT_FALSE(f.sent.empty());
        EXPECT_EQ(f.sent.back().id, "curve.applyPreset");
        EXPECT_EQ(f.sent.back().params, (json{{"name", "Medium Contrast"}}));
        f.frames(2);
        EXPECT_EQ(f.face(), "Medium Contrast");
        EXPECT_FALSE(f.has("curvePresetMenu:save")) << "the menu closed";
    }
    {
        Footer f(with_dialogs(true, true));
        // Bends the master curve so that the save entry is enabled; with straight curves it would
        // be off.
        f.curve("master", json::array({{0, 0}, {0.5, 0.6}, {1, 1}}));
        f.open_menu();
        f.click("curvePresetMenu:save");
        ASSERT_TRUE(f.app.state().dialog.has_value());
        const auto* prompt = std::get_if<state::dialogs::Prompt>(&f.app.state().dialog->value);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->title, "Save Point Curve Preset");
        EXPECT_EQ(prompt->label, "Preset name");
        EXPECT_EQ(prompt->text, "");
        // The prompt carries the command and the name of the parameter its text goes into, so
        // confirming it needs no code specific to curves.
        EXPECT_EQ(prompt->command, "curve.savePreset");
        EXPECT_EQ(prompt->param, "name");
        // Writes the name straight into the dialog's state in place of typing it, then confirms as
        // the dialog's button would.
        std::get<state::dialogs::Prompt>(f.app.state().dialog->value).text = "Lifted";
        f.sent.clear();
        ASSERT_TRUE(panels::dialogs::confirm_open(f.app));
        ASSERT_FALSE(f.sent.empty());
        EXPECT_EQ(f.sent.back().id, "curve.savePreset");
        EXPECT_EQ(f.sent.back().params, (json{{"name", "Lifted"}}));
        f.frames(2);
        EXPECT_EQ(f.face(), "Lifted");
        f.open_menu();
        f.click("curvePresetMenu:export");
        EXPECT_EQ(f.sent_ids().back(), "file.exportCurvePresets");
        f.open_menu();
        f.click("curvePresetMenu:import");
        EXPECT_EQ(f.sent_ids().back(), "file.importCurvePresets");
        // A user preset's own menu deletes it.
        f.open_menu();
        f.click("curvePreset:Lifted", shell::Button::secondary);
        f.frames(2);
        bool deleted = false;
        // The entry of this small menu is found by its label. Its centre is copied before any
        // frame runs and the loop ends right after the click, because drawing a frame can replace
        // the widget list being walked.
        for (const auto& w : f.app.kit().widgets()) {
            if (w.label != "Delete Preset") continue;
            const kit::Pos2 c = w.rect.center();
            f.frame({move(c.x, c.y)});
            f.frame({press(c.x, c.y), release(c.x, c.y)});
            deleted = true;
            break;
        }
        ASSERT_TRUE(deleted) << "no Delete Preset entry";
        EXPECT_EQ(f.sent.back().id, "curve.deletePreset");
        EXPECT_EQ(f.sent.back().params, (json{{"name", "Lifted"}}));
    }
    {
        Footer f;
        // The edited channel is red while blue is on show, so an emptied red list proves that the
        // button does not stop at the visible channel. An empty list is the stored form of a
        // straight curve.
        f.curve("red", json::array({{0, 0}, {0.5, 0.6}, {1, 1}}));
        f.app.state().curve_channel = "blue";
        f.frames(1);
        f.click("button:curveReset");
        EXPECT_EQ(f.sent.back().id, "curve.reset");
        EXPECT_EQ(f.sent.back().params, (json{{"channel", "all"}})) << "whatever channel is shown";
        EXPECT_TRUE(f.stored().curve.red.empty());
    }
}

TEST(CurveFooter, PlotResetMenuPerChannel) {
    struct Case {
        const char* channel;
        const char* first;
    };
    const Case cases[] = {{"parametric", "Reset Parametric Curve"}, {"master", "Reset RGB Channel"},
                          {"red", "Reset Red Channel"},              {"green", "Reset Green Channel"},
                          {"blue", "Reset Blue Channel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // Each entry is tried on a fresh panel, as a click closes the menu. Both send the same
        // command and differ only in the channel it names, which for the first entry is the
        // channel on show.
        for (const bool all : {false, true}) {
            Footer f({}, c.channel);
            f.click("curve", shell::Button::secondary);
            f.frames(2);
            EXPECT_EQ(f.info("curveMenu:resetChannel").label, c.first);
            EXPECT_EQ(f.info("curveMenu:resetAll").label, "Reset All Curves");
            f.click(all ? "curveMenu:resetAll" : "curveMenu:resetChannel");
            ASSERT_FALSE(f.sent.empty());
            EXPECT_EQ(f.sent.back().id, "curve.reset");
            EXPECT_EQ(f.sent.back().params, (json{{"channel", all ? "all" : c.channel}}));
        }
    }
}

}  // namespace
}  // namespace zorva::ui::edit_curve_footer
