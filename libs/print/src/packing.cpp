// Packing package cells onto pages.
#include "zorva/print/packing.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "zorva/print/numbers.h"

namespace zorva::print::layout {
namespace {

// The leader of one search. A null rect means nothing has fitted yet, and the two leftovers mean
// something only once rect is set.
struct Best {
    const Rect* rect = nullptr;
    double short_side = 0, long_side = 0;
};

// One pass over the free rectangles for a w x h item.
const Rect* best_of(const std::vector<Rect>& free, double w, double h) {
    // The returned pointer points into the caller's vector, so it must be used before that vector
    // changes.
    Best best;
    for (const Rect& r : free) {
        // EPS lets an item that is too big only by rounding error still fit, such as three thirds
        // of a width.
        if (!(w <= r.w + EPS && h <= r.h + EPS)) continue;
        // The space left over on the two axes, smaller first: a 3 x 4 item in an 8 x 10 rectangle
        // leaves 5 and 6, so s is 5 and l is 6.
        const double s = std::min(r.w - w, r.h - h);
        const double l = std::max(r.w - w, r.h - h);
        bool better = best.rect == nullptr;
        if (!better) {
            // The smallest short leftover wins. Ties within EPS fall through to the long leftover,
            // then the smaller y, then the smaller x, so that rounding noise doesn't decide a
            // placement.
            if (std::fabs(s - best.short_side) >= EPS) better = s < best.short_side;
            else if (std::fabs(l - best.long_side) >= EPS) better = l < best.long_side;
            else if (std::fabs(r.y - best.rect->y) >= EPS) better = r.y < best.rect->y;
            else better = r.x < best.rect->x - EPS;
        }
        if (better) best = {&r, s, l};
    }
    return best.rect;
}

// Rectangles that merely touch, or cross by no more than EPS, don't overlap. Without this a
// neighbour sharing an edge would be split into slivers.
bool overlaps(const Rect& r, const Rect& u) {
    return r.x < u.x2() - EPS && u.x < r.x2() - EPS && r.y < u.y2() - EPS && u.y < r.y2() - EPS;
}

// True if a lies within b, with EPS of slack on each side. Two equal rectangles contain each
// other, which occupy has to allow for.
bool contains(const Rect& b, const Rect& a) {
    return a.x >= b.x - EPS && a.y >= b.y - EPS && a.x2() <= b.x2() + EPS && a.y2() <= b.y2() + EPS;
}

}  // namespace

// Turning is a fallback: it is tried only when the item fits nowhere upright, even if turned it
// would leave less waste. The rectangle of a turned fit already has its sides swapped.
std::optional<Fit> Free::best_fit(bool allow_rotation, double w, double h) const {
    if (const Rect* r = best_of(rects, w, h)) return Fit{{r->x, r->y, w, h}, false};
    // An item that is square within EPS gains nothing from a second search.
    if (allow_rotation && !rects.empty() && std::fabs(w - h) >= EPS)
        if (const Rect* r = best_of(rects, h, w)) return Fit{{r->x, r->y, h, w}, true};
    return std::nullopt;
}

// Keeps the free space as the largest rectangles that avoid u, and these may overlap one another.
// Taking {0, 0, 3, 4} out of {0, 0, 8, 10} leaves {3, 0, 5, 10} and {0, 4, 8, 6}, which share the
// corner from (3, 4) on.
void Free::occupy(const Rect& u) {
    std::vector<Rect> split;
    split.reserve(rects.size() + 4);
    for (const Rect& r : rects) {
        if (!overlaps(r, u)) {
            split.push_back(r);
            continue;
        }
        // Up to four strips, each running the full height or width of r. A strip no wider than EPS
        // is not made.
        if (u.x > r.x + EPS) split.push_back({r.x, r.y, u.x - r.x, r.h});
        if (u.x2() < r.x2() - EPS) split.push_back({u.x2(), r.y, r.x2() - u.x2(), r.h});
        if (u.y > r.y + EPS) split.push_back({r.x, r.y, r.w, u.y - r.y});
        if (u.y2() < r.y2() - EPS) split.push_back({r.x, u.y2(), r.w, r.y2() - u.y2()});
    }
    std::vector<Rect> kept;
    kept.reserve(split.size());
    // Drops rectangles that lie inside another, as they offer no place the larger one lacks and
    // would slow later searches.
    for (std::size_t i = 0; i < split.size(); ++i) {
        bool dropped = false;
        for (std::size_t j = 0; j < split.size() && !dropped; ++j) {
            if (j == i || !contains(split[j], split[i])) continue;
            // Of two equal rectangles the earlier stays.
            const bool mutual = contains(split[i], split[j]);
            dropped = !(mutual && j > i);
        }
        if (!dropped) kept.push_back(split[i]);
    }
    rects = std::move(kept);
}

// Takes the items largest first and puts each on the first page with room, opening a page when
// none has any. The result follows the order of items, not the order of placing.
PrintResult<std::vector<Placement>> pack(std::span<const Item> items, const Rect& printable,
                                                        bool allow_rotation, double spacing) {
    // Written as !(w > 0) to refuse zero and negative sizes alike.
    if (!std::isfinite(printable.x) || !std::isfinite(printable.y) || !std::isfinite(printable.w) ||
        !std::isfinite(printable.h) || !(printable.w > 0) || !(printable.h > 0))
        return invalid("no printable area to pack into");
    if (!in_range(spacing, 0, 60)) return std::unexpected(range_error("spacing", 0, 60));
    if (items.size() > MAX_CELLS) return too_large(fmt::format("at most {} cells", MAX_CELLS));
    for (const Item& item : items) {
        if (!in_range(item.w, 0.1, 60)) return std::unexpected(range_error("cell width", 0.1, 60));
        if (!in_range(item.h, 0.1, 60)) return std::unexpected(range_error("cell height", 0.1, 60));
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Larger area first, then the longer side: 2 x 6 goes before 3 x 4. The comparisons are exact,
    // because a tolerance would make the ordering inconsistent, which sorting doesn't allow.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double area_a = items[a].w * items[a].h, area_b = items[b].w * items[b].h;
        if (area_a != area_b) return area_a > area_b;
        const double long_a = std::max(items[a].w, items[a].h), long_b = std::max(items[b].w, items[b].h);
        if (long_a != long_b) return long_a > long_b;
        return a < b;
    });

