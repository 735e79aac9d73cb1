#pragma once
// The context menus of the sidebar's folder rows as data: the Local folder menu, the library
// folder menu and the disk row's menu, each entry with what it does; then drawn into the open
// menu every frame. Nothing here changes the library before a prompt or confirmation says so.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/catalog/folders/tree.h"
#include "zorva/json/boxed.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

namespace folder_menus {

// What an entry does when clicked.
struct Act {
    enum class Kind : std::uint8_t {
        Run,           // `id` with `params`; its failure shows as the error toast
        Prompt,        // the one-field prompt: `title`, `field`, `text`, then `id` with `params` + `key`
        MoveFolder,    // a folder picker, then "folder.move" of `path` into the choice
        Reveal,        // `path` in the file manager; a failure shows as the error toast
        MoveSelected,  // the selection into `path`, its outcome as a toast naming `name`
        Remove,        // the remove confirmation: `path`, `name`, `count`, `disk`
        Synchronize,   // the folder scan of `path` labelled `name`, a whole disk when `disk`
        Label,         // the "Set Color Label" submenu for the folder `path`
    };
    Kind kind = Kind::Run;
    std::string id;
    zorva::json::Boxed params = zorva::json::Boxed::object();
    std::string path, name, title, field, text, key;
    std::uint64_t count = 0;
    bool disk = false;
    bool operator==(const Act&) const = default;
};

struct Entry {
    bool separator = false;
    std::string label;  // translated
    std::string name;   // registered on the entry, when not empty
    std::string hover;
    Act act;
    bool operator==(const Entry&) const = default;
};

// The menu of a row in a Local tree.
std::vector<Entry> local_entries(const SidebarScope& scope, std::string_view path, std::string_view label, float indent,
                                 bool temporary_root);
// The menu of an ordinary library folder row.
std::vector<Entry> library_entries(const SidebarScope& scope, const catalog::folders::FolderNode& node,
                                   std::string_view short_label, std::string_view name);
// The menu of a library folder row: a disk's own, none for "/", else the library folder menu.
std::vector<Entry> row_entries(const SidebarScope& scope, const catalog::folders::FolderNode& node);

// Carries out a chosen entry (not the label submenu, which acts as it is drawn); a folder picker
// or a sync it starts finishes in the context `ctx`.
void perform(const SidebarScope& scope, kit::Context& ctx, const Act& act);
// After the folder picker of "Move Folder To…": "folder.move" of `path` into the first choice.
void move_folder_chosen(const SidebarScope& scope, std::string_view path, const std::vector<std::string>& chosen);

// "Rename “{x}”", "New Folder in “{x}”", "Moved; {x} photo(s) relinked" in `language`.
std::string rename_title_in(i18n::Locale language, std::string_view x);
std::string new_folder_title_in(i18n::Locale language, std::string_view x);
std::string relinked_text_in(i18n::Locale language, std::string_view x);

}  // namespace folder_menus

// Attaches the menu of a library folder row to `response`.
void row_menu(const SidebarScope& scope, kit::Ui& ui, const kit::Response& response, const catalog::folders::FolderNode& node);
// Attaches the Local folder menu to `response`.
void local_menu(const SidebarScope& scope, kit::Ui& ui, const kit::Response& response, std::string_view path,
                std::string_view label, float indent, bool temporary_root);

}  // namespace zorva::ui::panels::left
