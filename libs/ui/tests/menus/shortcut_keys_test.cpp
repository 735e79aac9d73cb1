// The keys of a frame in scripted frames: which commands they run, with what, and what the
// toast says, by view, panel, dialog, focus and the user's overrides; each command answered
// by the test, so that only the keys' own choices are seen.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "fixtures/sent.h"
#include "quarn/ui/docking/surface.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/docking/area.h"
#include "zorva/ui/docking/handover.h"
#include "zorva/ui/kit/input.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using state::RightPanel;
using state::ViewMode;
using testing_support::Sent;

// A key press as the shell reports it: the physical key (its US name), the modifiers, and
// the key the layout puts there when it differs.
struct Press {
    // Read by event_of: a key name the shell knows, a single character such as "]" or "`", or the
    // special word "<copy>", which stands for the clipboard event and ignores the other two
    // fields.
    std::string_view key;
    std::string_view mods = "";  // letters: c(trl) s(hift) a(lt); Ctrl is also Command here
    // Empty means the layout agrees with the physical key, so no logical key is reported.
    // "UNKNOWN" means the layout puts something there that has no key code, as a digit row without
    // plain digits does.
    std::string_view layout = "";
};

// Turns a table entry into the event a frame takes. {"Z", "", "Y"} becomes a press of physical
// GLFW_KEY_Z whose logical key is GLFW_KEY_Y, while {"G"} carries no logical key at all.
shell::Event event_of(const Press& p) {
    if (p.key == "<copy>") return shell::Copy{};
    shell::Modifiers m;
    for (const char c : p.mods) {
        // Both flags go up together, so a single press can answer a chord written "Cmd+D" as well
        // as one written "Ctrl+D"; the override cases for app.newLibrary use both spellings.
        if (c == 'c') m.ctrl = m.command = true;
        if (c == 's') m.shift = true;
        if (c == 'a') m.alt = true;
    }
    // Named keys are tried first, then single characters. A name that neither lookup knows also
    // ends as GLFW_KEY_UNKNOWN, so a misspelt key in a case raises no error of its own.
    const auto code = [](std::string_view name) {
        if (name == "UNKNOWN") return GLFW_KEY_UNKNOWN;
        return shell::key_named(name).value_or(shell::key_of_character(name).value_or(GLFW_KEY_UNKNOWN));
    };
    // The two booleans are pressed and repeat: each entry is a fresh press, and no release follows
    // it.
    shell::Key key{code(p.key), true, false, m};
    if (!p.layout.empty()) key.logical = code(p.layout);
    return key;
}

// The defaults are the loupe with the Edit panel and nothing else going on, so a case written {}
// runs there and other cases name only what differs.
struct Setup {
    ViewMode view = ViewMode::Detail;
    RightPanel right = RightPanel::Edit;
    bool fullscreen = false;
    bool slideshow = false;
    bool auto_advance = false;
    bool masked = false;  // the active photo has a selected mask
    // Command id to chord text, copied over the settings' whole keymap. An empty text takes the
    // command's default key away, while a text that does not parse leaves the default in force.
    std::map<std::string, std::string> keymap;
    // Shortcut texts marked as taken before the frame runs; a key whose text is listed must send
    // nothing.
    std::vector<std::string> claimed;
};

// One row of the table: the state to start from, the keys that arrive together in one frame, and
// what must come of them.
struct KeyCase {
    const char* name;
    Setup setup;
    std::vector<Press> presses;
    // Compared as a whole and in order, so an extra command fails the case just as a missing one
    // does.
    std::vector<Sent> sent;
    // Only the beginning of the toast's text. Without a value the toast is not checked, which does
    // not mean that none appears.
    std::optional<std::string> toast;
    // Checked in both directions: when false, the active photo must stay where it was. The move
    // shows in the session and not in the commands, so sent lists no step to the next photo.
    bool advances = false;  // the active photo moves on to the next one
};

// An application over the demo library whose commands the test answers: each is recorded
// and succeeds with an empty object, "slideshow.togglePause" says it paused.
struct KeyFrames {
    // Declared before the application so that it is built first and destroyed last; the
    // application never outlives the GUI it is drawn in.
    testing_support::Gui gui{1200, 800};
    ZorvaApp app = testing_support::demo_app();
    std::vector<Sent> sent;
    // Seconds on the test's own clock, moved only by frame(), so results do not depend on how fast
    // the test runs.
    double time = 0;

