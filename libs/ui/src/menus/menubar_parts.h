#pragma once
// The dynamic submenus by menu: each answers for its own titles, none for the others.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/menus/menubar.h"

namespace zorva::ui::menubar::parts {

using Nodes = std::vector<MenuNode>;

std::optional<Nodes> file_edit_submenu(ZorvaApp& app, std::string_view title);
std::optional<Nodes> view_submenu(ZorvaApp& app, std::string_view title);
std::optional<Nodes> photo_submenu(ZorvaApp& app, std::string_view title);

// An item without shortcut whose params are given as their compact JSON text (keys in
// ascending order): the long lists of user-named entries skip the JSON values.
MenuNode text_item(std::string_view id, std::string params, std::string label, bool enabled,
                   std::optional<bool> checked = std::nullopt);

// A "Delete Preset" or "Delete Label Set" submenu: one "dialog.deletePreset" item per name.
MenuNode delete_submenu(std::string title, std::string_view kind, std::span<const std::string> names);
// `pattern` with its first "{}" replaced by `value`.
std::string filled(std::string_view pattern, std::string_view value);
// There is an active photo, or the selection is not empty.
bool has_targets(const ZorvaApp& app);

}  // namespace zorva::ui::menubar::parts
