#pragma once
// The menu tree: the six top-level menus, built anew from the menu entries whenever asked.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Ui;
}

namespace zorva::ui::menubar {

struct MenuNode {
    enum class Kind { separator, submenu, item };
    Kind kind = Kind::separator;
    std::string label;                   // English; submenus and items
    std::vector<MenuNode> children;      // submenus
    std::string id;                      // items
    std::optional<std::string> params;   // items: compact JSON text; none when null
    std::optional<std::string> shortcut;
    bool enabled = false;
    std::optional<bool> checked;         // present for a toggle

    static MenuNode separator() { return {}; }
    static MenuNode submenu(std::string label, std::vector<MenuNode> children);
    // "id" when params are none, else "id|{params}".
    static std::string key(std::string_view id, const std::optional<std::string>& params);
    // Keys in the order kind, id, params, label, shortcut, enabled, checked, children; absent
    // ones left out.
    nlohmann::json to_json() const;
};

using Tree = std::vector<std::pair<std::string, std::vector<MenuNode>>>;

// File, Edit, View, Photo, Window, Help, in that order.
Tree menu_bar(ZorvaApp& app);
// Whether a command is shown in the menus now.
bool host_supports(ZorvaApp& app, std::string_view id);
// Without empty submenus and leading, trailing or doubled separators.
std::vector<MenuNode> tidy(std::vector<MenuNode> nodes);

// The text an item shows: translated, but for the names users and the file system gave
// (export presets, label sets, albums, recent libraries, metadata presets).
std::string display_item_label(std::string_view id, const nlohmann::json& params, std::string_view label);
// Runs a chosen menu item (null params as an empty object) as the user's command (a failure
// shows as the error toast): its result or the error text.
std::expected<nlohmann::json, std::string> run_item(ZorvaApp& app, std::string_view id, nlohmann::json params);

// The in-window menu bar (File, Edit, View, Photo, Window, Help) drawn in `width` points of
// `ui`, running the items chosen; and the width its titles need. So far it takes no room and
// draws nothing.
void show_in_window(ZorvaApp& app, kit::Ui& ui, float width);
float bar_width(kit::Ui& ui);

}  // namespace zorva::ui::menubar
