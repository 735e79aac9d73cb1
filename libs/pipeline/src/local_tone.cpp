/*
 * Multiplies each pixel by a gain looked up in a grid of tone curves that comes with the raw
 * source. For every output pixel, apply finds its place in the source picture, turns that back to
 * the stored orientation and lets the placement convert it to a map position. Gains then blends
 * the four surrounding curves at an entry chosen by the pixel's own brightness. usable has to
 * accept the map before Gains is built, because the index limits are computed as count minus one.
 * The lookup objects are read-only after that, so rows can run in parallel.
 */
#include "zorva/pipeline/local_tone.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/color/matrix.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace zorva::pipeline::local_tone {

namespace {

using raster::Rgb;

// One direction of the grid: a map coordinate to two neighbouring indices and the weight of
// the second.
struct Axis {
    double origin = 0;
    // 0 marks an axis with no usable spacing; at() then always answers with index 0.
    double inv_spacing = 0;
    std::size_t last = 0;

    static Axis of(std::size_t points, double spacing, double origin) {
        Axis a;
        a.origin = origin;
        // Needs at least one point, or the subtraction wraps around.
        a.last = points - 1;
        a.inv_spacing = points >= 2 && std::isfinite(spacing) && spacing > 0 ? 1.0 / spacing : 0.0;
        return a;
    }

    struct Pos {
        std::size_t i0, i1;
        float t;
    };
    Pos at(double coord) const {
        if (last == 0 || inv_spacing == 0) return {0, 0, 0.0f};
        double f = (coord - origin) * inv_spacing;
        // NaN is replaced first because clamp would let it through to the integer cast. With
        // origin 0, spacing 0.25 and 5 points, 0.6 gives f = 2.4, so indices 2 and 3 with weight
        // 0.4; 1.3 clamps to 4 and uses index 4 twice.
        f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, static_cast<double>(last));
        const double i0 = std::floor(f);
        const auto i = static_cast<std::size_t>(i0);
        return {i, std::min(i + 1, last), static_cast<float>(f - i0)};
    }
};

// The usable maps: a grid whose table has exactly one curve per point.
bool usable(const raw::gaintable::GainTableMap& m) {
    std::size_t cells = 0;
    if (__builtin_mul_overflow(m.points_v, m.points_h, &cells) || cells == 0 || m.table_points == 0) return false;
    std::size_t total = 0;
    // An overflowing product becomes the largest size, so a wrapped value can't happen to equal
    // the number of gains.
    if (__builtin_mul_overflow(cells, m.table_points, &total)) total = std::numeric_limits<std::size_t>::max();
    return total == m.gains.size();
}

// The stored picture's normalised position of an oriented one: the inverse of the frame's
// orientation as an optional mirror of u followed by quarter turns (u, v) → (1 − v, u).
struct Unturn {
    bool mirror = false;
    int turns = 0;

    static Unturn of(geom::Orientation o) {
        auto inv = static_cast<unsigned>(o);
        // Only the two quarter turns, 5 and 7, are each other's inverse. The mirrored cases, the
        // half turn and the identity undo themselves.
        if (inv == 5) inv = 7;
        else if (inv == 7) inv = 5;
        static constexpr bool MIRROR[8] = {false, true, false, true, true, false, true, false};
        static constexpr int TURNS[8] = {0, 0, 2, 2, 3, 1, 1, 3};
        return {MIRROR[inv & 7], TURNS[inv & 7]};
    }
    void apply(double& u, double& v) const {
        // The mirror must come before the turns, as the tables assume that order. For orientation
        // 5, inverted to 7, three turns take (0.2, 0.3) to (0.7, 0.2), (0.8, 0.7) and then (0.3,
        // 0.8).
        if (mirror) u = 1.0 - u;
        for (int i = 0; i < turns; ++i) {
            const double nu = 1.0 - v;
            v = u;
            u = nu;
        }
    }
};

// Working Rec. 2020 (D65) to linear ProPhoto RGB (D50), the space the map's input is taken in.
color::Mat3f working_to_prophoto() {
    // Applied right to left: Rec. 2020 to XYZ, adaptation from D65 to D50, then XYZ to ProPhoto.
    return color::PROPHOTO_RGB.from_xyz()
        .mul(color::bradford(color::D65, color::D50))
        .mul(color::REC2020.to_xyz())
        .to_f32();
}

class Gains {
public:
    explicit Gains(const raw::gaintable::GainTableMap& m)
        : map_(m),
          rows_(Axis::of(m.points_v, m.spacing_v, m.origin_v)),
          cols_(Axis::of(m.points_h, m.spacing_h, m.origin_h)),
          n_(static_cast<float>(m.table_points)),
          last_entry_(m.table_points - 1),
          p_(working_to_prophoto()) {}

