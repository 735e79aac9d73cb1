// The Keyboard Shortcuts dialog: which commands and fixed keys it lists for a search, and a
// recording taking the frame's keys (a lone modifier waits, Escape cancels, a copy event is
// Cmd+C) with the shortcut layer's refusals and conflicts as toasts.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "fixtures/gui_frames.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/keymap/keymap.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using testing_support::Alone;
namespace keymap = panels::keymap;

// Compares whole ids, case included, so a row whose id merely contains the text does not count as
// listed.
bool listed(const std::vector<keymap::CommandRow>& rows, std::string_view id) {
    return std::ranges::any_of(rows, [&](const keymap::CommandRow& r) { return r.command->id == id; });
}

// In these calls the third argument shows all commands and the fourth is the id being recorded;
// either one keeps a command without a shortcut in the list.
TEST(KeymapRows, WhatTheSearchAndTheFlagLet) {
    keymap::Overrides none;
    const auto all = keymap::command_rows(none, "", false, std::nullopt, false);
    ASSERT_FALSE(all.empty());
    // With the show-all flag off, rows without a shortcut drop out. The "cmd" check further down
    // relies on this when it dereferences shortcut without testing it.
    EXPECT_TRUE(std::ranges::all_of(all, [](const auto& r) { return r.shortcut.has_value(); }));
    EXPECT_TRUE(listed(all, "app.openLibrary"));

    // Removed: gone unless shown all or being recorded.
    const keymap::Overrides removed{{"app.openLibrary", ""}};
    EXPECT_FALSE(listed(keymap::command_rows(removed, "", false, std::nullopt, false), "app.openLibrary"));
    EXPECT_TRUE(listed(keymap::command_rows(removed, "", true, std::nullopt, false), "app.openLibrary"));
    EXPECT_TRUE(listed(keymap::command_rows(removed, "", false, std::string("app.openLibrary"), false), "app.openLibrary"));

    // By label, id and stored text; "cmd" finds stored Cmd shortcuts.
    for (const char* query : {"open library", "app.openlibrary", "cmd+o"}) {
        // The label, the id and the stored "Cmd+O" all contain capitals while the queries are
        // lower case, so the match has to ignore case.
        const auto found = keymap::command_rows(none, keymap::query_of(query), false, std::nullopt, false);
        EXPECT_TRUE(listed(found, "app.openLibrary")) << query;
    }
    const auto cmd = keymap::command_rows(none, "cmd", false, std::nullopt, false);
    // A hit may come from the stored text, spelled "Cmd", or from an id containing "cmd". A
    // command matched through its label alone would fail here.
    EXPECT_TRUE(std::ranges::all_of(cmd, [](const auto& r) { return r.shortcut->find("Cmd") != std::string::npos ||
                                                                     std::string(r.command->id).find("cmd") != std::string::npos; }));
    // Sorted by label.
    EXPECT_TRUE(std::ranges::is_sorted(all, {}, [](const auto& r) { return base::to_lower(i18n::tr(r.command->label)); }));

    // An override that does not parse: the default shows, the row counts as customised.
    const auto odd = keymap::command_rows({{"app.openLibrary", "Cmd+Nope"}}, "", false, std::nullopt, false);
    // The row must still be present although its override is unusable; the assertion after the
    // search guards the dereferences of the iterator.
    const auto it = std::ranges::find_if(odd, [](const auto& r) { return r.command->id == "app.openLibrary"; });
    ASSERT_NE(it, odd.end());
    EXPECT_EQ(it->shortcut, "Cmd+O");
    EXPECT_TRUE(it->customised);

    EXPECT_TRUE(keymap::command_rows(none, "zzzz-nothing", false, std::nullopt, false).empty());
    EXPECT_TRUE(keymap::fixed_rows(none, "zzzz-nothing", false).empty());
}

