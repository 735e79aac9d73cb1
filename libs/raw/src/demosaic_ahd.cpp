#include "zorva/raw/demosaic_ahd.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <cmath>
#include <cstring>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "demosaic_detail.h"
#include "zorva/base/discard_pages.h"
#include "zorva/base/simd.h"
#include "zorva/raw/demosaic_xtrans.h"

namespace zorva::raw::demosaic::ahd {

using raster::Image;
using raster::PixelVec;
using raster::Rgb;

namespace {

// Every step of a tile is inlined into the copies of it base::widest builds for wider registers.
#define ALWAYS_INLINE [[gnu::always_inline]] inline

constexpr std::size_t TILE = 128;  // rows of a band and of its tiles
constexpr std::size_t TILE_COLUMNS = 256;
constexpr std::size_t MARGIN = 6;
constexpr std::size_t CELLS = (TILE_COLUMNS + 2 * MARGIN) * (TILE + 2 * MARGIN);

// The working planes of one tile window, stride = window width. A thread keeps one set for all
// the tiles it computes: every step reads only cells that an earlier step of the same tile wrote,
// so what an earlier tile left behind is never seen.
struct Scratch {
    std::vector<float> s = std::vector<float>(CELLS);
    std::vector<std::uint8_t> colour = std::vector<std::uint8_t>(CELLS);
    std::vector<float> green[2] = {std::vector<float>(CELLS), std::vector<float>(CELLS)};
    // Per direction: R, G, B and L, a, b planes.
    std::vector<float> rgb[2][3];
    std::vector<float> lab[2][3];
    // Horizontal minus vertical homogeneity, and its sums over three columns.
    std::vector<std::int8_t> lead = std::vector<std::int8_t>(CELLS);
    std::vector<std::int8_t> lead3 = std::vector<std::int8_t>(CELLS);
    // One output row, channel by channel.
    std::vector<float> picked[3] = {std::vector<float>(TILE_COLUMNS), std::vector<float>(TILE_COLUMNS),
                                    std::vector<float>(TILE_COLUMNS)};
    Scratch() {
        for (auto& d : rgb)
            for (auto& p : d) p.assign(CELLS, 0.0f);
        for (auto& d : lab)
            for (auto& p : d) p.assign(CELLS, 0.0f);
    }
};

struct TileGeometry {
    std::size_t x0, y0;  // first output pixel
    std::size_t tw, th;  // output size
    std::size_t ww, wh;  // window size: output size + 2 margins
};

// `colours`: each pattern row's colours over the whole width, copied from for windows inside it.
ALWAYS_INLINE void fill_row(const Mosaic& m, const std::uint8_t* colours, const TileGeometry& t, Scratch& sc,
                            std::size_t j) {
    const std::size_t pw = m.cfa.width, ph = m.cfa.height;
    const auto left = static_cast<std::ptrdiff_t>(t.x0) - static_cast<std::ptrdiff_t>(MARGIN);
    const bool inside = left >= 0 && t.x0 + t.tw + MARGIN <= m.width;
    const auto iy = static_cast<std::ptrdiff_t>(t.y0 + j) - static_cast<std::ptrdiff_t>(MARGIN);
    const std::size_t my = mirror(iy, m.height);
    const std::uint8_t* prow = m.cfa.pattern.data() + (my % ph) * pw;
    float* s = sc.s.data() + j * t.ww;
    std::uint8_t* c = sc.colour.data() + j * t.ww;
    if (inside) {
        const auto x = static_cast<std::size_t>(left);
        std::memcpy(s, m.samples.data() + my * m.width + x, t.ww * sizeof(float));
        std::memcpy(c, colours + (my % ph) * m.width + x, t.ww);
    } else {
        for (std::size_t i = 0; i < t.ww; ++i) {
            const std::size_t mx = mirror(left + static_cast<std::ptrdiff_t>(i), m.width);
            s[i] = m.samples[my * m.width + mx];
            c[i] = prow[mx % pw];
        }
    }
}

// a where `take_a` is all ones, else b: a select made of bit operations, so that row loops
// vectorise.
ALWAYS_INLINE float choose(std::uint32_t take_a, float a, float b) {
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & take_a) | (std::bit_cast<std::uint32_t>(b) & ~take_a));
}

