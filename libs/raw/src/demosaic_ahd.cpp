#include "zorva/raw/demosaic_ahd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include "demosaic_detail.h"
#include "zorva/raw/demosaic_xtrans.h"

namespace zorva::raw::demosaic::ahd {

using raster::Image;
using raster::PixelVec;
using raster::Rgb;

namespace {

constexpr std::size_t TILE = 128;
constexpr std::size_t MARGIN = 6;
constexpr std::size_t WINDOW = TILE + 2 * MARGIN;
constexpr std::size_t CELLS = WINDOW * WINDOW;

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
    std::vector<std::uint8_t> homogeneity[2] = {std::vector<std::uint8_t>(CELLS), std::vector<std::uint8_t>(CELLS)};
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

void fill_window(const Mosaic& m, const TileGeometry& t, Scratch& sc) {
    const std::size_t pw = m.cfa.width, ph = m.cfa.height;
    const auto left = static_cast<std::ptrdiff_t>(t.x0) - static_cast<std::ptrdiff_t>(MARGIN);
    const bool inside = left >= 0 && t.x0 + t.tw + MARGIN <= m.width;
    for (std::size_t j = 0; j < t.wh; ++j) {
        const auto iy = static_cast<std::ptrdiff_t>(t.y0 + j) - static_cast<std::ptrdiff_t>(MARGIN);
        const std::size_t my = mirror(iy, m.height);
        const std::uint8_t* prow = m.cfa.pattern.data() + (my % ph) * pw;
        float* s = sc.s.data() + j * t.ww;
        std::uint8_t* c = sc.colour.data() + j * t.ww;
        if (inside) {
            const auto x = static_cast<std::size_t>(left);
            std::memcpy(s, m.samples.data() + my * m.width + x, t.ww * sizeof(float));
            for (std::size_t i = 0, p = x % pw; i < t.ww; ++i) {
                c[i] = prow[p];
                if (++p == pw) p = 0;
            }
        } else {
            for (std::size_t i = 0; i < t.ww; ++i) {
                const std::size_t mx = mirror(left + static_cast<std::ptrdiff_t>(i), m.width);
                s[i] = m.samples[my * m.width + mx];
                c[i] = prow[mx % pw];
            }
        }
    }
}

void directional_green(const TileGeometry& t, Scratch& sc) {
    const std::size_t w = t.ww;
    for (std::size_t j = 3; j + 3 < t.wh; ++j) {
        const float* s = sc.s.data() + j * w;
        const std::uint8_t* c = sc.colour.data() + j * w;
        float* gh = sc.green[0].data() + j * w;
        float* gv = sc.green[1].data() + j * w;
        for (std::size_t i = 3; i + 3 < w; ++i) {
            const float v = s[i];
            if (c[i] == 1) {
                gh[i] = v;
                gv[i] = v;
                continue;
            }
            const float l = s[i - 1], r = s[i + 1];
            const float h = (l + r) * 0.5f + ((2.0f * v - s[i - 2]) - s[i + 2]) * 0.25f;
            gh[i] = std::clamp(h, std::min(l, r), std::max(l, r));
            const float u = s[i - w], d = s[i + w];
            const float e = (u + d) * 0.5f + ((2.0f * v - s[i - 2 * w]) - s[i + 2 * w]) * 0.25f;
            gv[i] = std::clamp(e, std::min(u, d), std::max(u, d));
        }
    }
}

float lab_f(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f; }

void colour_and_lab(const TileGeometry& t, Scratch& sc, int d) {
    const std::size_t w = t.ww;
    const float* g = sc.green[d].data();
    const float* s = sc.s.data();
    for (std::size_t j = 4; j + 4 < t.wh; ++j) {
        for (std::size_t i = 4; i + 4 < w; ++i) {
            const std::size_t p = j * w + i;
            const std::uint8_t k = sc.colour[p];
            auto diff = [&](std::size_t n) { return s[n] - g[n]; };
            Rgb px{0.0f, 0.0f, 0.0f};
            if (k == 1) {
                px.g = s[p];
                detail::channel(px, sc.colour[p + 1]) = s[p] + (diff(p - 1) + diff(p + 1)) * 0.5f;
                detail::channel(px, sc.colour[p + w]) = s[p] + (diff(p - w) + diff(p + w)) * 0.5f;
            } else {
                px.g = g[p];
                const float diag = g[p] + (((diff(p - w - 1) + diff(p - w + 1)) + diff(p + w - 1)) + diff(p + w + 1)) * 0.25f;
                if (k == 0) {
                    px.r = s[p];
                    px.b = diag;
                } else {
                    px.b = s[p];
                    px.r = diag;
                }
            }
            sc.rgb[d][0][p] = px.r;
            sc.rgb[d][1][p] = px.g;
            sc.rgb[d][2][p] = px.b;
            const float X = ((0.4124f * px.r + 0.3576f * px.g) + 0.1805f * px.b) / 0.95047f;
            const float Y = (0.2126f * px.r + 0.7152f * px.g) + 0.0722f * px.b;
            const float Z = ((0.0193f * px.r + 0.1192f * px.g) + 0.9505f * px.b) / 1.08883f;
            const float fx = lab_f(X), fy = lab_f(Y), fz = lab_f(Z);
            sc.lab[d][0][p] = 116.0f * fy - 16.0f;
            sc.lab[d][1][p] = 500.0f * (fx - fy);
            sc.lab[d][2][p] = 200.0f * (fy - fz);
        }
    }
}

void homogeneity(const TileGeometry& t, Scratch& sc) {
    const std::size_t w = t.ww;
    const float *lh = sc.lab[0][0].data(), *ah = sc.lab[0][1].data(), *bh = sc.lab[0][2].data();
    const float *lv = sc.lab[1][0].data(), *av = sc.lab[1][1].data(), *bv = sc.lab[1][2].data();
    auto dl = [](const float* L, std::size_t p, std::size_t n) { return std::fabs(L[p] - L[n]); };
    auto dc = [](const float* a, const float* b, std::size_t p, std::size_t n) {
        const float da = a[p] - a[n], db = b[p] - b[n];
        return da * da + db * db;
    };
    for (std::size_t j = 5; j + 5 < t.wh; ++j) {
        for (std::size_t i = 5; i + 5 < w; ++i) {
            const std::size_t p = j * w + i;
            const std::size_t n[4] = {p - 1, p + 1, p - w, p + w};
            float lH[4], lV[4], cH[4], cV[4];
            for (int k = 0; k < 4; ++k) {
                lH[k] = dl(lh, p, n[k]);
                lV[k] = dl(lv, p, n[k]);
                cH[k] = dc(ah, bh, p, n[k]);
                cV[k] = dc(av, bv, p, n[k]);
            }
            const float eps_l = std::min(std::max(lH[0], lH[1]), std::max(lV[2], lV[3]));
            const float eps_c = std::min(std::max(cH[0], cH[1]), std::max(cV[2], cV[3]));
            std::uint8_t hh = 0, hv = 0;
            for (int k = 0; k < 4; ++k) {
                hh += static_cast<std::uint8_t>(lH[k] <= eps_l && cH[k] <= eps_c);
                hv += static_cast<std::uint8_t>(lV[k] <= eps_l && cV[k] <= eps_c);
            }
            sc.homogeneity[0][p] = hh;
            sc.homogeneity[1][p] = hv;
        }
    }
}

// Writes the tile's output pixels into the image rows (stride = image width) from `out`.
void select(const TileGeometry& t, const Scratch& sc, Rgb* out, std::size_t stride) {
    const std::size_t w = t.ww;
    for (std::size_t j = MARGIN; j < MARGIN + t.th; ++j) {
        Rgb* row = out + (j - MARGIN) * stride + t.x0;
        for (std::size_t i = MARGIN; i < MARGIN + t.tw; ++i) {
            const std::size_t p = j * w + i;
            unsigned sh = 0, sv = 0;
            for (std::size_t q = p - w; q <= p + w; q += w) {
                sh += unsigned{sc.homogeneity[0][q - 1]} + sc.homogeneity[0][q] + sc.homogeneity[0][q + 1];
                sv += unsigned{sc.homogeneity[1][q - 1]} + sc.homogeneity[1][q] + sc.homogeneity[1][q + 1];
            }
            Rgb px;
            if (sh > sv) {
                px = {sc.rgb[0][0][p], sc.rgb[0][1][p], sc.rgb[0][2][p]};
            } else if (sv > sh) {
                px = {sc.rgb[1][0][p], sc.rgb[1][1][p], sc.rgb[1][2][p]};
            } else {
                px = {(sc.rgb[0][0][p] + sc.rgb[1][0][p]) * 0.5f, (sc.rgb[0][1][p] + sc.rgb[1][1][p]) * 0.5f,
                      (sc.rgb[0][2][p] + sc.rgb[1][2][p]) * 0.5f};
            }
            row[i - MARGIN] = px;
        }
    }
}

void tile(const Mosaic& m, const TileGeometry& t, Scratch& sc, Rgb* band, std::size_t stride) {
    fill_window(m, t, sc);
    directional_green(t, sc);
    colour_and_lab(t, sc, 0);
    colour_and_lab(t, sc, 1);
    homogeneity(t, sc);
    select(t, sc, band, stride);
}

}  // namespace

Image<Rgb> ahd(const Mosaic& m) {
    const std::size_t w = m.width, h = m.height;
    if (w == 0 || h == 0) return Image<Rgb>(w, h, PixelVec<Rgb>());
    if (!detail::greens_on_diagonal(m.cfa)) return xtrans::generic(m);

    PixelVec<Rgb> out(w * h);
    const std::size_t tiles = (w + TILE - 1) / TILE;
    oneapi::tbb::enumerable_thread_specific<Scratch> scratch;
    // Bands of TILE rows in parallel, and the tiles of a band in parallel; each tile writes only
    // its own columns of its band.
    raster::par_rows(out, w * TILE, [&](std::size_t b, std::span<Rgb> band) {
        const std::size_t y0 = b * TILE, th = band.size() / w;
        oneapi::tbb::parallel_for(std::size_t{0}, tiles, [&](std::size_t ti) {
            const std::size_t x0 = ti * TILE, tw = std::min(TILE, w - x0);
            const TileGeometry t{x0, y0, tw, th, tw + 2 * MARGIN, th + 2 * MARGIN};
            tile(m, t, scratch.local(), band.data(), w);
        });
    });
    return Image<Rgb>(w, h, std::move(out));
}

}  // namespace zorva::raw::demosaic::ahd
