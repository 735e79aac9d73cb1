// Snapping a dragged or resized cell to the printable area, the other cells or the page grid.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "clamp.h"
#include "zorva/print/layout.h"
#include "zorva/print/numbers.h"

namespace zorva::print::layout {
namespace {

// Bounds the work for a long side. At the finest grid of 0.05 it covers 200 in; beyond that the
// inner lines stop, but the far edge is still added.
constexpr double MAX_GRID_LINES = 4000;

bool all_finite(const Rect& r, double t) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h) && std::isfinite(t);
}

// The lines from `start` every g up to `start + length`, then the far edge itself.
void grid_lines(std::vector<double>& out, double start, double length, double g) {
    // A side of 8 with a grid of 0.25 gives n = 32, so 33 lines, and the far edge makes 34. When
    // the grid divides the side evenly, that edge is listed twice, which does no harm to a nearest
    // search.
    const double n = std::min(std::floor(length / g), MAX_GRID_LINES);
    for (double k = 0; k <= n; ++k) out.push_back(start + g * k);
    out.push_back(start + length);
}

// The shift of the smaller of the near and far edge to a candidate within t, near edge first.
double best_shift(std::span<const double> candidates, double near_edge, double far_edge, double t) {
    std::optional<double> best;
    for (const double c : candidates) {
        for (const double d : {c - near_edge, c - far_edge})
            if (std::fabs(d) <= t && (!best || std::fabs(d) < std::fabs(*best))) best = d;
    }
    // Nothing within reach and an exact hit both give 0, so the cell stays where it is.
    return best.value_or(0.0);
}

}  // namespace

PrintResult<Candidates> Layout::candidates(std::uint32_t on, std::uint32_t excluded, Snap mode,
                                                          double g) const {
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    const Rect& p = *area;
    Candidates out;
    switch (mode) {
    case Snap::Off: break;
    case Snap::Cells:
        out.xs = {p.x, p.x + p.w};
        out.ys = {p.y, p.y + p.h};
        for (const Cell& c : cells) {
            // The cell being edited is left out because it would otherwise snap back to its own
            // old edges.
            if (c.page != on || c.id == excluded) continue;
            out.xs.push_back(c.rect.x);
            out.xs.push_back(c.rect.x2());
            out.ys.push_back(c.rect.y);
            out.ys.push_back(c.rect.y2());
        }
        break;
    case Snap::Grid:
        // The grid size is checked in this mode alone, so callers may pass any value with the
        // others. The lower limit also keeps the division in grid_lines away from zero.
        if (!in_range(g, 0.05, 10)) return std::unexpected(range_error("grid size", 0.05, 10));
        grid_lines(out.xs, p.x, p.w, g);
        grid_lines(out.ys, p.y, p.h, g);
        break;
    }
    return out;
}

// Returns the line itself and not a shift, so the caller gets the candidate's exact value. The
// strict comparison keeps the earlier of two equally near lines, and a negative t matches none.
std::optional<double> snap_edge(std::span<const double> candidates, double v, double t) {
    std::optional<double> best;
    for (const double c : candidates)
        if (std::fabs(c - v) <= t && (!best || std::fabs(c - v) < std::fabs(*best - v))) best = c;
    return best;
}

// The candidate lines of the cell's page without the cell itself, and the tolerance used.
PrintResult<std::pair<Candidates, double>> Layout::snap_lines(std::uint32_t id, const Rect& r, Snap mode,
                                                                             double g, double tolerance) const {
    if (!all_finite(r, tolerance)) return invalid("rectangle must be finite");
    const auto c = cell(id);
    if (!c) return failure(base::ErrorKind::NotFound, fmt::format("no cell {}", id));
    auto lines = candidates(c->page, id, mode, g);
    if (!lines) return std::unexpected(lines.error());
    // A negative tolerance becomes 0, so an edge snaps only when it already lies exactly on a
    // line.
    return std::pair{std::move(*lines), std::max(tolerance, 0.0)};
}

PrintResult<Rect> Layout::snap_move(std::uint32_t id, const Rect& r, Snap mode, double g,
                                                   double tolerance) const {
    const auto lines = snap_lines(id, r, mode, g, tolerance);
    if (!lines) return std::unexpected(lines.error());
    const auto area = printable();
    if (!area) return std::unexpected(area.error());
    const auto& [c, t] = *lines;
    // The axes are snapped independently. A left edge at 3.05 with a line at 3 and a tolerance of
    // 0.1 gives dx = -0.05, unless another pairing is nearer.
    const double dx = best_shift(c.xs, r.x, r.x + r.w, t);
    const double dy = best_shift(c.ys, r.y, r.y + r.h, t);
    // Clamping comes last, so staying within the printable area outranks the snap and can pull a
    // cell off the line it reached.
    return clamped_into(*area, r.x + dx, r.y + dy, r.w, r.h);
}

PrintResult<Rect> Layout::snap_resize(std::uint32_t id, const Rect& r, Snap mode, double g,
                                                     double tolerance) const {
    const auto lines = snap_lines(id, r, mode, g, tolerance);
    if (!lines) return std::unexpected(lines.error());
    const auto& [c, t] = *lines;
    // Only the right and bottom edges snap, while the top left corner stays fixed. With x 5 and w
    // 2.27 the edge at 7.27 reaches a line at 7.3, and the width becomes 2.3.
    const double right = snap_edge(c.xs, r.x + r.w, t).value_or(r.x + r.w);
    const double bottom = snap_edge(c.ys, r.y + r.h, t).value_or(r.y + r.h);
    // The floor of 0.1 also catches an edge dragged past the opposite one, which would give a
    // negative size. The result is not clamped to the printable area.
    return Rect{r.x, r.y, std::max(right - r.x, 0.1), std::max(bottom - r.y, 0.1)};
}

}  // namespace zorva::print::layout
