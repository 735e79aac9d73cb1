// Rendering the spots onto the linear image: each spot gathers its weights, source and base
// colours over its box, fills or colour-corrects them, and writes back after all its reads.
#include <algorithm>
#include <cmath>
#include <span>

#include "spots/nearest.h"
#include "spots/schedule.h"
#include "zorva/base/parallel.h"
#include "zorva/inpaint/membrane.h"
#include "zorva/inpaint/patchmatch.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/spots.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::spots {

namespace {

using develop::settings::SpotMode;
using raster::Rgb;

// Below this many points the plain scan is as quick as the grid.
constexpr std::size_t GRID_FROM_POINTS = 16;
// Pixels whose weight is below this are the ring that measures the colour difference.
constexpr float RING_WEIGHT = 0.02f;

// A percentage as a fraction in 0..1; undefined counts as 0.
float unit_fraction(double percent) {
    const double f = percent / 100.0;
    return static_cast<float>(!(f > 0.0) ? 0.0 : std::min(f, 1.0));
}

struct Box {
    std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::size_t width() const { return x1 - x0; }
    std::size_t height() const { return y1 - y0; }
    std::size_t pixels() const { return width() * height(); }
};

// The discs grown by `margin`, clipped to the image; none when that is empty or undefined.
std::optional<Box> box_of(std::span<const PointF> points, float r, float margin, std::size_t W, std::size_t H) {
    float lx = points[0].x, ly = points[0].y, hx = lx, hy = ly;
    for (const PointF& p : points) {
        lx = std::min(lx, p.x);
        ly = std::min(ly, p.y);
        hx = std::max(hx, p.x);
        hy = std::max(hy, p.y);
    }
    const float fx0 = std::floor(lx - r - margin), fy0 = std::floor(ly - r - margin);
    const float fx1 = std::ceil(hx + r + margin), fy1 = std::ceil(hy + r + margin);
    if (std::isnan(fx0) || std::isnan(fy0) || std::isnan(fx1) || std::isnan(fy1)) return std::nullopt;
    const auto clip = [](float v, std::size_t limit) {
        return v <= 0.0f ? std::size_t{0}
                         : (v >= static_cast<float>(limit) ? limit : static_cast<std::size_t>(v));
    };
    Box b{clip(fx0, W), clip(fy0, H), clip(fx1, W), clip(fy1, H)};
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return std::nullopt;
    return b;
}

// The per-pixel buffers of one spot over its box. A heal also holds, per pixel, the ring
// flag m (1 where the spot's weight is below RING_WEIGHT) and m · (base − source), blurred
// together as the four channels of one picture.
struct SpotBuffers {
    std::vector<float> weight;
    std::vector<Rgb> source;
    std::vector<Rgb> base;
    raster::RgbaImage ring;
};

// Which source colours a spot reads: a heal's everywhere in its box (the ring measures the
// colour difference), a clone's only where it writes, a fill's nowhere (its fill replaces them).
enum class Reads : std::uint8_t { Box, Weighted, None };

SpotBuffers gather(const raster::RgbImage& image, const Box& box, std::span<const PointF> points, float r, float ri,
                   float opacity, Offset d, Reads reads) {
    SpotBuffers b;
    const std::size_t bw = box.width();
    b.weight.resize(box.pixels());
    b.source.resize(box.pixels());
    b.base.resize(box.pixels());
    const bool heal = reads == Reads::Box;
    if (heal) b.ring = raster::RgbaImage(bw, box.height(), raster::PixelVec<raster::Rgba>(box.pixels()));
    std::optional<NearestGrid> grid;
    if (points.size() >= GRID_FROM_POINTS) grid.emplace(points, r);
    raster::par_rows(b.weight, bw, [&](std::size_t row, std::span<float> weights) {
        const std::size_t y = box.y0 + row;
        const float py = static_cast<float>(y) + 0.5f;
        for (std::size_t i = 0; i < bw; ++i) {
            const std::size_t x = box.x0 + i, k = row * bw + i;
            const float px = static_cast<float>(x) + 0.5f;
            const float dist = grid ? grid->nearest(px, py) : nearest_by_scan(points, px, py);
            const float w = spot_weight(dist, r, ri, opacity);
            weights[i] = w;
            const Rgb& base = image(x, y);
            b.base[k] = base;
            const bool read = heal || (reads == Reads::Weighted && w > 0.0f);
            const Rgb source = read ? image.sample_bilinear(px + d.dx, py + d.dy) : base;
            b.source[k] = source;
            if (heal) {
                const float m = w < RING_WEIGHT ? 1.0f : 0.0f;
                const Rgb diff = (base - source) * m;
                b.ring.pixels()[k] = raster::Rgba{diff.r, diff.g, diff.b, m};
            }
        }
    });
    return b;
}

// Fill: the box's own pixels with the hole completed from the rest of the box, or the
// membrane fill where completion finds no whole patch. Pixels the result does not cover keep
// their own colour (what a zero offset samples at a pixel's centre).
void fill_sources(SpotBuffers& b, const Box& box) {
    std::vector<std::uint8_t> hole(b.weight.size());
    for (std::size_t i = 0; i < hole.size(); ++i) hole[i] = b.weight[i] > 0.0f ? 1 : 0;
    const std::span<const float> base(reinterpret_cast<const float*>(b.base.data()), b.base.size() * 3);
    const inpaint::patchmatch::Params params{3, 8, 2, 2, 96, 1};
    auto filled = inpaint::patchmatch::complete(box.width(), box.height(), 3, base, hole, params);
    if (!filled) filled = inpaint::membrane::membrane_fill(box.width(), box.height(), 3, base, hole);
    const std::size_t n = std::min(filled->size() / 3, b.source.size());
    for (std::size_t i = 0; i < n; ++i) b.source[i] = Rgb{(*filled)[3 * i], (*filled)[3 * i + 1], (*filled)[3 * i + 2]};
}

// Writes the spot back where its weight is above 0. With `blurred` (a heal): the average
// colour difference between the spot's surroundings and the source's, D ÷ max(M, 0.0001),
// carried smoothly into the spot on top of the source.
void write_back(raster::RgbImage& image, const Box& box, const SpotBuffers& b, const raster::RgbaImage* blurred) {
    const std::size_t bw = box.width();
    const auto blend = [](float base, float target, float w) { return std::max(base + w * (target - base), 0.0f); };
    raster::par_rows(std::span<const float>(b.weight), bw, [&](std::size_t row, std::span<const float> weights) {
        auto out = image.row(box.y0 + row).subspan(box.x0, bw);
        for (std::size_t i = 0; i < bw; ++i) {
            const float w = weights[i];
            if (!(w > 0.0f)) continue;
            const std::size_t k = row * bw + i;
            Rgb target = b.source[k];
            if (blurred) {
                const raster::Rgba& c = blurred->pixels()[k];
                const float m = c.a > 0.0001f ? c.a : 0.0001f;
                target = target + Rgb{c.r / m, c.g / m, c.b / m};
            }
            const Rgb& base = b.base[k];
            out[i] = Rgb{blend(base.r, target.r, w), blend(base.g, target.g, w), blend(base.b, target.b, w)};
        }
    });
}

// One spot ready to render: its points and radius in output pixels, its box, and the pixels
// it writes and reads.
struct Prepared {
    const Spot* spot = nullptr;
    std::vector<PointF> points;
    float r = 1;
    Box box;
    std::optional<Offset> placed;  // none: searched on the picture when the spot renders
    Footprint footprint;
};

// A rectangle of pixel positions as the pixels that bilinear samples there read: clamped into
// the picture, never empty (positions past an edge read its last row or column).
PixelRect read_rect(double x0, double y0, double x1, double y1, std::size_t W, std::size_t H) {
    const auto axis = [](double lo, double hi, std::size_t size) {
        const double last = static_cast<double>(size) - 1.0;
        const double a = std::clamp(std::floor(lo) - 1.0, 0.0, last);
        const double b = std::clamp(std::ceil(hi) + 1.0, a + 1.0, static_cast<double>(size));
        return std::pair{static_cast<std::int64_t>(a), static_cast<std::int64_t>(b)};
    };
    const auto [ax, bx] = axis(x0, x1, W);
    const auto [ay, by] = axis(y0, y1, H);
    return {ax, ay, bx, by};
}

std::optional<Prepared> prepare_spot(const Spot& spot, const geom::Affine& n2o, double scale, std::size_t W,
                                     std::size_t H) {
    Prepared p;
    p.spot = &spot;
    p.points.reserve(spot.points.size());
    for (const geom::Point& q : spot.points) {
        const geom::Point o = n2o.apply(q.x, q.y);
        const PointF f{static_cast<float>(o.x), static_cast<float>(o.y)};
        if (std::isfinite(f.x) && std::isfinite(f.y)) p.points.push_back(f);
    }
    if (p.points.empty()) return std::nullopt;
    p.r = static_cast<float>(std::max(1.0, render_size(spot.size) * scale));
    const bool fill = spot.mode == SpotMode::Fill;
    const auto box = box_of(p.points, p.r, fill ? 2.0f * p.r : p.r, W, H);
    if (!box) return std::nullopt;
    p.box = *box;
    const auto as_rect = [](const Box& b) {
        return PixelRect{static_cast<std::int64_t>(b.x0), static_cast<std::int64_t>(b.y0), static_cast<std::int64_t>(b.x1),
                         static_cast<std::int64_t>(b.y1)};
    };
    p.footprint.writes = as_rect(p.box);
    p.footprint.reads.push_back(as_rect(p.box));
    if (fill) return p;
    const double bx0 = static_cast<double>(p.box.x0), by0 = static_cast<double>(p.box.y0);
    const double bx1 = static_cast<double>(p.box.x1), by1 = static_cast<double>(p.box.y1);
    if (spot.source_offset) {
        // n2o(offset) − n2o(0, 0): the linear part alone.
        const geom::Point& s = *spot.source_offset;
        p.placed = Offset{static_cast<float>(n2o.a * s.x + n2o.c * s.y), static_cast<float>(n2o.b * s.x + n2o.d * s.y)};
        p.footprint.reads.push_back(read_rect(bx0 + p.placed->dx, by0 + p.placed->dy, bx1 + p.placed->dx,
                                              by1 + p.placed->dy, W, H));
    } else {
        // The search's rings round the first point, and the box at any candidate's offset.
        const double reach = 4.2 * p.r, rings = reach + 1.6 * p.r;
        const PointF& c = p.points.front();
        p.footprint.reads.push_back(read_rect(c.x - rings, c.y - rings, c.x + rings, c.y + rings, W, H));
        p.footprint.reads.push_back(read_rect(bx0 - reach, by0 - reach, bx1 + reach, by1 + reach, W, H));
    }
    return p;
}

void render_spot(raster::RgbImage& image, const Prepared& p) {
    const Spot& spot = *p.spot;
    const float r = p.r;
    const bool fill = spot.mode == SpotMode::Fill;
    const bool heal = spot.mode == SpotMode::Remove || spot.mode == SpotMode::Heal;
    Offset d;
    if (!fill) {
        if (p.placed) {
            d = *p.placed;
        } else {
            const auto ranked = ranked_sources(image, p.points[0].x, p.points[0].y, r);
            d = ranked.empty() ? Offset{2.5f * r, 0.0f} : ranked.front();
        }
    }
    const float feather = unit_fraction(spot.feather), opacity = unit_fraction(spot.opacity);
    const float ri = r * (1.0f - 0.8f * feather);

    SpotBuffers b = gather(image, p.box, p.points, r, ri, opacity, d,
                           heal ? Reads::Box : (fill ? Reads::None : Reads::Weighted));
    if (fill) fill_sources(b, p.box);
    if (!heal) {
        write_back(image, p.box, b, nullptr);
        return;
    }
    const raster::RgbaImage blurred = raster::gaussian(b.ring, std::max(0.6f * r, 1.0f));
    write_back(image, p.box, b, &blurred);
}

}  // namespace

void apply(raster::RgbImage& image, const std::vector<Spot>& spots, const Plan& plan, double scale) {
    if (spots.empty() || image.empty()) return;
    const geom::Affine n2o =
        plan.frame.norm_to_out(static_cast<double>(image.width()), static_cast<double>(image.height()));
    std::vector<Prepared> prepared;
    prepared.reserve(spots.size());
    for (const Spot& spot : spots)
        if (auto p = prepare_spot(spot, n2o, scale, image.width(), image.height())) prepared.push_back(std::move(*p));
    std::vector<Footprint> footprints;
    footprints.reserve(prepared.size());
    for (const Prepared& p : prepared) footprints.push_back(p.footprint);
    // Spots apart from each other render together; each still runs its rows in parallel.
    for (const auto& wave : waves(footprints)) {
        if (wave.size() == 1) {
            render_spot(image, prepared[wave.front()]);
            continue;
        }
        base::par_for(wave.size(), [&](std::size_t i) { render_spot(image, prepared[wave[i]]); });
    }
}

}  // namespace zorva::pipeline::spots
