#pragma once
// The library sidebar, the body of the dock's "library" panel: a title strip, the My Photos
// rows, then the five sections in the sidebar layout's order with their headers, a sticky
// copy of the header under the top edge and the drop mark of a section drag, all in one list
// scrolled both ways and as wide as its widest row. Also the small operations its rows share.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/left/sidebar.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

void show(const SidebarScope& scope, kit::Ui& ui);

// The panel asked this row (its id in lower case) to scroll into view this frame.
bool scroll_asked(kit::Ui& ui, std::string_view row_id);
// The panel asked a row whose id starts with `prefix` (lower case) to scroll into view.
bool scroll_asked_within(kit::Ui& ui, std::string_view prefix);
// Scrolls the list so that `rect` (this frame's place) is inside the visible part.
void scroll_into_view(kit::Ui& ui, kit::Rect rect);
// A row outside the visible part: its 29 points kept, its name registered and its width
// noted, and nothing drawn. False when the caller must draw it.
bool out_of_sight(const SidebarScope& scope, kit::Ui& ui, std::string_view row_id, std::string_view label,
                  std::optional<std::uint64_t> count, bool marked, float indent);
// Whether a row with this count, dot and indent could be wider than the list already is (its
// label counted at 140 points, each digit of its count at 9): only then are its texts measured.
bool may_widen(const SidebarScope& scope, kit::Ui& ui, std::optional<std::uint64_t> count, bool marked, float indent);
// The row saying the section has nothing to show.
void empty_hint(kit::Ui& ui, sidebar::SidebarSection section);
// This frame's sticky header, which the rows under it ignore the pointer in.
std::optional<kit::Rect> pinned_rect(kit::Ui& ui);
// The content becomes at least this wide from the next frame on.
void note_width(kit::Ui& ui, float width);
// The right edge of the visible part of the list, when the panel has drawn it this frame.
std::optional<float> visible_right(kit::Ui& ui);
// The visible part of the list, when the panel is drawing it this frame.
std::optional<kit::Rect> viewport(kit::Ui& ui);
// Shows All Photos first when `when` holds and another source is shown.
void browse_all_photos(const ViewScope& scope, bool when);

// The same folder: equal texts, or equal catalog folder keys ("/a/b/" and "/a/b").
bool same_folder(std::string_view a, std::string_view b);

}  // namespace zorva::ui::panels::left