    // The first two frames run before the recorder is in place and the third after the answers
    // are; clearing the list at the end means a test starts with nothing recorded.
    KeyFrames() {
        // The delete cases expect photo.delete in the very frame of the key, so the setting that
        // asks first is turned off.
        app.state().settings.ask_before_delete = false;
        frame();
        frame();
        // The callback keeps a pointer to this object and appends to its list, so a KeyFrames has
        // to stay where it was built and must not be copied or moved.
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); });
        // Every id gets an answer here, so no command does its real work: after photo.rate the
        // photo still has the rating the demo gave it.
        testing_support::answer_commands(app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            // The pause toast depends on this field: the slideshow case expects "Slideshow paused"
            // from it. The other commands get an object without fields.
            if (id == "slideshow.togglePause") return json{{"paused", true}};
            return json::object();
        });
        frame();
        sent.clear();
    }
    // The clock moves on by a sixtieth of a second before drawing, so no two frames share a time.
    // Without events it simply lets the application settle.
    void frame(std::vector<shell::Event> events = {}) {
        time += 1.0 / 60;
        gui.frame(app, time, std::move(events));
    }
    // Puts the application in the case's state, draws it once, then forgets what that caused. The
    // view, panel, flags and keymap are overwritten each time, but the mask and the slideshow are
    // only ever switched on, so a later apply({}) does not take them back.
    void apply(const Setup& s) {
        app.state().view = s.view;
        app.state().right = s.right;
        app.state().fullscreen = s.fullscreen;
        app.state().auto_advance = s.auto_advance;
        app.state().settings.keymap = s.keymap;
        if (s.masked) app.session().library.active_mask = 1;
        // Lets the view and panel be drawn in their new state before a key arrives; tests that
        // look up widgets by name rely on what this frame lists.
        frame();
        // Set after the frame: the show's own frame work would end a show of nothing.
        if (s.slideshow) app.state().slideshow = panels::slideshow::Run{};
        // What the settling frame sent is dropped, and the toast below with it, so that whatever
        // is found after a press comes from that press.
        sent.clear();
        app.state().runtime.toast.reset();
    }
    // The frame with the presses; what it sent.
    std::vector<Sent> press(const std::vector<Press>& presses, const std::vector<std::string>& claimed = {}) {
        std::vector<shell::Event> events;
        // All presses go into a single frame, in the order given. Keys that should act one after
        // the other need separate calls.
        for (const auto& p : presses) events.push_back(event_of(p));
        sent.clear();
        // The claims have to be in place before the frame, since the keys are decided inside it.
        // They are added to those already there.
        app.shortcut_state().claimed.insert(claimed.begin(), claimed.end());
        frame(std::move(events));
        // Returned as a copy, so a result kept by a test survives the next press, which clears the
        // list.
        return sent;
    }
    // Needs an active photo: the optional is read without a check.
    std::uint64_t active() { return app.session().active()->value; }
    // Needs i below the number of visible photos, as the index is not checked.
    std::uint64_t visible(std::size_t i) { return app.session().visible()[i].value; }
};

// For commands without parameters. A default json value is null, which does not equal an empty
// object, so the tables have to spell this out.
json none() { return json::object(); }