TEST(KeymapRows, FixedKeysStruckOnlyByOverrides) {
    // Pins the number of fixed keys with no search text, so adding or dropping one means changing
    // this count too.
    EXPECT_EQ(keymap::fixed_rows({}, "", false).size(), 47u);
    // Collects the keys of the struck rows in list order, so the comparisons below check both
    // which rows are struck and that no others are.
    const auto struck = [](const keymap::Overrides& overrides) {
        std::vector<std::string> out;
        for (const auto& r : keymap::fixed_rows(overrides, "", false))
            if (r.struck) out.push_back(r.key);
        return out;
    };
    EXPECT_TRUE(struck({}).empty()) << "defaults are not compared";
    // The override is compared as a parsed shortcut and not as text: "X+Shift" strikes the row
    // whose key is written "Shift+X".
    EXPECT_EQ(struck({{"app.newLibrary", "X+Shift"}}), std::vector<std::string>{"Shift+X"});
    // Neither a removed shortcut (empty text) nor one that does not parse occupies a key, so
    // nothing is struck.
    EXPECT_TRUE(struck({{"app.newLibrary", ""}, {"app.openLibrary", "Shift+Nope"}}).empty());
    // The query has outer spaces and capitals, yet must find "Rate ★★". The check looks for a
    // substring, so a description with three stars passes as well.
    const auto rated = keymap::fixed_rows({}, keymap::query_of(" RATE ★★ "), false);
    EXPECT_FALSE(rated.empty());
    for (const auto& r : rated) EXPECT_NE(r.description.find("Rate ★★"), std::string::npos) << r.description;
}

// A recording driven through the dialog's frames.
struct Recording {
    // Declared before app, so it is constructed first and destroyed last.
    Alone alone{900, 700};
    ZorvaApp app = testing_support::demo_app();

    // Draws the dialog's body without the rest of the application's window. The events are the
    // input of this one frame; without them the frame is idle.
    void frame(std::vector<shell::Event> events = {}) {
        alone.frame(app, [&](kit::Ui& ui) { keymap::body(app, ui, theme::tokens(ui.ctx())); }, std::move(events));
    }
    // Starts the recording through the state instead of a click, then draws an idle frame, so the
    // keys a test sends next arrive while the recording is already running.
    void record(std::string id) {
        app.shortcut_state().recording = std::move(id);
        frame();
    }
    static shell::Event press(int key, shell::Modifiers m = {}) { return shell::Key{key, true, false, m, key}; }
    // Gives an empty string when no toast is up, so a missing toast fails the text comparison
    // instead of dereferencing an empty optional.
    std::string toast() const { return app.state().runtime.toast ? app.state().runtime.toast->text : std::string(); }
};

