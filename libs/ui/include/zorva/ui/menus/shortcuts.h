#pragma once
// Keyboard shortcuts: the bindable commands with their defaults, the text of a shortcut
// ("Cmd+Shift+D") and its parsed chord, the user's overrides and the one-chord-one-command
// rule that assigning keeps; and the per-frame handling that runs the commands whose
// shortcuts were pressed.

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/i18n/platform_words.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Context;
class Input;
}  // namespace zorva::ui::kit
namespace zorva::ui::state {
struct AppSettings;
}

namespace zorva::ui::shortcuts {

using Keymap = std::map<std::string, std::string>;

struct Chord {
    bool alt = false, ctrl = false, shift = false, mac_command = false, command = false;
    int key = 0;  // the shell's key code
    friend bool operator==(const Chord&, const Chord&) = default;
};

// One command a shortcut can run; the texts are the program's own constants.
struct Bindable {
    std::string_view id;
    std::string_view label;  // English; translated where shown
    std::optional<std::string_view> shortcut;  // the default
};

// The language commands, the UI's commands, then the engine's, each id once; built on first
// use and never changed.
std::span<const Bindable> bindable();
// The command's place in `bindable()`; none for an id that is not bindable.
std::optional<std::size_t> bindable_index(std::string_view id);
// The parsed default of the command at that place in `bindable()`.
const std::optional<Chord>& default_chord(std::size_t place);

// Tokens split at "+", case-sensitive and untrimmed: "Cmd", "Ctrl", "Alt", "Shift", "Delete"
// (the Backspace key) and one key name, last key wins; none for anything else.
std::optional<Chord> parse(std::string_view text);
// The canonical text of a chord ("Cmd+Shift+D"); none for a modifier key alone.
std::optional<std::string> format(const Chord& chord);

// Cmd and Ctrl are one key where the shortcut modifier is Ctrl: there, two chords that differ
// only in which of them they name are the same chord for conflicts and reserved chords.
inline constexpr bool FOLD_CTRL = !i18n::platform::MAC;
bool same_chord(const Chord& a, const Chord& b, bool fold_ctrl);

// The current shortcut of `id`: an empty override removes it, an override that parses is it
// (as stored), else the default; none for an id that is not bindable.
std::optional<std::string> shortcut_of(const Keymap& keymap, std::string_view id);
// Stores or removes the override so that `id`'s shortcut becomes `text`; no checks.
void set(Keymap& keymap, std::string_view id, const std::optional<std::string>& text);
// The other bindable commands whose current shortcut is `chord`, in list order.
std::vector<std::string> conflicts(const Keymap& keymap, std::string_view id, const Chord& chord,
                                   bool fold_ctrl = FOLD_CTRL);
// Gives `id` the shortcut `text` (trimmed; none or blank: no shortcut), taking it from every
// other command holding it: the ids it was taken from, or why not (nothing changed then).
std::expected<std::vector<std::string>, std::string> assign(Keymap& keymap, std::string_view id,
                                                            std::optional<std::string_view> text,
                                                            bool fold_ctrl = FOLD_CTRL);
// `assign` with the command's default.
std::expected<std::vector<std::string>, std::string> reset(Keymap& keymap, std::string_view id,
                                                           bool fold_ctrl = FOLD_CTRL);

// "app.setShortcut": {"id", "shortcut": text or null} assigns or removes the command's
// shortcut, {"id", "reset": true} restores its default. {"id", "shortcut", "removedFrom"}.
std::expected<nlohmann::json, std::string> set_shortcut(state::AppSettings& settings, const nlohmann::json& params);

// ---- the frame's keys ----------------------------------------------------------------

// This frame's input holds a press of `chord`: the layout's key, or for a Shift chord of a
// digit the digit's own key whatever the layout gives it; the Backspace chord also answers
// the forward Delete key; copy, cut and paste count as C, X and V.
bool matches(const kit::Input& input, const Chord& chord);
// Something else has the keyboard this frame: a text field, the dock's chrome for its keys,
// or Escape ending a slider's value edit.
bool keyboard_owned(ZorvaApp& app, kit::Context& ctx);
// In the grid views the plain bracket keys rate: the command to run for `id` matched by
// `chord`; none when an override gives the plain bracket to another command.
std::optional<std::string_view> grid_bracket_command(const Keymap& keymap, bool grid_view, std::string_view id,
                                                     const Chord& chord);
// Once a frame, with this frame's input in `ctx`: runs the commands whose keys were pressed.
void handle(ZorvaApp& app, kit::Context& ctx);

}  // namespace zorva::ui::shortcuts