// clang-format off
const KeyCase KEY_CASES[] = {
    {"g_toggles_the_grid", {}, {{"G"}}, {{"view.gridToggle", none()}}, std::nullopt},
    {"digit_rates", {}, {{"3"}}, {{"photo.rate", {{"rating", 3}}}}, "Rated \u2605\u2605\u2605"},
    {"shift_digit_rates_and_advances", {}, {{"3", "s"}}, {{"photo.rate", {{"rating", 3}}}},
     "Rated \u2605\u2605\u2605", true},
    {"zero_clears", {}, {{"0"}}, {{"photo.rate", {{"rating", 0}}}}, "Rating cleared"},
    {"auto_advance_moves_on", {.auto_advance = true}, {{"5"}}, {{"photo.rate", {{"rating", 5}}}},
     "Rated \u2605\u2605\u2605\u2605\u2605", true},
    {"digit_row_of_a_layout_without_digits_does_not_rate", {}, {{"3", "", "UNKNOWN"}}, {}, std::nullopt},
    {"its_shift_form_rates_by_the_key", {}, {{"3", "s", "UNKNOWN"}},
     {{"photo.rate", {{"rating", 3}}}}, "Rated \u2605\u2605\u2605", true},
    {"the_layouts_letter_counts", {}, {{"Z", "", "Y"}}, {{"view.beforeAfter", none()}}, std::nullopt},
    {"the_us_letter_there_does_not", {}, {{"Y", "", "Z"}}, {{"view.zoomToggle", none()}}, std::nullopt},
    {"digits_six_to_nine_label", {}, {{"7"}}, {{"photo.label", {{"label", "yellow"}}}}, std::nullopt},
    {"shift_label_advances", {}, {{"9", "s"}}, {{"photo.label", {{"label", "blue"}}}},
     std::nullopt, true},
    {"bracket_in_the_grid_rates", {.view = ViewMode::PhotoGrid}, {{"]"}}, {{"photo.increaseRating", none()}},
     std::nullopt},
    {"bracket_in_the_square_grid", {.view = ViewMode::SquareGrid}, {{"["}}, {{"photo.decreaseRating", none()}},
     std::nullopt},
    {"bracket_in_the_loupe_sizes_the_brush", {}, {{"]"}}, {{"brush.larger", none()}}, std::nullopt},
    {"bracket_given_to_another_command", {.view = ViewMode::PhotoGrid, .keymap = {{"photo.pick", "]"}}}, {{"]"}},
     {{"photo.pick", none()}}, "Flagged as Pick"},
    {"shift_bracket_keeps_the_feather", {.view = ViewMode::PhotoGrid}, {{"]", "s"}}, {{"brush.featherMore", none()}},
     std::nullopt},
    {"x_rejects", {}, {{"X"}}, {{"photo.reject", none()}}, "Flagged as Reject"},
    {"x_in_the_crop_panel_turns_the_aspect", {.right = RightPanel::Crop}, {{"X"}}, {{"crop.rotateAspect", none()}},
     std::nullopt},
    {"p_picks", {}, {{"P"}}, {{"photo.pick", none()}}, "Flagged as Pick"},
    {"u_unflags", {}, {{"U"}}, {{"photo.unflag", none()}}, "Unflagged"},
    {"grave_cycles_the_flag", {}, {{"`"}}, {{"photo.cycleFlag", none()}}, std::nullopt},
    {"ctrl_z_undoes", {}, {{"Z", "c"}}, {{"edit.undo", none()}}, "Undo"},
    {"ctrl_shift_z_redoes", {}, {{"Z", "cs"}}, {{"edit.redo", none()}}, "Redo"},
    {"ctrl_h_merges_hdr", {}, {{"H", "c"}}, {{"dialog.mergeHdr", none()}}, std::nullopt},
    {"delete_deletes", {}, {{"Delete"}}, {{"photo.delete", none()}}, std::nullopt},
    {"backspace_deletes", {}, {{"Backspace"}}, {{"photo.delete", none()}}, std::nullopt},
    {"delete_in_masking_without_a_mask_does_nothing", {.right = RightPanel::Masking}, {{"Delete"}}, {}, std::nullopt},
    {"delete_in_masking_removes_the_mask", {.right = RightPanel::Masking, .masked = true}, {{"Delete"}},
     {{"mask.delete", none()}}, std::nullopt},
    {"delete_in_remove_without_a_spot", {.right = RightPanel::Remove}, {{"Delete"}}, {}, std::nullopt},
    {"delete_in_red_eye", {.right = RightPanel::RedEye}, {{"Delete"}}, {}, std::nullopt},
    {"ctrl_d_deselects", {}, {{"D", "c"}}, {{"library.selectNone", none()}}, std::nullopt},
    {"an_override_on_ctrl_d_takes_it", {.keymap = {{"app.newLibrary", "Cmd+D"}}}, {{"D", "c"}},
     {{"app.newLibrary", none()}}, std::nullopt},
    {"an_override_in_the_other_word_takes_it_too", {.keymap = {{"app.newLibrary", "Ctrl+D"}}}, {{"D", "c"}},
     {{"app.newLibrary", none()}}, std::nullopt},
    {"an_override_moves_a_command", {.keymap = {{"view.gridToggle", "Shift+K"}}}, {{"G"}, {"K", "s"}},
     {{"view.gridToggle", none()}}, std::nullopt},
    {"an_emptied_default_runs_nothing", {.keymap = {{"view.gridToggle", ""}}}, {{"G"}}, {}, std::nullopt},
    {"an_unparsable_override_leaves_the_default", {.keymap = {{"view.gridToggle", "Shift+"}}}, {{"G"}},
     {{"view.gridToggle", none()}}, std::nullopt},
    {"a_claimed_text_runs_nothing", {.claimed = {"G"}}, {{"G"}}, {}, std::nullopt},
    {"a_claimed_fixed_key_runs_nothing", {.claimed = {"F6"}}, {{"F6"}}, {}, std::nullopt},
    {"shift_e_exports", {}, {{"E", "s"}}, {{"dialog.export", none()}}, std::nullopt},
    {"ctrl_e_exports_as_before", {}, {{"E", "c"}}, {{"app.exportPrevious", none()}}, std::nullopt},
    {"space_zooms", {}, {{"Space"}}, {{"view.zoomToggle", none()}}, std::nullopt},
    {"f6_filmstrip", {}, {{"F6"}}, {{"view.filmstrip", none()}}, std::nullopt},
    {"f7_left_panel", {}, {{"F7"}}, {{"view.leftPanel", none()}}, std::nullopt},
    {"shift_m_version", {}, {{"M", "s"}}, {{"version.create", none()}}, std::nullopt},
    {"plus_key_grows_thumbnails", {}, {{"=", "", "+"}}, {{"view.thumbSizeUp", none()}}, std::nullopt},
    {"shift_plus_too", {}, {{"=", "s", "+"}}, {{"view.thumbSizeUp", none()}}, std::nullopt},
    {"equals_grows_them", {}, {{"="}}, {{"view.thumbSizeUp", none()}}, std::nullopt},
    {"minus_shrinks_them", {}, {{"-"}}, {{"view.thumbSizeDown", none()}}, std::nullopt},
    {"shift_x_rejects_and_advances", {}, {{"X", "s"}},
     {{"photo.flag", {{"flag", "reject"}}}}, std::nullopt, true},
    {"shift_z_picks_and_advances", {}, {{"Z", "s"}},
     {{"photo.flag", {{"flag", "pick"}}}}, std::nullopt, true},
    {"shift_u_unflags_and_advances", {}, {{"U", "s"}},
     {{"photo.flag", {{"flag", "none"}}}}, std::nullopt, true},
    {"shift_curly_feather", {}, {{"{", "s"}}, {{"brush.featherLess", none()}}, std::nullopt},
    {"alt_digit_toggles_a_keyword", {}, {{"4", "a"}}, {{"keyword.toggleFromSet", {{"index", 4}}}}, std::nullopt},
    {"escape_goes_back", {}, {{"Escape"}}, {{"view.back", none()}}, std::nullopt},
    {"right_steps", {}, {{"Right"}}, {{"library.next", none()}}, std::nullopt},
    {"up_without_a_grid_runs_plainly", {}, {{"Up"}}, {{"library.up", none()}}, std::nullopt},
    {"enter_in_the_grid_opens_the_photo", {.view = ViewMode::PhotoGrid}, {{"Enter"}},
     {{"view.detail", none()}, {"tool.done", none()}}, std::nullopt},
    {"enter_claimed_in_the_grid", {.view = ViewMode::PhotoGrid, .claimed = {"Enter"}}, {{"Enter"}}, {}, std::nullopt},
    {"enter_elsewhere_is_done", {}, {{"Enter"}}, {{"tool.done", none()}}, std::nullopt},
    {"shift_p_in_the_grid_picks_and_advances", {.view = ViewMode::PhotoGrid}, {{"P", "s"}},
     {{"photo.flag", {{"flag", "pick"}}}}, std::nullopt, true},
    {"shift_p_elsewhere_shows_presets", {}, {{"P", "s"}}, {{"panel.presets", none()}}, std::nullopt},
    {"s_in_the_grid_opens_the_stack", {.view = ViewMode::PhotoGrid}, {{"S"}}, {{"stack.toggle", none()}}, std::nullopt},
    {"s_elsewhere_soft_proofs", {}, {{"S"}}, {{"view.softProof", none()}}, std::nullopt},
    {"b_in_the_grid_fills_the_target_album", {.view = ViewMode::PhotoGrid}, {{"B"}}, {{"album.toggleTarget", none()}},
     "Removed "},
    {"b_elsewhere_is_the_brush", {}, {{"B"}}, {{"tool.brush", none()}}, std::nullopt},
    {"i_in_full_screen_cycles_the_info", {.fullscreen = true}, {{"I"}}, {{"view.infoOverlay", none()}}, std::nullopt},
    {"i_otherwise_shows_info", {}, {{"I"}}, {{"panel.info", none()}}, std::nullopt},
    {"a_in_crop_toggles_the_aspect", {.right = RightPanel::Crop}, {{"A"}}, {{"crop.aspect", {{"aspect", "toggle"}}}},
     std::nullopt},
    {"o_in_crop_cycles_its_overlay", {.right = RightPanel::Crop}, {{"O"}}, {{"view.cropOverlay", none()}}, std::nullopt},
    {"shift_o_in_crop_turns_it", {.right = RightPanel::Crop}, {{"O", "s"}}, {{"view.cropOverlayOrientation", none()}},
     std::nullopt},
    {"shift_o_in_masking_colours_the_overlay", {.right = RightPanel::Masking}, {{"O", "s"}},
     {{"view.maskOverlayColor", none()}}, std::nullopt},
    {"backslash_in_the_loupe_is_held_not_switched", {}, {{"\\"}}, {}, std::nullopt},
    {"backslash_in_the_grid_shows_the_original", {.view = ViewMode::PhotoGrid}, {{"\\"}},
     {{"view.showOriginal", none()}}, std::nullopt},
    {"a_elsewhere_shows_spots", {}, {{"A"}}, {{"view.visualizeSpots", none()}}, std::nullopt},
    {"slash_in_remove_without_a_spot", {.right = RightPanel::Remove}, {{"/"}}, {{"view.filmstrip", none()}},
     std::nullopt},
    {"space_in_a_slideshow_pauses", {.fullscreen = true, .slideshow = true}, {{"Space"}}, {{"slideshow.togglePause", none()}},
     "Slideshow paused"},
    {"right_in_a_slideshow_is_the_next_slide", {.fullscreen = true, .slideshow = true}, {{"Right"}}, {{"slideshow.next", none()}},
     std::nullopt},
    {"home_outside_the_grid", {}, {{"Home"}}, {}, std::nullopt},
    {"home_in_full_screen_grid", {.view = ViewMode::PhotoGrid, .fullscreen = true}, {{"Home"}}, {}, std::nullopt},
    {"copy_event_copies_settings", {}, {{"<copy>"}}, {{"develop.copy", none()}}, std::nullopt},
    {"two_keys_in_one_frame", {}, {{"1"}, {"G"}}, {{"view.gridToggle", none()}, {"photo.rate", {{"rating", 1}}}},
     "Rated \u2605"},
};