TEST(KeymapRecording, KeysOfTheFrame) {
    // Ctrl sets both ctrl and command, as on a keyboard where Ctrl is the command key. That is why
    // the stored text says "Cmd" for it.
    const shell::Modifiers shift{.shift = true}, ctrl{.ctrl = true, .command = true};
    struct Case {
        const char* name;
        std::vector<shell::Event> events;
        bool still_recording;
        // No value means the map has no entry at all. An empty string would be something else: an
        // override that removes the shortcut.
        std::optional<std::string> stored;  // the new override of app.newLibrary
    };
    // A key press carries its modifiers itself, but the copy event has none, so that case sends
    // ModifiersChanged ahead of it. Escape cancels when pressed alone; with Shift it is recorded
    // like another key.
    const std::vector<Case> cases{
        {"shift_alone_waits", {Recording::press(GLFW_KEY_LEFT_SHIFT, shift)}, true, std::nullopt},
        {"ctrl_shift_k", {Recording::press(GLFW_KEY_K, {.ctrl = true, .shift = true, .command = true})}, false,
         "Cmd+Shift+K"},
        {"shift_escape", {Recording::press(GLFW_KEY_ESCAPE, shift)}, false, "Shift+Escape"},
        {"escape_cancels", {Recording::press(GLFW_KEY_ESCAPE)}, false, std::nullopt},
        {"copy_event", {shell::ModifiersChanged{ctrl}, shell::Copy{}}, false, "Cmd+C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so an override stored by one case cannot satisfy the
        // next.
        Recording r;
        r.record("app.newLibrary");
        r.frame(c.events);
        EXPECT_EQ(r.app.shortcut_state().recording.has_value(), c.still_recording);
        const auto& keymap = r.app.state().settings.keymap;
        const auto it = keymap.find("app.newLibrary");
        EXPECT_EQ(it == keymap.end() ? std::nullopt : std::optional(it->second), c.stored);
    }
}

TEST(KeymapRecording, RefusalsAndConflictsToast) {
    Recording r;
    // Cmd+O belongs to Open Library; another command is given it first.
    r.app.state().settings.keymap = {{"app.recentLibraries", "Cmd+O"}};
    r.record("app.newLibrary");
    // Two commands hold Cmd+O at this point: Open Library by default and Recent Libraries by
    // override. The recording takes it from both, and the toast names both.
    r.frame({Recording::press(GLFW_KEY_O, {.ctrl = true, .command = true})});
    EXPECT_EQ(r.app.state().settings.keymap.at("app.newLibrary"), "Cmd+O");
    // Looks the label up in the table of bindable commands. The index is dereferenced unchecked,
    // so the id must be one of that table.
    const auto label = [](std::string_view id) {
        return std::string(shortcuts::bindable()[*shortcuts::bindable_index(id)].label);
    };
    EXPECT_EQ(r.toast(), "Removed from " + label("app.openLibrary") + ", " + label("app.recentLibraries"));
    // The field is a point in time, not a duration; 3 means three seconds because the frames here
    // are drawn at time 0.
    EXPECT_NEAR(r.app.state().runtime.toast->until, 3, 1e-6) << "shown for 3 s";

    // Cleared so that the text and the time read below can come from the second recording alone;
    // both toasts end at 3.
    r.app.state().runtime.toast.reset();
    r.record("app.newLibrary");
    r.frame({Recording::press(GLFW_KEY_COMMA, {.ctrl = true, .command = true})});
    EXPECT_EQ(r.toast(), "Ctrl+, is reserved for the app menu") << "named by this keyboard's keys";
    EXPECT_NEAR(r.app.state().runtime.toast->until, 3, 1e-6) << "shown for 3 s";
    // A refused key leaves the override from the first recording in place; it neither clears it
    // nor falls back to the default.
    EXPECT_EQ(r.app.state().settings.keymap.at("app.newLibrary"), "Cmd+O") << "nothing changed";
}

}  // namespace
}  // namespace zorva::ui

