// The Keyboard Shortcuts dialog's frame: the keys of a recording taken first, the search row,
// the command grid and the fixed keys, each change sent as a command.

#include <algorithm>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/i18n/platform_words.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/menus/shortcuts.h"
#include "zorva/ui/panels/dialogs/lists.h"
#include "zorva/ui/panels/keymap/keymap.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::keymap {

// Draws the dialog for one frame and turns what the user does into commands. `body` runs the
// order: while a command id is held in the shared `recording` state, `capture` takes the pressed
// keys before any widget reads them, and `apply` sends the chord. Then come the search row, the
// command grid through `row`, and `fixed_keys` in the same scroll area. A click in `row` only sets
// or clears `recording`; the keys are picked up by a later call of `body`. The search text and the
// tick are kept in the context's temporary store between frames.
KeymapScope::KeymapScope(ZorvaApp& app) : state(app.state()), commands(app), shortcuts(app.shortcut_state()) {}

namespace {

using nlohmann::json;

// Also how long the toast about commands that lost their keys stays up.
constexpr double REFUSAL_SECONDS = 3;
// `body` works out each row's top from its index as `i * (22 + 4)`, so a change to the height of a
// drawn row has to be made here too.
constexpr float ROW_HEIGHT = 22, ROW_GAP = 4;

// GLFW numbers the left and right Shift, Control, Alt and Super keys consecutively, 340 to 347, so
// one range test covers all eight.
bool lone_modifier(int key) { return key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER; }

// With ctrl and command both set, the chord holds command alone; if super is down as well, it
// holds ctrl and command.
shortcuts::Chord chord_of(const shell::Modifiers& m, int key) {
    // Where Ctrl is the shortcut modifier it is written Cmd; Super stands for macOS's Control.
    return {.alt = m.alt, .ctrl = (m.ctrl && !m.command) || m.super, .shift = m.shift, .command = m.command, .key = key};
}

// Takes exactly the laid-out size of the text and draws into it. The response senses hovering
// only, which lets the caller hang a hover text on it; `struck` adds a line through the middle of
// the height.
kit::Response keymap_text(kit::Ui& ui, std::string_view text, float size, kit::Color32 colour, bool semibold = false,
                          bool struck = false) {
    const kit::Galley g = kit::Galley::layout(
        text, {.size = size, .family = semibold ? theme::SEMIBOLD_FAMILY : kit::PROPORTIONAL_FAMILY});
    auto [rect, response] = ui.allocate_exact_size(g.size(), kit::Sense::hover());
    ui.painter().galley(rect.min, g, colour);
    if (struck) ui.painter().line_segment({rect.min.x, rect.center().y}, {rect.max.x, rect.center().y}, {1, colour});
    kit::note_drawn(text);
    return response;
}

// The hover text is the bare id, except for the two ids tested here, whose text also tells what
// happens in the two grid views.
std::string hover_of(const shortcuts::Bindable& command) {
    std::string out(command.id);
    if (command.id == "view.softProof")
        out += " — " + std::string(i18n::tr("In Photo Grid and Square Grid: expand or collapse the stack"));
    else if (command.id == "panel.presets")
        out += " — " + std::string(i18n::tr("In Photo Grid and Square Grid: Flag as Pick and advance"));
    return out;
}

// An id that is not in the bindable list comes back unchanged. The view then points into the
// caller's string, so `apply` copies it before the reply goes away.
std::string_view label_for(std::string_view id) {
    const auto place = shortcuts::bindable_index(id);
    return place ? i18n::tr(shortcuts::bindable()[*place].label) : id;
}

}  // namespace