// clang-format on

TEST(ShortcutKeys, EachCaseRunsItsCommands) {
    for (const auto& c : KEY_CASES) {
        SCOPED_TRACE(c.name);
        // A new application for each row, because a mask, a slideshow, a claim or an advanced
        // photo would otherwise carry over into the next one.
        KeyFrames f;
        f.apply(c.setup);
        // Copied before the keys run, to be compared with the active photo afterwards.
        const auto before = f.app.session().active();
        // The order of commands is not the order of keys: for "1" and then "G" in one frame the
        // table expects view.gridToggle first and photo.rate second.
        EXPECT_EQ(f.press(c.presses, c.setup.claimed), c.sent);
        const auto& visible = f.app.session().visible();
        const auto at = std::ranges::find(visible, *before);
        ASSERT_NE(at, visible.end());
        // An advance can only be told from staying put if there is a photo to move to, so the
        // demo's active photo must not be the last visible one.
        ASSERT_NE(at + 1, visible.end()) << "the demo's active photo has one after it";
        // With photos a, b, c and b active, an advancing case must end on c and any other case on
        // b.
        EXPECT_EQ(f.app.session().active(), c.advances ? std::optional(*(at + 1)) : before);
        if (c.toast) {
            ASSERT_TRUE(f.app.state().runtime.toast);
            // A prefix test, so a row may leave the variable end open, as "Removed " does; the
            // full text is printed when it fails.
            EXPECT_TRUE(f.app.state().runtime.toast->text.starts_with(*c.toast)) << f.app.state().runtime.toast->text;
        }
    }
}

// The expected ids are read from the visible list itself, so the test follows the demo's order and
// holds no fixed ids.
TEST(ShortcutKeys, GridKeysSelectByTheVisibleList) {
    KeyFrames f;
    f.apply({.view = ViewMode::PhotoGrid});
    const std::size_t count = f.app.session().visible().size();
    // With more than two photos the first and the last differ, so Home and End cannot pass by
    // selecting the same one.
    ASSERT_GT(count, 2u);
    // Home selects one photo alone and also makes it active. The single id still travels as a list
    // of one.
    EXPECT_EQ(f.press({{"Home"}}), (std::vector<Sent>{{"library.select", {{"ids", {f.visible(0)}}, {"active", f.visible(0)}}}}));
    EXPECT_EQ(f.press({{"End"}}),
              (std::vector<Sent>{{"library.select", {{"ids", {f.visible(count - 1)}}, {"active", f.visible(count - 1)}}}}));
    // The answers change nothing: the active photo is where the demo put it.
    const auto& visible = f.app.session().visible();
    // A signed index, so that at - 1 and at + 1 can be compared without wrapping. If the active
    // photo were not visible, it would equal count and the next check would stop the test.
    const auto at = std::ranges::find(visible, *f.app.session().active()) - visible.begin();
    ASSERT_LT(at, static_cast<std::ptrdiff_t>(count));
    // Shift with an arrow adds the neighbour to the selection and names no new active photo. With
    // index 4 of 10, Right asks for the photo at 5 and Left for the one at 3.
    const auto right = f.press({{"Right", "s"}});
    // At the end of the list there is no neighbour, and the key must then send nothing instead of
    // wrapping round.
    if (at + 1 < static_cast<std::ptrdiff_t>(count))
        EXPECT_EQ(right, (std::vector<Sent>{{"library.select", {{"ids", {f.visible(at + 1)}}, {"mode", "add"}}}}));
    else
        EXPECT_TRUE(right.empty());
    // Counted from the same index as Right, since the command before it was only recorded and
    // moved nothing.
    const auto left = f.press({{"Left", "s"}});
    if (at > 0)
        EXPECT_EQ(left, (std::vector<Sent>{{"library.select", {{"ids", {f.visible(at - 1)}}, {"mode", "add"}}}}));
    else
        EXPECT_TRUE(left.empty());
}

