#pragma once
// The menu tree: the six top-level menus, built anew from the menu entries, the fixed layout
// lists and the dynamic submenus whenever asked; the item states and labels; the in-window
// menu bar and the runner every menu's chosen item goes through.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/menus/node_text.h"

namespace zorva::ui {
struct ViewScope;
class ZorvaApp;
}
namespace zorva::ui::kit {
class Ui;
}
namespace zorva::ui::menus {
struct MenuEntry;
}
namespace zorva::ui::i18n {
class Locale;
}

namespace zorva::ui::menubar {

struct MenuNode {
    enum class Kind { separator, submenu, item };
    Kind kind = Kind::separator;
    NodeText label;                      // English; submenus and items
    std::vector<MenuNode> children;      // submenus
    NodeText id;                         // items
    std::optional<std::string> params;   // items: compact JSON text; none when null
    std::optional<std::string> shortcut;
    bool enabled = false;
    std::optional<bool> checked;         // present for a toggle

    static MenuNode separator() { return {}; }
    static MenuNode submenu(NodeText label, std::vector<MenuNode> children);
    // "id" when params are none, else "id|{params}".
    static std::string key(std::string_view id, const std::optional<std::string>& params);
    // Keys in the order kind, id, params, label, shortcut, enabled, checked, children; absent
    // ones left out.
    nlohmann::json to_json() const;
};

using Tree = std::vector<std::pair<std::string, std::vector<MenuNode>>>;

// The tree as the control channel serves it: [{"label": title, "children": [nodes]}].
nlohmann::json tree_json(const Tree& tree);

// An item; null params are none (the key is the bare id). The id is copied; the label is
// owned, or borrowed when given as `NodeText::borrowed`.
MenuNode item(std::string_view id, const nlohmann::json& params, NodeText label,
              std::optional<std::string> shortcut, bool enabled, std::optional<bool> checked);

// File, Edit, View, Photo, Window, Help, in that order, from the current menu entries.
Tree menu_bar(ZorvaApp& app);
// The same from the given entries, in their order.
Tree menu_bar(ZorvaApp& app, std::vector<menus::MenuEntry> entries);
// A top-level menu's layout: command ids, "---" for a separator, "@" and a title for a
// submenu. Empty for other titles.
std::span<const std::string_view> layout(std::string_view title);
// Whether a command is shown in the menus now.
bool host_supports(const ViewScope& scope, std::string_view id);
// Without empty submenus and leading, trailing or doubled separators.
std::vector<MenuNode> tidy(std::vector<MenuNode> nodes);

// One entry as its item: live shortcut and label, params none, the check mark of `checked`.
MenuNode node(ZorvaApp& app, const menus::MenuEntry& entry);
// The toggle state an item shows; none for an item that is no toggle.
std::optional<bool> checked(ZorvaApp& app, std::string_view id);
// The children a submenu computes from the current state; none for titles without any.
std::optional<std::vector<MenuNode>> expanded(ZorvaApp& app, std::string_view title);
// "Delete 3 Photos" and the other counted and undo labels in `language`: `id` is
// "photo.delete", "dialog.rename", "photo.virtualCopy", "edit.undo" or "edit.redo"; none for
// other ids.
std::optional<std::string> live_label(i18n::Locale language, std::string_view id, std::string_view value);

// The text an item shows: translated, but for the names users and the file system gave
// (export presets, label sets, albums, recent libraries, metadata presets).
std::string display_item_label(std::string_view id, const nlohmann::json& params, std::string_view label);
// As above for a node's params text, read only for the items whose label depends on it: the
// rows of an open menu are labelled every frame.
std::string display_item_label(const MenuNode& item);
// Runs a chosen menu item (null params as an empty object) as the user's command (a failure
// shows as the error toast): its result or the error text. Rating, flag and label items aim
// at the photo Compare or Survey shows and advance after it when asked; deleting and
// emptying Recently Deleted ask first.
std::expected<nlohmann::json, std::string> run_item(const ViewScope& scope, std::string_view id, nlohmann::json params);

// The in-window menu bar drawn in at most `width` points of `ui`: the six titles, or one
// "Menu" button when they do not fit; runs the item chosen. The width it used.
float show_in_window(ZorvaApp& app, kit::Ui& ui, float width);
// The width the six titles need.
float bar_width(kit::Ui& ui);

}  // namespace zorva::ui::menubar
