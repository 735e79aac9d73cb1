/*
 * Computes alpha for shapes whose area has to be found in the picture, such as a subject, the sky
 * or people. learned_alpha tries the supplied mattes first, then the logit grids a shape carries,
 * and then a rough estimate from position, contrast and colour, or an empty plane where no
 * estimate applies. Mattes, grids and estimates are all evaluated by mapping output pixels back
 * through the frame. Mattes finer than the output are averaged down before they are sampled.
 */
#include <algorithm>
#include <cmath>
#include <variant>

#include "local/plane_ops.h"
#include "masks/positions.h"
#include "zorva/pipeline/masks/mattes.h"
#include "zorva/pipeline/masks/shapes.h"
#include "zorva/raster/blur.h"

namespace zorva::pipeline::masks {

using namespace develop::settings;
using local::uninitialised_plane;

std::optional<SegGrid> SegGrid::of(const SegMask& mask) {
    auto logits = mask.logits();
    const auto bounds = mask.bounds();
    if (!logits || !bounds) return std::nullopt;
    return SegGrid{std::move(*logits), mask.side, *bounds};
}

float SegGrid::logit(double u, double v) const {
    return develop::segmask::sample_logit(logits, side, bounds, u, v);
}

// Averages k by k blocks, with values staying in 0..255. Sizes round up, and a partial block is
// divided by its own pixel count: 10 columns with k = 4 give three blocks, the last only 2 wide.
Plane box_down(const Matte8& plane, std::size_t k) {
    k = std::max<std::size_t>(k, 1);
    const std::size_t w = plane.width(), h = plane.height();
    const std::size_t bw = std::max<std::size_t>((w + k - 1) / k, 1), bh = std::max<std::size_t>((h + k - 1) / k, 1);
    Plane out = uninitialised_plane(bw, bh);
    raster::par_rows(out.pixels(), bw, [&](std::size_t j, std::span<float> row) {
        const std::size_t y0 = j * k, y1 = std::min(y0 + k, h);
        std::vector<std::uint32_t> columns(w, 0);
        for (std::size_t y = y0; y < y1; ++y) {
            const auto src = plane.row(y);
            for (std::size_t x = 0; x < w; ++x) columns[x] += src[x];
        }
        for (std::size_t i = 0; i < bw; ++i) {
            const std::size_t x0 = i * k, x1 = std::min(x0 + k, w);
            std::uint32_t sum = 0;
            for (std::size_t x = x0; x < x1; ++x) sum += columns[x];
            const std::size_t count = (x1 - std::min(x0, x1)) * (y1 - std::min(y0, y1));
            row[i] = count ? static_cast<float>(sum) / static_cast<float>(count) : 0.0f;
        }
    });
    return out;
}

// Positions are in pixels with centres at .5, hence the shift by half. At x = 2.0, fx is 1.5, so
// columns 1 and 2 are mixed equally. Beyond the border both indices clamp to the edge pixel, which
// repeats outward.
float bilinear(const Plane& plane, float x, float y) {
    const std::size_t w = plane.width(), h = plane.height();
    if (w == 0 || h == 0) return 0.0f;
    // fmax/fmin: a NaN position lands on the border instead of an index.
    const float fx = std::fmin(std::fmax(x, -1.0f), static_cast<float>(w) + 1.0f) - 0.5f;
    const float fy = std::fmin(std::fmax(y, -1.0f), static_cast<float>(h) + 1.0f) - 0.5f;
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = fx - x0, ty = fy - y0;
    const auto index = [](float v, std::size_t n) {
        return static_cast<std::size_t>(std::clamp(static_cast<long>(v), 0L, static_cast<long>(n) - 1));
    };
    const std::size_t c0 = index(x0, w), c1 = index(x0 + 1.0f, w);
    const std::size_t r0 = index(y0, h), r1 = index(y0 + 1.0f, h);
    const float top = plane(c0, r0) * (1.0f - tx) + plane(c1, r0) * tx;
    const float bottom = plane(c0, r1) * (1.0f - tx) + plane(c1, r1) * tx;
    return top * (1.0f - ty) + bottom * ty;
}

std::size_t matte_reduction(double m) {
    // Written as a negation so that NaN also gives 1. A ratio of 5.7 gives 5, and 64 is the
    // ceiling.
    if (!(m >= 2.0)) return 1;
    return static_cast<std::size_t>(std::min(std::floor(m), 64.0));
}

namespace {

constexpr float MISSING = develop::segmask::MISSING_LOGIT;

double ppl_of(const Frame& frame, std::uint32_t out_w) { return pixels_per_long_edge(frame, out_w); }

}  // namespace

// Detail grids win over the main one inside their bounds, and where several overlap the highest
// logit counts. Positions covered by none take the main grid, or MISSING without one. With no
// readable grid the plane is left as it came.
void seg_alpha(const std::optional<SegMask>& seg, std::span<const SegMask> detail, const Frame& frame,
               std::uint32_t out_w, std::uint32_t out_h, Plane& plane, double edge) {
    const double e = std::clamp(edge / 100.0, -1.0, 1.0);
    const float gain = static_cast<float>(edge_steepness(edge));
    const std::optional<SegGrid> main = seg ? SegGrid::of(*seg) : std::nullopt;
    std::vector<SegGrid> details;
    for (std::size_t i = 0; i < std::min(detail.size(), develop::segmask::MAX_DETAIL); ++i)
        if (auto g = SegGrid::of(detail[i])) details.push_back(std::move(*g));
    if ((!main && details.empty()) || plane.empty()) return;
    const geom::Affine to_norm = frame.out_to_norm(out_w, out_h);
    // The parameter named detail does not get in the way here, since a name before :: is looked up
    // only among namespaces, types and templates.
    detail::for_each_pos(plane, to_norm, [&](double u, double v) {
        bool inside = false;
        float logit = MISSING;
        for (const SegGrid& g : details) {
            const geom::Rect& b = g.bounds;
            if (!(u >= b.x0 && u <= b.x1 && v >= b.y0 && v <= b.y1)) continue;
            const float l = g.logit(u, v);
            logit = inside ? std::max(logit, l) : l;
            inside = true;
        }
        if (!inside && main) logit = main->logit(u, v);
        return 1.0f / (1.0f + std::exp(-gain * logit));
    });
    if (e > 0) {
        // Only a positive edge softens. An edge of 50 with ppl_of at 1000 gives 0.5 * 0.02 * 1000
        // = 10 pixels of sigma.
        const double sigma = std::fmax(e * 0.02 * ppl_of(frame, out_w), 0.5);
        plane = raster::gaussian(plane, static_cast<float>(sigma));
    }
}

// Joins the mattes by maximum. Each one is turned to the frame's orientation, averaged down
// towards the output's resolution and sampled at the source position of each output pixel.
Plane matte_alpha(std::span<const Matte8* const> mattes, const Frame& frame, std::uint32_t out_w,
                  std::uint32_t out_h) {
    Plane alpha = Plane::zeroed(out_w, out_h);
    if (alpha.empty()) return alpha;
    const double ppl = std::fmax(ppl_of(frame, out_w), 1e-9);
    const geom::Affine to_source = frame.out_to_transformed(out_w, out_h);
    const double long_side = std::max(frame.ow, frame.oh);
    for (const Matte8* m : mattes) {
        Matte8 turned;
        if (frame.orient != geom::Orientation::Normal) turned = m->oriented(frame.orient);
        const Matte8& o = frame.orient != geom::Orientation::Normal ? turned : *m;
        // Matte pixels per output pixel: a matte 3000 wide, for a frame whose long side is its
        // width of 6000, at 1000 output pixels per long edge gives 3, so box_down averages blocks
        // of 3.
        const double per_out_px = long_side * (static_cast<double>(o.width()) / frame.ow) / ppl;
        const Plane b = box_down(o, matte_reduction(per_out_px));
        const float sx = static_cast<float>(b.width() / frame.ow), sy = static_cast<float>(b.height() / frame.oh);
        raster::par_rows(alpha.pixels(), out_w, [&](std::size_t y, std::span<float> row) {
            for (std::size_t x = 0; x < row.size(); ++x) {
                geom::Point s;
                if (frame.warp) {
                    const auto mapped = frame.warp->frame(to_source, static_cast<std::uint32_t>(x),
                                                          static_cast<std::uint32_t>(y));
                    if (!mapped) continue;  // outside the source: earlier mattes stand
                    s = mapped->source;
                } else {
                    s = to_source.apply(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
                }
                const float v = bilinear(b, static_cast<float>(s.x) * sx, static_cast<float>(s.y) * sy);
                row[x] = std::max(row[x], v / 255.0f);
            }
        });
    }
    return alpha;
}

// Guesses the subject from position and local contrast. The weight is an ellipse centred at (0.5,
// 0.55) in normalised coordinates that ends at d = 1, for example at v = 0.95 on the middle
// column. Pixels that differ from their blurred surroundings score higher, but a flat one at the
// centre still gets half.
Plane subject_estimate(const Frame& frame, std::uint32_t out_w, std::uint32_t out_h, const Plane& log_l) {
    Plane alpha = uninitialised_plane(out_w, out_h);
    if (alpha.empty()) return alpha;
    const float ppl = static_cast<float>(ppl_of(frame, out_w));
    const Plane blurred = raster::gaussian(log_l, ppl * 0.03f);
    const geom::Affine to_norm = frame.out_to_norm(out_w, out_h);
    const float* l = log_l.pixels().data();
    const float* bl = blurred.pixels().data();
    detail::for_each_run(alpha, log_l.pixel_count(), [&](std::size_t first, std::span<float> run) {
        // The row is worked out once per run, so a run must not cross into the next row.
        const std::size_t y = first / out_w, x0 = first % out_w;
        for (std::size_t k = 0; k < run.size(); ++k) {
            const geom::Point p = to_norm.apply(static_cast<double>(x0 + k) + 0.5, static_cast<double>(y) + 0.5);
            const double du = (p.x - 0.5) / 0.35, dv = (p.y - 0.55) / 0.4;
            const float d = static_cast<float>(std::sqrt(du * du + dv * dv));
            const float c = std::fabs(l[first + k] - bl[first + k]);
            run[k] = (1.0f - sstep(0.6f, 1.0f, d)) * (0.5f + 0.5f * sstep(0.05f, 0.6f, c));
        }
    });
    return raster::gaussian(alpha, std::fmax(ppl * 0.015f, 0.5f));
}

// Guesses the sky as the upper, bright part of the picture, favouring blue or very bright pixels
// while giving others a share of 0.4. Exposure is added to the log luminance and applied to colour
// as a power of two, so +1 doubles r and b and raises lum by 1.
Plane sky_estimate(const Frame& frame, std::uint32_t out_w, std::uint32_t out_h, const RgbImage& image,
                   const Plane& log_l, float exposure) {
    Plane alpha = uninitialised_plane(out_w, out_h);
    if (alpha.empty()) return alpha;
    const float ppl = static_cast<float>(ppl_of(frame, out_w));
    const float gain = std::exp2(exposure);
    const geom::Affine to_norm = frame.out_to_norm(out_w, out_h);
    const float* l = log_l.pixels().data();
    const raster::Rgb* px = image.pixels().data();
    detail::for_each_run(alpha, std::min(log_l.pixel_count(), image.pixel_count()),
                         [&](std::size_t first, std::span<float> run) {
                             const std::size_t y = first / out_w, x0 = first % out_w;
                             for (std::size_t k = 0; k < run.size(); ++k) {
                                 const double v = to_norm.apply(static_cast<double>(x0 + k) + 0.5,
                                                                static_cast<double>(y) + 0.5).y;
                                 const float lum = l[first + k] + exposure;
                                 const float r = px[first + k].r * gain, b = px[first + k].b * gain;
                                 // The share by which blue exceeds red, with a small term against
                                 // dividing by zero on black. From 0.3 on it counts in full: b =
                                 // 0.6 and r = 0.3 give about 0.5.
                                 const float blue = std::fmax(b - r, 0.0f) / (b + 1e-4f);
                                 const float top = 1.0f - sstep(0.25f, 0.70f, static_cast<float>(v));
                                 run[k] = top * sstep(-3.5f, -1.0f, lum) *
                                          (0.4f + 0.6f * std::fmax(sstep(0.0f, 1.0f, blue / 0.3f),
                                                                   sstep(0.0f, 1.0f, lum / 1.5f)));
                             }
                         });
    return raster::gaussian(alpha, std::fmax(ppl * 0.01f, 0.5f));
}

namespace {

// Asks whether a grid is present, not whether it can be read. A shape with only unreadable grids
// therefore gets an empty plane from grid_plane, not an estimate.
template <class S>
bool has_grid(const S& s) {
    return s.seg.has_value() || !s.detail.empty();
}

Plane grid_plane(const auto& s, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h) {
    Plane plane = Plane::zeroed(out_w, out_h);
    seg_alpha(s.seg, s.detail, frame, out_w, out_h, plane, s.edge);
    return plane;
}

Plane complement(Plane p) {
    p.map_in_place([](float v) { return 1.0f - v; });
    return p;
}

}  // namespace

Plane learned_alpha(const MaskShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                    const RgbImage& image, const Plane& log_l, const Mattes* mattes, float exposure) {
    if (out_w == 0 || out_h == 0) return Plane::zeroed(out_w, out_h);
    if (mattes) {
        // Mattes found for the shape are used as they are, ahead of its grids, with no complement
        // taken here for a background.
        const auto chosen = Mattes::for_shape(shape, *mattes);
        if (!chosen.empty()) return matte_alpha(chosen, frame, out_w, out_h);
    }
    const auto subject = [&] { return subject_estimate(frame, out_w, out_h, log_l); };
    return std::visit(
        [&]<class S>(const S& s) -> Plane {
            if constexpr (std::is_same_v<S, SubjectShape>) {
                return has_grid(s) ? grid_plane(s, frame, out_w, out_h) : subject();
            } else if constexpr (std::is_same_v<S, BackgroundShape>) {
                if (has_grid(s)) return complement(grid_plane(s, frame, out_w, out_h));
                // Goes round once more with a bare subject, so that subject mattes are tried
                // before the estimate.
                return complement(learned_alpha(MaskShape{SubjectShape{}}, frame, out_w, out_h, image, log_l, mattes,
                                                exposure));
            } else if constexpr (std::is_same_v<S, ObjectShape>) {
                if (has_grid(s)) return grid_plane(s, frame, out_w, out_h);
                // The estimate is used only when the object carries a hint.
                return s.hint.empty() ? Plane::zeroed(out_w, out_h) : subject();
            } else if constexpr (std::is_same_v<S, PromptShape>) {
                return has_grid(s) ? grid_plane(s, frame, out_w, out_h) : Plane::zeroed(out_w, out_h);
            } else if constexpr (std::is_same_v<S, PeopleShape>) {
                return subject();
            } else if constexpr (std::is_same_v<S, SkyShape>) {
                return sky_estimate(frame, out_w, out_h, image, log_l, exposure);
            } else {
                return Plane::zeroed(out_w, out_h);
            }
        },
        shape.value);
}

}  // namespace zorva::pipeline::masks
