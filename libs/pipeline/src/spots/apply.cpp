// Rendering the spots onto the linear image: each spot gathers its weights, source and base
// colours over its box, fills or colour-corrects them, and writes back after all its reads.
#include <algorithm>
#include <cmath>
#include <span>

#include "spots/nearest.h"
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

// The per-pixel buffers of one spot over its box.
struct SpotBuffers {
    std::vector<float> weight;
    std::vector<Rgb> source;
    std::vector<Rgb> base;
};

SpotBuffers gather(const raster::RgbImage& image, const Box& box, std::span<const PointF> points, float r, float ri,
                   float opacity, Offset d) {
    SpotBuffers b;
    const std::size_t bw = box.width();
    b.weight.resize(box.pixels());
    b.source.resize(box.pixels());
    b.base.resize(box.pixels());
    std::optional<NearestGrid> grid;
    if (points.size() >= GRID_FROM_POINTS) grid.emplace(points, r);
    raster::par_rows(b.weight, bw, [&](std::size_t row, std::span<float> weights) {
        const std::size_t y = box.y0 + row;
        const float py = static_cast<float>(y) + 0.5f;
        for (std::size_t i = 0; i < bw; ++i) {
            const std::size_t x = box.x0 + i;
            const float px = static_cast<float>(x) + 0.5f;
            const float dist = grid ? grid->nearest(px, py) : nearest_by_scan(points, px, py);
            weights[i] = spot_weight(dist, r, ri, opacity);
            b.source[row * bw + i] = image.sample_bilinear(px + d.dx, py + d.dy);
            b.base[row * bw + i] = image(x, y);
        }
    });
    return b;
}

// Fill: the box's own pixels with the hole completed from the rest of the box, or the
// membrane fill where completion finds no whole patch.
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

// Heal: the average colour difference between the spot's surroundings and the source's,
// carried smoothly into the spot (per pixel, to be added to the source).
std::vector<Rgb> correction(const SpotBuffers& b, const Box& box, float r) {
    const std::size_t bw = box.width(), bh = box.height();
    raster::RgbImage diff(bw, bh, raster::PixelVec<Rgb>(b.weight.size()));
    raster::Plane ring(bw, bh, raster::PixelVec<float>(b.weight.size()));
    auto dp = diff.pixels();
    auto rp = ring.pixels();
    for (std::size_t i = 0; i < b.weight.size(); ++i) {
        const float m = b.weight[i] < RING_WEIGHT ? 1.0f : 0.0f;
        rp[i] = m;
        dp[i] = (b.base[i] - b.source[i]) * m;
    }
    const float sigma = std::max(0.6f * r, 1.0f);
    const raster::RgbImage D = raster::gaussian(diff, sigma);
    const raster::Plane M = raster::gaussian(ring, sigma);
    std::vector<Rgb> out(b.weight.size());
    const auto Dp = D.pixels();
    const auto Mp = M.pixels();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float m = Mp[i] > 0.0001f ? Mp[i] : 0.0001f;
        out[i] = Rgb{Dp[i].r / m, Dp[i].g / m, Dp[i].b / m};
    }
    return out;
}

void write_back(raster::RgbImage& image, const Box& box, const SpotBuffers& b, const std::vector<Rgb>* corr) {
    const std::size_t bw = box.width();
    const auto blend = [](float base, float target, float w) { return std::max(base + w * (target - base), 0.0f); };
    raster::par_rows(std::span<const float>(b.weight), bw, [&](std::size_t row, std::span<const float> weights) {
        auto out = image.row(box.y0 + row).subspan(box.x0, bw);
        for (std::size_t i = 0; i < bw; ++i) {
            const float w = weights[i];
            if (!(w > 0.0f)) continue;
            const std::size_t k = row * bw + i;
            Rgb target = b.source[k];
            if (corr) target = target + (*corr)[k];
            const Rgb& base = b.base[k];
            out[i] = Rgb{blend(base.r, target.r, w), blend(base.g, target.g, w), blend(base.b, target.b, w)};
        }
    });
}

void apply_one(raster::RgbImage& image, const Spot& spot, const geom::Affine& n2o, double scale) {
    std::vector<PointF> points;
    points.reserve(spot.points.size());
    for (const geom::Point& q : spot.points) {
        const geom::Point o = n2o.apply(q.x, q.y);
        const PointF p{static_cast<float>(o.x), static_cast<float>(o.y)};
        if (std::isfinite(p.x) && std::isfinite(p.y)) points.push_back(p);
    }
    if (points.empty()) return;
    const float r = static_cast<float>(std::max(1.0, render_size(spot.size) * scale));
    const bool fill = spot.mode == SpotMode::Fill;
    const bool heal = spot.mode == SpotMode::Remove || spot.mode == SpotMode::Heal;

    Offset d;
    if (!fill) {
        if (spot.source_offset) {
            // n2o(offset) − n2o(0, 0): the linear part alone.
            const geom::Point& s = *spot.source_offset;
            d = {static_cast<float>(n2o.a * s.x + n2o.c * s.y), static_cast<float>(n2o.b * s.x + n2o.d * s.y)};
        } else {
            const auto ranked = ranked_sources(image, points[0].x, points[0].y, r);
            d = ranked.empty() ? Offset{2.5f * r, 0.0f} : ranked.front();
        }
    }
    const auto box = box_of(points, r, fill ? 2.0f * r : r, image.width(), image.height());
    if (!box) return;
    const float feather = unit_fraction(spot.feather), opacity = unit_fraction(spot.opacity);
    const float ri = r * (1.0f - 0.8f * feather);

    SpotBuffers b = gather(image, *box, points, r, ri, opacity, d);
    if (fill) fill_sources(b, *box);
    std::vector<Rgb> corr;
    if (heal) corr = correction(b, *box, r);
    write_back(image, *box, b, heal ? &corr : nullptr);
}

}  // namespace

float spot_weight(float d, float r, float ri, float opacity) {
    if (ri >= r) return d < r ? opacity : 0.0f;
    const float t = std::clamp((d - ri) / (r - ri), 0.0f, 1.0f);
    return opacity * (1.0f - t * t * (3.0f - 2.0f * t));
}

void apply(raster::RgbImage& image, const std::vector<Spot>& spots, const Plan& plan, double scale) {
    if (spots.empty() || image.empty()) return;
    const geom::Affine n2o =
        plan.frame.norm_to_out(static_cast<double>(image.width()), static_cast<double>(image.height()));
    for (const Spot& spot : spots) apply_one(image, spot, n2o, scale);
}

}  // namespace zorva::pipeline::spots