// Looks for one chord in this frame's input. A result with `found` and text is a chord to store;
// `found` with `escape` is a cancel; `found` with neither is a key that `format` could not write,
// which `body` answers with a toast.
Captured capture(kit::Context& ctx) {
    kit::Input& input = ctx.input();
    std::optional<shortcuts::Chord> chord;
    for (const kit::KeyEvent& k : input.key_events()) {
        // Modifiers alone are passed over, so pressing Shift and then E records Shift+E and not
        // Shift. Repeats are passed over too, so a key that is merely still held down is not
        // recorded.
        if (!k.pressed || k.repeat || lone_modifier(k.key)) continue;
        // The logical code wins when the event has one; zero means it has none, and the plain key
        // code is used.
        chord = chord_of(k.modifiers, k.logical ? k.logical : k.key);
        break;
    }
    if (!chord) {
        // Copy, cut and paste can arrive as requests and not as key events. They are turned back
        // into C, X or V with the modifiers now held, so that those chords can be recorded as
        // well. Zero stands for no key.
        const int key = input.copy_requested() ? GLFW_KEY_C
                        : input.cut_requested() ? GLFW_KEY_X
                        : input.pasted()        ? GLFW_KEY_V
                                                : 0;
        if (key) chord = chord_of(input.modifiers(), key);
    }
    if (!chord) return {};
    // No widget of this frame sees the keys, the dialog's Escape included.
    for (kit::KeyEvent& k : input.key_events()) k.consumed = true;
    // Characters already queued for ImGui would still be typed into the search field, even with
    // the key events consumed. The test comes first because `GetIO` needs a current ImGui context.
    if (ImGui::GetCurrentContext()) ImGui::GetIO().InputQueueCharacters.resize(0);
    widgets::take_escape(ctx);
    // Only a bare Escape cancels. Escape with a modifier, such as Shift+Escape, goes on to
    // `format` like other chords.
    const bool plain = !chord->alt && !chord->ctrl && !chord->shift && !chord->command && !chord->mac_command;
    if (chord->key == GLFW_KEY_ESCAPE && plain) return {true, std::nullopt, true};
    return {true, shortcuts::format(*chord), false};
}

namespace {

// The shortcut layer names a refused chord as it is stored ("Cmd+,"); the toast names it as
// this keyboard's keys read ("Ctrl+,").
std::string shown_refusal(std::string message, const json& params) {
    // Clearing sends a null shortcut and resetting sends none, so in both cases the message is
    // passed through as it is. Only a chord at the very start of the message is rewritten.
    const auto it = params.find("shortcut");
    if (it == params.end() || !it->is_string()) return message;
    const auto& stored = it->get_ref<const std::string&>();
    if (!stored.empty() && message.starts_with(stored))
        message.replace(0, stored.size(), widgets::shortcut_text(stored, i18n::platform::MAC));
    return message;
}

}  // namespace

// The one way this dialog changes a single command's keys. `params` holds the id with either a
// chord text, a null shortcut to clear it, or `reset` to go back to the default. A refusal is
// shown as a toast and ends the call.
void apply(UserCommands& commands, const json& params) {
    auto done = commands.run_typed("app.setShortcut", params);
    if (!done) {
        commands.toast_for(shown_refusal(done.error().message, params), REFUSAL_SECONDS);
        return;
    }
    std::vector<std::string> labels;
    // The reply may list the ids of commands that lost this chord. A missing list, or entries that
    // are not strings, are skipped, and with no labels gathered there is no toast.
    if (const auto it = done->find("removedFrom"); it != done->end() && it->is_array())
        for (const json& id : *it)
            if (id.is_string()) labels.emplace_back(label_for(id.get_ref<const std::string&>()));
    if (!labels.empty()) commands.toast_for(removed_text(labels), REFUSAL_SECONDS);
}