    // Each item is packed with spacing added to its right and bottom, so the area grows by the
    // same amount and the last cell can still reach the edge. Two 3.875 cells with 0.25 spacing
    // take 8.25, which fits a width of 8 + 0.25.
    const Free empty{{{printable.x, printable.y, printable.w + spacing, printable.h + spacing}}};
    std::vector<Free> pages;
    std::vector<std::optional<Placement>> placed(items.size());
    for (const std::size_t i : order) {
        const double w = items[i].w + spacing, h = items[i].h + spacing;
        std::optional<Fit> fit;
        std::size_t page = 0;
        for (; page < pages.size() && !fit; ++page) fit = pages[page].best_fit(allow_rotation, w, h);
        if (fit) {
            // The loop steps page once more after the search that succeeded, so step back to the
            // page that fitted.
            --page;
        } else {
            if (pages.size() >= MAX_PAGES) return too_large(fmt::format("the cells need more than {} pages", MAX_PAGES));
            pages.push_back(empty);
            page = pages.size() - 1;
            fit = pages[page].best_fit(allow_rotation, w, h);
            // The page is still empty here, so the item can't fit on any page.
            if (!fit)
                return invalid(fmt::format("a {} x {} in cell does not fit the printable area",
                                                   two_decimals(items[i].w), two_decimals(items[i].h)));
        }
        pages[page].occupy(fit->rect);
        // Takes the spacing off again: the placement holds the item's own size, with the sides
        // swapped if it was turned.
        const Rect cell = fit->turned ? Rect{fit->rect.x, fit->rect.y, items[i].h, items[i].w}
                                      : Rect{fit->rect.x, fit->rect.y, items[i].w, items[i].h};
        placed[i] = Placement{static_cast<std::uint32_t>(page), cell, fit->turned};
    }
    std::vector<Placement> out;
    out.reserve(items.size());
    for (const auto& p : placed) {
        if (!p) return failure(base::ErrorKind::Internal, "internal packing error");
        out.push_back(*p);
    }
    return out;
}

}  // namespace zorva::print::layout
