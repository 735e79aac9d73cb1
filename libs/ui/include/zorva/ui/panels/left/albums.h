#pragma once
// The Albums section's body: album folders, albums, smart albums and the quick collection as
// a tree, one level at a time, with open states kept in the UI context's memory; the "+" menu
// of the section's header; and the context menu of every album row.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/catalog/model/album.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::rules {
struct Problem;
}
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::i18n {
class Locale;
}

namespace zorva::ui::panels::left {

using catalog::model::AlbumId;

// Every parent (none: the top level) with its albums in display order, as the caches keep it.
using AlbumChildren = std::unordered_map<std::optional<AlbumId>, std::vector<catalog::model::Album>>;

// Rows are drawn down to this indent: 16 points a level, so 65 levels.
inline constexpr float ALBUM_INDENT_LIMIT = 1024;

// The rows of `parent`'s albums and, below each open folder, its own; `reveal` holds folders
// that must be open (a pending reveal's ancestors), empty otherwise. Rows out of view cost
// nothing each (see level_rows.h).
void albums_tree(const SidebarScope& scope, kit::Ui& ui, const AlbumChildren& children, std::optional<AlbumId> parent,
                 std::span<const AlbumId> reveal, float indent);
// The whole tree from the top level, with this frame's reveal.
void albums_rows(const SidebarScope& scope, kit::Ui& ui);
// The entries of the section header's "+" menu, inside the open menu.
void new_album_menu(const SidebarScope& scope, kit::Ui& menu);

// The album that B adds to: the session's target while the catalog has it, else the quick
// collection, else none.
std::optional<AlbumId> shown_target(const SidebarScope& scope);
// A smart album row's hover text: what its filter holds, then the rules that need fixing.
std::string smart_album_hover(const catalog::Catalog& catalog, const catalog::model::Album& album,
                              std::span<const catalog::rules::Problem> problems);
// "Smart album: {}" in `language`, filled with the filter's description.
std::string smart_album_text_in(i18n::Locale language, std::string_view filter);

}  // namespace zorva::ui::panels::left