// std::clamp(v, lo, hi), as a select.
ALWAYS_INLINE float clamped(float v, float lo, float hi) {
    return choose(0u - std::uint32_t(v < lo), lo, choose(0u - std::uint32_t(hi < v), hi, v));
}

// The horizontal and vertical green estimates of n pixels from `s` on (stride w), with their
// colours `c`: the photosite where it is green, else the gradient-corrected mean of its two
// neighbours, held between them.
ALWAYS_INLINE void green_of(const float* __restrict s, const std::uint8_t* __restrict c, float* __restrict gh,
                            float* __restrict gv, std::size_t n, std::size_t w) {
    for (std::size_t i = 0; i < n; ++i) {
        const float v = s[i];
        const float l = s[i - 1], r = s[i + 1];
        const float h = (l + r) * 0.5f + ((2.0f * v - s[i - 2]) - s[i + 2]) * 0.25f;
        const float u = s[i - w], d = s[i + w];
        const float e = (u + d) * 0.5f + ((2.0f * v - s[i - 2 * w]) - s[i + 2 * w]) * 0.25f;
        const std::uint32_t green = 0u - std::uint32_t(c[i] == 1);
        gh[i] = choose(green, v, clamped(h, std::min(l, r), std::max(l, r)));
        gv[i] = choose(green, v, clamped(e, std::min(u, d), std::max(u, d)));
    }
}

ALWAYS_INLINE void green_row(const TileGeometry& t, Scratch& sc, std::size_t j) {
    const std::size_t w = t.ww, p = j * w + 3;
    green_of(sc.s.data() + p, sc.colour.data() + p, sc.green[0].data() + p, sc.green[1].data() + p, w - 6, w);
}

// The cube root rounded correctly to single precision (no difference from the rounded
// double-precision root over a sweep of every third float above the CIELab knee): a first guess
// from the bits, then two Halley steps in double precision. Branch-free, so that CIELab rows
// vectorise.
ALWAYS_INLINE float cube_root(float t) {
    const float a = std::min(t, std::numeric_limits<float>::max());
    const std::int32_t bits = std::bit_cast<std::int32_t>(a);
    const auto guess = static_cast<std::int32_t>(static_cast<float>(bits) * (1.0f / 3.0f)) + 0x2a5137a0;
    double y = std::bit_cast<float>(guess);
    const double x = a;
    for (int k = 0; k < 2; ++k) {
        const double y3 = y * y * y;
        y = y * (y3 + 2.0 * x) / (2.0 * y3 + x);
    }
    return static_cast<float>(y);
}

ALWAYS_INLINE float lab_f(float t) { return t > 0.008856f ? cube_root(t) : 7.787f * t + 0.13793103f; }

// CIELab of n camera-RGB pixels (sRGB primaries, D65 white, Y not normalised).
ALWAYS_INLINE void lab_row(const float* __restrict r, const float* __restrict g, const float* __restrict b, float* __restrict l,
             float* __restrict a, float* __restrict bb, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const float X = ((0.4124f * r[i] + 0.3576f * g[i]) + 0.1805f * b[i]) / 0.95047f;
        const float Y = (0.2126f * r[i] + 0.7152f * g[i]) + 0.0722f * b[i];
        const float Z = ((0.0193f * r[i] + 0.1192f * g[i]) + 0.9505f * b[i]) / 1.08883f;
        const float fx = lab_f(X), fy = lab_f(Y), fz = lab_f(Z);
        l[i] = 116.0f * fy - 16.0f;
        a[i] = 500.0f * (fx - fy);
        bb[i] = 200.0f * (fy - fz);
    }
}