// Fills the four columns of one command: label, shortcut button, clear and restore buttons, id.
// The number of cells must match the column count given to the grid in `body`, as must that of the
// blank rows there.
void row(const KeymapScope& scope, kit::Grid& grid, const theme::Tokens& tokens, const CommandRow& line, bool mac) {
    const shortcuts::Bindable& command = *line.command;
    const std::string id(command.id);
    grid.cell([&](kit::Ui& cell) {
        // A semibold label marks a command whose keys the user has changed.
        const auto r = keymap_text(cell, i18n::tr(command.label), 13, tokens.text, line.customised);
        cell.on_hover_text(r, hover_of(command));
    });
    grid.cell([&](kit::Ui& cell) {
        // With no recording going on the optional is empty and equals no id, so this is false for
        // every row.
        const bool recording = scope.shortcuts.recording == command.id;
        const std::string shown = recording       ? std::string(i18n::tr("Press keys…"))
                                  : line.shortcut ? widgets::shortcut_text(*line.shortcut, mac)
                                                  : std::string("—");
        const kit::Galley g = kit::Galley::layout(shown, {.size = 12, .family = kit::PROPORTIONAL_FAMILY});
        // The button is at least 110 wide: a text of 80 gives max(110, 96) = 110, one of 120 gives
        // 136.
        const auto r =
            cell.allocate_exact_size({std::max(110.0f, g.size().x + 16), ROW_HEIGHT}, kit::Sense::click_only()).second;
        widgets::register_widget(cell.ctx(), "button:shortcut-", id, r.rect);
        widgets::announce_selected(cell.ctx(), r, shown, recording);
        const kit::Color32 fill = recording ? tokens.accent : r.hovered() ? tokens.control_hover : tokens.control;
        cell.painter().rect_filled(r.rect, 4, fill);
        cell.painter().rect_stroke(r.rect.shrink(0.5f), 4, {1, tokens.control_border});
        const kit::Color32 colour = recording ? kit::Color32{255, 255, 255, 255} : line.shortcut ? tokens.text : tokens.text_weak;
        cell.painter().galley(r.rect.center() - g.size() * 0.5f, g, colour);
        kit::note_drawn(shown);
        // A second click on the recording button cancels it. As the state holds a single id, a
        // click on another row moves the recording there and the first row stops showing it.
        if (r.clicked() || r.activated()) {
            if (recording)
                scope.shortcuts.recording.reset();
            else
                scope.shortcuts.recording = id;
        }
    });
    grid.cell([&](kit::Ui& cell) {
        cell.horizontal([&](kit::Ui& actions) {
            actions.set_spacing({2, actions.spacing().y});
            button::Button clear;
            clear.widget("button:shortcutClear-" + id);
            clear.label = "×";
            clear.hover = "Remove shortcut";
            clear.size = button::ButtonSize::Small;
            clear.enabled = line.shortcut.has_value();
            // Null asks for no shortcut at all, unlike `reset` below, which asks for the default
            // one.
            if (clear.show(actions).clicked()) keymap::apply(scope.commands, json{{"id", id}, {"shortcut", nullptr}});
            // The view refers to a temporary string that lives until the end of this full
            // expression. That is long enough, since `restore_text` returns a string of its own;
            // keeping the optional in a variable would leave it dangling.
            const std::string restore =
                restore_text(command.shortcut ? std::optional<std::string_view>(widgets::shortcut_text(*command.shortcut, mac))
                                              : std::nullopt);
            button::Button reset;
            reset.widget("button:shortcutReset-" + id);
            reset.label = "↺";
            reset.hover = restore;
            reset.size = button::ButtonSize::Small;
            reset.enabled = line.customised;
            if (reset.show(actions).clicked()) keymap::apply(scope.commands, json{{"id", id}, {"reset", true}});
        });
    });
    grid.cell([&](kit::Ui& cell) {
        // Cut with "…" at the list's edge, whole on hover: a long id ran under the edge.
        // An id is one word: it is cut between letters, where a wrap would drop all of it.
        const kit::TextLayout font{.size = 10.5f, .family = kit::PROPORTIONAL_FAMILY};
        // The width is measured with the same font as the layout below; another size would cut too
        // early or run over the edge.
        const std::string shown = widgets::elide_head(
            command.id, [&](std::string_view text) { return kit::Galley::layout(text, font).size().x; },
            cell.available_width());
        const kit::Galley g = kit::Galley::layout(shown, font);
        auto [rect, response] = cell.allocate_exact_size(g.size(), kit::Sense::hover());
        cell.painter().galley(rect.min, g, tokens.text_weak);
        kit::note_drawn(shown);
        // Registered under the full id, so the entry does not depend on how much of the text
        // fitted.
        cell.ctx().register_widget({response.id, kit::Role::Label, id, std::nullopt, false, true, std::nullopt, rect});
        if (shown != command.id) cell.on_hover_text(response, command.id);
    });
    grid.end_row();
}

// Draws nothing, not even the heading, when the search leaves no fixed key. A struck row is one
// whose chord the user has given to a command.
void fixed_keys(kit::Ui& ui, std::string_view query, bool mac, const theme::Tokens& tokens, const Overrides& overrides) {
    const auto rows = fixed_rows(overrides, query, mac);
    if (rows.empty()) return;
    ui.add_space(8);
    keymap_text(ui, i18n::tr("Fixed keys"), 12.5f, tokens.text, true);
    ui.set_spacing({12, 4});
    ui.grid("fixed-keys", 2, true, tokens.row, [&](kit::Grid& grid) {
        for (const FixedRow& r : rows) {
            grid.cell([&](kit::Ui& cell) { keymap_text(cell, r.description, 12, tokens.text_dim); });
            grid.cell([&](kit::Ui& cell) {
                keymap_text(cell, widgets::shortcut_text(r.key, mac), 12, tokens.text_weak, false, r.struck);
            });
            grid.end_row();
        }
    });
}

