#pragma once
// The menu entries: every command that has a place in the menus, with its label, menu path,
// current shortcut and whether it can run now. The menu tree and the control channel read them.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::menus {

struct MenuEntry {
    std::string id;
    std::string label;              // English
    std::vector<std::string> menu;  // the top-level title first, then a submenu's
    std::optional<std::string> shortcut;
    bool enabled = false;

    // {"id", "label", "menu", "shortcut" (null when none), "enabled"}.
    nlohmann::json to_json() const;
};

// The engine's commands that have a menu path, in the command table's order. The UI's own
// commands join them once the UI command registry exists.
std::vector<MenuEntry> menu_entries(ZorvaApp& app);

}  // namespace zorva::ui::menus
