#pragma once
// How menus and hover texts show a stored shortcut ("Cmd+Shift+Z"): with Ctrl on Linux and
// Windows, or as the macOS symbols (⌘⇧Z).

#include <string>
#include <string_view>

namespace zorva::ui::widgets {

std::string shortcut_text(std::string_view shortcut, bool mac);

}  // namespace zorva::ui::widgets
