#pragma once
// What the shortcut handling keeps between frames: the command whose shortcut is being
// recorded, the shortcuts the native menu bar delivers, and those the parts drawn in the last
// frame take as their own keys.

#include <optional>
#include <set>
#include <string>

namespace zorva::ui::shortcuts {

struct ShortcutState {
    // The command whose shortcut is being recorded: no shortcut runs meanwhile.
    std::optional<std::string> recording;
    // Shortcuts the native menu bar delivers, left to it by the in-window handler.
    std::set<std::string> native;
    // Shortcut texts that the parts drawn in the last frame take as their own keys: the key
    // handling runs no command for them.
    std::set<std::string> claimed;
};

}  // namespace zorva::ui::shortcuts
