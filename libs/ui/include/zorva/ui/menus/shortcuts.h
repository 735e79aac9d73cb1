#pragma once
// Keyboard shortcut texts ("Cmd+Shift+D"): the parsed chord and the current shortcut of a
// command under the user's overrides.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/shell/shell.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::shortcuts {

struct Chord {
    bool alt = false, ctrl = false, shift = false, mac_command = false, command = false;
    int key = 0;  // the shell's key code
    friend bool operator==(const Chord&, const Chord&) = default;
};

// Tokens split at "+", case-sensitive and untrimmed: "Cmd", "Ctrl", "Alt", "Shift", "Delete"
// (the Backspace key) and one key name, last key wins; none for anything else.
std::optional<Chord> parse(std::string_view text);
// The canonical text of a chord ("Cmd+Shift+D"); none for a modifier key alone.
std::optional<std::string> format(const Chord& chord);
// Whether the modifiers held are the chord's, as its shown text names them: on macOS by the
// shortcut rule (a chord with Ctrl wants Control held, Command not looked at; else Command
// as the chord says and no Control without it); elsewhere "Cmd" is the Ctrl key and "Ctrl"
// the Super key (i18n::platform), each as the chord says. Alt and Shift as the chord says.
bool modifiers_match(const Chord& chord, const shell::Modifiers& held);

// The shortcut of `id`: an empty override removes it, an override that parses is it, else
// the default (empty: none).
std::optional<std::string> shortcut_of(const std::map<std::string, std::string>& keymap, std::string_view id,
                                       std::string_view fallback);

// "app.setShortcut": {"id", "shortcut": text or null} assigns or removes the command's
// shortcut, {"id", "reset": true} restores its default; every other command holding the
// chord loses it. {"id", "shortcut", "removedFrom": [ids]} or why not.
std::expected<nlohmann::json, std::string> set_shortcut(ZorvaApp& app, const nlohmann::json& params);

}  // namespace zorva::ui::shortcuts