// The R, G, B of n pixels from `s` on (stride w) with their colours `c` and one direction's
// greens `g`. A green photosite takes its horizontal neighbours' colour from the mean of their
// differences to green, its vertical neighbours' from theirs (the third channel 0, the vertical
// one written last); a red or blue one the other of the two from the mean of its diagonal
// differences. Every estimate is made and the right ones picked, so that the row vectorises.
ALWAYS_INLINE void colour_of(const float* __restrict s, const std::uint8_t* __restrict c, const float* __restrict g,
                             float* __restrict R, float* __restrict G, float* __restrict B, std::size_t n,
                             std::size_t w) {
    const auto is = [](bool b) { return 0u - std::uint32_t(b); };
    // Colour 0 is red, 1 green and any other blue.
    const auto channel = [](std::uint8_t colour) { return colour > 2 ? std::uint8_t{2} : colour; };
    for (std::size_t p = 0; p < n; ++p) {
        const std::uint8_t k = c[p], across = channel(c[p + 1]), down = channel(c[p + w]);
        // Written out rather than through a helper, which would hide from the compiler that the
        // rows do not overlap.
        const float across_v = s[p] + ((s[p - 1] - g[p - 1]) + (s[p + 1] - g[p + 1])) * 0.5f;
        const float down_v = s[p] + ((s[p - w] - g[p - w]) + (s[p + w] - g[p + w])) * 0.5f;
        const float diag = g[p] + ((((s[p - w - 1] - g[p - w - 1]) + (s[p - w + 1] - g[p - w + 1])) +
                                    (s[p + w - 1] - g[p + w - 1])) +
                                   (s[p + w + 1] - g[p + w + 1])) *
                                      0.25f;
        const auto at_green = [&](std::uint8_t ch, float otherwise) {
            return choose(is(down == ch), down_v, choose(is(across == ch), across_v, otherwise));
        };
        const std::uint32_t green = is(k == 1), red = is(k == 0);
        R[p] = choose(green, at_green(0, 0.0f), choose(red, s[p], diag));
        G[p] = choose(green, at_green(1, s[p]), g[p]);
        B[p] = choose(green, at_green(2, 0.0f), choose(red, diag, s[p]));
    }
}

ALWAYS_INLINE void colour_and_lab_row(const TileGeometry& t, Scratch& sc, int d, std::size_t j) {
    const std::size_t w = t.ww, p = j * w + 4, n = w - 8;
    float* R = sc.rgb[d][0].data();
    float* G = sc.rgb[d][1].data();
    float* B = sc.rgb[d][2].data();
    colour_of(sc.s.data() + p, sc.colour.data() + p, sc.green[d].data() + p, R + p, G + p, B + p, n, w);
    lab_row(R + p, G + p, B + p, sc.lab[d][0].data() + p, sc.lab[d][1].data() + p, sc.lab[d][2].data() + p, n);
}

// Per pixel, how many of its four neighbours lie within the thresholds, for the horizontal
// estimate minus for the vertical one. The pointers are the row's first pixel in each L, a, b
// plane of the two directions; w the plane stride.
ALWAYS_INLINE void lead_row(const float* __restrict lh, const float* __restrict ah, const float* __restrict bh,
              const float* __restrict lv, const float* __restrict av, const float* __restrict bv,
              std::int8_t* __restrict lead, std::size_t n, std::size_t w) {
    for (std::size_t p = 0; p < n; ++p) {
        const float lh0 = std::fabs(lh[p] - lh[p - 1]), lh1 = std::fabs(lh[p] - lh[p + 1]);
        const float lh2 = std::fabs(lh[p] - lh[p - w]), lh3 = std::fabs(lh[p] - lh[p + w]);
        const float lv0 = std::fabs(lv[p] - lv[p - 1]), lv1 = std::fabs(lv[p] - lv[p + 1]);
        const float lv2 = std::fabs(lv[p] - lv[p - w]), lv3 = std::fabs(lv[p] - lv[p + w]);
        const float ah0 = ah[p] - ah[p - 1], ah1 = ah[p] - ah[p + 1], ah2 = ah[p] - ah[p - w], ah3 = ah[p] - ah[p + w];
        const float bh0 = bh[p] - bh[p - 1], bh1 = bh[p] - bh[p + 1], bh2 = bh[p] - bh[p - w], bh3 = bh[p] - bh[p + w];
        const float av0 = av[p] - av[p - 1], av1 = av[p] - av[p + 1], av2 = av[p] - av[p - w], av3 = av[p] - av[p + w];
        const float bv0 = bv[p] - bv[p - 1], bv1 = bv[p] - bv[p + 1], bv2 = bv[p] - bv[p - w], bv3 = bv[p] - bv[p + w];
        const float ch0 = ah0 * ah0 + bh0 * bh0, ch1 = ah1 * ah1 + bh1 * bh1;
        const float ch2 = ah2 * ah2 + bh2 * bh2, ch3 = ah3 * ah3 + bh3 * bh3;
        const float cv0 = av0 * av0 + bv0 * bv0, cv1 = av1 * av1 + bv1 * bv1;
        const float cv2 = av2 * av2 + bv2 * bv2, cv3 = av3 * av3 + bv3 * bv3;
        const float eps_l = std::min(std::max(lh0, lh1), std::max(lv2, lv3));
        const float eps_c = std::min(std::max(ch0, ch1), std::max(cv2, cv3));
        const int hh = int(lh0 <= eps_l && ch0 <= eps_c) + int(lh1 <= eps_l && ch1 <= eps_c) +
                       int(lh2 <= eps_l && ch2 <= eps_c) + int(lh3 <= eps_l && ch3 <= eps_c);
        const int hv = int(lv0 <= eps_l && cv0 <= eps_c) + int(lv1 <= eps_l && cv1 <= eps_c) +
                       int(lv2 <= eps_l && cv2 <= eps_c) + int(lv3 <= eps_l && cv3 <= eps_c);
        lead[p] = static_cast<std::int8_t>(hh - hv);
    }
}

