// The rectilinear lens warps: inverse mapping with bilinear sampling, rows in parallel.
#include <algorithm>
#include <cmath>

#include "zorva/raster/par_rows.h"
#include "zorva/raw/warp.h"

namespace zorva::raw::opcodes {

namespace {

using raster::Image;
using raster::Rgb;

float channel(const Rgb& p, std::size_t c) { return c == 0 ? p.r : (c == 1 ? p.g : p.b); }

// Offsets(set, dx, dy) gives the warped normalised offsets (x', y') for one coefficient set.
template <class Offsets>
Image<Rgb> inverse_map(const Image<Rgb>& src, std::size_t set_count, double cx, double cy, Offsets&& offsets) {
    const std::size_t w = src.width(), h = src.height();
    if (src.empty() || set_count == 0) return src;
    // The centre is given as a share of the image: 0.5 in a width of 4001 is column 2000.
    const double px = cx * static_cast<double>(w - 1);
    const double py = cy * static_cast<double>(h - 1);
    const double R = max_radius(px, py, static_cast<double>(w - 1), static_cast<double>(h - 1));

    raster::PixelVec<Rgb> out(src.pixel_count());  // every pixel is written by its row
    raster::par_rows(std::span<Rgb>(out), w, [&](std::size_t y, std::span<Rgb> row) {
        const double dy = (static_cast<double>(y) - py) / R;
        for (std::size_t x = 0; x < w; ++x) {
            const double dx = (static_cast<double>(x) - px) / R;
            float v[3];
            // No real set has this index, so the first channel always computes a position.
            std::size_t last_set = set_count;  // none yet
            Rgb sample{};
            for (std::size_t c = 0; c < 3; ++c) {
                // Channels beyond the last set reuse it: one set serves all three, and with two,
                // green and blue share the second.
                const std::size_t set = std::min(c, set_count - 1);
                // Channels that share a set share the sampling position.
                if (set != last_set) {
                    const auto [xw, yw] = offsets(set, dx, dy);
                    const float sx = static_cast<float>(px + R * xw);
                    const float sy = static_cast<float>(py + R * yw);
                    // Positions above count pixel centres as whole numbers, so an unwarped pixel
                    // 10 is sampled at 10.5.
                    sample = src.sample_bilinear(sx + 0.5f, sy + 0.5f);
                    last_set = set;
                }
                v[c] = channel(sample, c);
            }
            row[x] = Rgb{v[0], v[1], v[2]};
        }
    });
    return Image<Rgb>(w, h, std::move(out));
}

// The order of the members matters, because the caller unpacks them as xw, yw.
struct Warped {
    double x, y;
};

// The radial factor f with the two tangential terms.
Warped distort(double dx, double dy, double r2, double f, double kt0, double kt1) {
    // r2 must be dx * dx + dy * dy. With dx 0.5, dy 0, f 1, kt0 0 and kt1 0.01, x becomes 0.5 +
    // 0.01 * (0.25 + 0.5) = 0.5075 and y stays 0.
    return {dx * f + 2.0 * kt0 * dx * dy + kt1 * (r2 + 2.0 * (dx * dx)),
            dy * f + 2.0 * kt1 * dx * dy + kt0 * (r2 + 2.0 * (dy * dy))};
}

}  // namespace

// Each set holds four radial coefficients, then two tangential ones. Without sets the source comes
// back unchanged.
Image<Rgb> warp_rectilinear(const Image<Rgb>& source, std::span<const std::array<double, 6>> sets, double cx,
                            double cy) {
    return inverse_map(source, sets.size(), cx, cy, [&](std::size_t i, double dx, double dy) {
        const auto& k = sets[i];
        const double r2 = dx * dx + dy * dy;
        // A polynomial in the squared radius, so no square root is needed: k[0] = 1, k[1] = 0.1
        // and the rest 0 give 1.025 at radius 0.5.
        const double f = k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
        return distort(dx, dy, r2, f, k[4], k[5]);
    });
}

Image<Rgb> warp_rectilinear2(const Image<Rgb>& source, std::span<const std::array<double, 19>> sets, double cx,
                             double cy, bool reciprocal) {
    return inverse_map(source, sets.size(), cx, cy, [&](std::size_t i, double dx, double dy) {
        const auto& k = sets[i];
        const double r2 = dx * dx + dy * dy;
        const auto f = wr2_factor(k, std::sqrt(r2), reciprocal);
        // Without a finite factor the offset stays as it is, and the pixel samples its own
        // position.
        if (!f) return Warped{dx, dy};
        return distort(dx, dy, r2, *f, k[15], k[16]);
    });
}

// Evaluates a 15-term polynomial in the radius itself, odd powers included, after clamping the
// radius to the set's bounds. Beyond a bound the factor therefore stays constant.
std::optional<double> wr2_factor(const std::array<double, 19>& set, double r, bool reciprocal) noexcept {
    // fmin / fmax: a bound that is not a number yields to the other.
    const double a = set[WarpRectilinear2::MIN_RADIUS], b = set[WarpRectilinear2::MAX_RADIUS];
    // The bounds may come in either order. If neither is a number, both comparisons below are
    // false and the radius is not clamped.
    const double lo = std::fmin(a, b), hi = std::fmax(a, b);
    double rc = r;
    if (rc < lo) rc = lo;
    if (rc > hi) rc = hi;
    double f = set[14];
    // The test decrements i before the body runs, so the first coefficient added is set[13] and
    // the last set[0].
    for (std::size_t i = 14; i-- > 0;) f = set[i] + rc * f;
    if (reciprocal) f = 1.0 / f;
    // A reciprocal of zero is infinite and ends here as nullopt.
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

}  // namespace zorva::raw::opcodes