// In these two views rating and flag commands carry the active photo's id, where the loupe's cases
// expect them without ids.
TEST(ShortcutKeys, CompareAndSurveyAimAtTheActivePhotoAndStepThemselves) {
    for (const ViewMode view : {ViewMode::Compare, ViewMode::Survey}) {
        SCOPED_TRACE(static_cast<int>(view));
        KeyFrames f;
        f.apply({.view = view});
        const auto active = f.active();
        const auto rated = f.press({{"2"}});
        // Guards front(), which must not be called on an empty vector. Only the first command is
        // compared, so others may follow it.
        ASSERT_FALSE(rated.empty());
        EXPECT_EQ(rated.front(), (Sent{"photo.rate", {{"ids", {active}}, {"rating", 2}}}));
        const auto flagged = f.press({{"`"}});
        ASSERT_FALSE(flagged.empty());
        EXPECT_EQ(flagged.front(), (Sent{"photo.cycleFlag", {{"ids", {active}}}}));
        ASSERT_TRUE(f.app.state().runtime.toast);
        // The cycle command was answered without touching the catalog, so the flag read here is
        // still the demo's, and the toast is expected to name that one. For an unflagged photo
        // that is "Unflagged".
        const auto flag = f.app.session().library.catalog.find_photo(*f.app.session().active())->flag;
        EXPECT_EQ(f.app.state().runtime.toast->text, flag == catalog::model::Flag::Pick     ? "Flagged as Pick"
                                                   : flag == catalog::model::Flag::Reject ? "Flagged as Reject"
                                                                                          : "Unflagged");
        // The views may send something of their own for the arrow, or nothing; only the library's
        // plain step is ruled out.
        for (const auto& s : f.press({{"Right"}})) EXPECT_NE(s.id, "library.next");
    }
}

TEST(ShortcutKeys, EveryFixedKeyGivesWayToAnOverrideOnItsChord) {
    // Each pair holds the chord as a user's keymap would write it and the press that produces it.
    // "Plus" is the physical = key on a layout that puts + there.
    const std::vector<std::pair<std::string, Press>> fixed = {
        {"Cmd+D", {"D", "c"}},   {"Shift+E", {"E", "s"}},  {"Cmd+E", {"E", "c"}},      {"Space", {"Space"}},
        {"F6", {"F6"}},          {"F7", {"F7"}},           {"Shift+M", {"M", "s"}},    {"Plus", {"=", "", "+"}},
        {"Shift+Plus", {"=", "s", "+"}},                   {"Shift+X", {"X", "s"}},    {"Shift+Z", {"Z", "s"}},
        {"Shift+U", {"U", "s"}}, {"Shift+6", {"6", "s"}},  {"Shift+7", {"7", "s"}},    {"Shift+8", {"8", "s"}},
        {"Shift+9", {"9", "s"}}, {"Shift+{", {"{", "s"}},  {"Shift+}", {"}", "s"}},    {"Alt+1", {"1", "a"}},
        {"Alt+2", {"2", "a"}},   {"Alt+3", {"3", "a"}},    {"Alt+4", {"4", "a"}},      {"Alt+5", {"5", "a"}},
        {"Alt+6", {"6", "a"}},   {"Alt+7", {"7", "a"}},    {"Alt+8", {"8", "a"}},      {"Alt+9", {"9", "a"}},
        {"0", {"0"}},            {"3", {"3"}},             {"Shift+5", {"5", "s"}},    {"6", {"6"}},
        {"9", {"9"}},
    };
    // One application serves all pairs, because apply() replaces the whole keymap. Keys such as
    // Shift+X may move the active photo on between pairs, but the checks look only at command ids.
    KeyFrames f;
    for (const auto& [text, press] : fixed) {
        SCOPED_TRACE(text);
        f.apply({.keymap = {{"app.newLibrary", text}}});
        EXPECT_EQ(f.press({press}), (std::vector<Sent>{{"app.newLibrary", none()}}));
        f.apply({});
        const auto plain = f.press({press});
        // Shows that the key does something by default. Without this, a key bound to nothing would
        // pass the override check above and prove little.
        EXPECT_FALSE(plain.empty());
        for (const auto& s : plain) EXPECT_NE(s.id, "app.newLibrary");
    }
    // These two are tried in the photo grid, where they select photos; outside a grid Home sends
    // nothing at all.
    for (const auto& [text, press] : std::vector<std::pair<std::string, Press>>{{"Home", {"Home"}}, {"Shift+Left", {"Left", "s"}}}) {
        SCOPED_TRACE(text);
        f.apply({.view = ViewMode::PhotoGrid, .keymap = {{"app.newLibrary", text}}});
        EXPECT_EQ(f.press({press}), (std::vector<Sent>{{"app.newLibrary", none()}}));
    }
    // Enter in the grid normally sends view.detail and then tool.done. Emptying tool.done frees
    // its default key, so the override is left as the only command on Enter.
    f.apply({.view = ViewMode::PhotoGrid, .keymap = {{"app.newLibrary", "Enter"}, {"tool.done", ""}}});
    EXPECT_EQ(f.press({{"Enter"}}), (std::vector<Sent>{{"app.newLibrary", none()}}));
}