// The lead of row j's pixels, then summed over three columns.
ALWAYS_INLINE void homogeneity_row(const TileGeometry& t, Scratch& sc, std::size_t j) {
    const std::size_t w = t.ww;
    const std::size_t p = j * w + 5;
    lead_row(sc.lab[0][0].data() + p, sc.lab[0][1].data() + p, sc.lab[0][2].data() + p, sc.lab[1][0].data() + p,
             sc.lab[1][1].data() + p, sc.lab[1][2].data() + p, sc.lead.data() + p, w - 10, w);
    const std::int8_t* lead = sc.lead.data();
    std::int8_t* lead3 = sc.lead3.data();
    const std::size_t row = j * w;
    for (std::size_t q = row + MARGIN; q + MARGIN < row + w; ++q) {
        lead3[q] = static_cast<std::int8_t>(lead[q - 1] + lead[q] + lead[q + 1]);
    }
}

// h where `take_h` is all ones, v where `take_v` is, their mean where neither: a select made of
// bit operations, so that the row loop vectorises.
ALWAYS_INLINE float pick(std::uint32_t take_h, std::uint32_t take_v, float h, float v) {
    const float mean = (h + v) * 0.5f;
    const std::uint32_t take_mean = ~(take_h | take_v);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(h) & take_h) | (std::bit_cast<std::uint32_t>(v) & take_v) |
                                (std::bit_cast<std::uint32_t>(mean) & take_mean));
}

// The horizontal estimate where its homogeneity over the 3 x 3 block is larger, the vertical one
// where that is larger, their mean on a tie. `lead3` points at the row's first pixel of the
// three-column sums (stride w); the n results go to three channel rows.
ALWAYS_INLINE void select_row(const std::int8_t* __restrict lead3, const float* __restrict hr, const float* __restrict hg,
                const float* __restrict hb, const float* __restrict vr, const float* __restrict vg,
                const float* __restrict vb, float* __restrict r, float* __restrict g, float* __restrict b,
                std::size_t n, std::size_t w) {
    for (std::size_t i = 0; i < n; ++i) {
        const int lead = lead3[i - w] + lead3[i] + lead3[i + w];
        const std::uint32_t take_h = 0u - std::uint32_t(lead > 0), take_v = 0u - std::uint32_t(lead < 0);
        r[i] = pick(take_h, take_v, hr[i], vr[i]);
        g[i] = pick(take_h, take_v, hg[i], vg[i]);
        b[i] = pick(take_h, take_v, hb[i], vb[i]);
    }
}

// Writes window row j's pixels into their image row (stride = image width).
ALWAYS_INLINE void select_into(const TileGeometry& t, Scratch& sc, Rgb* out, std::size_t stride, std::size_t j) {
    const std::size_t w = t.ww;
    float* r = sc.picked[0].data();
    float* g = sc.picked[1].data();
    float* b = sc.picked[2].data();
    const std::size_t p = j * w + MARGIN;
    select_row(sc.lead3.data() + p, sc.rgb[0][0].data() + p, sc.rgb[0][1].data() + p, sc.rgb[0][2].data() + p,
               sc.rgb[1][0].data() + p, sc.rgb[1][1].data() + p, sc.rgb[1][2].data() + p, r, g, b, t.tw, w);
    Rgb* row = out + (j - MARGIN) * stride + t.x0;
    for (std::size_t i = 0; i < t.tw; ++i) row[i] = Rgb{r[i], g[i], b[i]};
}

