#pragma once
// The filmstrip under the loupe and the culling views: the quick filter on top, one
// fixed-width cell per visible photo below, scrolled sideways. The strip's offset and cell
// places are kept in f64 (100,000 photos are 12 million points wide); the toolkit only ever
// sees the viewport.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/context_menu/context_menu.h"

namespace zorva::ui::panels::grid {
struct BrowseState;
}

namespace zorva::ui::panels::detail {

// What the strip is given: the scope of the photo menu its cells open, and the browse state
// that keeps its offset.
struct FilmScope : grid::MenuScope {
    FilmScope(const grid::MenuScope& menu, grid::BrowseState& browse) : grid::MenuScope(menu), browse(browse) {}
    // From the whole application, for the callers that still hold it.
    FilmScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    grid::BrowseState& browse;
};

// Draws the strip into `band` and acts on its clicks.
void filmstrip(const FilmScope& scope, kit::Ui& ui, kit::Rect band);

namespace film {

inline constexpr double CELL_WIDTH = 120;
// Cells further than this outside the viewport are neither laid out nor asked for.
inline constexpr double NEAR_MARGIN = 480;
inline constexpr std::size_t NAME_CHARACTERS = 13;

// The file name without its last extension, cut to 13 characters with "…" after it.
std::string shown_name(std::string_view file_name);

// The cells [first, last) within the margin of the viewport [offset, offset + view).
struct CellSpan {
    std::size_t first = 0, last = 0;
    bool operator==(const CellSpan&) const = default;
};
CellSpan cells_near(double offset, double view, std::size_t count);

// The offset that shows cell `index`: the same offset while the cell is wholly in view,
// else the one centring it; clamped to the content.
double follow_offset(double offset, double view, std::size_t index, std::size_t count);
// `offset` kept within the content of `count` cells in a viewport `view` wide.
double clamped_offset(double offset, double view, std::size_t count);

// The selection mode of a click outside Compare: Command toggles before Shift ranges.
std::string_view select_mode(kit::Modifiers modifiers);

}  // namespace film
}  // namespace zorva::ui::panels::detail
