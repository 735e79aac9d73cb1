// Editing a package's cells: adding, moving, resizing, paging, giving a photo, restacking.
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

constexpr std::uint32_t LAST_ID = std::numeric_limits<std::uint32_t>::max();

PrintResult<void> package_only(Style s) {
    if (s == Style::PicturePackage || s == Style::CustomPackage) return {};
    return invalid("cells exist only in the Picture Package and Custom Package styles");
}

// The id a new cell gets: "nextId" (1 for 0), or, when a cell already has that one (a stuck
// "nextId" at the largest id), the smallest id no cell has, so that two cells never share one.
std::uint32_t free_id(const std::vector<Cell>& cells, std::uint32_t wanted) {
    std::unordered_set<std::uint32_t> taken;
    for (const Cell& c : cells) taken.insert(c.id);
    if (!taken.contains(wanted)) return wanted;
    // With ids 1, 2 and 4294967295 taken and 4294967295 wanted, the search passes 1 and 2 and
    // returns 3.
    std::uint32_t id = 1;
    while (taken.contains(id)) ++id;  // at most 200 cells: ends quickly
    return id;
}

}  // namespace

PrintResult<std::uint32_t> Layout::add_cell(double w, double h) {
    if (auto ok = package_only(style); !ok) return std::unexpected(ok.error());
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    const Rect& p = *area;
    if (!in_range(w, 0.1, 60)) return std::unexpected(range_error("cell width", 0.1, 60));
    if (!in_range(h, 0.1, 60)) return std::unexpected(range_error("cell height", 0.1, 60));
    if (cells.size() >= MAX_CELLS) return too_large(fmt::format("at most {} cells", MAX_CELLS));
    // EPS absorbs rounding, so that a cell meant to be exactly as large as the printable area is
    // not refused.
    if (w > p.w + EPS || h > p.h + EPS)
        return invalid(fmt::format("a {} x {} in cell is larger than the printable area ({} x {} in)",
                                           two_decimals(w), two_decimals(h), two_decimals(p.w), two_decimals(p.h)));
    // The outcome is gathered in locals, so that a refusal further down leaves the page count and
    // the cells as they were.
    std::uint32_t new_pages = pages;
    std::uint32_t on = 0;
    double x = p.x, y = p.y;
    if (pages == 0) {
        new_pages = 1;
    } else {
        bool placed = false;
        for (std::uint32_t n = 0; n < pages && !placed; ++n) {
            // Spacing is needed between cells but not after the last one, so the area and each
            // rectangle grow by it on the right and bottom only. In an 8 in wide area with 0.25
            // spacing, two 3.875 in cells take 4.125 each, exactly the grown 8.25. The top-left
            // corner of a fit is thus the cell's own.
            Free free{{{p.x, p.y, p.w + spacing, p.h + spacing}}};
            for (const Cell& c : cells)
                if (c.page == n) free.occupy({c.rect.x, c.rect.y, c.rect.w + spacing, c.rect.h + spacing});
            if (const auto fit = free.best_fit(false, w + spacing, h + spacing)) {
                on = n;
                x = fit->rect.x;
                y = fit->rect.y;
                placed = true;
            }
        }
        // No existing page has room: the cell opens a page at the end and keeps the area's
        // top-left corner. Pages count from 0, so the new page's index is the old count.
        if (!placed) {
            if (pages >= MAX_PAGES) return too_large(fmt::format("a layout holds at most {} pages", MAX_PAGES));
            new_pages = pages + 1;
            on = pages;
        }
    }
    const std::uint32_t wanted = next_id == 0 ? 1 : next_id;
    const std::uint32_t id = free_id(cells, wanted);
    pages = new_pages;
    // Stops at the largest id instead of wrapping to 0; from then on free_id finds the gaps.
    next_id = wanted == LAST_ID ? LAST_ID : wanted + 1;
    cells.push_back(Cell{id, on, {x, y, w, h}, std::nullopt});
    return id;
}

