/*
 * Computes where each photo of the grid goes, in content coordinates, without drawing anything.
 * One pass moves down the groups, laying out square or justified rows until it is past the part
 * asked for, and from there on only adds estimated heights, so the scroll height exists before all
 * rows do. The other functions read the finished rows: to step to the photo above or below, to
 * find the rows within a band, and to turn cells into screen rectangles and the gaps between them.
 * They count on rows being in ascending order both by photo index and by position.
 */
#include "zorva/ui/panels/grid/layout.h"

#include <algorithm>
#include <cmath>

#include "zorva/base/orientation.h"
#include "zorva/catalog/catalog.h"

namespace zorva::ui::panels::grid {
namespace {

constexpr double TOP = 4;
constexpr double LEFT = 4;
constexpr double HEADER = 40;
constexpr double AFTER_GROUP = 8;
constexpr double PHOTO_GAP = 6;

// State of one layout pass. `y` is the top of whatever comes next, and each step must leave it
// there, gap included.
struct Builder {
    const AspectAt& aspect;
    double width, thumb;
    Reach reach;
    GridLayout out;
    double y = TOP;
    // The full justified rows laid out (a group's last row keeps the target height), for
    // the estimate.
    double full_pitches = 0;
    std::size_t full_rows = 0, full_photos = 0;

    // `std::max` with NaN as its first argument returns the NaN, hence the separate test. The
    // floor of 0.05 keeps the sum of a row above zero, so the division by it is sound.
    static double usable(float aspect) { return std::isnan(aspect) ? 0.05 : std::max<double>(aspect, 0.05); }

    // Past the reach: below its bottom, and one row past the row of its photo.
    bool done(std::size_t next) {
        // Once true it stays true: later groups are only estimated, and `exact_bottom` keeps the
        // value of the first stop. `next` is the first photo not yet laid out.
        if (!out.complete) return true;
        const auto& rows = out.rows;
        if (y <= reach.bottom || next <= reach.index || rows.size() < 2 || rows[rows.size() - 2].end <= reach.index)
            return false;
        out.complete = false;
        out.exact_bottom = y;
        return true;
    }

    // The rows of the `n` photos ending a group, not laid out: a square grid's exactly; in
    // a justified one full rows as wide as those so far, and a last row at the target height.
    void estimate(std::size_t n, std::size_t columns, bool square) {
        // Leaves `cells` and `rows` alone and only moves `y`. Squares: 10 photos in 4 columns at
        // width 403 have cells of 100 and a pitch of 101, so 3 rows add 303.
        if (n == 0) return;
        const double n_columns = static_cast<double>(columns);
        if (square) {
            y += ((width - (n_columns - 1)) / n_columns + 1) * std::ceil(static_cast<double>(n) / n_columns);
            return;
        }
        // Used until a full row exists, taking photos as 1.5 wide. At width 1000 and target 200
        // that is 3 per row with a pitch of 206, so 10 photos take 4 rows and 824. After that the
        // averages of the rows already laid out replace the guess.
        double per_row = std::max(1.0, std::floor(width / (thumb * 1.5))), pitch = thumb + PHOTO_GAP;
        if (full_rows > 0) {
            per_row = std::max(1.0, static_cast<double>(full_photos) / static_cast<double>(full_rows));
            pitch = full_pitches / static_cast<double>(full_rows);
        }
        y += pitch * (std::ceil(static_cast<double>(n) / per_row) - 1) + thumb + PHOTO_GAP;
    }

    void square_group(std::size_t start, std::size_t end, std::size_t columns) {
        const double cell = (width - static_cast<double>(columns - 1)) / static_cast<double>(columns);
        const double pitch = cell + 1;
        for (std::size_t s = start; s < end; s += columns) {
            if (done(s)) return estimate(end - s, columns, true);
            const std::size_t k = std::min(end, s + columns);
            // Cells are indexed by photo, so photos skipped between groups get default cells.
            // Groups must come in ascending order, or this resize would cut off cells already
            // placed.
            out.cells.resize(k);
            for (std::size_t i = s; i < k; ++i) {
                const double x = LEFT + pitch * static_cast<double>(i - s);
                out.cells[i] = {x, y, x + cell, y + cell};
            }
            out.rows.push_back({s, k, y, y + cell});
            y += pitch;
        }
    }

