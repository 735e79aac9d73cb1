// The automatic source search: rings around the spot and around 48 candidates, compared in
// square-root space so that shadows weigh as much as highlights.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "total_order.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/spots.h"

namespace zorva::pipeline::spots {

namespace {

// Undefined and negative values count as 0.
float root_of(float v) { return std::sqrt(v > 0.0f ? v : 0.0f); }

// Halves away from zero, at least 1.
std::uint32_t rounded_side(double v) {
    // The cap keeps the cast within 32 bits, and a NaN fails the comparison and gives 1.
    const double r = std::round(v);
    return r >= 1.0 ? static_cast<std::uint32_t>(std::min(r, 1e9)) : 1u;
}

}  // namespace

// std::min would hand a NaN size straight back, so it becomes 0 here; pick_source and areas_of
// then raise the radius to at least one pixel.
double render_size(double size) {
    if (std::isnan(size)) return 0.0;
    return std::min(size, Spot::MAX_RENDER_SIZE);
}

// Samples go angle by angle, three radii each, 72 in all. Index i therefore names the same
// relative position in any two rings, which ranked_sources relies on when it compares them pair by
// pair.
std::optional<std::vector<raster::Rgb>> ring_stats(const raster::RgbImage& image, float cx, float cy, float r_in,
                                                   float r_out) {
    const float w = static_cast<float>(image.width()), h = static_cast<float>(image.height());
    const float radii[3] = {r_in, (r_in + r_out) / 2.0f, r_out};
    std::vector<raster::Rgb> out;
    out.reserve(RING_SAMPLES);
    for (int i = 0; i < 24; ++i) {
        const float theta = static_cast<float>(i) / 24.0f * 2.0f * std::numbers::pi_v<float>;
        const float c = std::cos(theta), s = std::sin(theta);
        for (const float rho : radii) {
            const float x = cx + rho * c, y = cy + rho * s;
            // One sample outside the image discards the whole ring, so a result is never partial.
            // The negated form also rejects NaN coordinates.
            if (!(x >= 0.0f && x < w && y >= 0.0f && y < h)) return std::nullopt;
            out.push_back(image.sample_bilinear(x, y));
        }
    }
    return out;
}

// Offsets come back best first, in pixels of the image, a lower score being better. The list is
// empty when the spot's own ring leaves the image, and candidates whose ring does so are skipped.
std::vector<Offset> ranked_sources(const raster::RgbImage& image, float cx, float cy, float r) {
    struct Candidate {
        float score;
        Offset offset;
    };
    std::vector<Offset> out;
    // The spot's own ring is the same for every candidate.
    const auto target = ring_stats(image, cx, cy, 1.05f * r, 1.6f * r);
    if (!target) return out;
    // The mean root of green around the spot is the level that a candidate's inside is measured
    // against further down.
    float mu = 0.0f;
    for (const raster::Rgb& t : *target) mu += root_of(t.g);
    mu /= static_cast<float>(target->size());

    std::vector<Candidate> kept;
    kept.reserve(48);
    // Three distances times 16 directions make the 48 candidates. Even at 2.4 radii a disc of
    // radius r round the candidate stays 0.4 radii clear of the one round the spot.
    for (const float k : {2.4f, 3.2f, 4.2f}) {
        for (int j = 0; j < 16; ++j) {
            const float a = static_cast<float>(j) / 16.0f * 2.0f * std::numbers::pi_v<float>;
            const Offset d{k * (r * std::cos(a)), k * (r * std::sin(a))};
            const auto ring = ring_stats(image, cx + d.dx, cy + d.dy, 1.05f * r, 1.6f * r);
            if (!ring) continue;
            float score = 0.0f;
            const std::size_t n = std::min(target->size(), ring->size());
            for (std::size_t i = 0; i < n; ++i) {
                const raster::Rgb& t = (*target)[i];
                const raster::Rgb& s = (*ring)[i];
                for (const auto& [tv, sv] : {std::pair{t.r, s.r}, std::pair{t.g, s.g}, std::pair{t.b, s.b}}) {
                    const float diff = root_of(tv) - root_of(sv);
                    score += diff * diff;
                }
            }
            // A matching ring can still enclose a blemish, so samples from 0.2 to 0.9 radii are
            // scored too. Their mean squared departure from mu is multiplied by half the target's
            // sample count, because the ring score is a sum and not a mean.
            if (const auto inside = ring_stats(image, cx + d.dx, cy + d.dy, 0.2f * r, 0.9f * r)) {
                float var = 0.0f;
                for (const raster::Rgb& v : *inside) {
                    const float e = root_of(v.g) - mu;
                    var += e * e;
                }
                var /= static_cast<float>(inside->size());
                score += 0.5f * static_cast<float>(target->size()) * var;
            }
            // Infinite and NaN scores both fail this test, so the sort sees finite scores only.
            if (score < std::numeric_limits<float>::max()) kept.push_back({score, d});
        }
    }
    // Being stable, the sort leaves equal scores in the order tried: the nearer distance first,
    // then the smaller angle.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
        return total_order_key(a.score) < total_order_key(b.score);
    });
    out.reserve(kept.size());
    for (const Candidate& c : kept) out.push_back(c.offset);
    return out;
}

