/*
 * Builds an RGB picture from a Bayer mosaic in two passes over the rows: green is estimated along
 * the direction that changes least, then red and blue are filled in as differences from that
 * green. The second pass reads green from the rows above and below, so the whole green plane has
 * to exist before it starts. Both passes see the image through a window of five mirrored rows and
 * handle columns near the left and right edges apart from the rest. Patterns without diagonal
 * greens go to the generic method instead.
 */
#include "zorva/raw/demosaic_ppg.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "demosaic_detail.h"
#include "zorva/raw/demosaic_xtrans.h"

namespace zorva::raw::demosaic::ppg {

using raster::Image;
using raster::PixelVec;
using raster::Rgb;

namespace {

// Five mirrored rows around y (index dy + 2) of a plane, and their pattern rows.
struct Window {
    // Borrowed pointers into the plane, which has to outlive the window; row[2] is row y itself.
    std::array<const float*, 5> row;
    // Offsets into cfa.pattern already multiplied by the pattern width, so adding x % width gives
    // the index of the colour.
    std::array<std::size_t, 5> pattern_row;
};

Window window(const float* plane, const Mosaic& m, std::size_t y) {
    Window win{};
    for (int dy = -2; dy <= 2; ++dy) {
        const std::size_t my = mirror(static_cast<std::ptrdiff_t>(y) + dy, m.height);
        win.row[dy + 2] = plane + my * m.width;
        // Taken from the mirrored row, so that sample and colour describe the same real row at the
        // top and bottom edges.
        win.pattern_row[dy + 2] = (my % m.cfa.height) * m.cfa.width;
    }
    return win;
}

// Column x + dx, mirrored unless the whole neighbourhood is known to lie inside.
template <bool Inner>
std::size_t column(std::size_t x, int dx, std::size_t w) noexcept {
    // A negative dx wraps to a huge unsigned value and the addition wraps back: x = 5 with dx = -2
    // gives 3. This needs x + dx to lie inside the row.
    if constexpr (Inner) return x + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(dx));
    return mirror(static_cast<std::ptrdiff_t>(x) + dx, w);
}

template <bool Inner>
float green_at(const Window& s, std::size_t x, std::size_t w, std::uint8_t k) {
    const float c = s.row[2][x];
    if (k == 1) return c;
    const float n1 = s.row[1][x], s1 = s.row[3][x], n2 = s.row[0][x], s2 = s.row[4][x];
    const float w1 = s.row[2][column<Inner>(x, -1, w)], e1 = s.row[2][column<Inner>(x, 1, w)];
    const float w2 = s.row[2][column<Inner>(x, -2, w)], e2 = s.row[2][column<Inner>(x, 2, w)];
    const float vertical = std::fabs(n1 - s1), horizontal = std::fabs(w1 - e1);
    // Each gradient adds the difference of the two greens on its axis to twice the same-colour
    // change on its own side. With n1 = 10, s1 = 12 and n2 = c = 20, north scores 2.
    const std::array<float, 4> gradient = {vertical + 2.0f * std::fabs(n2 - c), vertical + 2.0f * std::fabs(s2 - c),
                                           horizontal + 2.0f * std::fabs(w2 - c),
                                           horizontal + 2.0f * std::fabs(e2 - c)};
    // near, opposite and far sample per direction: north, south, west, east.
    const std::array<std::array<float, 3>, 4> taps = {{{n1, s1, n2}, {s1, n1, s2}, {w1, e1, w2}, {e1, w1, e2}}};
    std::size_t best = 0;
    // The strict comparison keeps the earlier direction on a tie, so a flat area uses north.
    for (std::size_t d = 1; d < 4; ++d) {
        if (gradient[d] < gradient[best]) best = d;
    }
    const auto [near, opposite, far] = taps[best];
    // This is the 3:1 mean of the two greens plus a quarter of c - far. For near 10, opposite 14,
    // c 30 and far 26 it is 11 + 1 = 12.
    const float estimate = ((c + (opposite + 3.0f * near)) - far) * 0.25f;
    // Keeps the correction from overshooting at edges: with c = 60 above, 19.5 is cut to 14.
    return std::clamp(estimate, std::min(near, opposite), std::max(near, opposite));
}

template <bool Inner>
Rgb colour_at(const Mosaic& m, const Window& s, const Window& g, std::size_t x) {
    const std::size_t w = m.width;
    const std::size_t xl = column<Inner>(x, -1, w), xr = column<Inner>(x, 1, w);
    const float G = g.row[2][x], c = s.row[2][x];
    // Sample minus green at a neighbour. It means a colour difference only where the neighbour is
    // a red or blue site, which holds for the positions asked for below.
    auto diff = [&](int dx_col, int dy) {
        const std::size_t cx = dx_col < 0 ? xl : dx_col > 0 ? xr : x;
        return s.row[dy + 2][cx] - g.row[dy + 2][cx];
    };
    const std::uint8_t* pattern = m.cfa.pattern.data();
    const std::size_t pw = m.cfa.width;
    const std::uint8_t k = pattern[s.pattern_row[2] + x % pw];
    Rgb px{0.0f, G, 0.0f};
    if (k == 1) {
        // At a green site the left and right neighbours share one colour and those above and below
        // the other. In RGGB at x = 1, y = 0 the row gives red and the next row blue.
        detail::channel(px, pattern[s.pattern_row[2] + xr % pw]) = G + (diff(-1, 0) + diff(1, 0)) * 0.5f;
        detail::channel(px, pattern[s.pattern_row[3] + x % pw]) = G + (diff(0, -1) + diff(0, 1)) * 0.5f;
        return px;
    }
    detail::channel(px, k) = c;
    // Each diagonal is scored by the change between its two end samples plus the distance of their
    // greens from G; the smoother one is used.
    const float ne = std::fabs(s.row[1][xr] - s.row[3][xl]) + std::fabs(g.row[1][xr] - G) + std::fabs(g.row[3][xl] - G);
    const float nw = std::fabs(s.row[1][xl] - s.row[3][xr]) + std::fabs(g.row[1][xl] - G) + std::fabs(g.row[3][xr] - G);
    float v;
    if (ne < nw) {
        v = G + 0.5f * (diff(1, -1) + diff(-1, 1));
    } else if (nw < ne) {
        v = G + 0.5f * (diff(-1, -1) + diff(1, 1));
    } else {
        v = G + 0.25f * (((diff(1, -1) + diff(-1, 1)) + diff(-1, -1)) + diff(1, 1));
    }
    // Green sites have returned by now, so k is 0 or 2 and 2 - k is the other colour.
    detail::channel(px, static_cast<std::uint8_t>(2 - k)) = v;
    return px;
}

// Runs kernel<Inner>(x) over a row: mirrored columns at the edges, direct ones inside.
template <int Reach, class F>
void over_row(std::size_t w, bool inner_row, F&& f) {
    const std::size_t lo = std::min<std::size_t>(Reach, w);
    // The width test keeps narrow rows wholly mirrored and w - Reach from wrapping. With Reach 2,
    // w = 10 runs columns 2 to 7 directly, while w = 3 runs none that way.
    const std::size_t hi = inner_row && w > 2 * Reach ? w - Reach : lo;
    for (std::size_t x = 0; x < lo; ++x) f.template operator()<false>(x);
    for (std::size_t x = lo; x < hi; ++x) f.template operator()<true>(x);
    for (std::size_t x = std::max(hi, lo); x < w; ++x) f.template operator()<false>(x);
}

}  // namespace