// Each step over the rows of the window it makes.
ALWAYS_INLINE void tile(const Mosaic& m, const std::uint8_t* colours, const TileGeometry& t, Scratch& sc, Rgb* band,
                        std::size_t stride) {
    const std::size_t wh = t.wh;
    for (std::size_t k = 0; k < wh; ++k) fill_row(m, colours, t, sc, k);
    for (std::size_t k = 3; k + 3 < wh; ++k) green_row(t, sc, k);
    for (std::size_t k = 4; k + 4 < wh; ++k) colour_and_lab_row(t, sc, 0, k);
    for (std::size_t k = 4; k + 4 < wh; ++k) colour_and_lab_row(t, sc, 1, k);
    for (std::size_t k = 5; k + 5 < wh; ++k) homogeneity_row(t, sc, k);
    for (std::size_t k = MARGIN; k < MARGIN + t.th; ++k) select_into(t, sc, band, stride, k);
}

}  // namespace

Image<Rgb> ahd(const Mosaic& m) {
    const std::size_t w = m.width, h = m.height;
    if (w == 0 || h == 0) return Image<Rgb>(w, h, PixelVec<Rgb>());
    if (!detail::greens_on_diagonal(m.cfa)) return xtrans::generic(m);

    PixelVec<Rgb> out(w * h);
    const std::size_t tiles = (w + TILE_COLUMNS - 1) / TILE_COLUMNS;
    std::vector<std::uint8_t> colours(m.cfa.height * w);
    for (std::size_t r = 0; r < m.cfa.height; ++r)
        for (std::size_t x = 0; x < w; ++x) colours[r * w + x] = m.cfa.pattern[r * m.cfa.width + x % m.cfa.width];
    oneapi::tbb::enumerable_thread_specific<Scratch> scratch;
    // A band's windows read the samples of its own rows and MARGIN rows into the bands beside
    // it (mirrored rows too: less than a band, they fall in the band or the one above it). So a
    // made band's samples may go but for its first and last MARGIN rows, which go once the band
    // above (below) is made as well.
    const std::size_t bands = (h + TILE - 1) / TILE;
    std::vector<std::atomic<bool>> made(bands);
    const auto spend = [&](std::size_t y0, std::size_t y1) {
        if (y1 > y0) base::discard_pages(const_cast<float*>(m.samples.data()) + y0 * w, (y1 - y0) * w * sizeof(float));
    };
    const auto spend_once_read = [&](std::size_t b) {
        const std::size_t first = b * TILE, end = std::min(h, first + TILE);
        const std::size_t inner0 = std::min(end, first + MARGIN), inner1 = std::max(inner0, end > MARGIN ? end - MARGIN : 0);
        spend(inner0, inner1);
        if (b == 0 || made[b - 1]) spend(first, inner0);
        if (b + 1 == bands || made[b + 1]) spend(inner1, end);
        if (b > 0 && made[b - 1]) spend(first > MARGIN ? first - MARGIN : 0, first);
        if (b + 1 < bands && made[b + 1]) spend(end, std::min(h, end + MARGIN));
    };
    // Bands of TILE rows in parallel, and the tiles of a band in parallel; each tile writes only
    // its own columns of its band.
    raster::par_rows(out, w * TILE, [&](std::size_t b, std::span<Rgb> band) {
        const std::size_t y0 = b * TILE, th = band.size() / w;
        base::par_for(tiles, [&](std::size_t ti) {
            const std::size_t x0 = ti * TILE_COLUMNS, tw = std::min(TILE_COLUMNS, w - x0);
            const TileGeometry t{x0, y0, tw, th, tw + 2 * MARGIN, th + 2 * MARGIN};
            // Built for the widest registers too: the same pixels, in about half the time.
            base::widest([&] { tile(m, colours.data(), t, scratch.local(), band.data(), w); });
        });
        if (!m.spend) return;
        made[b] = true;
        spend_once_read(b);
    }, m.cancel);
    return Image<Rgb>(w, h, std::move(out));
}

}  // namespace zorva::raw::demosaic::ahd