    // Justified rows: photos join a row until its height at the full width is at most the
    // target. A photo whose gap would leave the row no height (a very narrow grid) starts
    // the next row instead, the row ending at the target height like a last row.
    void photo_group(std::size_t start, std::size_t end, std::size_t columns) {
        std::size_t s = start;
        std::vector<double> shown;
        while (s < end) {
            if (done(s)) return estimate(end - s, columns, false);
            double sum = 0;
            double h = thumb;
            std::size_t k = s;
            shown.clear();
            while (true) {
                // Width 1000, target 200, all aspects 1.5: one photo would be 667 high, two 331,
                // three 220 and four (1000 - 18) / 6 = 163.7, which ends the row. Each is then
                // 245.5 wide, and with the three gaps they fill the 1000 exactly.
                const double a = usable(aspect(k));
                const double next_sum = sum + a;
                const double next_h = (width - PHOTO_GAP * static_cast<double>(k - s)) / next_sum;
                // The first photo of a row is always taken, so each row advances by at least one
                // photo and the outer loop ends.
                if (k > s && next_h <= 0) {
                    h = thumb;
                    break;
                }
                shown.push_back(a);
                sum = next_sum;
                h = next_h;
                ++k;
                if (h <= thumb) break;
                // Tested after the height, so a last row that happens to fill the width stays
                // justified; only a short one falls back to the target height.
                if (k >= end) {
                    h = thumb;
                    break;
                }
            }
            double x = LEFT;
            out.cells.resize(k);
            for (std::size_t i = s; i < k; ++i) {
                const double w = h * shown[i - s];
                out.cells[i] = {x, y, x + w, y + h};
                x += w + PHOTO_GAP;
            }
            out.rows.push_back({s, k, y, y + h});
            y += h + PHOTO_GAP;
            if (k < end) {
                full_pitches += h + PHOTO_GAP;
                ++full_rows;
                full_photos += k - s;
            }
            s = k;
        }
    }
};

}  // namespace

// With no groups the photos form a single run without header or trailing gap. Groups reaching past
// `count` are cut to it.
GridLayout layout(std::size_t count, const AspectAt& aspect, std::span<const Group> groups, bool square, float width,
                  float thumb, const Reach& reach) {
    Builder b{aspect, std::max<double>(width, 1), thumb, reach, {}};
    // As many columns as fit at `thumb` or wider with 1 point between them: width 400 and thumb 99
    // give 401 / 100, so 4, each then stretched to 99.25. Never under one, however narrow the
    // grid.
    const std::size_t columns =
        std::max<std::size_t>(static_cast<std::size_t>(std::floor((b.width + 1) / (b.thumb + 1))), 1);
    const Group whole{0, count};
    const std::span<const Group> list = groups.empty() ? std::span<const Group>(&whole, 1) : groups;
    for (const Group& g : list) {
        const std::size_t start = std::min(g.start, count);
        // `g.count` is limited before it is added, so a huge count cannot overflow the sum.
        const std::size_t end = std::min(start + std::min(g.count, count), count);
        if (!groups.empty()) {
            (void)b.done(start);
            // Every group gets a header, even an empty one or one past the reach, whose position
            // is then an estimate. The `done` call before it makes the exact part end above the
            // header and not below it.
            b.out.headers.push_back({0, b.y, b.width + 8, b.y + HEADER});
            b.y += HEADER;
        }
        if (end > start) {
            if (square) b.square_group(start, end, columns);
            else b.photo_group(start, end, columns);
        }
        if (!groups.empty() && end > start) b.y += AFTER_GROUP;
    }
    if (reach.unknown > 0) {
        // Photos beyond `count` are still to come, so the layout cannot be complete even with all
        // known ones placed.
        if (b.out.complete) {
            b.out.complete = false;
            b.out.exact_bottom = b.y;
        }
        b.estimate(reach.unknown, columns, square);
    }
    if (b.out.complete) {
        // Gives photos that belong to no group an entry too, so `cells` can be indexed by any
        // photo.
        b.out.cells.resize(count);
        b.out.exact_bottom = b.y;
    }
    b.out.height = b.y;
    // `b.out` is a member, not a local variable, so without the move it would be copied.
    return std::move(b.out);
}

GridLayout layout(std::span<const float> aspects, std::span<const Group> groups, bool square, float width,
                  float thumb) {
    const AspectAt at = [&](std::size_t i) { return aspects[i]; };
    return layout(aspects.size(), at, groups, square, width, thumb, Reach{});
}

// Picks the photo in the next or previous row whose centre is closest across. Nothing is returned
// at the first or last laid-out row, or for a photo that is in no row.
std::optional<std::size_t> vertical_neighbor(const GridLayout& layout, std::size_t index, bool down) {
    const auto& rows = layout.rows;
    const auto after = std::upper_bound(rows.begin(), rows.end(), index,
                                        [](std::size_t i, const GridRow& row) { return i < row.start; });
    if (after == rows.begin()) return std::nullopt;
    const auto row = std::prev(after);
    // The row found is the last one starting at or before `index`; a photo between two groups can
    // still lie past its end.
    if (index >= row->end) return std::nullopt;
    if (!down && row == rows.begin()) return std::nullopt;
    const auto target = down ? std::next(row) : std::prev(row);
    if (target == rows.end()) return std::nullopt;
    if (index >= layout.cells.size()) return std::nullopt;
    const double reference = layout.cells[index].center_x();
    std::optional<std::size_t> best;
    double best_distance = 0;
    for (std::size_t i = target->start; i < target->end && i < layout.cells.size(); ++i) {
        if (layout.cells[i].is_empty()) continue;
        const double d = std::abs(layout.cells[i].center_x() - reference);
        // A strict comparison, so on a tie the left photo stays: from a centre of 150, centres 100
        // and 200 give the one at 100.
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// A half-open range of row indices; both are equal when no row is in the band. Rows that merely
// touch it count: with rows 4 to 104, 105 to 205 and 206 to 306, the band 110 to 206 gives {1, 3}.
std::pair<std::size_t, std::size_t> rows_in_band(const GridLayout& layout, double top, double bottom) {
    const auto& rows = layout.rows;
    const auto first =
        std::partition_point(rows.begin(), rows.end(), [&](const GridRow& row) { return row.bottom < top; });
    const auto last = std::partition_point(first, rows.end(), [&](const GridRow& row) { return row.top <= bottom; });
    return {static_cast<std::size_t>(first - rows.begin()), static_cast<std::size_t>(last - rows.begin())};
}

// The scroll offset is taken off in double before narrowing to float. Far down a long grid a float
// would already have lost fractions of a point.
ScreenRect on_screen(const CellRect& rect, ScreenOrigin origin, double offset) {
    return {origin.x + static_cast<float>(rect.x0), origin.y + static_cast<float>(rect.y0 - offset),
            origin.x + static_cast<float>(rect.x1), origin.y + static_cast<float>(rect.y1 - offset)};
}

// Expects the cells row by row and left to right. With area 0 to 100 both ways and cells 10 to 40
// and 45 to 90 across, both 10 to 50 down, it returns the strip above, the gaps 0 to 10, 40 to 45
// and 90 to 100 beside them, and the strip below. No cells give the whole area.
std::vector<ScreenRect> uncovered(ScreenRect area, std::span<const ScreenRect> cells) {
    std::vector<ScreenRect> out;
    const auto add = [&](float x0, float y0, float x1, float y1) {
        if (x0 < x1 && y0 < y1) out.push_back({x0, y0, x1, y1});
    };
    float y = area.y0;
    for (std::size_t i = 0; i < cells.size();) {
        const float top = cells[i].y0, bottom = cells[i].y1;
        add(area.x0, y, area.x1, top);
        float x = area.x0;
        // Cells of one row are recognised by exactly equal edges, which holds when all went
        // through `on_screen` with the same origin and offset.
        for (; i < cells.size() && cells[i].y0 == top && cells[i].y1 == bottom; ++i) {
            add(x, top, cells[i].x0, bottom);
            x = std::max(x, cells[i].x1);
        }
        add(x, top, area.x1, bottom);
        y = std::max(y, bottom);
    }
    add(area.x0, y, area.x1, area.y1);
    return out;
}

// Width over height as displayed, after orientation and crop. An unknown photo counts as 1.5, and
// sizes of 0 are raised to 1.
float aspect_of(const catalog::model::Photo* photo) {
    if (!photo) return 1.5f;
    double w = std::max<std::uint32_t>(photo->width, 1);
    double h = std::max<std::uint32_t>(photo->height, 1);
    const auto& settings = *photo->develop;
    // The swap comes before the crop, whose fractions apply to the turned picture: 6000 by 4000 on
    // its side is 4000 by 6000, and keeping the middle half of the height gives 4000 / 3000, about
    // 1.33.
    if (base::exchanges_width_height(settings.orientation)) std::swap(w, h);
    const auto& r = settings.crop.geometry.rect;
    w *= r.x1 - r.x0;
    h *= r.y1 - r.y0;
    return static_cast<float>(w / std::max(h, 0.001));
}

}  // namespace zorva::ui::panels::grid