TEST(ShortcutKeys, DialogsHoldTheKeysAndOnlyTheShortcutEditorKeepsItsRecording) {
    KeyFrames f;
    // The id of the command that is waiting for its new key.
    f.app.shortcut_state().recording = "photo.pick";
    f.app.state().dialog = state::dialogs::KeyboardShortcuts{};
    // The editor records the key: no command of the key runs, only the assignment.
    EXPECT_EQ(f.press({{"G"}}),
              (std::vector<Sent>{{"app.setShortcut", nlohmann::json{{"id", "photo.pick"}, {"shortcut", "G"}}}}));
    // One key ends the recording, so the next one is not taken as a second assignment.
    EXPECT_EQ(f.app.shortcut_state().recording, std::nullopt);
    f.app.shortcut_state().recording = "photo.pick";
    // Under any other dialog the key is swallowed and the leftover recording dropped, so it cannot
    // catch a key later.
    f.app.state().dialog = state::dialogs::About{};
    EXPECT_TRUE(f.press({{"G"}}).empty());
    EXPECT_EQ(f.app.shortcut_state().recording, std::nullopt);
    f.app.shortcut_state().recording = "photo.pick";
    f.app.state().dialog.reset();
    // With no dialog open the stale recording is dropped and the key runs its command in the same
    // frame. G still means the grid toggle because the assignment above was only recorded, not
    // carried out.
    EXPECT_EQ(f.press({{"G"}}), (std::vector<Sent>{{"view.gridToggle", none()}}));
    EXPECT_EQ(f.app.shortcut_state().recording, std::nullopt);
}

TEST(ShortcutKeys, AFocusedTextFieldTypesTheLetter) {
    KeyFrames f;
    f.apply({.view = ViewMode::PhotoGrid});
    // The request is taken up while drawing, so frames have to run before the field can be
    // expected to hold the focus.
    f.app.chrome().focus_search = true;
    f.frame();
    f.frame();
    // Separates a field that never got the focus from one that let the letter through, which would
    // both show as a failure below.
    ASSERT_FALSE(f.app.kit().focused().is_none());
    EXPECT_TRUE(f.press({{"G"}}).empty());
    EXPECT_TRUE(shortcuts::keyboard_owned(f.app, f.app.kit()));
}

TEST(ShortcutKeys, TheDockChromeTakesOnlyItsOwnKeys) {
    KeyFrames f;
    f.apply({.view = ViewMode::PhotoGrid});
    // Without a dock there would be no chrome to focus, and the search below could find nothing.
    ASSERT_TRUE(f.app.state().docking);
    // The first of the frame's focusable widgets that belongs to the dock's chrome.
    const std::vector<kit::Id> order = f.app.kit().focus_order();
    for (const kit::Id id : order) {
        f.app.kit().request_focus(id);
        // The focus is only requested above; a frame runs before asking who holds it.
        f.frame();
        if (docking::chrome_has_focus(f.app, f.app.kit())) break;
    }
    // The loop also ends when it has tried every widget without success; this tells that apart
    // from a hit and prints how many there were.
    ASSERT_TRUE(docking::chrome_has_focus(f.app, f.app.kit())) << order.size() << " focusable widgets";
    // In the grid Enter would open the photo and Right would move the selection, but while the
    // chrome has the focus both belong to it. A letter it has no use for still reaches the
    // shortcuts.
    EXPECT_TRUE(f.press({{"Enter"}}).empty());
    EXPECT_TRUE(f.press({{"Right"}}).empty());
    EXPECT_EQ(f.press({{"G"}}), (std::vector<Sent>{{"view.gridToggle", none()}}));
}

TEST(ShortcutKeys, UpAndDownLeaveASliderUnderThePointerAlone) {
    KeyFrames f;
    f.apply({});
    // Takes the first slider listed by the frame that apply() ran; which one it is does not
    // matter, only where it lies.
    const auto slider = std::ranges::find_if(f.app.control_state().widget_registry, [](const NamedRect& r) {
        return std::string_view(r.name).starts_with("slider:");
    });
    ASSERT_NE(slider, f.app.control_state().widget_registry.end()) << "the Edit panel shows its sliders";
    // The middle of the slider: with x 100 and width 200 the pointer goes to 200.
    const shell::Event over = shell::PointerMoved{slider->x + slider->width / 2, slider->y + slider->height / 2};
    f.sent.clear();
    // Sent through frame() and not press(), because the pointer has to arrive in the same frame,
    // ahead of the key.
    f.frame({over, event_of({"Up"})});
    // The slider may answer the key with a command of its own, so only the library's step is ruled
    // out.
    for (const auto& s : f.sent) EXPECT_NE(s.id, "library.up");
    f.sent.clear();
    // The pointer leaves the slider in the same frame as the key, and the arrow steps through the
    // library again.
    f.frame({shell::PointerMoved{5, 5}, event_of({"Down"})});
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"library.down", none()}}));
}