void body(const KeymapScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    kit::Context& ctx = ui.ctx();
    const bool mac = i18n::platform::MAC;
    // 1. The keys of a recording, before anything reads them.
    if (scope.shortcuts.recording) {
        const Captured got = capture(ctx);
        if (got.found) {
            // The recording ends here whatever the outcome, before `apply` runs, so a refused
            // chord needs a new click to try again.
            const std::string id = *std::exchange(scope.shortcuts.recording, std::nullopt);
            if (got.text)
                keymap::apply(scope.commands, json{{"id", id}, {"shortcut", *got.text}});
            else if (!got.escape)
                scope.commands.toast_for(std::string(i18n::tr("That key can't be used as a shortcut")), REFUSAL_SECONDS);
        }
    }
    // These ids are the keys of the values kept between frames; both are read here and written
    // back after the search row. The first time, the search is empty and the box is unticked.
    const kit::Id search_id = kit::Id::of("shortcuts-search"), all_id = kit::Id::of("shortcuts-show-all");
    std::string search = ctx.get_temp<std::string>(search_id) ? *ctx.get_temp<std::string>(search_id) : std::string();
    bool show_all = ctx.get_temp<bool>(all_id) ? *ctx.get_temp<bool>(all_id) : false;

    // Takes no height; it only keeps the dialog from becoming narrower than `MIN_WIDTH`.
    ui.allocate_space({MIN_WIDTH, 0});
    // Reset All goes under the field when the row has no room for it.
    ui.horizontal_wrapped([&](kit::Ui& line) {
        text_field::TextField field{.key = "field:shortcutsSearch", .text = &search};
        field.hint(i18n::tr("Search commands or keys"));
        field.desired_width = 220;
        field.show(line);
        if (const auto ticked = widgets::check_box(line, "check:shortcuts.showAll",
                                                   i18n::tr("Show commands without a shortcut"), show_all, {}, false))
            show_all = *ticked;
        button::Button reset_all;
        reset_all.widget("button:shortcutsResetAll");
        reset_all.label = "Reset All";
        reset_all.size = button::ButtonSize::Small;
        // There is something to reset only while at least one override is stored.
        reset_all.enabled = !scope.state.settings.keymap.empty();
        if (reset_all.show(line).clicked()) {
            (void)scope.commands.run_for_user("app.resetShortcuts", json::object());
            // Dropped whether or not the command succeeded, as its result is not looked at.
            scope.shortcuts.recording.reset();
        }
    });
    ctx.insert_temp<std::string>(search_id, search);
    ctx.insert_temp<bool>(all_id, show_all);
    keymap_text(ui, i18n::tr("Click a shortcut, then press the new keys (Esc cancels)."), 11, tokens.text_weak);
    ui.add_space(4);

    // Made after the field has been shown, so the list follows the text typed in this same frame.
    const std::string query = query_of(search);
    // A copy, so that the command rows and the fixed keys are worked out from the same overrides
    // even if a button in the grid runs a command in between.
    const Overrides overrides = scope.state.settings.keymap;
    const auto rows = command_rows(overrides, query, show_all, scope.shortcuts.recording, mac);
    // Only the rows in view are drawn: with every command shown the list holds hundreds.
    const float height = dialogs::list_height(ui, 400);
    // Read before the area is laid out, hence the margin allowed below. The name must be the one
    // passed to `scroll_area`, or the offset stays at 0.
    const float offset = kit::Ui::scroll_offset(ctx, ui.make_persistent_id("shortcuts-list")).value_or(0);
    ui.scroll_area("shortcuts-list", height, [&](kit::Ui& list) {
        list.set_spacing({12, ROW_GAP});
        list.grid("shortcuts-grid", 4, true, tokens.row, [&](kit::Grid& grid) {
            if (rows.empty()) {
                grid.cell([&](kit::Ui& cell) { keymap_text(cell, i18n::tr("No matching commands"), 13, tokens.text_weak); });
                grid.end_row();
            }
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const float top = static_cast<float>(i) * (ROW_HEIGHT + ROW_GAP);
                // Draws one list height beyond the view on either side. With height 400 and offset
                // 1000, rows must end at 600 or lower down and start at 1800 or higher up: rows 23
                // (top 598) to 69 (top 1794).
                if (top + ROW_HEIGHT >= offset - height && top <= offset + 2 * height) {
                    row(scope, grid, tokens, rows[i], mac);
                    continue;
                }
                // A skipped row keeps its full height and all four cells, so the scroll range and
                // the tops of later rows stay as if it had been drawn.
                grid.cell([](kit::Ui& cell) { cell.allocate_space({1, ROW_HEIGHT}); });
                for (int c = 0; c < 3; ++c) grid.cell([](kit::Ui& cell) { cell.allocate_space({1, 1}); });
                grid.end_row();
            }
        });
        fixed_keys(list, query, mac, tokens, overrides);
    });
}

}  // namespace zorva::ui::panels::keymap
