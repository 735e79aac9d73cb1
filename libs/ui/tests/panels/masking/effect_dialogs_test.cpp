// The two mask-effect preset dialogs inside the dialog host over the application's frames,
// with the real engine: New Effect Preset's checks and what Create sends, its boxes and quick
// buttons, Return in its name field; Manage Effect Presets' search, selection, in-place
// rename, star, action bar and delete question.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "zorva/develop/document.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/text_field.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::mask_effect_dialogs {
namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
namespace fx = panels::mask_effects;
using engine::cmd::mask_effects::MaskEffect;
using kit::testing::key;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;

// The exposure of 0.5 differs from the 0.8 of the fixture's mask, so a test can tell from the
// number whether a preset or the mask supplied the settings.
MaskEffect preset(std::string name, std::string group = "", bool favorite = false) {
    MaskEffect e;
    e.name = std::move(name);
    e.group = std::move(group);
    e.favorite = favorite;
    e.adjust.exposure = 0.5;
    return std::move(e).normalized();
}

// The application's frames over the demo library, its first photo active with one radial
// mask selected (exposure and the colour tint changed); every command recorded.
class Dialogs {
public:
    // The command hooks set up here capture this, so the fixture must stay where it was built.
    // Without a mask the photo keeps its settings and no mask is selected, which is how the tests
    // reach the refusals and disabled buttons.
    explicit Dialogs(bool with_mask = true) : app(testing_support::demo_app()), gui_(1280, 900) {
        // ImGui looks its named keys up in KeysDown through this map, so the entries have to be
        // the same GLFW codes that frame() uses as indexes.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        ImGui::GetIO().KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
        const auto first = app.session().library.catalog.photos().begin()->first;
        app.session().library.view.active = first;
        app.session().library.view.selection = {first};
        if (with_mask) {
            // A copy of the photo's settings is changed and written back through the engine's edit
            // call, which has to succeed before the mask can be selected.
            develop::settings::DevelopSettings doc = **engine::DevelopReads{app.session()}.develop_of(first);
            develop::settings::Mask radial;
            radial.id = 1;
            radial.name = "Radial";
            radial.components.push_back({});
            radial.components.back().shape.value = develop::settings::MaskShape::Radial{};
            radial.adjust.exposure = 0.8;
            radial.adjust.color_hue = 30;
            radial.adjust.color_sat = 20;
            doc.masks = {radial};
            EXPECT_TRUE(engine::DevelopEdits{app.session()}.set_develop(first, doc, "Masks"));
            // The id given to the radial mask above; the two have to stay equal.
            app.session().library.active_mask = 1;
        }
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); });
        // An entry in answers takes the place of the engine's result, which is how a test makes a
        // command fail; nullopt lets the command run for real.
        testing_support::answer_commands(app, [this](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (const auto it = answers.find(std::string(id)); it != answers.end()) return it->second;
            return std::nullopt;
        });
        frame();
    }
    // Draws one frame with the given events, 0.1 s after the last. The held keys are cleared first
    // and set again only from this frame's presses, so a key counts as down for a single frame
    // even if no release is sent. Codes outside 0 to 511 are left out because they index KeysDown.
    void frame(std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        ImGuiIO& io = ImGui::GetIO();
        for (auto& down : io.KeysDown) down = false;
        for (const auto& e : events)
            if (const auto* k = std::get_if<shell::Key>(&e); k && k->pressed && k->key >= 0 && k->key < 512)
                io.KeysDown[k->key] = true;
        gui_.frame(app, time_ += 0.1, std::move(events));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Commands sent while the dialog opens are dropped at the end, so the tests count only what
    // their own actions send.
    void open(std::function<void(ZorvaApp&)> opening) {
        opening(app);
        frames(4);
        sent.clear();
    }
    // The pointer leads into the registry of the last frame; copy what is needed from it before
    // drawing another one.
    const NamedRect* find(std::string_view name) const {
        for (const auto& rect : app.control_state().widget_registry)
            if (rect.name == name) return &rect;
        return nullptr;
    }
    // Moves to the widget's centre in one frame, then presses and releases in one further frame
    // per click, and draws two more so the effects are in the lists the test reads next. A missing
    // widget fails the test but returns only from here: the caller's next lines still run.
    void click(std::string_view name, shell::Modifiers m = {}, int count = 1) {
        const NamedRect* r = find(name);
        ASSERT_TRUE(r) << name;
        const float x = r->x + r->width / 2, y = r->y + r->height / 2;
        frame({move(x, y)});
        for (int i = 0; i < count; ++i) frame({press(x, y, shell::Button::primary, m), release(x, y, shell::Button::primary, m)});
        frames(2);
    }
    // The keyboard given to the text field `key`, as a click on it would.
    void focus(std::string_view key) {
        app.kit().request_focus(text_field::field_id(key));
        frames(2);
    }
    // The text goes to whichever field has the keyboard, so focus() or an action that opens a
    // field has to come first.
    void type(std::string text) {
        frame({shell::Text{std::move(text)}});
        frame();
    }
    // Press and release share a frame, so the key is seen once and isn't held into the next.
    void enter() {
        frame({key(GLFW_KEY_ENTER), key(GLFW_KEY_ENTER, false)});
        frames(2);
    }
    // The accessibility entry of the button labelled `label` in the last frame.
    const kit::WidgetInfo* button(std::string_view label) const {
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::Button && w.label == label) return &w;
        return nullptr;
    }
    // Compares whole labels of widgets of any role; a text that is only part of a label isn't
    // found.
    bool shows(std::string_view text) const {
        return std::ranges::any_of(app.kit().widgets(), [&](const kit::WidgetInfo& w) { return w.label == text; });
    }
    // The parameters of each recorded command with this id, in the order sent; its size is how the
    // tests count sends.
    std::vector<json> params_of(std::string_view id) const {
        std::vector<json> out;
        for (const auto& s : sent)
            if (s.first == id) out.push_back(s.second);
        return out;
    }
    // An empty result doubles as the sign that no menu is open.
    std::vector<std::string> menu_entries() const {
        std::vector<std::string> out;
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::MenuItem) out.push_back(w.label);
        return out;
    }
    void click_entry(std::string_view label) {
        for (const auto& w : app.kit().widgets())
            if (w.role == kit::Role::MenuItem && w.label == label) {
                // The centre is copied before drawing, and the method returns right after the
                // click: the frames change the very list this loop walks through, so it must not
                // go on.
                const kit::Pos2 c = w.rect.center();
                frame({move(c.x, c.y)});
                frame({press(c.x, c.y), release(c.x, c.y)});
                frames(2);
                return;
            }
        ADD_FAILURE() << "no menu entry " << label;
    }
    // Direct access to the engine's stored list, past the commands: what a test sets up here never
    // shows in sent.
    std::vector<MaskEffect>& presets() { return app.session().library.prefs.mask_effects.edit(); }
    // Null when no dialog is open, so it also tells whether the dialog stayed. The tests ask for
    // it again after drawing instead of keeping the pointer.
    kinds::ManageEffectPresets* manage() { return app.state().dialog ? app.state().dialog->as<kinds::ManageEffectPresets>() : nullptr; }
    kinds::NewEffectPreset* save() { return app.state().dialog ? app.state().dialog->as<kinds::NewEffectPreset>() : nullptr; }

    ZorvaApp app;
    std::vector<std::pair<std::string, json>> sent;
    std::map<std::string, std::expected<json, CommandError>> answers;