TEST(ShortcutKeys, WhoOwnsTheKeyboard) {
    struct Case {
        const char* name;
        std::vector<Press> presses;
        // Stands for the text field a slider shows during typing, given to the application only as
        // a named rectangle in its widget registry.
        bool slider_field = false;  // a slider's value is being typed
        bool owned;
    };
    const Case cases[] = {
        {"nothing", {{"G"}}, false, false},
        {"escape_alone", {{"Escape"}}, false, false},
        {"escape_ends_a_slider_edit", {{"Escape"}}, true, true},
        {"other_keys_while_a_slider_edit_is_listed", {{"G"}}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyFrames f;
        std::vector<shell::Event> events;
        for (const auto& p : c.presses) events.push_back(event_of(p));
        // Drops what the constructor's frames listed, so that the field added below is the only
        // thing that can decide the case.
        f.app.control_state().widget_registry.clear();
        if (c.slider_field) f.app.control_state().widget_registry.push_back({"sliderField:light.exposure", 10, 10, 60, 20});
        // Feeds the events to the kit alone. A full application frame would draw the panels and
        // list their widgets, losing the registry set up here.
        f.app.kit().begin_frame(events, f.time + 1);
        // A listed field claims only the key that ends it: with Escape the keyboard is owned, with
        // G it is not, and Escape without a field is free.
        EXPECT_EQ(shortcuts::keyboard_owned(f.app, f.app.kit()), c.owned);
        f.app.kit().end_frame();
    }
}

TEST(ShortcutKeys, AnOpenMenuKeepsEscapeAndTheGridsEnter) {
    KeyFrames f;
    // Set before apply(), whose frame then draws the bar and lists the button looked up below.
    f.app.state().filter_bar = true;
    f.apply({.view = ViewMode::PhotoGrid});
    const auto button = std::ranges::find(f.app.control_state().widget_registry, "button:filterPresets", &NamedRect::name);
    ASSERT_NE(button, f.app.control_state().widget_registry.end());
    const float x = button->x + button->width / 2, y = button->y + button->height / 2;
    // Does nothing when a menu is already open, since a second click on the button would close it.
    // The press and the release come in separate frames, and one more frame lets the menu appear.
    const auto open_menu = [&] {
        if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) return;
        f.frame({shell::PointerMoved{x, y}, shell::PointerButton{x, y, shell::Button::primary, true, {}}});
        f.frame({shell::PointerButton{x, y, shell::Button::primary, false, {}}});
        f.frame();
        // A failed ASSERT inside a lambda leaves only the lambda, so the test itself would carry
        // on from here.
        ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) << "the filter presets' menu opens";
    };
    open_menu();
    // Without a menu, Enter in the grid sends view.detail before tool.done; with one open, the
    // photo is not opened.
    EXPECT_EQ(f.press({{"Enter"}}), (std::vector<Sent>{{"tool.done", none()}}));
    // Opens the menu again in case Enter closed it, and leaves it alone otherwise.
    open_menu();
    // Escape closes the menu and does nothing else; the next one goes back.
    EXPECT_EQ(f.press({{"Escape"}}), std::vector<Sent>{});
    // Gives the menu a frame to go away before its absence is checked.
    f.frame();
    ASSERT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup));
    EXPECT_EQ(f.press({{"Escape"}}), (std::vector<Sent>{{"view.back", none()}}));
    // Closed by its button, the same.
    open_menu();
    // The same click that opens the menu closes it when it is open. Escape must then go back at
    // once, with no leftover claim from the closed menu.
    f.frame({shell::PointerButton{x, y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{x, y, shell::Button::primary, false, {}}});
    f.frame();
    ASSERT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup));
    EXPECT_EQ(f.press({{"Escape"}}), (std::vector<Sent>{{"view.back", none()}}));
}

TEST(ShortcutKeys, ADockDragRunsNoShortcut) {
    KeyFrames f;
    // Built from the id of the application's own dock area, so the keys made here are the ones
    // drag_in_progress looks at.
    const quarn::ui::docking::surface::ChromeIds ids{kit::Id::of(docking::DOCK_AREA_ID)};
    // A value stored under the group drag's id is enough to count as a drag, so no pointer has to
    // be moved.
    f.app.kit().insert_temp(ids.group_drag(), 1);
    EXPECT_TRUE(docking::drag_in_progress(f.app.kit()));
    f.app.kit().remove_temp(ids.group_drag());
}

TEST(ShortcutMatching, LayoutsDigitsDeleteAndTheClipboard) {
    struct Case {
        const char* name;
        std::vector<shell::Event> events;
        std::string_view chord;
        bool matches;
    };
    // Only the physical key is required; left alone, the rest describes a fresh press without
    // modifiers on a layout that agrees with the key.
    const auto key = [](int physical, shell::Modifiers m = {}, std::optional<int> logical = std::nullopt,
                        bool pressed = true, bool repeat = false) {
        return shell::Event{shell::Key{physical, pressed, repeat, m, logical}};
    };
    // ctrl raises both flags, as event_of does, and so answers "Ctrl+" and "Cmd+" chords. super
    // raises only its own and must not pass for Ctrl.
    const shell::Modifiers shift{.shift = true}, ctrl{.ctrl = true, .command = true}, super{.super = true};
    const Case cases[] = {
        {"plain", {key(GLFW_KEY_G)}, "G", true},
        {"released_is_not_a_press", {key(GLFW_KEY_G, {}, std::nullopt, false)}, "G", false},
        {"held_down_repeats", {key(GLFW_KEY_RIGHT, {}, std::nullopt, true, true)}, "Right", true},
        {"layout_letter", {key(GLFW_KEY_Z, {}, GLFW_KEY_Y)}, "Y", true},
        {"not_the_us_letter", {key(GLFW_KEY_Z, {}, GLFW_KEY_Y)}, "Z", false},
        {"shift_digit_by_its_place", {key(GLFW_KEY_3, shift, GLFW_KEY_UNKNOWN)}, "Shift+3", true},
        {"plain_digit_needs_the_layout", {key(GLFW_KEY_3, {}, GLFW_KEY_UNKNOWN)}, "3", false},
        {"shift_letter_by_the_layout_only", {key(GLFW_KEY_Z, shift, GLFW_KEY_Y)}, "Shift+Z", false},
        {"forward_delete_answers_delete", {key(GLFW_KEY_DELETE)}, "Delete", true},
        {"backspace_answers_delete", {key(GLFW_KEY_BACKSPACE)}, "Delete", true},
        {"shift_must_match", {key(GLFW_KEY_G, shift)}, "G", false},
        {"ctrl_for_cmd", {key(GLFW_KEY_Z, ctrl)}, "Cmd+Z", true},
        {"ctrl_for_ctrl", {key(GLFW_KEY_H, ctrl)}, "Ctrl+H", true},
        {"ctrl_not_for_a_plain_key", {key(GLFW_KEY_G, ctrl)}, "G", false},
        {"ctrl_chord_needs_ctrl", {key(GLFW_KEY_H)}, "Ctrl+H", false},
        {"cmd_chord_needs_it", {key(GLFW_KEY_Z)}, "Cmd+Z", false},
        {"super_is_not_ctrl", {key(GLFW_KEY_H, super)}, "Ctrl+H", false},
        {"copy_is_cmd_c", {shell::Copy{}}, "Cmd+C", true},
        {"cut_is_cmd_x", {shell::Cut{}}, "Cmd+X", true},
        {"paste_is_cmd_v", {shell::Paste{"x"}}, "Cmd+V", true},
        {"paste_with_shift_held", {shell::ModifiersChanged{{.ctrl = true, .shift = true, .command = true}}, shell::Paste{"x"}},
         "Cmd+Shift+V", true},
        {"copy_is_not_plain_c", {shell::Copy{}}, "C", false},
        {"no_events", {}, "G", false},
    };
    // Two rules pull apart here. With Shift, a digit counts by its physical place even if the
    // layout has no code for it; plain digits and all the letters go by the layout. Clipboard
    // events come without a key and stand for the Cmd chords.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Input input;
        input.begin_frame(c.events, 0);
        // Works on a bare input with no application, so views and overrides play no part. The
        // chord must parse, as the result is read unchecked.
        EXPECT_EQ(shortcuts::matches(input, *shortcuts::parse(c.chord)), c.matches);
    }
}

