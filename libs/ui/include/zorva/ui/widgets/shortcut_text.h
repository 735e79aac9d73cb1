#pragma once
// How menus and hover texts show a stored shortcut ("Cmd+Shift+Z"): elsewhere than macOS
// each modifier named by the key that plays its part, once ("Cmd" and "Ctrl" are both Ctrl,
// "Alt" Alt: Ctrl+Shift+Z), or as the macOS symbols (⌘⇧Z). The names come from i18n::platform.

#include <string>
#include <string_view>

namespace zorva::ui::widgets {

std::string shortcut_text(std::string_view shortcut, bool mac);

}  // namespace zorva::ui::widgets
