#pragma once
// The commands the UI handles itself: id, English label, default shortcut and menu place.
// Two constant tables, read in this order: the language commands, then the rest.

#include <array>
#include <string_view>

namespace zorva::ui::commands {

struct UiCommand {
    std::string_view id;
    std::string_view label;     // English; the language commands carry their own names
    std::string_view shortcut;  // default key binding ("Cmd+Shift+D"); empty: none
    std::string_view menu;      // "Window>Tools"; empty: no menu item
};

extern const std::array<UiCommand, 14> LANGUAGE_COMMANDS;
extern const std::array<UiCommand, 188> UI_COMMANDS;

// The record of `id` in either table; none for other ids.
const UiCommand* find(std::string_view id);

}  // namespace zorva::ui::commands