    // The gain of a pixel at map position (u across, v down).
    float at(double u, double v, const Rgb& px) const {
        const Axis::Pos r = rows_.at(v), c = cols_.at(u);
        const auto prophoto = p_.apply({px.r, px.g, px.b});
        const float R = prophoto[0], G = prophoto[1], B = prophoto[2];
        const float mn = std::min(std::min(R, G), B), mx = std::max(std::max(R, G), B);
        const auto& w = map_.input_weights;
        // The brightness index is a weighted sum of the three channels, their minimum and their
        // maximum.
        float b = w[0] * R + w[1] * G + w[2] * B + w[3] * mn + w[4] * mx;
        b = std::isnan(b) ? 0.0f : std::clamp(b, 0.0f, 1.0f);
        if (map_.gamma != 1.0f) b = std::pow(b, map_.gamma);
        // Scaled by the entry count, not count minus one, then capped at the last entry. With 4
        // entries, 0.6 gives 2.4, blending entries 2 and 3, and anything from 0.75 up gives entry
        // 3.
        const float e = std::min(b * n_, n_ - 1.0f);
        const float j0f = std::floor(e);
        const auto j0 = static_cast<std::size_t>(j0f);
        const std::size_t j1 = std::min(j0 + 1, last_entry_);
        const float te = e - j0f;
        // Interpolates along one grid point's curve; the blends across columns and then rows
        // follow.
        const auto curve = [&](std::size_t row, std::size_t col) {
            const float g0 = entry(row, col, j0), g1 = entry(row, col, j1);
            return g0 + te * (g1 - g0);
        };
        const float top0 = curve(r.i0, c.i0), top1 = curve(r.i0, c.i1);
        const float bot0 = curve(r.i1, c.i0), bot1 = curve(r.i1, c.i1);
        const float top = top0 + c.t * (top1 - top0);
        const float bot = bot0 + c.t * (bot1 - bot0);
        const float gain = top + r.t * (bot - top);
        // A gain that isn't finite leaves the pixel as it is, and a negative one becomes 0.
        return std::isfinite(gain) ? std::max(gain, 0.0f) : 1.0f;
    }

private:
    float entry(std::size_t row, std::size_t col, std::size_t j) const {
        // Each grid point's curve is stored contiguously, points running along a row first. With 4
        // columns and 3 entries, row 1, column 2, entry 1 is at (1 * 4 + 2) * 3 + 1 = 19.
        const std::size_t i = (row * map_.points_h + col) * map_.table_points + j;
        return i < map_.gains.size() ? map_.gains[i] : 1.0f;
    }

    // Held by reference, so the map must outlive this object.
    const raw::gaintable::GainTableMap& map_;
    Axis rows_, cols_;
    float n_;
    std::size_t last_entry_;
    color::Mat3f p_;
};

}  // namespace

void apply(raster::RgbImage& image, const SourceInfo& source, const Plan& plan) {
    if (!source.local_tone || !plan.settings || !plan.settings->profile.camera_local_tone || !source.raw) return;
    const LocalTone& lt = *source.local_tone;
    if (!usable(lt.map) || image.empty()) return;

    const geometry::Frame& frame = plan.frame;
    // The lower bound keeps the divisions below from dividing by zero.
    const double ws = std::max(frame.ow, 1e-9), hs = std::max(frame.oh, 1e-9);
    const geom::Affine to_transformed =
        frame.out_to_transformed(static_cast<double>(image.width()), static_cast<double>(image.height()));
    const Unturn unturn = Unturn::of(frame.orient);
    const Gains gains(lt.map);
    const auto& warp = frame.warp;

    raster::par_rows(image.pixels(), image.width(), [&](std::size_t y, std::span<Rgb> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            geom::Point s;
            if (warp) {
                const auto mapped =
                    warp->frame(to_transformed, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                // Pixels the warp can't place in the source keep their value.
                if (!mapped) continue;
                s = mapped->source;
            } else {
                // The half pixel samples at the pixel's centre.
                s = to_transformed.apply(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
            }
            double u = s.x / ws, v = s.y / hs;
            unturn.apply(u, v);
            const raw::gaintable::MapPos pos = lt.placement.active(u, v);
            // The gain depends on the pixel's value before it is overwritten. One factor for all
            // three channels keeps their ratios.
            const float g = gains.at(pos.x, pos.y, row[x]);
            row[x] = {row[x].r * g, row[x].g * g, row[x].b * g};
        }
    });
}

}  // namespace zorva::pipeline::local_tone
