// The window a zoomed render computes: the requested one, grown until every spot reaching
// into it finds its source pixels (in chains: a source under another spot pulls in that
// spot's source too) and every auto-masking dab over it finds its surroundings.
#include <algorithm>
#include <cmath>

#include "zorva/pipeline/masks/brush.h"
#include "zorva/pipeline/spots.h"

namespace zorva::pipeline::spots {

namespace {

using develop::settings::BrushStroke;
using develop::settings::SpotMode;

// Strokes with more dabs than this add no surroundings.
constexpr std::size_t MAX_WINDOW_DABS = 200'000;

// A box in output pixels. The strict comparisons in overlaps mean that boxes which merely share an
// edge do not count.
struct Area {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool finite() const { return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1); }
    bool overlaps(const Area& o) const { return x0 < o.x1 && x1 > o.x0 && y0 < o.y1 && y1 > o.y0; }
    void take_in(const Area& o) {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
    Area grown(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    Area shifted(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
};

// What a spot writes and, unless it is a fill, what it copies from.
struct SpotAreas {
    Area dest;
    std::optional<Area> source;
};

// The pointers lead into settings, so they hold only while it lives and its stroke lists stay
// unchanged.
std::vector<const BrushStroke*> auto_mask_strokes(const DevelopSettings& settings) {
    std::vector<const BrushStroke*> out;
    for (const auto& mask : settings.masks) {
        if (!mask.visible) continue;
        for (const auto& component : mask.components) {
            const auto* brush = std::get_if<develop::settings::BrushShape>(&component.shape.value);
            if (!brush) continue;
            for (const BrushStroke& stroke : brush->strokes)
                if (stroke.auto_mask) out.push_back(&stroke);
        }
    }
    return out;
}

// Gives nothing for a spot without points or with non-finite bounds. scale turns the spot's size
// into a radius in output pixels, at least 1.
std::optional<SpotAreas> areas_of(const Spot& spot, const geom::Affine& n2o, const geom::Point& origin, double scale) {
    if (spot.points.empty()) return std::nullopt;
    const double r = std::max(render_size(spot.size) * scale, 1.0);
    Area box;
    for (std::size_t i = 0; i < spot.points.size(); ++i) {
        const geom::Point p = n2o.apply(spot.points[i].x, spot.points[i].y);
        const Area at{p.x, p.y, p.x, p.y};
        if (i == 0) {
            // The first point seeds the box; starting from the default Area would pull in the
            // corner at (0, 0).
            box = at;
        } else {
            box.take_in(at);
        }
    }
    SpotAreas a;
    if (spot.mode == SpotMode::Fill) {
        // A fill reads its whole box (three radii round its points) and no source.
        a.dest = box.grown(3.0 * r);
        if (!a.dest.finite()) return std::nullopt;
        return a;
    }
    a.dest = box.grown(2.0 * r);
    if (spot.source_offset) {
        const geom::Point s = n2o.apply(spot.source_offset->x, spot.source_offset->y);
        // Only the difference from the mapped origin is a shift, since n2o may also translate.
        a.source = a.dest.shifted(s.x - origin.x, s.y - origin.y);
    } else {
        // No source is chosen yet, so the area covers every direction out to 4.2 radii, the
        // farthest distance ranked_sources tries.
        a.source = a.dest.grown(4.2 * r);
    }
    // An infinite or NaN edge must not reach take_in, where it would spoil the window for all the
    // other spots.
    if (!a.dest.finite() || !a.source->finite()) return std::nullopt;
    return a;
}

void clamp_to(Area& a, double w, double h) {
    a.x0 = std::max(a.x0, 0.0);
    a.y0 = std::max(a.y0, 0.0);
    a.x1 = std::min(a.x1, w);
    a.y1 = std::min(a.y1, h);
}

bool too_large(const Area& a) { return a.x1 - a.x0 > MAX_READ_WINDOW || a.y1 - a.y0 > MAX_READ_WINDOW; }

// One axis of the answer: the start inside the output, the length at least 1.
std::pair<std::uint64_t, std::uint64_t> axis(double lo, double hi, std::uint64_t size) {
    // Both edges round outwards: lo 10.3 and hi 20.2 in a size of 100 give start 10 and length 21
    // − 10 = 11, covering pixels 10 to 20. The limit then cuts the length at the output's end.
    const double limit = static_cast<double>(std::max<std::uint64_t>(size, 1));
    const double start = std::min(std::floor(lo), limit - 1.0);
    const double length = std::min(std::max(std::max(std::ceil(hi) - std::floor(lo), 0.0), 1.0), limit - start);
    return {static_cast<std::uint64_t>(std::max(start, 0.0)), static_cast<std::uint64_t>(std::max(length, 1.0))};
}

}  // namespace

// Grows the window for dabs first and then for spots, so that spots under a dab's surroundings are
// followed too. An empty result means that a side would exceed MAX_READ_WINDOW; with neither spots
// nor auto-masking strokes the window comes back unchanged.
std::optional<PixelWindow> window_for_reads_checked(const DevelopSettings& settings, const geometry::Frame& frame,
                                                    std::uint64_t out_w, std::uint64_t out_h,
                                                    const PixelWindow& window, double scale) {
    const auto strokes = auto_mask_strokes(settings);
    if (settings.spots.empty() && strokes.empty()) return window;
    const double W = static_cast<double>(out_w), H = static_cast<double>(out_h);
    const geom::Affine n2o = frame.norm_to_out(W, H);
    const geom::Point origin = n2o.apply(0.0, 0.0);

    std::vector<SpotAreas> spots;
    spots.reserve(settings.spots.size());
    for (const Spot& spot : settings.spots)
        if (auto a = areas_of(spot, n2o, origin, scale)) spots.push_back(*a);

    const Area requested{static_cast<double>(window.x), static_cast<double>(window.y),
                         static_cast<double>(window.x) + static_cast<double>(window.width),
                         static_cast<double>(window.y) + static_cast<double>(window.height)};
    Area grown = requested;
    // brush_dabs is given 32-bit sizes, so larger outputs are capped, not wrapped.
    const auto dab_w = static_cast<std::uint32_t>(std::min<std::uint64_t>(out_w, UINT32_MAX));
    const auto dab_h = static_cast<std::uint32_t>(std::min<std::uint64_t>(out_h, UINT32_MAX));
    for (const BrushStroke* stroke : strokes) {
        const masks::BrushDabs dabs = masks::brush_dabs(*stroke, frame, dab_w, dab_h);
        if (dabs.dabs.empty() || dabs.dabs.size() > MAX_WINDOW_DABS) continue;
        const double half = 2.5 * dabs.radius;
        for (const geom::Point& c : dabs.dabs) {
            // Each square is tested against the requested window, not the grown one, so dabs do
            // not pull in further dabs as spots do.
            const Area square{c.x - half, c.y - half, c.x + half, c.y + half};
            if (square.finite() && square.overlaps(requested)) grown.take_in(square);
        }
    }
    clamp_to(grown, W, H);
    // Dabs alone can pass the limit, so this is tested before any spot is followed.
    if (too_large(grown)) return std::nullopt;

    // If the window touches spot A and A's source lies under B, the first pass takes in A and the
    // second B. A spot once taken in adds nothing later, so each pass that changes the area brings
    // in a new spot, and one pass more than there are spots is enough.
    for (std::size_t pass = 0; pass <= spots.size(); ++pass) {
        // Testing against the area as the pass began makes its result independent of the spots'
        // order.
        const Area start = grown;
        for (const SpotAreas& s : spots) {
            if (!s.dest.overlaps(start)) continue;
            grown.take_in(s.dest);
            if (s.source) grown.take_in(*s.source);
        }
        clamp_to(grown, W, H);
        if (too_large(grown)) return std::nullopt;
        // Exact comparison works because take_in and clamp_to only pick existing values and never
        // compute new ones.
        if (grown.x0 == start.x0 && grown.y0 == start.y0 && grown.x1 == start.x1 && grown.y1 == start.y1) break;
    }
    const auto [x, width] = axis(grown.x0, grown.x1, out_w);
    const auto [y, height] = axis(grown.y0, grown.y1, out_h);
    return PixelWindow{x, y, width, height};
}

}  // namespace zorva::pipeline::spots
