// Planning photos onto the cells of a print's pages, and sizing a photo inside its cell.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "zorva/print/plan.h"

namespace zorva::print::compose {

namespace {

// These styles carry their own list of cells; the others lay photos out on a grid.
bool package_style(layout::Style s) { return s == layout::Style::PicturePackage || s == layout::Style::CustomPackage; }

// ⌈v⌉ as a pixel count, beyond the range its top.
std::uint64_t ceil_px(double v) {
    // The negated test also turns NaN into 0.
    if (!(v > 0)) return 0;
    const double c = std::ceil(v);
    // The bound is the largest double below 2^64. Converting a double of 2^64 or more to the
    // integer type would be undefined.
    if (c >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(c);
}

}  // namespace

// Grid styles give each photo one slot and use as many pages as that takes. Package styles keep
// the layout's own pages and cells and repeat photos in them.
PrintResult<Plan> plan_cells(const layout::Layout& layout,
                                            std::span<const catalog::model::PhotoId> photos) {
    if (photos.empty()) return invalid("select at least one photo to print");
    if (photos.size() > MAX_PRINT_PHOTOS)
        return too_large(fmt::format("a print takes at most {} photos", MAX_PRINT_PHOTOS));
    Plan plan;
    if (!package_style(layout.style)) {
        const auto printable = layout.page.printable();
        if (!printable) return std::unexpected(printable.error());
        const auto slots = layout.grid_rects_for(*printable);
        if (!slots) return std::unexpected(slots.error());
        // At least 1, so that the division below is defined when the grid has no slots.
        const std::size_t g = std::max<std::size_t>(slots->size(), 1);
        // Rounds up: 7 photos in 3 slots make (7 + 2) / 3 = 3 pages, the last with one photo.
        const std::size_t pages = (photos.size() + g - 1) / g;
        if (pages > MAX_PRINT_PAGES)
            return too_large(fmt::format("a print is limited to {} pages; use a bigger grid or fewer photos",
                                               MAX_PRINT_PAGES));
        plan.resize(pages);
        for (std::size_t k = 0; k < pages; ++k) {
            const auto run = photos.subspan(k * g, std::min(g, photos.size() - k * g));
            // The last page may have fewer photos than slots; its remaining slots get no entry.
            for (std::size_t i = 0; i < std::min(slots->size(), run.size()); ++i) plan[k].push_back({(*slots)[i], run[i]});
        }
        return plan;
    }
    if (layout.pages > MAX_PRINT_PAGES)
        return too_large(fmt::format("a print is limited to {} pages", MAX_PRINT_PAGES));
    if (layout.cells.empty())
        return invalid("the layout has no cells; add some (print.cell.add) or use Auto Layout");
    // A layout with 0 pages still gets one, so cells on page 0 have a place.
    plan.resize(std::max<std::uint32_t>(1, layout.pages));
    for (const layout::Cell& cell : layout.cells) {
        if (cell.page >= plan.size()) return invalid("a cell is on a page the layout does not have");
        // Only a custom package uses a cell's own photo. Other cells show the first selected
        // photo, and the rest of the selection is not used here.
        const bool own = layout.style == layout::Style::CustomPackage && cell.photo;
        plan[cell.page].push_back({cell.rect, own ? *cell.photo : photos.front()});
    }
    return plan;
}

// Gives the cell's shape measured in the image's pixels. With fill it is the smallest such box
// around the image, without fill the largest inside it: for 6000 x 4000 and a square cell that is
// 6000 x 6000 or 4000 x 4000.
std::optional<Placed> place(std::uint64_t iw, std::uint64_t ih, bool fill, bool rotate, double w, double h) {
    if (iw == 0 || ih == 0 || !std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return std::nullopt;
    const auto fw = static_cast<double>(iw), fh = static_cast<double>(ih);
    const auto op = [fill](double a, double b) { return fill ? std::max(a, b) : std::min(a, b); };
    // Image pixels per unit of the cell, upright in s0 and with the cell's sides swapped in s1.
    const double s0 = op(fw / w, fh / h);
    const double s1 = op(fw / h, fh / w);
    // Turns only for a real gain, a smaller box with fill or a larger one without, so equal cases
    // stay upright. For 6000 x 4000 in a 1200 x 1800 cell without fill, s0 is 2.22 and s1 is 3.33,
    // so it turns and takes the whole image.
    const bool turned = rotate && (fill ? s1 < 0.999999999 * s0 : s1 > 1.000000001 * s0);
    const double dw = turned ? h * s1 : w * s0;
    const double dh = turned ? w * s1 : h * s0;
    Placed out{0, 0, turned};
    if (fill) {
        // The small deduction keeps rounding noise such as 4000.0000001 from becoming 4001, and
        // the maximum keeps the box from falling below the image.
        out.width = std::max(ceil_px(dw - 0.000001), iw);
        out.height = std::max(ceil_px(dh - 0.000001), ih);
    } else {
        // Stays between one pixel and the image's own size.
        out.width = std::min<std::uint64_t>(std::max<std::uint64_t>(round_px(dw), 1), iw);
        out.height = std::min<std::uint64_t>(std::max<std::uint64_t>(round_px(dh), 1), ih);
    }
    return out;
}

// Rounds the edges and takes the size as their difference, so cells that share an edge meet on the
// same pixel with no gap or overlap.
std::optional<PixelRect> cell_on_page(const layout::Rect& r, double ppi, std::uint64_t W, std::uint64_t H) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) return std::nullopt;
    const auto edge = [ppi](double v, std::uint64_t limit) { return std::min<std::uint64_t>(round_px(v * ppi), limit); };
    const std::uint64_t x0 = edge(r.x, W), x1 = edge(r.x + r.w, W);
    // A cell beyond the page has both edges held at the limit and is left out. The test also keeps
    // the unsigned subtraction below from wrapping.
    if (x1 <= x0) return std::nullopt;
    const std::uint64_t y0 = edge(r.y, H), y1 = edge(r.y + r.h, H);
    if (y1 <= y0) return std::nullopt;
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace zorva::print::compose