TEST(ShortcutMatching, TheLayoutsKeyFromItsCharacter) {
    struct Case {
        const char* name;
        int key;
        const char* character;  // as the layout gives it unshifted; null: a key without one
        // No value means the physical key stands as it is. GLFW_KEY_UNKNOWN is different: the
        // layout gives a character there that has no key code, so the key must not pass for its US
        // name.
        std::optional<int> logical;
    };
    const Case cases[] = {
        {"us_letter", GLFW_KEY_G, "g", std::nullopt},
        {"german_y", GLFW_KEY_Z, "y", GLFW_KEY_Y},
        {"german_plus", GLFW_KEY_RIGHT_BRACKET, "+", shell::keys::PLUS},
        {"french_digit_row", GLFW_KEY_3, "\"", GLFW_KEY_UNKNOWN},
        {"french_e_acute", GLFW_KEY_2, "\u00e9", GLFW_KEY_UNKNOWN},
        {"french_quote_on_four", GLFW_KEY_4, "'", GLFW_KEY_APOSTROPHE},
        {"french_a_on_q", GLFW_KEY_Q, "a", GLFW_KEY_A},
        {"cyrillic_letter_keeps_its_place", GLFW_KEY_G, "\u043f", std::nullopt},
        {"arrow_has_no_character", GLFW_KEY_RIGHT, nullptr, std::nullopt},
        {"keypad_digit", GLFW_KEY_KP_7, "7", GLFW_KEY_7},
        {"keypad_enter", GLFW_KEY_KP_ENTER, nullptr, GLFW_KEY_ENTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Physical Z giving "y" becomes Y, and the 2 key giving an accented e becomes unknown. The
        // Cyrillic letter on G yields no value, so shortcuts on such a layout go by the key's
        // place.
        EXPECT_EQ(shell::layout_key(c.key, c.character), c.logical);
    }
}

// The arguments are the user's keymap, whether a grid is shown, the command about to run and the
// chord that called it; the result is the command to run instead.
TEST(ShortcutMatching, BracketsInTheGrid) {
    const auto bracket = *shortcuts::parse("]"), open = *shortcuts::parse("["), shifted = *shortcuts::parse("Shift+]");
    EXPECT_EQ(shortcuts::grid_bracket_command({}, true, "brush.larger", bracket), "photo.increaseRating");
    EXPECT_EQ(shortcuts::grid_bracket_command({}, true, "brush.smaller", open), "photo.decreaseRating");
    // Outside the grid the brush command passes through; the next two checks show that a shifted
    // bracket or an unrelated command does too, even in the grid.
    EXPECT_EQ(shortcuts::grid_bracket_command({}, false, "brush.larger", bracket), "brush.larger");
    EXPECT_EQ(shortcuts::grid_bracket_command({}, true, "brush.larger", shifted), "brush.larger");
    EXPECT_EQ(shortcuts::grid_bracket_command({}, true, "view.gridToggle", bracket), "view.gridToggle");
    // No value means that nothing runs for the brush: the user gave this very chord to another
    // command, which has its own turn.
    EXPECT_EQ(shortcuts::grid_bracket_command({{"photo.pick", "]"}}, true, "brush.larger", bracket), std::nullopt);
    // Only the exact chord counts as taken, so an override on "Shift+]" leaves the plain bracket
    // rating photos.
    EXPECT_EQ(shortcuts::grid_bracket_command({{"photo.pick", "Shift+]"}}, true, "brush.larger", bracket),
              "photo.increaseRating");
    // An override that gives the bracket to the brush command itself is no rival, and the key
    // still rates in the grid.
    EXPECT_EQ(shortcuts::grid_bracket_command({{"brush.larger", "]"}}, true, "brush.larger", bracket),
              "photo.increaseRating");
}

}  // namespace
}  // namespace zorva::ui