// The aspect is width over height: 2 gives the long side by half of it, 0.5 the reverse.
std::pair<std::uint32_t, std::uint32_t> preview_size(double aspect) {
    constexpr double side = PREVIEW_LONG_SIDE;
    // Square when a width within half a pixel of the long side can go with a height within half a
    // pixel of it.
    if ((side - 0.5) / aspect <= side + 0.5 && (side + 0.5) / aspect >= side - 0.5) return {PREVIEW_LONG_SIDE, PREVIEW_LONG_SIDE};
    if (aspect < 1.0) return {rounded_side(side * aspect), PREVIEW_LONG_SIDE};
    return {PREVIEW_LONG_SIDE, rounded_side(side / aspect)};
}

SearchPreview search_preview(const raster::RgbImage& source, const SourceInfo& info, const DevelopSettings& settings) {
    const geometry::Frame frame = frame_for(source, info.lens, settings, true);
    const double W = frame.ow, H = frame.oh;
    const geom::Rect& c = frame.crop.rect;
    // The floor of 1 keeps a very thin crop from giving a zero or infinite aspect.
    const double cw = std::max(W * (c.x1 - c.x0), 1.0), ch = std::max(H * (c.y1 - c.y0), 1.0);
    const auto [w, h] = preview_size(cw / ch);
    SearchPreview p;
    if (!source.empty()) p.image = frame.sample(source, w, h);
    p.n2o = frame.norm_to_out(w, h);
    p.back = frame.out_to_norm(w, h);
    p.long_side = std::max(W, H);
    p.crop_width = W * (c.x1 - c.x0);
    return p;
}

std::optional<geom::Point> pick_source(const SearchPreview& preview, const Spot& spot,
                                       const std::optional<geom::Point>& avoid) {
    if (spot.points.empty() || preview.image.empty()) return std::nullopt;
    const geom::Point p = preview.n2o.apply(spot.points.front().x, spot.points.front().y);
    std::optional<Offset> away;
    if (avoid) {
        // avoid is an offset, not a position: subtracting the mapped origin removes the
        // translation that apply adds.
        const geom::Point a = preview.n2o.apply(avoid->x, avoid->y), o = preview.n2o.apply(0.0, 0.0);
        away = Offset{static_cast<float>(a.x - o.x), static_cast<float>(a.y - o.y)};
    }
    const double w = static_cast<double>(preview.image.width());
    // The size is a share of the output's long side, and w / crop_width turns output pixels into
    // preview pixels. Size 0.01 on a long side of 6000, with a 3000 pixel crop shown 1000 wide,
    // gives 0.01 · 6000 · 1000 / 3000 = 20.
    const float r = static_cast<float>(
        std::max(1.0, render_size(spot.size) * preview.long_side * w / preview.crop_width));
    const auto candidates = ranked_sources(preview.image, static_cast<float>(p.x), static_cast<float>(p.y), r);
    // The best candidate more than one radius from avoid wins, so passing the present source
    // yields a clearly different one.
    const auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const Offset& d) {
        return !away || std::hypot(d.dx - away->dx, d.dy - away->dy) > r;
    });
    if (chosen == candidates.end()) return std::nullopt;
    // Mapping both ends back and subtracting cancels the translation again, leaving an offset in
    // the same normalised units as avoid.
    const geom::Point to = preview.back.apply(p.x + chosen->dx, p.y + chosen->dy);
    const geom::Point from = preview.back.apply(p.x, p.y);
    return geom::Point{to.x - from.x, to.y - from.y};
}

std::optional<geom::Point> pick_source(const raster::RgbImage& source, const SourceInfo& info,
                                       const DevelopSettings& settings, const Spot& spot,
                                       const std::optional<geom::Point>& avoid) {
    // Tested before search_preview, which would otherwise sample a whole preview for nothing.
    if (spot.points.empty()) return std::nullopt;
    return pick_source(search_preview(source, info, settings), spot, avoid);
}

}  // namespace zorva::pipeline::spots