private:
    // Declared after app, so it is built after the application and destroyed before it.
    testing_support::Gui gui_;
    double time_ = 0;
};

// The sliders in the checklist's own order, which is what ticking all of them gives. The tint's
// hue has no box here; with_hue adds it where a saved list is expected.
std::vector<std::string> all_keys() { return {fx::CHECKLIST.begin(), fx::CHECKLIST.end()}; }
// The hue goes to the end of the list, not next to the saturation it belongs to.
std::vector<std::string> with_hue(std::vector<std::string> keys) {
    keys.emplace_back("color_hue");
    return keys;
}

TEST(NewEffectPresetConfirm, WhatCreateChecksAndSends) {
    struct Case {
        const char* what;
        std::string name, group;
        std::vector<std::string> fields;
        bool amount, brush;
        std::optional<std::string> error;
        json want;  // the parameters sent, when no error
    };
    // One key short of the full list, so the command has to carry the keys themselves and not the
    // word "all".
    std::vector<std::string> but_tint = all_keys();
    std::erase(but_tint, "tint");
    // The first row is wrong twice, with a blank name and no slider, and expects the name's
    // message: that check comes first. The fifth shows where the hue lands: after "temp", the last
    // key given, not after "color_sat".
    const std::vector<Case> cases{
        {"a blank name first", "   ", "", {}, false, false, "Name the preset", {}},
        {"no slider, though the amount is included", "Warm", "", {}, true, false,
         "Choose at least one setting to include", {}},
        {"every box: all", " Warm ", " Skin ", all_keys(), false, false, std::nullopt,
         {{"name", "Warm"}, {"group", "Skin"}, {"amount", false}, {"fields", "all"}}},
        {"all but one: the list in its order", "Warm", "", but_tint, true, false, std::nullopt,
         {{"name", "Warm"}, {"group", ""}, {"amount", true}, {"fields", with_hue(but_tint)}}},
        {"the tint's hue follows its saturation", "Warm", "", {"saturation", "color_sat", "temp"}, false, false,
         std::nullopt,
         {{"name", "Warm"}, {"group", ""}, {"amount", false}, {"fields", {"saturation", "color_sat", "temp", "color_hue"}}}},
        {"the brush from the UI state, no density", "Warm", "", {"exposure"}, false, true, std::nullopt,
         {{"name", "Warm"},
          {"group", ""},
          {"amount", false},
          {"fields", {"exposure"}},
          {"brush", {{"size", 0.125}, {"feather", 30.0}, {"flow", 70.0}, {"auto_mask", true}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs d;
        // An eighth is exact in binary, so the float widened for the JSON equals the 0.125
        // expected above; a size such as 0.1 would not compare equal.
        d.app.state().brush_size = 0.125f;
        d.app.state().brush_feather = 30;
        d.app.state().brush_flow = 70;
        d.app.state().brush_auto_mask = true;
        d.sent.clear();
        // Called without opening the dialog: the inputs are the arguments, the selected mask and,
        // for the brush, the UI state.
        const auto got = fx::save_confirm(d.app, c.name, c.group, c.fields, c.amount, c.brush);
        if (c.error) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), *c.error);
            EXPECT_TRUE(d.sent.empty()) << "nothing is sent";
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        ASSERT_EQ(d.params_of("mask.saveEffect").size(), 1u);
        EXPECT_EQ(d.params_of("mask.saveEffect").front(), c.want);
        // The recorded command also ran in the engine, and the name is stored without the spaces
        // of " Warm ".
        ASSERT_EQ(d.presets().size(), 1u);
        EXPECT_EQ(d.presets().front().name, "Warm");
    }
}

TEST(NewEffectPresetConfirm, TheEnginesRefusalIsTheError) {
    // With no mask selected the form's own checks pass, as name and slider are given, so the error
    // has to come from the engine. Only its presence is checked, not its wording.
    Dialogs d(false);
    const auto got = fx::save_confirm(d.app, "Warm", "", {"exposure"}, false, false);
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().empty());
    EXPECT_TRUE(d.presets().empty());
}

TEST(NewEffectPresetConfirm, ANameTakenInAnotherCaseReplacesAndKeepsTheStar) {
    Dialogs d;
    // The neighbours show that the replacement keeps its place in the list instead of moving to
    // the end.
    d.presets() = {preset("First"), preset("Warm Light", "", true), preset("Last")};
    ASSERT_TRUE(fx::save_confirm(d.app, "warm LIGHT", "", {"exposure"}, false, false));
    ASSERT_EQ(d.presets().size(), 3u);
    // The new spelling wins, the old star stays, and the exposure is now the mask's 0.8 instead of
    // the 0.5 stored before.
    EXPECT_EQ(d.presets()[1].name, "warm LIGHT");
    EXPECT_TRUE(d.presets()[1].favorite);
    EXPECT_DOUBLE_EQ(d.presets()[1].adjust.exposure, 0.8);
}

TEST(NewEffectPresetForm, BoxesKeepTheOrderOfTheLastTicks) {
    Dialogs d;
    d.open(fx::open_save);
    ASSERT_TRUE(d.save());
    // The form opens with every box ticked, so the ticks are cleared before their order can be
    // tested.
    d.click("effectInclude:none");
    EXPECT_TRUE(d.save()->settings.empty());
    d.click("effectInclude:temp");
    d.click("effectInclude:saturation");
    EXPECT_EQ(d.save()->settings, (std::vector<std::string>{"temp", "saturation"}));
    // Unticking leaves {"saturation"} and ticking again appends, so "temp" moves from first to
    // last.
    d.click("effectInclude:temp");
    d.click("effectInclude:temp");
    EXPECT_EQ(d.save()->settings, (std::vector<std::string>{"saturation", "temp"}));
    // Ticking all drops the order built up so far and takes the checklist's.
    d.click("effectInclude:all");
    EXPECT_EQ(d.save()->settings, all_keys());
    // The mask changes exposure, tint hue and tint saturation, but the hue has no box: it isn't
    // listed here and is added only when the preset is saved.
    d.click("effectInclude:changed");
    EXPECT_EQ(d.save()->settings, (std::vector<std::string>{"exposure", "color_sat"})) << "never the hue alone";
    d.click("check:effectAmount");
    d.click("check:effectBrush");
    EXPECT_TRUE(d.save()->include_amount);
    EXPECT_TRUE(d.save()->include_brush);
    EXPECT_TRUE(d.sent.empty()) << "the form sends nothing";
}

TEST(NewEffectPresetForm, ChangedSlidersAreHighlighted) {
    Dialogs d;
    d.open(fx::open_save);
    // Unlike the boxes, this list does include the hue.
    EXPECT_EQ(fx::selected_mask_changes(d.app), (std::vector<std::string>{"exposure", "color_sat", "color_hue"}));
    d.app.session().library.active_mask.reset();
    EXPECT_TRUE(fx::selected_mask_changes(d.app).empty());
    d.frames(2);
    // With nothing changed the button clears every box; it doesn't leave the full set from the
    // opening in place.
    d.click("effectInclude:changed");
    EXPECT_TRUE(d.save()->settings.empty()) << "nothing changed without a selected mask";
}

TEST(NewEffectPresetForm, ReturnInTheNameFieldCreatesReturnElsewhereDoesNot) {
    Dialogs d;
    d.open(fx::open_save);
    // The group field goes first: had Return there created the preset, the dialog would be gone
    // and the name could not be typed.
    d.focus("field:effectGroup");
    d.type("Skin");
    d.enter();
    ASSERT_TRUE(d.save()) << "Return in the group field saves nothing";
    EXPECT_TRUE(d.params_of("mask.saveEffect").empty());
    d.focus("field:effectName");
    d.type("Warm");
    d.enter();
    EXPECT_FALSE(d.app.state().dialog);
    ASSERT_EQ(d.params_of("mask.saveEffect").size(), 1u);
    // The group typed before the first Return is still in the form and goes out with the name.
    EXPECT_EQ(d.params_of("mask.saveEffect").front()["group"], "Skin");
    ASSERT_EQ(d.presets().size(), 1u);
    EXPECT_EQ(d.presets().front().name, "Warm");
    EXPECT_EQ(d.presets().front().group, "Skin");
}

TEST(NewEffectPresetForm, ARefusedCreateToastsAndKeepsTheForm) {
    Dialogs d;
    d.open(fx::open_save);
    // The form has just opened and its name is still blank, so Create is refused before any
    // command.
    d.click("button:dialogOk");
    ASSERT_TRUE(d.save());
    ASSERT_TRUE(d.app.state().runtime.toast);
    EXPECT_EQ(d.app.state().runtime.toast->text, "Name the preset");
    EXPECT_EQ(d.save()->settings, all_keys());
}

TEST(NewEffectPresetForm, TheGroupPickListsTheGroups) {
    Dialogs d;
    // "B" has no group and adds no entry to the list; "None" stands first for that choice.
    d.presets() = {preset("A", "Skin"), preset("B"), preset("C", "Sky")};
    d.open(fx::open_save);
    d.click("button:effectGroupPick");
    EXPECT_EQ(d.menu_entries(), (std::vector<std::string>{"None", "Skin", "Sky"}));
    d.click_entry("Sky");
    EXPECT_EQ(d.save()->group, "Sky");
    EXPECT_TRUE(d.menu_entries().empty()) << "the list closed";
}

// Manage Effect Presets over `presets`.
struct Manage : Dialogs {
    // The presets are stored before the dialog opens, so its first frame already lists them.
    // Commands sent on the way are dropped by open().
    explicit Manage(std::vector<MaskEffect> given, bool with_mask = true) : Dialogs(with_mask) {
        presets() = std::move(given);
        open([](ZorvaApp& app) { fx::open_manage(app, app.kit()); });
    }
};

// The tests rely on these positions: 0 is Warm, 1 is Cool, the only one with a star, 2 is Sunset,
// and 3 is Plain, the only one without a group.
std::vector<MaskEffect> four() {
    return {preset("Warm", "Skin"), preset("Cool", "Skin", true), preset("Sunset", "Sky"), preset("Plain")};
}

TEST(ManageEffectPresets, NoPresets) {
    Manage m({}, false);
    EXPECT_TRUE(m.shows("0 presets"));
    for (const char* label : {"Apply", "Update with Mask", "Rename", "Duplicate", "★ Favorite", "Move to Group…",
                              "Export…", "Delete…"}) {
        SCOPED_TRACE(label);
        const kit::WidgetInfo* b = m.button(label);
        // Every button is still listed when it can't be used; it is disabled, not hidden.
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->enabled);
    }
    EXPECT_TRUE(m.shows("Select a mask to apply or update presets."));
}

