// The layout document: validation, lookups, grid slots, page counts, automatic layout and
// refitting after a page change.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "clamp.h"
#include "zorva/print/layout.h"
#include "zorva/print/numbers.h"
#include "zorva/print/packing.h"

namespace zorva::print::layout {
namespace {

constexpr double MIN_CELL = 0.1;
// Lets a 0.1 in cell pass when arithmetic has left it a hair short; messages still quote MIN_CELL.
constexpr double MIN_CELL_WITH_TOLERANCE = 0.099999;

// Keeps the grid arithmetic free of division by zero and of huge slot lists, even on a layout that
// validate() has not seen.
std::uint32_t clamped_count(std::uint32_t n) { return std::clamp<std::uint32_t>(n, 1, MAX_GRID); }

bool is_package(Style s) { return s == Style::PicturePackage || s == Style::CustomPackage; }

}  // namespace

// Checks a cell's own numbers first, then its place in the area, with EPS of slack on each side.
PrintResult<void> Layout::check_rect(const Rect& r, const Rect& area) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h) ||
        r.w < MIN_CELL_WITH_TOLERANCE || r.h < MIN_CELL_WITH_TOLERANCE)
        return invalid(fmt::format("cells must be at least {} in wide and tall", number_text(MIN_CELL)));
    // Stated as what must hold and then negated, so a sum that overflows to infinity is refused as
    // well.
    if (!(r.x >= area.x - EPS && r.y >= area.y - EPS && r.x + r.w <= area.x + area.w + EPS &&
          r.y + r.h <= area.y + area.h + EPS))
        return invalid("a cell lies outside the printable area");
    return {};
}

// Checks the settings first and the cells last. The only change it makes is to next_id, after
// every check has passed, so a refused layout stays as it was.
PrintResult<void> Layout::validate() {
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    if (!in_range(spacing, 0, 10)) return std::unexpected(range_error("spacing", 0, 10));
    if (grid.columns < 1 || grid.columns > MAX_GRID || grid.rows < 1 || grid.rows > MAX_GRID)
        return invalid(fmt::format("columns and rows must be 1 to {}", MAX_GRID));
    if (!in_range(grid.spacing_x, 0, 10)) return std::unexpected(range_error("column spacing", 0, 10));
    if (!in_range(grid.spacing_y, 0, 10)) return std::unexpected(range_error("row spacing", 0, 10));
    // The grid is checked whatever the style, except that SingleImage yields the printable area as
    // its one slot.
    const auto slots = grid_rects_for(*area);
    if (!slots) return std::unexpected(slots.error());
    for (const Rect& slot : *slots)
        if (slot.w < MIN_CELL || slot.h < MIN_CELL) return invalid("the grid leaves cells smaller than 0.1 in");
    // Tested before the loop, so an oversized document costs no walk through its cells.
    if (cells.size() > MAX_CELLS) return too_large(fmt::format("at most {} cells", MAX_CELLS));
    if (pages < 1 || pages > MAX_PAGES) return invalid(fmt::format("pages must be 1 to {}", MAX_PAGES));
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t largest = 0;
    for (const Cell& c : cells) {
        if (!seen.insert(c.id).second) return invalid(fmt::format("duplicate cell id {}", c.id));
        // Pages count from 0 here and from 1 in the message; the widening keeps the + 1 from
        // wrapping.
        if (c.page >= pages)
            return invalid(fmt::format("cell {} is on page {} but the layout has {} pages", c.id,
                                               std::uint64_t{c.page} + 1, pages));
        if (auto ok = check_rect(c.rect, *area); !ok) return ok;
        largest = std::max(largest, c.id);
    }
    // One above the largest id, or that id itself where adding 1 would wrap to 0.
    const std::uint32_t above =
        cells.empty() ? 1 : largest == std::numeric_limits<std::uint32_t>::max() ? largest : largest + 1;
    // Only ever raised: with ids 3 and 7, a next_id of 5 becomes 8, while 12 stays 12.
    next_id = std::max(next_id, above);
    return {};
}

// A linear search that returns the first match; validate() is what refuses duplicate ids.
PrintResult<std::size_t> Layout::index(std::uint32_t id) const {
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].id == id) return i;
    return failure(base::ErrorKind::NotFound, fmt::format("no cell {}", id));
}

