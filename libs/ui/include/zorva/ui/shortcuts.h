#pragma once
// Keyboard shortcut texts ("Cmd+Shift+D"): the parsed chord and the current shortcut of a
// command under the user's overrides.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::ui::shortcuts {

struct Chord {
    bool alt = false, ctrl = false, shift = false, mac_command = false, command = false;
    int key = 0;  // the shell's key code
    friend bool operator==(const Chord&, const Chord&) = default;
};

// Tokens split at "+", case-sensitive and untrimmed: "Cmd", "Ctrl", "Alt", "Shift", "Delete"
// (the Backspace key) and one key name, last key wins; none for anything else.
std::optional<Chord> parse(std::string_view text);

// The shortcut of `id`: an empty override removes it, an override that parses is it, else
// the default (empty: none).
std::optional<std::string> shortcut_of(const std::map<std::string, std::string>& keymap, std::string_view id,
                                       std::string_view fallback);

}  // namespace zorva::ui::shortcuts