TEST(ManageEffectPresets, SearchByNameOrGroup) {
    struct Case {
        const char* search;
        std::vector<const char*> rows, groups;
    };
    // Rows come in display order, not stored order: Plain without a group is first though stored
    // last, and Cool is above Warm. "  SKI " is trimmed and matched without regard to case, and
    // finds both presets through their group, as neither name contains it.
    const std::vector<Case> cases{
        {"", {"Plain", "Cool", "Warm", "Sunset"}, {"", "Skin", "Sky"}},
        {"  SKI ", {"Cool", "Warm"}, {"Skin"}},
        {"sun", {"Sunset"}, {"Sky"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        Manage m(four());
        m.manage()->search = c.search;
        m.frames(2);
        EXPECT_TRUE(m.shows("4 presets")) << "the whole list's count";
        // The registry's order isn't taken for the order on screen: rows are sorted by their y
        // first. The substr drops the 10 characters of "effectRow:".
        std::vector<std::pair<float, std::string>> rows;
        for (const auto& r : m.app.control_state().widget_registry)
            if (r.name.starts_with("effectRow:")) rows.emplace_back(r.y, r.name.substr(10));
        std::ranges::sort(rows);
        std::vector<std::string> names;
        for (const auto& [y, name] : rows) names.push_back(name);
        EXPECT_EQ(names, std::vector<std::string>(c.rows.begin(), c.rows.end()));
        // All three headings are checked, so one left behind without rows fails too. The empty
        // name is the heading of the presets without a group.
        for (const char* g : {"", "Sky", "Skin"}) {
            const bool want = std::ranges::find(c.groups, std::string_view(g)) != c.groups.end();
            EXPECT_EQ(m.find(std::string("effectGroup:") + g) != nullptr, want) << g;
        }
    }
}

TEST(ManageEffectPresets, SelectingRowsAndGroups) {
    Manage m(four());
    m.click("effectRow:Warm");
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Warm"}));
    // Shift adds the one row clicked, not a range: Cool lies between Plain and Warm on screen and
    // stays unselected. The list keeps the order of the clicks.
    m.click("effectRow:Plain", {.shift = true});
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Warm", "Plain"}));
    // Ctrl and command are both set, so the click counts as a toggle whichever of the two the
    // platform uses. Warm was selected, so it is taken out.
    m.click("effectRow:Warm", {.ctrl = true, .command = true});
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Plain"}));
    m.click("effectGroup:Skin");
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Cool", "Warm"})) << "the group's rows in display order";
    m.click("effectRow:Sunset");
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Sunset"}));
}

// A preset saved while a row is held down comes above it: the release over the row that took
// its place selects nothing.
TEST(ManageEffectPresets, APressStaysWithItsPresetWhenOneComesAbove) {
    Manage m(four());
    const NamedRect* plain = m.find("effectRow:Plain");
    ASSERT_TRUE(plain);
    // Taken before the next frame: the pointer then stays at this spot while the rows move beneath
    // it.
    const float x = plain->x + plain->width / 2, y = plain->y + plain->height / 2;
    m.frame({move(x, y)});
    m.frame({press(x, y)});
    // Inserted with the button held. Both have no group, like Plain, and sort before it, so they
    // push it down.
    m.presets().insert(m.presets().begin(), {preset("Apple"), preset("Avocado")});
    // The new order has to be drawn once before the release, so that another row really lies under
    // the pointer.
    m.frame();
    m.frame({release(x, y)});
    m.frames(2);
    EXPECT_TRUE(m.manage()->selected.empty());
    // Guards the test itself: if no new row had come under the pointer, an empty selection would
    // prove nothing.
    const NamedRect* avocado = m.find("effectRow:Avocado");
    ASSERT_TRUE(avocado);
    EXPECT_TRUE(avocado->y <= y && y <= avocado->y + avocado->height) << "a new preset came under the pointer";
}

TEST(ManageEffectPresets, RenameInPlace) {
    struct Case {
        const char* what;
        std::string typed;  // replaces the name
        bool escape;
        std::optional<std::string> sent;
    };
    const std::vector<Case> cases{
        {"trimmed and sent", "  Warmer  ", false, "Warmer"},
        {"the same name sends nothing", "Warm", false, std::nullopt},
        {"an empty name sends nothing", "", false, std::nullopt},
        {"white space only sends nothing", "   ", false, std::nullopt},
        {"Escape sends nothing", "Warmer", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manage m(four());
        m.click("effectRow:Warm");
        // The pair holds the preset's present name and the text in the field. Writing it directly
        // starts the rename with the typed text already there.
        m.manage()->renaming = std::pair{std::string("Warm"), c.typed};
        m.frames(2);
        ASSERT_TRUE(m.find("field:effectRename"));
        if (c.escape) {
            // Escape ends only the rename; the dialog around it has to survive the same key press,
            // as checked below.
            m.frame({key(GLFW_KEY_ESCAPE), key(GLFW_KEY_ESCAPE, false)});
            m.frames(2);
        } else {
            m.enter();
        }
        ASSERT_TRUE(m.manage()) << "the dialog stays";
        EXPECT_FALSE(m.manage()->renaming);
        const auto renames = m.params_of("mask.renameEffect");
        if (!c.sent) {
            EXPECT_TRUE(renames.empty());
            continue;
        }
        ASSERT_EQ(renames.size(), 1u);
        EXPECT_EQ(renames.front(), (json{{"name", "Warm"}, {"to", *c.sent}}));
        // The selection is kept by name, so it has to follow the rename or it would point at a
        // preset that no longer exists.
        EXPECT_EQ(m.manage()->selected, std::vector<std::string>{*c.sent});
    }
}

TEST(ManageEffectPresets, ARenameIntoATakenNameToastsAndClosesTheField) {
    Manage m(four());
    m.click("effectRow:Warm");
    m.click("button:effectRename");
    EXPECT_EQ(m.manage()->renaming, (std::pair{std::string("Warm"), std::string("Warm")}));
    // The typing has to replace the name the field starts with: appended it would read "Warmcool",
    // which is free, and no toast would come. "cool" collides with Cool because case is ignored.
    m.type("cool");
    m.enter();
    EXPECT_FALSE(m.manage()->renaming);
    ASSERT_TRUE(m.app.state().runtime.toast);
    EXPECT_NE(m.app.state().runtime.toast->text.find("exists"), std::string::npos) << m.app.state().runtime.toast->text;
    // After the refusal both the selection and the stored preset are as before.
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Warm"}));
    EXPECT_EQ(m.presets()[0].name, "Warm");
}

TEST(ManageEffectPresets, StarsOneAtATimeOrAllSelected) {
    struct Case {
        const char* what;
        std::vector<const char*> selected;
        bool favorite;
    };
    // Warm has no star and Cool has one: a single unstarred preset in the selection is enough to
    // give the star to all, and only a fully starred selection loses it.
    const std::vector<Case> cases{
        {"a mixed selection gets the star", {"Warm", "Cool"}, true},
        {"an all-starred selection loses it", {"Cool"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manage m(four());
        m.manage()->selected.assign(c.selected.begin(), c.selected.end());
        m.frames(2);
        m.click("button:effectFavorite");
        const auto sent = m.params_of("mask.favoriteEffect");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front(), (json{{"names", m.manage()->selected}, {"favorite", c.favorite}}));
    }
    Manage m(four());
    // The star in a row needs no selection and names its preset under "name", where the action bar
    // sends a list under "names".
    m.click("effectStar:Warm");
    EXPECT_EQ(m.params_of("mask.favoriteEffect"), (std::vector<json>{{{"name", "Warm"}, {"favorite", true}}}));
    EXPECT_TRUE(m.presets()[0].favorite);
}

TEST(ManageEffectPresets, WhatOneSelectedPresetAllowsWithAndWithoutAMask) {
    for (const bool mask : {true, false}) {
        SCOPED_TRACE(mask);
        Manage m(four(), mask);
        m.click("effectRow:Warm");
        // Applying and updating need a mask as well as a preset; renaming and duplicating need
        // only the preset.
        EXPECT_EQ(m.button("Apply")->enabled, mask);
        EXPECT_EQ(m.button("Update with Mask")->enabled, mask);
        EXPECT_TRUE(m.button("Rename")->enabled);
        EXPECT_TRUE(m.button("Duplicate")->enabled);
        EXPECT_EQ(m.shows("Select a mask to apply or update presets."), !mask);
        // Renaming works on exactly one preset, while the star takes several.
        m.manage()->selected = {"Warm", "Cool"};
        m.frames(2);
        EXPECT_FALSE(m.button("Rename")->enabled) << "two selected";
        EXPECT_TRUE(m.button("★ Favorite")->enabled);
    }
}

TEST(ManageEffectPresets, ApplyAndUpdateActOnTheSelectedMask) {
    Manage m(four());
    const auto id = *m.app.session().library.active_mask;
    m.click("effectRow:Sunset");
    m.click("button:effectUpdate");
    EXPECT_EQ(m.params_of("mask.updateEffect"), (std::vector<json>{{{"name", "Sunset"}, {"id", id}}}));
    // Updating copies from the mask to the preset: Sunset goes from 0.5 to 0.8.
    EXPECT_DOUBLE_EQ(m.presets()[2].adjust.exposure, 0.8) << "the mask's settings";
    // Plain still holds 0.5. Sunset now equals the mask, so applying it would change nothing and
    // show nothing.
    m.click("effectRow:Plain");
    m.click("button:effectApply");
    ASSERT_EQ(m.params_of("mask.applyEffect").size(), 1u);
    EXPECT_EQ(m.params_of("mask.applyEffect").front(), (json{{"name", "Plain"}, {"id", id}}));
    const auto photo = *m.app.session().active();
    // Applying goes the other way: the mask's 0.8 becomes the preset's 0.5.
    EXPECT_DOUBLE_EQ((*engine::DevelopReads{m.app.session()}.develop_of(photo))->masks.at(0).adjust.exposure, 0.5) << "the preset's settings";
}

TEST(ManageEffectPresets, DuplicateSelectsTheCopyTheEngineNamed) {
    // "Warm copy" is taken, so the engine picks "Warm copy 2". A dialog that guessed the name
    // instead of reading the answer would select the wrong preset.
    Manage m({preset("Warm"), preset("Warm copy")});
    m.click("effectRow:Warm");
    m.click("button:effectDuplicate");
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Warm copy 2"}));
    // From here on the command gets this error instead of reaching the engine.
    m.answers["mask.duplicateEffect"] = std::unexpected(CommandError("refused for the test"));
    m.click("button:effectDuplicate");
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Warm copy 2"})) << "a failed copy leaves the selection";
}

TEST(ManageEffectPresets, MoveToAGroupOrANewOne) {
    Manage m(four());
    // The names are sent in the order of the selection, not of the list, where Warm comes first.
    m.manage()->selected = {"Plain", "Warm"};
    m.frames(2);
    m.click("button:effectGroup");
    EXPECT_EQ(m.menu_entries(), (std::vector<std::string>{"None", "Skin", "Sky"}));
    m.click_entry("Sky");
    EXPECT_EQ(m.params_of("mask.setEffectGroup"),
              (std::vector<json>{{{"names", {"Plain", "Warm"}}, {"group", "Sky"}}}));
    EXPECT_TRUE(m.menu_entries().empty()) << "the popup closed";
    // Clears the first move, so the comparison below sees only the second.
    m.sent.clear();
    m.manage()->selected = {"Plain"};
    m.frames(2);
    m.click("button:effectGroup");
    m.focus("field:effectNewGroup");
    // The name is trimmed before it is sent, and a group that no preset has yet needs no step of
    // its own: setting it is enough.
    m.type("  Portraits ");
    m.enter();
    EXPECT_EQ(m.params_of("mask.setEffectGroup"), (std::vector<json>{{{"names", {"Plain"}}, {"group", "Portraits"}}}));
    // The text typed for the new group is emptied once used, so it isn't there when the popup
    // opens again.
    EXPECT_TRUE(m.manage()->other.empty());
    EXPECT_EQ(m.presets()[3].group, "Portraits");
}

TEST(ManageEffectPresets, TheDeleteQuestionCountsAndAlwaysClearsTheSelection) {
    struct Case {
        std::vector<const char*> selected;
        const char* question;
        bool fails;
    };
    // One preset takes the singular, several the plural. The last row has the engine refuse, to
    // show that the selection is cleared even then.
    const std::vector<Case> cases{
        {{"Warm"}, "Delete 1 effect preset? This can't be undone.", false},
        {{"Warm", "Cool", "Plain"}, "Delete 3 effect presets? This can't be undone.", false},
        {{"Warm", "Cool"}, "Delete 2 effect presets? This can't be undone.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        Manage m(four());
        if (c.fails) m.answers["mask.deleteEffect"] = std::unexpected(CommandError("refused for the test"));
        m.manage()->selected.assign(c.selected.begin(), c.selected.end());
        m.frames(2);
        m.click("button:effectDelete");
        EXPECT_TRUE(m.shows(c.question));
        EXPECT_FALSE(m.find("button:effectApply")) << "the question replaces the action bar";
        m.click("button:effectDeleteConfirm");
        // One command carries all the selected names, however many there are.
        EXPECT_EQ(m.params_of("mask.deleteEffect").size(), 1u);
        EXPECT_TRUE(m.manage()->selected.empty());
        EXPECT_TRUE(m.find("button:effectApply"));
        // Three deleted out of four leave one; after a refusal all four are still there.
        EXPECT_EQ(m.presets().size(), c.fails ? 4u : 4u - c.selected.size());
    }
}

TEST(ManageEffectPresets, CancelKeepsTheSelectionAndAnEmptySelectionHidesTheQuestion) {
    Manage m(four());
    m.click("effectRow:Warm");
    m.click("button:effectDelete");
    m.click("button:effectDeleteCancel");
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Warm"}));
    EXPECT_TRUE(m.find("button:effectApply"));
    // The question is opened again but neither confirmed nor cancelled; clearing the selection
    // only hides it.
    m.click("button:effectDelete");
    m.manage()->selected.clear();
    m.frames(2);
    EXPECT_TRUE(m.find("button:effectApply")) << "nothing to delete: the action bar";
    // The question is still pending, so the next selected row brings it back without another click
    // on Delete, now asking about Cool.
    m.click("effectRow:Cool");
    EXPECT_TRUE(m.find("button:effectDeleteConfirm")) << "the question comes back with a selection";
    EXPECT_TRUE(m.params_of("mask.deleteEffect").empty());
}

TEST(ManageEffectPresets, APresetDeletedElsewhereLeavesTheSelection) {
    Manage m(four());
    m.manage()->selected = {"Warm", "Plain"};
    m.frames(2);
    // Run on the session directly, as another part of the application would, so the dialog isn't
    // told about it.
    ASSERT_TRUE(m.app.session().execute("mask.deleteEffect", {{"names", {"Warm"}}}));
    // A single frame is enough: the dialog drops names that no longer exist while it draws, and
    // keeps the rest of the selection.
    m.frame();
    EXPECT_EQ(m.manage()->selected, (std::vector<std::string>{"Plain"}));
}

}  // namespace
}  // namespace zorva::ui::mask_effect_dialogs
