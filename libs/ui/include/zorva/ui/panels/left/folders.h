#pragma once
// The sidebar's two folder trees: the library's folders (Folders section: select, drop photos
// to move them, the row menu) and the folders on disk below each Local place (listed in the
// background; a click browses the folder). Also the small path operations they share.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "zorva/catalog/folders/tree.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

using catalog::folders::FolderNode;

// A Local row below this indent lists no subfolders (eight levels below its place).
inline constexpr float LOCAL_INDENT_LIMIT = 128;
// How old a Local listing may be while its rows are on screen, in seconds.
inline constexpr double SUBFOLDERS_MAX_AGE = 2;
// Hovering dragged photos this long over a closed library folder opens it.
inline constexpr double SPRING_OPEN_SECONDS = 0.7;

// The last component of the path (invalid UTF-8 replaced), or the whole path without one.
std::string folder_label(std::string_view path);

// The library folder node standing for a disk folder, with its short label: the node itself
// when it holds photos, else a made-up one (not selectable, count 0) when photos lie below.
std::optional<std::pair<FolderNode, std::string>> library_node_for(std::span<const FolderNode> nodes,
                                                                   std::string_view path);

// The library folder rows of one level and, below the open ones, of their children; rows out of
// view cost nothing each (see level_rows.h).
void folder_rows(const SidebarScope& scope, kit::Ui& ui, std::span<const FolderNode> nodes, float indent);
// Where folder_rows remembers its level widths (`remember_widths` names the tree).
kit::Id library_widths_id();

// One Local row as its place's tree draws it.
struct LocalRow {
    std::string_view root, label, path;
    float indent = 0;
    std::optional<std::string_view> current;  // the browsed folder
    bool reveal = false;                      // this tree opens the folders above `current`
    bool temporary_root = false;
};
// The row and, when open, its subfolders from the listing cache.
void folder_tree(const SidebarScope& scope, kit::Ui& ui, const LocalRow& row);

// The open state a Local row is kept under.
kit::Id local_open_id(std::string_view root, std::string_view path);
// Stores a Local row's open state.
void set_local_open(kit::Context& ctx, std::string_view root, std::string_view path, bool open);

namespace reveal_chosen {
// Opens every library folder row above `path` (not the folder itself).
void open_above(kit::Context& ctx, std::span<const FolderNode> nodes, std::string_view path);
}  // namespace reveal_chosen

// The drop hints over a library folder: "Move {n} photo{s} to “{name}”", "Already in “{name}”".
std::string drop_move_text_in(i18n::Locale language, std::uint64_t n, std::string_view name);
std::string drop_already_text_in(i18n::Locale language, std::string_view name);

}  // namespace zorva::ui::panels::left
