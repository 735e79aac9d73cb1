// The per-pixel opcodes that walk an area: lookup table, polynomial, gain map, and per-row
// and per-column deltas and scales. Rows go through par_rows; every sample changes on its own.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "opcode_buffer.h"
#include "zorva/raster/par_rows.h"

namespace zorva::raw::opcodes::detail {

namespace {

// The area clipped to the buffer. Pitches of 0 (possible only in a hand-built area) count as 1.
struct Walk {
    // Rows, columns and planes are half-open ranges: the end values are not visited.
    std::size_t top, row_end, row_pitch;
    std::size_t left, col_end, col_pitch;
    std::size_t plane, plane_end;

    static std::optional<Walk> of(const OpcodeArea& a, const Buffer& b) {
        Walk w{};
        w.top = a.top;
        w.row_end = std::min<std::size_t>(a.bottom, b.height);
        w.row_pitch = std::max<std::size_t>(a.row_pitch, 1);
        w.left = a.left;
        w.col_end = std::min<std::size_t>(a.right, b.width);
        w.col_pitch = std::max<std::size_t>(a.col_pitch, 1);
        w.plane = a.plane;
        // Added in 64 bits so the sum cannot wrap. A plane count of 0 acts as 1; plane 1 with 5
        // planes on 3 channels ends at 3, visiting planes 1 and 2.
        w.plane_end = std::min<std::uint64_t>(std::uint64_t{a.plane} + std::max<std::uint32_t>(a.planes, 1), b.channels);
        if (w.top >= w.row_end || w.left >= w.col_end || w.plane >= w.plane_end) return std::nullopt;
        return w;
    }
};

// f(sample, x, y, plane) for every visited sample.
template <class F>
void walk(const OpcodeArea& area, const Buffer& b, F&& f) {
    const auto w = Walk::of(area, b);
    if (!w) return;
    const std::size_t c = b.channels;
    raster::par_rows(b.samples, b.width * c, [&](std::size_t y, std::span<float> row) {
        // The top test must come first, as y - top is unsigned and would wrap. With top 10 and
        // pitch 2, rows 10, 12, 14 pass.
        if (y < w->top || y >= w->row_end || (y - w->top) % w->row_pitch != 0) return;
        for (std::size_t x = w->left; x < w->col_end; x += w->col_pitch) {
            for (std::size_t p = w->plane; p < w->plane_end; ++p) row[x * c + p] = f(row[x * c + p], x, y, p);
        }
    });
}

// Gives f the value belonging to each visited row. The pitch of 0 must count as 1 here just as in
// Walk, or rows and values would drift apart.
template <class F>
void per_row(const Buffer& b, const OpcodeArea& a, const std::vector<float>& values, F&& f) {
    const std::size_t pitch = std::max<std::size_t>(a.row_pitch, 1);
    walk(a, b, [&](float v, std::size_t, std::size_t y, std::size_t) {
        // Values are numbered by visited row, not by buffer row: with top 10 and pitch 2, row 14
        // takes values[2]. Rows past the end of the list keep their samples.
        const std::size_t k = (y - a.top) / pitch;
        return k < values.size() ? f(v, values[k]) : v;
    });
}

template <class F>
void per_column(const Buffer& b, const OpcodeArea& a, const std::vector<float>& values, F&& f) {
    const std::size_t pitch = std::max<std::size_t>(a.col_pitch, 1);
    walk(a, b, [&](float v, std::size_t x, std::size_t, std::size_t) {
        // Counted from the area's left edge, in steps of the column pitch.
        const std::size_t k = (x - a.left) / pitch;
        return k < values.size() ? f(v, values[k]) : v;
    });
}

}  // namespace

void map_table(const Buffer& b, const MapTable& m) {
    if (m.table.empty()) return;
    const float s = b.scale;
    const float last = static_cast<float>(m.table.size() - 1);
    walk(m.area, b, [&](float v, std::size_t, std::size_t, std::size_t) {
        // The table is indexed on a 16-bit scale whatever its length: at scale 1, a sample of 0.5
        // gives 32767.5 and rounds to 32768. A table of 1000 entries would then answer with entry
        // 999.
        const float r = std::round((v / s) * 65535.0f);
        // NaN and negatives read entry 0; anything at or past the end reads the last entry.
        const std::size_t i = !(r > 0.0f) ? 0 : (r >= last ? m.table.size() - 1 : static_cast<std::size_t>(r));
        return s * (static_cast<float>(m.table[i]) / 65535.0f);
    });
}

void map_polynomial(const Buffer& b, const MapPolynomial& m) {
    if (m.coefficients.empty()) return;
    const float s = b.scale;
    const auto& c = m.coefficients;
    walk(m.area, b, [&](float v, std::size_t, std::size_t, std::size_t) {
        // The polynomial works on samples divided by the scale, and its result is multiplied back.
        const double u = static_cast<double>(v / s);
        double p = c.back();
        // Horner's rule from the highest power down. With {0.1, 0.5, 2} and u = 0.5, p goes 2,
        // 1.5, 0.85. A single coefficient skips the loop and gives a constant.
        for (std::size_t i = c.size() - 1; i-- > 0;) p = c[i] + u * p;
        return static_cast<float>(p) * s;
    });
}

void gain_map(const Buffer& b, const GainMap& g) {
    std::uint64_t count = 0;
    // The exact count keeps the index in at() within gains, and ruling out zero keeps points - 1
    // and mp - 1 below from wrapping.
    if (__builtin_mul_overflow(std::uint64_t{g.points_v}, std::uint64_t{g.points_h}, &count) ||
        __builtin_mul_overflow(count, std::uint64_t{g.map_planes}, &count) || count == 0 || g.gains.size() != count) {
        return;
    }
    const std::size_t pv = g.points_v, ph = g.points_h, mp = g.map_planes;
    const double width = static_cast<double>(b.width);
    const double height = static_cast<double>(b.height);
    // Turns a pixel coordinate into a fractional grid index. Pixel 60 of 100 with origin 0,
    // spacing 0.25 and 5 points gives 2.4. Pixels beyond the grid are held at its edge points.
    const auto position = [](double at, double size, double origin, double spacing, std::size_t points) {
        // Without a positive spacing the whole axis uses its first point, which also avoids
        // dividing by zero.
        if (!(spacing > 0.0)) return 0.0;
        const double v = (at / size - origin) / spacing;
        return std::min(std::max(v, 0.0), static_cast<double>(points - 1));
    };
    walk(g.area, b, [&](float sample, std::size_t x, std::size_t y, std::size_t p) {
        // Image planes beyond the map's own share its last plane, so a one-plane map applies to
        // all planes of the area.
        const std::size_t q = std::min(mp - 1, p - g.area.plane);
        const double v = position(static_cast<double>(y), height, g.origin_v, g.spacing_v, pv);
        const double h = position(static_cast<double>(x), width, g.origin_h, g.spacing_h, ph);
        const std::size_t i0 = static_cast<std::size_t>(std::floor(v));
        // On the last grid point both indices are the same, so the blend stays inside the map.
        const std::size_t i1 = std::min(i0 + 1, pv - 1);
        const std::size_t j0 = static_cast<std::size_t>(std::floor(h));
        const std::size_t j1 = std::min(j0 + 1, ph - 1);
        // Gains are stored by row, then column, with planes interleaved: ph = 4, mp = 3, i = 1, j
        // = 2, q = 1 reads entry 19.
        const auto at = [&](std::size_t i, std::size_t j) { return g.gains[(i * ph + j) * mp + q]; };
        const float fh = static_cast<float>(h - static_cast<double>(j0));
        const float fv = static_cast<float>(v - static_cast<double>(i0));
        // Blends across the columns first, then between the two rows: gains 1 and 2 with fh = 0.4
        // give 1.4.
        const float upper = at(i0, j0) + (at(i0, j1) - at(i0, j0)) * fh;
        const float lower = at(i1, j0) + (at(i1, j1) - at(i1, j0)) * fh;
        return sample * (upper + (lower - upper) * fv);
    });
}

// Deltas are fractions of the scale: 0.01 at scale 1000 adds 10.
void delta_per_row(const Buffer& b, const DeltaPerRow& d) {
    const float s = b.scale;
    per_row(b, d.area, d.values, [s](float v, float delta) { return v + s * delta; });
}

void delta_per_column(const Buffer& b, const DeltaPerColumn& d) {
    const float s = b.scale;
    per_column(b, d.area, d.values, [s](float v, float delta) { return v + s * delta; });
}

// Factors are plain ratios, so the scale plays no part here.
void scale_per_row(const Buffer& b, const ScalePerRow& s) {
    per_row(b, s.area, s.values, [](float v, float factor) { return v * factor; });
}

void scale_per_column(const Buffer& b, const ScalePerColumn& s) {
    per_column(b, s.area, s.values, [](float v, float factor) { return v * factor; });
}

}  // namespace zorva::raw::opcodes::detail
