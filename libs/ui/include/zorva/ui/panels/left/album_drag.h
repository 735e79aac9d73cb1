#pragma once
// Drags that end in the albums tree: an album or folder dragged from its own row (reordered
// among its siblings or moved into a folder, a closed folder springing open under it), photos
// dragged from the grid onto a regular album, and moving photos into a library folder with
// the message that reports it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Album;
}
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::i18n {
class Locale;
}

namespace zorva::ui::panels::left {

// Where a dragged album goes over a row: into the row's folder, or before the row (`before`
// is the row) or after it (`before` the next sibling of the dragged album's kind, or none
// for the end of that kind's run), among the siblings under `parent`.
struct DropPlace {
    enum class Kind : std::uint8_t { None, Into, Before, After };
    Kind kind = Kind::None;
    std::optional<catalog::model::AlbumId> parent;
    std::optional<catalog::model::AlbumId> before;
    bool operator==(const DropPlace&) const = default;
};

// `fraction`: the pointer's height in the row, 0 at its top to 1 at its bottom; `open_now`:
// the row is an open folder.
DropPlace drop_place(const catalog::Catalog& catalog, catalog::model::AlbumId dragged,
                     catalog::model::AlbumId target, float fraction, bool open_now);

// The pointer is over `row`: inside it within the list's clip, on the list's own layer, and
// not on the sticky header.
bool pointer_over_row(kit::Ui& ui, kit::Rect row);

// The dragged album over one row drawn at `indent`; `open` is given for folders with children.
// True when the folder sprang open this frame.
bool album_drag_over(const SidebarScope& scope, kit::Ui& ui, const kit::Response& row, const catalog::model::Album& target,
                     bool* open, float indent);
// "album.move" of the dragged album into `parent` (none: the top level), then the end.
void drop_album(const SidebarScope& scope, kit::Context& ctx, catalog::model::AlbumId album,
                std::optional<catalog::model::AlbumId> parent);
// Ends an album drag after its command: `error` is its failure, shown; on success the album
// is revealed on the next frame.
void finish_drop(const SidebarScope& scope, kit::Context& ctx, catalog::model::AlbumId album, std::optional<std::string> error);
// Once a frame after the panels: the label following the pointer, and the end of the drag.
void album_drag_feedback(const SidebarScope& scope, kit::Context& ctx);

// Photos dragged over a regular album's row: outlined, and added on release.
void drop_target(const SidebarScope& scope, kit::Ui& ui, const kit::Response& row, const catalog::model::Album& album);

// "photo.moveToFolder" of `ids` (none: the selection) into `folder`; the number moved, or the
// error's text. The selection and the active photo are kept inside the view.
std::expected<std::uint64_t, std::string> move_photos(const SidebarScope& scope,
                                                      const std::optional<std::vector<catalog::model::PhotoId>>& ids,
                                                      std::string_view folder);
// While "askBeforeMove" is on, opens the Move Photos confirmation for moving `ids` into
// `folder` (shown as `name`) in the open library, and says so; off, or with nothing to move, false.
bool confirm_move_first(const SidebarScope& scope, const std::vector<catalog::model::PhotoId>& ids, std::string_view folder,
                        std::string_view name);
// The same, its outcome shown as a short toast.
void move_photos_here(const SidebarScope& scope, kit::Context& ctx, const std::optional<std::vector<catalog::model::PhotoId>>& ids,
                      std::string_view folder, std::string_view name);

// "Moved {n} photo{s} to “{name}”. …", or "Already in “{name}”" for none.
std::string moved_text(std::uint64_t n, std::string_view name);
std::string moved_text_in(i18n::Locale language, std::uint64_t n, std::string_view name);
// "Added {n} photo{s} to “{name}”", then " · " and the skipped Local photos when any.
std::string added_text_in(i18n::Locale language, std::uint64_t added, std::uint64_t skipped, std::string_view name);

}  // namespace zorva::ui::panels::left
