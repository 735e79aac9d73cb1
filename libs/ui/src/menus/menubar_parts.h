#pragma once
// The dynamic submenus by menu: each answers for its own titles, none for the others.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/menus/menubar.h"

namespace zorva::ui::panels {
struct SidebarScope;
}
namespace zorva::ui {
struct ViewScope;
}
namespace zorva::ui::kit {
class Context;
}

namespace zorva::ui::menubar::parts {

using Nodes = std::vector<MenuNode>;

std::optional<Nodes> file_edit_submenu(ZorvaApp& app, std::string_view title);
std::optional<Nodes> view_submenu(const ViewScope& scope, std::string_view title);
std::optional<Nodes> photo_submenu(const panels::SidebarScope& scope, std::string_view title);

// An item whose id outlives every tree (a literal or a command table's) and whose params are
// given as their compact JSON text (keys in ascending order), none for null: the menus are
// built every frame and most items need neither a copy of their id nor a JSON value.
MenuNode lasting_item(std::string_view lasting_id, std::optional<std::string> params, NodeText label,
                      std::optional<std::string> shortcut, bool enabled, std::optional<bool> checked);
// Appends such an item without shortcut to `out`, built in its place: the long lists of
// user-named entries (albums, presets, recent libraries) are rebuilt every frame.
void add_text_item(Nodes& out, std::string_view lasting_id, std::string params, NodeText label, bool enabled,
                   std::optional<bool> checked = std::nullopt);

// {"key":value} as compact JSON text, the value a string (quoted here) or written as JSON.
std::string string_param(std::string_view key, std::string_view value);
std::string json_param(std::string_view key, std::string_view json_value);

// A "Delete Preset" or "Delete Label Set" submenu: one "dialog.deletePreset" item per name.
MenuNode delete_submenu(NodeText title, std::string_view kind, std::span<const std::string> names);
// `pattern` with its first "{}" replaced by `value`.
std::string filled(std::string_view pattern, std::string_view value);
// There is an active photo, or the selection is not empty.
bool has_targets(const ViewScope& scope);
// Asks, as building the tree does, for the answers that items wait on (whether each recent
// library is a folder), without building it.
void ask_what_items_wait_on(const panels::SidebarScope& scope, kit::Context& ctx);

}  // namespace zorva::ui::menubar::parts