PrintResult<Rect> Layout::move_cell(std::uint32_t id, double x, double y) {
    if (auto ok = package_only(style); !ok) return std::unexpected(ok.error());
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    if (!std::isfinite(x) || !std::isfinite(y)) return invalid("position must be finite");
    const auto i = index(id);
    if (!i) return std::unexpected(i.error());
    Rect& r = cells[*i].rect;
    // The size stays and only the position is clamped, so the rectangle returned may differ from
    // the one asked for.
    r = clamped_into(*area, x, y, r.w, r.h);
    return r;
}

PrintResult<Rect> Layout::resize_cell(std::uint32_t id, const Rect& to) {
    if (auto ok = package_only(style); !ok) return std::unexpected(ok.error());
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    if (!std::isfinite(to.x) || !std::isfinite(to.y) || !std::isfinite(to.w) || !std::isfinite(to.h))
        return invalid("rectangle must be finite");
    if (!in_range(to.w, 0.1, 60)) return std::unexpected(range_error("cell width", 0.1, 60));
    if (!in_range(to.h, 0.1, 60)) return std::unexpected(range_error("cell height", 0.1, 60));
    const auto i = index(id);
    if (!i) return std::unexpected(i.error());
    const Rect& p = *area;
    Rect& r = cells[*i].rect;
    // The size is cut to the area before the position is clamped: in an area 8 in wide starting at
    // 0.25, a width of 10 at x = 1 becomes 8 at 0.25.
    r = clamped_into(p, to.x, to.y, std::min(to.w, p.w), std::min(to.h, p.h));
    return r;
}

PrintResult<void> Layout::set_cell_page(std::uint32_t id, std::uint32_t to) {
    if (auto ok = package_only(style); !ok) return ok;
    // Pages count from 0, so a layout without pages refuses every number.
    if (to >= pages) return invalid(fmt::format("the layout has {} pages", pages));
    const auto i = index(id);
    if (!i) return std::unexpected(i.error());
    // The rectangle and the stacking place are kept, so the cell may land on top of others there.
    cells[*i].page = to;
    return {};
}

// Works in every style, unlike the edits above; an empty `photo` clears the cell.
PrintResult<void> Layout::set_cell_photo(std::uint32_t id, std::optional<catalog::model::PhotoId> photo) {
    const auto i = index(id);
    if (!i) return std::unexpected(i.error());
    cells[*i].photo = photo;
    return {};
}

// The order of `cells` is the stacking order, back first. The cell moves only relative to those on
// its own page, and the other cells keep their order among themselves.
PrintResult<void> Layout::restack(std::uint32_t id, Restack request) {
    const auto found = index(id);
    if (!found) return std::unexpected(found.error());
    const std::size_t old = *found;
    std::vector<std::size_t> same_page;
    std::size_t j = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].page != cells[old].page) continue;
        if (i == old) j = same_page.size();
        same_page.push_back(i);
    }
    // At least 1, since the cell itself is counted, so c - 1 below cannot wrap.
    const std::size_t c = same_page.size();
    std::size_t e = j;
    switch (request) {
    case Restack::ToBack: e = 0; break;
    case Restack::Backward: e = j == 0 ? 0 : j - 1; break;
    case Restack::Forward: e = std::min(j + 1, c - 1); break;
    case Restack::ToFront: e = c - 1; break;
    }
    if (e == j) return {};
    const std::size_t target = same_page[e];
    // Going forward the cell lands just after the target, going backward just before it; erasing
    // it first shifts a later target down by one. With pages 0, 1, 0, 0 and the first cell sent
    // Forward, the target is index 2 and at = 2 + 1 - 1 = 2, between the other two cells of page
    // 0.
    const std::size_t at = target + (e > j ? 1 : 0) - (old < target ? 1 : 0);
    Cell moved = cells[old];
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(old));
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
    return {};
}

bool Layout::has_overlaps() const {
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t k = i + 1; k < cells.size(); ++k) {
            const Rect& a = cells[i].rect;
            const Rect& b = cells[k].rect;
            // Cells that merely touch, or overlap by no more than EPS, do not count; spacing is
            // not considered.
            if (cells[i].page == cells[k].page && a.x < b.x2() - EPS && b.x < a.x2() - EPS && a.y < b.y2() - EPS &&
                b.y < a.y2() - EPS)
                return true;
        }
    return false;
}

}  // namespace zorva::print::layout