namespace zorva::ui {
namespace {

TEST(KeymapDialog, TheWindowHoldsItsWholeContent) {
    testing_support::Gui gui(1280, 800);
    auto app = testing_support::demo_app();
    app.state().dialog = state::Dialog(state::dialogs::KeyboardShortcuts{});
    for (int i = 0; i < 5; ++i) gui.frame(app, 0.1 * (i + 1));
    // Searches the registry by name through a projection. The result is an iterator, hence the
    // check against end before its rectangle is read.
    const auto window = std::ranges::find(app.control_state().widget_registry, std::string("dialog:window"), &NamedRect::name);
    ASSERT_NE(window, app.control_state().widget_registry.end());
    EXPECT_GE(window->width, keymap::MIN_WIDTH);
    const auto reset_all = std::ranges::find(app.control_state().widget_registry, std::string("button:shortcutsResetAll"), &NamedRect::name);
    ASSERT_NE(reset_all, app.control_state().widget_registry.end());
    EXPECT_LE(reset_all->x + reset_all->width, window->x + window->width) << "Reset All inside the window";

    // Every command id ends inside the window: the longest ran under the list's edge. Cut, it
    // keeps as much of itself as there is room for (a cut at a word's end left only "view.…").
    std::size_t ids = 0;
    // Together with the counter this keeps the loop from passing on nothing: more than ten ids,
    // the long one among them, must have been seen.
    bool long_one = false;
    for (const kit::WidgetInfo& w : app.kit().widgets()) {
        // An id is recognised as a label whose text is itself a bindable command's id, which
        // leaves out the readable command names.
        if (w.role != kit::Role::Label || !shortcuts::bindable_index(w.label)) continue;
        ++ids;
        EXPECT_LE(w.rect.max.x, window->x + window->width - 8) << w.label;
        if (w.label != "view.beforeAfterSplitTopBottom") continue;
        long_one = true;
        // Measures the uncut id. Size and family must match what the list draws, or the ratio says
        // nothing: with a whole width of 200 the drawn one must exceed 120.
        const float whole = kit::Galley::layout(w.label, {.size = 10.5f, .family = kit::PROPORTIONAL_FAMILY}).size().x;
        EXPECT_GT(w.rect.width(), whole * 0.6f);
    }
    EXPECT_GT(ids, 10u);
    EXPECT_TRUE(long_one);
}

}  // namespace
}  // namespace zorva::ui

namespace zorva::ui {
namespace {

// × removes a default (an empty override, so ↺ comes on), ↺ brings it back (and goes off).
TEST(KeymapRecording, RemoveAndRestoreButtons) {
    Recording r;
    // Show all must be on before the clicks: once × has removed the shortcut, the row would
    // otherwise leave the list and take ↺ with it.
    r.app.kit().insert_temp<bool>(kit::Id::of("shortcuts-show-all"), true);
    r.frame();
    // Hundreds of rows: those in view are drawn, the last ones are not.
    const auto all = keymap::command_rows({}, "", true, std::nullopt, false);
    ASSERT_GT(all.size(), 100u);
    EXPECT_TRUE(r.alone.find("button:shortcut-" + std::string(all.front().command->id)));
    EXPECT_FALSE(r.alone.find("button:shortcut-" + std::string(all.back().command->id)));
    // Narrows the list to the one command, so its row is in view and its buttons are drawn where a
    // click can reach them.
    r.app.kit().insert_temp<std::string>(kit::Id::of("shortcuts-search"), std::string("app.openlibrary"));
    // Draws first so that the target's position is current. The assertion inside returns from the
    // lambda alone; the test itself carries on after a failed click.
    const auto click = [&](const std::string& name) {
        r.frame();
        const auto* target = r.alone.find(name);
        ASSERT_TRUE(target) << name;
        const auto events = Alone::click_on(*target);
        r.frame({events[0]});
        r.frame({events[1], events[2]});
    };
    // A reference, so it follows the clicks. It hides the namespace alias of the same name, except
    // before "::", where variables are not considered.
    auto& keymap = r.app.state().settings.keymap;
    click("button:shortcutReset-app.openLibrary");
    EXPECT_TRUE(keymap.empty()) << "↺ is off while nothing is customised";
    click("button:shortcutClear-app.openLibrary");
    EXPECT_EQ(keymap, (keymap::Overrides{{"app.openLibrary", ""}}));
    click("button:shortcutClear-app.openLibrary");
    EXPECT_EQ(keymap, (keymap::Overrides{{"app.openLibrary", ""}})) << "× is off without a shortcut";
    // Restoring erases the entry instead of storing "Cmd+O" as an override, so the map is empty
    // again.
    click("button:shortcutReset-app.openLibrary");
    EXPECT_TRUE(keymap.empty());
    EXPECT_EQ(keymap::restore_text(std::string_view("Ctrl+O")), "Restore Ctrl+O");
    EXPECT_EQ(keymap::restore_text(std::nullopt), "Restore (no shortcut)");
}

}  // namespace
}  // namespace zorva::ui