PixelVec<float> green_plane(const Mosaic& m) {
    const std::size_t w = m.width, h = m.height;
    PixelVec<float> green(w * h);
    const float* samples = m.samples.data();
    raster::par_rows(green, w, [&](std::size_t y, std::span<float> row) {
        const Window s = window(samples, m, y);
        const std::uint8_t* pattern = m.cfa.pattern.data() + s.pattern_row[2];
        const std::size_t pw = m.cfa.width;
        // Reach is 2 because green_at reads two columns to either side; colour_at below reads one.
        over_row<2>(w, true, [&]<bool Inner>(std::size_t x) { row[x] = green_at<Inner>(s, x, w, pattern[x % pw]); });
    }, m.cancel);
    return green;
}

// The returned image carries no sign of a cancelled run, so a caller that sets m.cancel has to ask
// the flag itself.
Image<Rgb> ppg(const Mosaic& m) {
    if (!detail::greens_on_diagonal(m.cfa)) return xtrans::generic(m);
    const std::size_t w = m.width, h = m.height;
    const PixelVec<float> green = green_plane(m);
    PixelVec<Rgb> out(w * h);
    const float* samples = m.samples.data();
    raster::par_rows(out, w, [&](std::size_t y, std::span<Rgb> row) {
        const Window s = window(samples, m, y), g = window(green.data(), m, y);
        over_row<1>(w, true, [&]<bool Inner>(std::size_t x) { row[x] = colour_at<Inner>(m, s, g, x); });
    }, m.cancel);
    return Image<Rgb>(w, h, std::move(out));
}

}  // namespace zorva::raw::demosaic::ppg
