/*
 * Renders brush strokes into an alpha plane under a limit on how much work one render may spend.
 * Each stroke is walked into dabs, the dabs are given their pixel squares and paid for in order,
 * and those that fit the budget are painted in a separate plane that is then merged into the
 * result. Painting runs rows in parallel, while strokes are merged one after another because
 * erasing acts on what earlier ones left. An auto-masked stroke also weighs each pixel by its
 * likeness to the pixel under the dab and may be spread by an edge-aware filter.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "local/plane_ops.h"
#include "masks/dab_walk.h"
#include "zorva/base/log.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/masks/brush.h"
#include "zorva/pipeline/masks/shapes.h"

namespace zorva::pipeline::masks {

using raster::Rgb;

BrushBudget::BrushBudget(std::uint32_t out_w, std::uint32_t out_h)
    : left_(DAB_VISITS_PER_PIXEL * std::uint64_t{out_w} * std::uint64_t{out_h}) {}

BrushBudget BrushBudget::unlimited() {
    BrushBudget b(0, 0);
    b.left_ = std::numeric_limits<std::uint64_t>::max();
    return b;
}

// All or nothing: a cost that does not fit spends nothing and closes the budget, and from then on
// even a cost of 0 is refused. That early return also keeps take from logging the warning again.
bool BrushBudget::take(std::uint64_t cost) {
    if (exhausted_) return false;
    if (cost > left_) {
        exhaust();
        return false;
    }
    left_ -= cost;
    return true;
}

// With 100 left and costs of 50, 60 and 40 it returns 1: the 60 closes the budget, so the 40 is
// not tried.
std::size_t BrushBudget::take_prefix(const std::vector<std::uint64_t>& costs) {
    std::size_t n = 0;
    while (n < costs.size() && take(costs[n])) ++n;
    return n;
}

void BrushBudget::exhaust() {
    exhausted_ = true;
    base::log::warn("zorva_pipeline", "masks: brush strokes too dense for one render; some were left out");
}

// Lightness and chroma differences are each measured in their own tolerance and joined as one
// distance, so half a tolerance in both gives about 0.71. sstep turns distances from 0.5 to 1 into
// the falloff.
float auto_similarity(float log_l, const Rgb& chroma, float ref_log_l, const Rgb& ref_chroma) {
    const float dl = (log_l - ref_log_l) / AUTO_TOL_EV;
    const float cr = chroma.r - ref_chroma.r, cg = chroma.g - ref_chroma.g, cb = chroma.b - ref_chroma.b;
    const float dc = std::sqrt(cr * cr + cg * cg + cb * cb) / AUTO_TOL_CHROMA;
    return 1.0f - sstep(0.5f, 1.0f, std::sqrt(dl * dl + dc * dc));
}

namespace {

// Rows of a stroke's plane whose dab lists are gathered together.
constexpr std::size_t BAND_ROWS = 8;

// One dab ready to paint: centre, radius, core and flow after pressure, and the square of
// pixels it visits [x0, x1) × [y0, y1).
struct Dab {
    double x, y, r, ri;
    float f;
    std::size_t x0, x1, y0, y1;
    // The tone and colour under the dab's centre. brush_alpha fills these in for auto-masked
    // strokes; paint reads them for no others.
    float ref_l;
    Rgb ref_c;
};

std::size_t floor_at_least_0(double v) { return v > 0 ? static_cast<std::size_t>(std::floor(v)) : 0; }
std::size_t ceil_at_most(double v, std::size_t limit) {
    return v < static_cast<double>(limit) ? static_cast<std::size_t>(std::max(std::ceil(v), 0.0)) : limit;
}

// Returns one entry per input dab, in stroke order, even for dabs that miss the plane. A dab
// without a pressure, or with a NaN one, keeps the full radius and flow.
std::vector<Dab> prepare(const BrushDabs& d, std::size_t w, std::size_t h) {
    std::vector<Dab> dabs;
    dabs.reserve(d.dabs.size());
    for (std::size_t k = 0; k < d.dabs.size(); ++k) {
        Dab dab{d.dabs[k].x, d.dabs[k].y, d.radius, d.inner, d.flow, 0, 0, 0, 0, 0, {}};
        if (k < d.pressures.size() && !std::isnan(d.pressures[k])) {
            const float p = std::clamp(d.pressures[k], 0.0f, 1.0f);
            const double base = BrushStroke::PRESSURE_RADIUS_BASE;
            // The pressed radius never exceeds the full one, which is the margin the dab walk
            // allowed around the output.
            dab.r = std::min(std::fmax((base + (1.0 - base) * p) * d.radius, BrushStroke::MIN_RADIUS),
                             std::fmax(d.radius, BrushStroke::MIN_RADIUS));
            // Scaled with the radius, so a core of 60 in 80 becomes 30 in 40.
            if (d.radius > 0) dab.ri = d.inner * dab.r / d.radius;
            dab.f = p * d.flow;
        }
        dab.x0 = floor_at_least_0(dab.x - dab.r);
        dab.x1 = ceil_at_most(dab.x + dab.r, w);
        dab.y0 = floor_at_least_0(dab.y - dab.r);
        dab.y1 = ceil_at_most(dab.y + dab.r, h);
        // Off the plane the square becomes all zeros, so visits cannot subtract below zero and
        // testing x0 against x1 is enough to skip the dab.
        if (dab.x0 >= dab.x1 || dab.y0 >= dab.y1) dab.x0 = dab.x1 = dab.y0 = dab.y1 = 0;
        dabs.push_back(dab);
    }
    return dabs;
}

std::uint64_t visits(const Dab& d) { return std::max<std::uint64_t>((d.x1 - d.x0) * (d.y1 - d.y0), 1); }

struct Box {
    std::size_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// What one stroke lays down: S = min(S + f·a·(1 − S), density) dab after dab, every row of
// `box` in parallel (each pixel still sees the dabs in stroke order).
raster::Plane paint(const std::vector<Dab>& dabs, const BrushDabs& d, const Box& box, const RgbImage& chroma,
                    const Plane& log_l) {
    const std::size_t bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    // Each band lists the dabs that touch its rows, in stroke order, so a row need not scan them
    // all. A dab on rows 6 to 9 of the box is listed in bands 0 and 1.
    std::vector<std::vector<std::uint32_t>> bands((bh + BAND_ROWS - 1) / BAND_ROWS);
    for (std::size_t k = 0; k < dabs.size(); ++k) {
        const Dab& dab = dabs[k];
        if (dab.x0 >= dab.x1) continue;
        for (std::size_t b = (dab.y0 - box.y0) / BAND_ROWS; b <= (dab.y1 - 1 - box.y0) / BAND_ROWS; ++b)
            bands[b].push_back(static_cast<std::uint32_t>(k));
    }
    const float density = d.density;
    const bool auto_mask = d.auto_mask;
    const std::size_t w = chroma.width();
    Plane s = local::uninitialised_plane(bw, bh);
    raster::par_rows(s.pixels(), bw, [&](std::size_t row_index, std::span<float> row) {
        std::fill(row.begin(), row.end(), 0.0f);
        const std::size_t y = box.y0 + row_index;
        const double yc = static_cast<double>(y) + 0.5;
        for (const std::uint32_t k : bands[row_index / BAND_ROWS]) {
            const Dab& dab = dabs[k];
            if (y < dab.y0 || y >= dab.y1) continue;
            const double dy = yc - dab.y, dy2 = dy * dy;
            const float ri = static_cast<float>(dab.ri), r = static_cast<float>(dab.r);
            float* out = row.data() - box.x0;
            const auto lay = [&](std::size_t x, float a) {
                if (auto_mask) {
                    const std::size_t i = y * w + x;
                    a *= auto_similarity(log_l.pixels()[i], chroma.pixels()[i], dab.ref_l, dab.ref_c);
                }
                // With a flow of 0.5, a density of 0.6 and a = 1, two dabs give 0.5 and then 0.6,
                // as 0.75 is cut to the density.
                out[x] = std::min(out[x] + dab.f * a * (1.0f - out[x]), density);
            };
            const auto ring = [&](std::size_t from, std::size_t to) {
                for (std::size_t x = from; x < to; ++x) {
                    const double dx = static_cast<double>(x) + 0.5 - dab.x;
                    const double delta = std::sqrt(dx * dx + dy2);
                    if (!(delta <= dab.r)) continue;
                    lay(x, delta <= dab.ri ? 1.0f : 1.0f - sstep(ri, r, static_cast<float>(delta)));
                }
            };
            // Only the chord of the disc on this row is visited, and pixels a whole pixel inside
            // the core need no distance: each span keeps a pixel of margin, so the exact test
            // still decides every pixel near an edge.
            const double half = std::sqrt(std::fmax(dab.r * dab.r - dy2, 0.0));
            const std::size_t xa = std::max(dab.x0, floor_at_least_0(dab.x - half - 1.5));
            const std::size_t xb = std::max(xa, std::min(dab.x1, ceil_at_most(dab.x + half + 0.5, dab.x1)));
            // Where the core does not reach this row, ca and cb stay at xb and the first ring
            // covers the whole chord. With a core radius of 5, dy = 3 and a centre at x = 20, the
            // half chord is 4, and columns 17 to 22 are laid without a distance.
            const double core = dab.ri * dab.ri - dy2;
            std::size_t ca = xb, cb = xb;
            if (core > 0) {
                const double hc = std::sqrt(core);
                ca = std::clamp(ceil_at_most(dab.x - hc + 0.5, xb), xa, xb);
                cb = std::clamp(ceil_at_most(dab.x + hc - 1.5, xb), ca, xb);
            }
            ring(xa, ca);
            for (std::size_t x = ca; x < cb; ++x) lay(x, 1.0f);
            ring(cb, xb);
        }
    });
    return s;
}

}  // namespace

Plane brush_alpha(const BrushShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                  const RgbImage& image, const Plane& log_l, BrushBudget* budget) {
    Plane plane = Plane::zeroed(out_w, out_h);
    if (plane.empty() || shape.strokes.empty()) return plane;
    BrushBudget own(out_w, out_h);
    if (!budget) budget = &own;
    const std::size_t w = out_w, h = out_h;
    RgbImage chroma;  // of the working image, once, for the auto-masked strokes
    for (const BrushStroke& stroke : shape.strokes) {
        // Walking the points is paid for before it is done. Once the budget is closed, the
        // remaining strokes are dropped.
        if (!budget->take(stroke.points.size())) break;
        // Every dab costs at least one visit: a walk past what is left could never be painted,
        // and one dab more than that still spends the budget and says so.
        const std::uint64_t left = budget->left();
        const std::size_t cap = left >= MAX_STROKE_DABS ? MAX_STROKE_DABS : static_cast<std::size_t>(left) + 1;
        const BrushDabs d = detail::brush_dabs_upto(stroke, frame, out_w, out_h, cap);
        std::vector<Dab> dabs = prepare(d, w, h);
        std::vector<std::uint64_t> costs(dabs.size());
        std::transform(dabs.begin(), dabs.end(), costs.begin(), visits);
        // Cuts off the end of the stroke that cannot be paid for.
        dabs.resize(budget->take_prefix(costs));
        Box box{w, h, 0, 0};
        for (const Dab& dab : dabs) {
            if (dab.x0 >= dab.x1) continue;
            box = {std::min(box.x0, dab.x0), std::min(box.y0, dab.y0), std::max(box.x1, dab.x1),
                   std::max(box.y1, dab.y1)};
        }
        if (box.empty()) continue;  // nothing laid down, nothing to spread either
        Plane s;
        if (d.auto_mask) {
            local::require_same_size(image, plane);
            local::require_same_size(log_l, plane);
            if (chroma.empty()) chroma = image.map(chromaticity);
            for (Dab& dab : dabs) {
                const std::size_t rx = std::min(floor_at_least_0(dab.x), w - 1);
                const std::size_t ry = std::min(floor_at_least_0(dab.y), h - 1);
                dab.ref_l = log_l(rx, ry);
                dab.ref_c = chroma(rx, ry);
            }
            // The auto-masked stroke flows up to nearby edges of similar tone over the whole plane.
            box = {0, 0, w, h};
            s = paint(dabs, d, box, chroma, log_l);
            // Without budget for the filter the stroke stays as painted.
            if (budget->take(BrushBudget::AUTO_MASK_PASS_VISITS * w * h)) {
                const Plane g =
                    local::guided_cross(log_l, s, static_cast<float>(std::fmax(d.radius * 0.25, 1.0)), 0.02f);
                s = local::zip_or_fail(s, g, [](float a, float b) { return std::max(a, b); });
            }
        } else {
            s = paint(dabs, d, box, chroma, log_l);
        }
        const std::size_t bw = box.x1 - box.x0;
        raster::par_rows(s.pixels(), bw, [&](std::size_t j, std::span<float> srow) {
            float* a = plane.row(box.y0 + j).data() + box.x0;
            if (d.erase) {
                for (std::size_t x = 0; x < bw; ++x) a[x] = a[x] * (1.0f - srow[x]);
            } else {
                // The maximum keeps overlapping strokes from adding up; coverage builds only from
                // dab to dab within a stroke.
                for (std::size_t x = 0; x < bw; ++x) a[x] = std::max(a[x], srow[x]);
            }
        });
    }
    return plane;
}

}  // namespace zorva::pipeline::masks