// Returns a copy, so changing it leaves the layout alone.
std::optional<Cell> Layout::cell(std::uint32_t id) const {
    const auto i = index(id);
    if (!i) return std::nullopt;
    return cells[*i];
}

std::vector<Cell> Layout::cells_on_page(std::uint32_t on) const {
    std::vector<Cell> out;
    for (const Cell& c : cells)
        if (c.page == on) out.push_back(c);
    return out;
}

PrintResult<std::vector<Rect>> Layout::grid_rects() const {
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    return grid_rects_for(*area);
}

// Slots run row by row from the top left. The area comes from the caller, so validate() can reuse
// the one it has already obtained.
PrintResult<std::vector<Rect>> Layout::grid_rects_for(const Rect& p) const {
    if (style == Style::SingleImage) return std::vector<Rect>{p};
    const std::uint32_t cols = clamped_count(grid.columns), rows = clamped_count(grid.rows);
    // Gaps lie only between cells: 8 in across 3 columns with 0.25 in gaps leaves 7.5, so 2.5
    // each.
    const double cw = (p.w - grid.spacing_x * (cols - 1)) / cols;
    const double ch = (p.h - grid.spacing_y * (rows - 1)) / rows;
    if (!(cw > 0 && ch > 0)) return invalid("the grid spacing leaves no room for cells");
    double x0 = p.x, y0 = p.y, sw = cw, sh = ch;
    if (grid.keep_square) {
        const double s = std::min(cw, ch);
        // Shrinking to squares frees (cw - s) for each column; half of the total goes in front,
        // which centres the block while the gaps keep their width. Two 3 by 2 cells side by side
        // become 2 by 2 and start 1 in further right.
        x0 = p.x + (cw - s) * cols / 2;
        y0 = p.y + (ch - s) * rows / 2;
        sw = sh = s;
    }
    std::vector<Rect> out;
    out.reserve(std::size_t{cols} * rows);
    for (std::uint32_t j = 0; j < rows; ++j)
        for (std::uint32_t k = 0; k < cols; ++k)
            out.push_back({x0 + (sw + grid.spacing_x) * k, y0 + (sh + grid.spacing_y) * j, sw, sh});
    return out;
}

std::uint32_t Layout::page_count(std::size_t photos) const {
    // No photos still make one page.
    const std::size_t n = std::max<std::size_t>(photos, 1);
    switch (style) {
    case Style::PicturePackage:
    // The document fixes the page count of packages, so the number of photos plays no part.
    case Style::CustomPackage: return pages == 0 ? 1 : pages;
    case Style::SingleImage: break;
    case Style::ContactSheet: {
        const std::size_t per_page = std::size_t{clamped_count(grid.columns)} * clamped_count(grid.rows);
        // Rounded up: 10 photos on a 3 by 3 grid need 2 pages.
        const std::size_t count = (n + per_page - 1) / per_page;
        return static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
    }
    }
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// Packs the cells again by their present sizes. Their ids and their order in the list stay, and a
// failure leaves the cells and the page count unchanged.
PrintResult<void> Layout::auto_layout() {
    if (!is_package(style)) return invalid("cells exist only in the Picture Package and Custom Package styles");
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    std::vector<Item> items;
    items.reserve(cells.size());
    for (const Cell& c : cells) items.push_back({c.rect.w, c.rect.h});
    const auto placed = pack(items, *area, true, spacing);
    if (!placed) return std::unexpected(placed.error());
    std::uint32_t highest = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Relies on pack() giving its results in the order of the items, one for each cell.
        cells[i].rect = (*placed)[i].rect;
        cells[i].page = (*placed)[i].page;
        highest = std::max(highest, cells[i].page);
    }
    // Page numbers start at 0, so the count is one more than the highest.
    pages = cells.empty() ? 1 : highest + 1;
    return {};
}

// Brings cells back into the area after it has changed, without moving them to another page or
// checking for overlaps.
PrintResult<void> Layout::fit_cells() {
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    const Rect& p = *area;
    for (Cell& c : cells) {
        Rect& r = c.rect;
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) continue;
        // Width and height are cut separately, so a cell larger than the area can change its
        // proportions.
        r = clamped_into(p, r.x, r.y, std::min(r.w, p.w), std::min(r.h, p.h));
    }
    return {};
}

}  // namespace zorva::print::layout
