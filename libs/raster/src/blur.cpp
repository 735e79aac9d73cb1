#include "zorva/raster/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/base/simd.h"

namespace zorva::raster {

namespace {

// Steps 3 to 6 of the rule for an already capped s.
BoxRadii radii_of(float s) noexcept {
    const float a = s * (s * 12.0f);
    const float ideal = std::sqrt(a / 3.0f + 1.0f);
    const auto f = static_cast<std::int64_t>(std::floor(ideal));
    const std::int64_t e = (f % 2 == 0) ? f : f + 1;
    const std::int64_t wl = e - 1;
    const std::int64_t wu = e + 1;
    const float fwl = static_cast<float>(wl);
    float num = a - (fwl * fwl) * 3.0f;
    num = num - fwl * 12.0f;
    num = num - 9.0f;
    const float den = -4.0f * fwl - 4.0f;
    const auto m = static_cast<std::int64_t>(std::round(num / den));
    BoxRadii r{};
    for (std::int64_t i = 0; i < 3; ++i) {
        const std::int64_t w = m > i ? wl : wu;
        const std::int64_t ri = (w - 1) / 2;
        r[static_cast<std::size_t>(i)] = static_cast<std::size_t>(ri < 0 ? 0 : ri);
    }
    return r;
}

}  // namespace

std::optional<BoxRadii> radii_for(std::size_t width, std::size_t height, float sigma) noexcept {
    if (width == 0 || height == 0 || std::isnan(sigma) || sigma <= 0.3f) return std::nullopt;
    const float cap = std::max(static_cast<float>(std::max(width, height)) * 2.0f, 1.0f);
    float s = std::min(sigma, cap);
    if (s > 65536.0f) s = 65536.0f;
    return radii_of(s);
}

float box_sigma(float sigma) noexcept {
    if (std::isnan(sigma) || sigma <= 0.3f) return 0.0f;
    const float s = std::min(sigma, 65536.0f);
    const BoxRadii r = radii_of(s);
    float t[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint64_t w = 2 * r[i] + 1;
        t[i] = static_cast<float>(w * w - 1) / 12.0f;
    }
    return std::sqrt((t[0] + t[1]) + t[2]);
}

namespace {

// Rows whose horizontal passes run together, one per lane: a running sum is a chain of
// dependent additions, so one row alone waits on every step, while eight advance at once.
constexpr std::size_t ROW_LANES = 8;
using RowLanes = float __attribute__((vector_size(ROW_LANES * sizeof(float))));

// One horizontal box pass of radius r over eight interleaved rows of `width` pixels of C
// channels, value (x, c) of row g at [(x * C + c) * 8 + g], from `scratch` into `row`: the
// running sum starts with the window at x = 0 (the row's ends repeated), and each step adds
// the pixel entering and then subtracts the one leaving, in 32-bit floats, lane by lane.
template <std::size_t C>
inline void box_h_lanes(float* __restrict row, const float* __restrict scratch, std::size_t width, std::size_t r) {
    const float q = 1.0f / static_cast<float>(2 * r + 1);
    const std::size_t last = width - 1;
    RowLanes s[C];
    for (std::size_t c = 0; c < C; ++c) s[c] = RowLanes{};
    for (std::size_t k = 0; k <= 2 * r; ++k) {
        const std::size_t j = k < r ? 0 : std::min(k - r, last);
        for (std::size_t c = 0; c < C; ++c) {
            RowLanes v;
            std::memcpy(&v, scratch + (j * C + c) * ROW_LANES, sizeof v);
            s[c] = s[c] + v;
        }
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t add = std::min(x + r + 1, last);
        const std::size_t sub = x >= r ? x - r : 0;
        for (std::size_t c = 0; c < C; ++c) {
            const RowLanes out = s[c] * q;
            std::memcpy(row + (x * C + c) * ROW_LANES, &out, sizeof out);
            RowLanes in, gone;
            std::memcpy(&in, scratch + (add * C + c) * ROW_LANES, sizeof in);
            std::memcpy(&gone, scratch + (sub * C + c) * ROW_LANES, sizeof gone);
            s[c] = (s[c] + in) - gone;
        }
    }
}

// The horizontal passes of `radii` over up to eight rows of `width` pixels of C channels:
// row g is read from rows[g] and written to out[g] (which may be the same). Lanes of missing
// rows run on zeros and are dropped. A copy for AVX2 is chosen at run time; with no fused
// multiply-add both give the same bits.
// Eight rows of eight values, read from rows[g] + i, into interleaved order at out (value j of
// row g at out[8 j + g]): an 8 x 8 transpose in three rounds of shuffles. It only moves values.
inline void interleave_block(const float* const* rows, std::size_t i, float* out) {
    RowLanes r[ROW_LANES], t[ROW_LANES], u[ROW_LANES];
    for (std::size_t g = 0; g < ROW_LANES; ++g) std::memcpy(&r[g], rows[g] + i, sizeof r[g]);
    for (std::size_t g = 0; g < ROW_LANES; g += 2) {
        t[g] = __builtin_shufflevector(r[g], r[g + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[g + 1] = __builtin_shufflevector(r[g], r[g + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (std::size_t g = 0; g < ROW_LANES; g += 4) {
        u[g] = __builtin_shufflevector(t[g], t[g + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[g + 1] = __builtin_shufflevector(t[g], t[g + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[g + 2] = __builtin_shufflevector(t[g + 1], t[g + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[g + 3] = __builtin_shufflevector(t[g + 1], t[g + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (std::size_t j = 0; j < 4; ++j) {
        const RowLanes low = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        const RowLanes high = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        std::memcpy(out + j * ROW_LANES, &low, sizeof low);
        std::memcpy(out + (j + 4) * ROW_LANES, &high, sizeof high);
    }
}

// The horizontal passes of `radii` over up to eight rows of `width` pixels of C channels:
// row g is read from rows[g] and written to out[g] (which may be the same). Lanes of missing
// rows run on zeros and are dropped. A whole group goes in and out by 8 x 8 transposes. A
// copy for AVX2 is chosen at run time; with no fused multiply-add both give the same bits.
template <std::size_t C>
[[gnu::always_inline]] inline void box_h_group_in(const float* const* rows, float* const* out, std::size_t count,
                                                  std::size_t width, const BoxRadii& radii, float* both) {
    const std::size_t n = width * C;
    float* lanes = both;
    float* scratch = lanes + n * ROW_LANES;
    const std::size_t blocks = count == ROW_LANES ? n / ROW_LANES * ROW_LANES : 0;
    if (count < ROW_LANES) std::fill(lanes, lanes + n * ROW_LANES, 0.0f);
    for (std::size_t i = 0; i < blocks; i += ROW_LANES) interleave_block(rows, i, lanes + i * ROW_LANES);
    for (std::size_t g = 0; g < count; ++g)
        for (std::size_t i = blocks; i < n; ++i) lanes[i * ROW_LANES + g] = rows[g][i];
    // Each pass reads what the last one wrote.
    for (std::size_t r : radii) {
        if (r == 0) continue;
        box_h_lanes<C>(scratch, lanes, width, r);
        std::swap(lanes, scratch);
    }
    // The transpose is its own inverse: eight interleaved values of eight rows are a block.
    for (std::size_t i = 0; i < blocks; i += ROW_LANES) {
        float block[ROW_LANES * ROW_LANES];
        const float* from[ROW_LANES];
        for (std::size_t j = 0; j < ROW_LANES; ++j) from[j] = lanes + (i + j) * ROW_LANES;
        interleave_block(from, 0, block);
        for (std::size_t g = 0; g < ROW_LANES; ++g) std::memcpy(out[g] + i, block + g * ROW_LANES, ROW_LANES * sizeof(float));
    }
    for (std::size_t g = 0; g < count; ++g)
        for (std::size_t i = blocks; i < n; ++i) out[g][i] = lanes[i * ROW_LANES + g];
}

// One copy per channel count, each with its AVX2 clone (clang clones no function templates),
// working in `both`: 2 x width x C x 8 floats that the caller owns (clang 16 leaves out the
// template helpers that only a cloned function uses, the buffer's unique_ptr among them).
ZORVA_AVX2_CLONES void box_h_group_1(const float* const* rows, float* const* out, std::size_t count,
                                     std::size_t width, const BoxRadii& radii, float* both) {
    box_h_group_in<1>(rows, out, count, width, radii, both);
}
ZORVA_AVX2_CLONES void box_h_group_3(const float* const* rows, float* const* out, std::size_t count,
                                     std::size_t width, const BoxRadii& radii, float* both) {
    box_h_group_in<3>(rows, out, count, width, radii, both);
}
ZORVA_AVX2_CLONES void box_h_group_4(const float* const* rows, float* const* out, std::size_t count,
                                     std::size_t width, const BoxRadii& radii, float* both) {
    box_h_group_in<4>(rows, out, count, width, radii, both);
}

template <std::size_t C>
void box_h_group(const float* const* rows, float* const* out, std::size_t count, std::size_t width, const BoxRadii& radii) {
    static_assert(C == 1 || C == 3 || C == 4);
    const auto both = std::make_unique_for_overwrite<float[]>(2 * width * C * ROW_LANES);
    if constexpr (C == 1) box_h_group_1(rows, out, count, width, radii, both.get());
    else if constexpr (C == 3) box_h_group_3(rows, out, count, width, radii, both.get());
    else box_h_group_4(rows, out, count, width, radii, both.get());
}

// The vertical pass's row steps, lane by lane (so the same bits at any vector width; a copy
// for AVX2 is chosen at run time): acc += s, then for each output row d = acc × q and
// acc = (acc + add) - sub.
ZORVA_AVX2_CLONES void add_rows(float* __restrict acc, const float* __restrict s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) acc[i] = acc[i] + s[i];
}

ZORVA_AVX2_CLONES void slide_rows(float* __restrict d, float* __restrict acc, const float* add, const float* sub,
                                  std::size_t n, float q) {
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = acc[i] * q;
        acc[i] = (acc[i] + add[i]) - sub[i];
    }
}

// One band of rows [y_begin, y_end) of the vertical pass of radius r over a picture `height`
// rows high: `src(y)` and `dst(y)` give row y (row_len values). Reads rows y_begin - r to
// y_end + r (clamped); the running sum starts afresh at y_begin, so a band's rows do not depend
// on which other bands are made.
template <class Src, class Dst>
void box_v_band(const Src& src, const Dst& dst, std::size_t row_len, std::size_t height, std::size_t r,
                std::size_t y_begin, std::size_t y_end) {
    const float q = 1.0f / static_cast<float>(2 * r + 1);
    const auto last = static_cast<std::int64_t>(height - 1);
    const auto clamp_row = [last](std::int64_t y) { return static_cast<std::size_t>(y < 0 ? 0 : (y > last ? last : y)); };
    std::vector<float> acc(row_len, 0.0f);
    float* cacc = acc.data();
    const auto top = static_cast<std::int64_t>(y_begin) - static_cast<std::int64_t>(r);
    for (std::size_t k = 0; k <= 2 * r; ++k) add_rows(cacc, src(clamp_row(top + static_cast<std::int64_t>(k))), row_len);
    for (std::size_t y = y_begin; y < y_end; ++y) {
        const float* add = src(std::min<std::size_t>(y + r + 1, height - 1));
        const float* sub = src(y >= r ? y - r : 0);
        slide_rows(dst(y), cacc, add, sub, row_len, q);
    }
}

}  // namespace

template <FloatPixel P>
void box_v(std::span<const P> src, std::span<P> dst, std::size_t width, std::size_t height, std::size_t r) {
    constexpr std::size_t C = float_channels<P>::value;
    if (width == 0 || height == 0) return;
    if (src.size() < width * height || dst.size() < width * height) {
        throw RasterFailure("box_v: buffers smaller than width x height");
    }
    const std::size_t row_len = width * C;
    const float* a = reinterpret_cast<const float*>(src.data());
    float* b = reinterpret_cast<float*>(dst.data());
    par_rows(dst.first(width * height), BLUR_BAND_ROWS * width, [&](std::size_t band, std::span<P> rows) {
        const std::size_t y_begin = band * BLUR_BAND_ROWS;
        box_v_band([&](std::size_t y) { return a + y * row_len; }, [&](std::size_t y) { return b + y * row_len; },
                   row_len, height, r, y_begin, y_begin + rows.size() / width);
    });
}

template <FloatPixel P>
Image<P> gaussian(const Image<P>& img, float sigma) {
    constexpr std::size_t C = float_channels<P>::value;
    const std::size_t w = img.width(), h = img.height();
    const auto radii = radii_for(w, h, sigma);
    if (!radii) return img;
    bool any = false;
    for (std::size_t r : *radii) any = any || r != 0;
    if (!any) return img;  // no pass runs: the result is the input exactly
    // Working buffer A: the horizontal row kernels write it, so that its pages are first
    // touched by many threads.
    PixelVec<P> a(img.pixel_count());
    const P* source = img.pixels().data();

    // Horizontal passes, eight rows per kernel call.
    par_rows(std::span<P>(a), ROW_LANES * w, [&](std::size_t band, std::span<P> rows) {
        const float* from[ROW_LANES];
        float* to[ROW_LANES];
        const std::size_t count = rows.size() / w;
        for (std::size_t g = 0; g < count; ++g) {
            from[g] = reinterpret_cast<const float*>(source + (band * ROW_LANES + g) * w);
            to[g] = reinterpret_cast<float*>(rows.data() + g * w);
        }
        box_h_group<C>(from, to, count, w, *radii);
    });

    // Vertical passes, ping-ponging between a and b.
    PixelVec<P> b(a.size());  // every pixel written by each vertical pass
    for (std::size_t r : *radii) {
        if (r == 0) continue;
        box_v<P>(std::span<const P>(a), std::span<P>(b), w, h, r);
        a.swap(b);
    }
    return Image<P>(w, h, std::move(a));
}

template <std::size_t N>
std::array<Image<float>, N> gaussian_planes(std::size_t w, std::size_t h, float sigma,
                                            const std::function<void(std::size_t, std::span<float>)>& fill) {
    std::array<PixelVec<float>, N> planes;
    for (auto& p : planes) p = PixelVec<float>(w * h);  // every value written by its row
    const auto radii = radii_for(w, h, sigma);
    bool any = false;
    if (radii)
        for (std::size_t r : *radii) any = any || r != 0;
    par_rows(std::span<float>(planes[0]), ROW_LANES * w, [&](std::size_t band, std::span<float> first) {
        const std::size_t count = first.size() / w;
        std::vector<float> made(ROW_LANES * w * N);
        const float* from[ROW_LANES];
        float* to[ROW_LANES];
        for (std::size_t g = 0; g < count; ++g) {
            fill(band * ROW_LANES + g, std::span<float>(made.data() + g * w * N, w * N));
            from[g] = to[g] = made.data() + g * w * N;
        }
        if (any) box_h_group<N>(from, to, count, w, *radii);
        for (std::size_t g = 0; g < count; ++g) {
            const std::size_t y = band * ROW_LANES + g;
            const float* row = made.data() + g * w * N;
            for (std::size_t x = 0; x < w; ++x)
                for (std::size_t k = 0; k < N; ++k) planes[k][y * w + x] = row[x * N + k];
        }
    });
    if (any) {
        PixelVec<float> spare(w * h);  // every value written by each vertical pass
        for (auto& p : planes)
            for (std::size_t r : *radii) {
                if (r == 0) continue;
                box_v<float>(std::span<const float>(p), std::span<float>(spare), w, h, r);
                p.swap(spare);
            }
    }
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
        return std::array<Image<float>, N>{Image<float>(w, h, std::move(planes[K]))...};
    }(std::make_index_sequence<N>{});
}

namespace {

// Rows [y0, y1) of N planes, `width` values a row, plane k's row y at data[k] + (y - y0) * width.
template <std::size_t N>
struct RowWindow {
    std::size_t y0 = 0, y1 = 0, width = 0;
    std::array<PixelVec<float>, N> data;

    // Room for `rows` rows, made once: every value is written before it is read.
    void hold(std::size_t rows) {
        for (auto& d : data) d = PixelVec<float>(rows * width);
    }
    void cover(std::size_t from, std::size_t to) {
        y0 = from;
        y1 = to;
    }
    // Covers [from, to), keeping the rows it held of them; the first row still to make.
    std::size_t slide(std::size_t from, std::size_t to) {
        const std::size_t keep_lo = std::max(from, y0), keep_hi = std::min(to, y1);
        const std::size_t kept = keep_hi > keep_lo ? keep_hi - keep_lo : 0;
        if (kept)
            for (auto& d : data) std::memmove(d.data(), d.data() + (keep_lo - y0) * width, kept * width * sizeof(float));
        y0 = from;
        y1 = to;
        return kept ? keep_hi : from;
    }
    float* row(std::size_t k, std::size_t y) { return data[k].data() + (y - y0) * width; }
};

std::size_t band_floor(std::size_t y) { return y / BLUR_BAND_ROWS * BLUR_BAND_ROWS; }
std::size_t band_ceil(std::size_t y, std::size_t height) {
    return std::min(height, (y + BLUR_BAND_ROWS - 1) / BLUR_BAND_ROWS * BLUR_BAND_ROWS);
}

// Output bands of rows handed over at once.
constexpr std::size_t TILE_BANDS = 16;

// gaussian_planes_banded in tiles of `tile_bands` bands.
template <std::size_t N>
void planes_in_tiles(std::size_t w, std::size_t h, float sigma,
                     const std::function<void(std::size_t, std::span<float>)>& fill,
                     const std::function<void(std::size_t, std::size_t, const std::array<const float*, N>&)>& take,
                     std::size_t tile_bands) {
    if (w == 0 || h == 0) return;
    std::vector<std::size_t> passes;
    if (const auto radii = radii_for(w, h, sigma))
        for (std::size_t r : *radii)
            if (r != 0) passes.push_back(r);
    BoxRadii h_radii{};
    for (std::size_t i = 0; i < passes.size(); ++i) h_radii[i] = passes[i];
    const std::size_t tile = tile_bands * BLUR_BAND_ROWS;
    // Level 0 holds the rows blurred across, carried from tile to tile: the rows a tile shares
    // with the one before were filled before that one was taken, and cannot be filled again.
    // Level j + 1 holds those of vertical pass j: each made from the one before, so two
    // windows serve them.
    RowWindow<N> across;
    std::array<RowWindow<N>, 2> windows;
    across.width = w;
    for (auto& win : windows) win.width = w;
    const auto level = [&](std::size_t j) -> RowWindow<N>& { return j == 0 ? across : windows[j % 2]; };
    // From the last pass back: the rows each level must hold for a tile, whole bands of its
    // pass.
    using Rows = std::vector<std::pair<std::size_t, std::size_t>>;
    const auto needs = [&](std::size_t t0) {
        Rows need(passes.size() + 1);
        need[passes.size()] = {t0, std::min(h, t0 + tile)};
        for (std::size_t j = passes.size(); j-- > 0;) {
            const std::size_t r = passes[j];
            const auto [lo, hi] = need[j + 1];
            const std::size_t in_lo = lo > r ? lo - r : 0, in_hi = std::min(h, hi + r + 1);
            need[j] = j == 0 ? std::pair{in_lo, in_hi} : std::pair{band_floor(in_lo), band_ceil(in_hi, h)};
        }
        return need;
    };
    std::array<std::size_t, 3> most{};  // rows: across, and each of the two windows
    for (std::size_t t0 = 0; t0 < h; t0 += tile) {
        const Rows need = needs(t0);
        for (std::size_t j = 0; j < need.size(); ++j) {
            std::size_t& m = most[j == 0 ? 0 : 1 + j % 2];
            m = std::max(m, need[j].second - need[j].first);
        }
    }
    across.hold(most[0]);
    windows[0].hold(most[1]);
    windows[1].hold(most[2]);
    for (std::size_t t0 = 0; t0 < h; t0 += tile) {
        const std::size_t t1 = std::min(h, t0 + tile);
        const Rows need = needs(t0);
        // The rows made and blurred across, eight per kernel call.
        const std::size_t first_new = across.slide(need[0].first, need[0].second);
        const std::size_t made_rows = across.y1 - first_new;
        base::par_for((made_rows + ROW_LANES - 1) / ROW_LANES, [&](std::size_t group) {
            const std::size_t g0 = first_new + group * ROW_LANES;
            const std::size_t count = std::min(ROW_LANES, across.y1 - g0);
            const float* from[ROW_LANES];
            float* to[ROW_LANES];
            if constexpr (N == 1) {
                // One plane's rows are its interleaved rows: made and blurred where they are kept.
                for (std::size_t g = 0; g < count; ++g) {
                    float* row = across.row(0, g0 + g);
                    fill(g0 + g, std::span<float>(row, w));
                    from[g] = to[g] = row;
                }
                if (!passes.empty()) box_h_group<N>(from, to, count, w, h_radii);
                return;
            }
            std::vector<float> made(ROW_LANES * w * N);
            for (std::size_t g = 0; g < count; ++g) {
                fill(g0 + g, std::span<float>(made.data() + g * w * N, w * N));
                from[g] = to[g] = made.data() + g * w * N;
            }
            if (!passes.empty()) box_h_group<N>(from, to, count, w, h_radii);
            for (std::size_t g = 0; g < count; ++g) {
                const float* row = made.data() + g * w * N;
                for (std::size_t k = 0; k < N; ++k) {
                    float* out = across.row(k, g0 + g);
                    for (std::size_t x = 0; x < w; ++x) out[x] = row[x * N + k];
                }
            }
        });
        // The vertical passes, band by band, each level from the one before.
        for (std::size_t j = 0; j < passes.size(); ++j) {
            RowWindow<N>& from = level(j);
            RowWindow<N>& to = level(j + 1);
            to.cover(need[j + 1].first, need[j + 1].second);
            const std::size_t b0 = to.y0 / BLUR_BAND_ROWS, bands = (to.y1 - to.y0 + BLUR_BAND_ROWS - 1) / BLUR_BAND_ROWS;
            base::par_for(bands * N, [&](std::size_t i) {
                const std::size_t k = i % N, y_begin = (b0 + i / N) * BLUR_BAND_ROWS;
                box_v_band([&](std::size_t y) { return from.row(k, y); }, [&](std::size_t y) { return to.row(k, y); }, w,
                           h, passes[j], y_begin, std::min(to.y1, y_begin + BLUR_BAND_ROWS));
            });
        }
        RowWindow<N>& done = level(passes.size());
        std::array<const float*, N> rows;
        for (std::size_t k = 0; k < N; ++k) rows[k] = done.row(k, t0);
        take(t0, t1 - t0, rows);
    }
}

}  // namespace

template <std::size_t N>
void gaussian_planes_banded(std::size_t w, std::size_t h, float sigma,
                            const std::function<void(std::size_t, std::span<float>)>& fill,
                            const std::function<void(std::size_t, std::size_t, const std::array<const float*, N>&)>& take) {
    planes_in_tiles<N>(w, h, sigma, fill, take, TILE_BANDS);
}

namespace {

// The tile height of a plane's blur in tiles, in bands; none where the tiles' windows would
// outweigh the two planes of the whole blur, which is then the lighter.
std::optional<std::size_t> tile_bands_for(std::size_t w, std::size_t h, float sigma) {
    std::size_t reach = 0;
    if (const auto radii = radii_for(w, h, sigma))
        for (std::size_t r : *radii) reach += r;
    // Tiles about as tall as the reach: the rows each pass makes again above and below a tile
    // stay within its own height, and the three windows stay a small part of a plane.
    const std::size_t tile_bands = std::max<std::size_t>(4, (2 * reach + BLUR_BAND_ROWS - 1) / BLUR_BAND_ROWS);
    if (3 * ((tile_bands + 2) * BLUR_BAND_ROWS + 2 * reach) >= 2 * h) return std::nullopt;
    return tile_bands;
}

void tiles_of(std::size_t w, std::size_t h, float sigma, std::size_t tile_bands,
              const std::function<void(std::size_t, std::span<float>)>& fill,
              const std::function<void(std::size_t, std::size_t, const float*)>& take) {
    planes_in_tiles<1>(
        w, h, sigma, fill,
        [&](std::size_t y0, std::size_t rows, const std::array<const float*, 1>& planes) { take(y0, rows, planes[0]); },
        tile_bands);
}

}  // namespace

void gaussian_in_tiles(std::size_t w, std::size_t h, float sigma,
                       const std::function<void(std::size_t, std::span<float>)>& fill,
                       const std::function<void(std::size_t, std::size_t, const float*)>& take) {
    if (const auto bands = tile_bands_for(w, h, sigma)) return tiles_of(w, h, sigma, *bands, fill, take);
    Image<float> plane(w, h, PixelVec<float>(w * h));  // every row filled
    par_rows(plane.pixels(), w, [&](std::size_t y, std::span<float> row) { fill(y, row); });
    const Image<float> whole = gaussian(plane, sigma);
    if (h > 0 && w > 0) take(0, h, whole.pixels().data());
}

Image<float> gaussian_banded(const Image<float>& img, float sigma) {
    const std::size_t w = img.width(), h = img.height();
    const auto bands = tile_bands_for(w, h, sigma);
    if (!bands) return gaussian(img, sigma);
    PixelVec<float> out(img.pixel_count());  // every row handed over once
    const float* in = img.pixels().data();
    tiles_of(
        w, h, sigma, *bands, [&](std::size_t y, std::span<float> row) { std::copy_n(in + y * w, w, row.data()); },
        [&](std::size_t y0, std::size_t rows, const float* values) {
            par_rows(std::span<float>(out.data() + y0 * w, rows * w), w, [&](std::size_t y, std::span<float> row) {
                std::copy_n(values + y * w, row.size(), row.data());
            });
        });
    return Image<float>(w, h, std::move(out));
}

template void box_v(std::span<const float>, std::span<float>, std::size_t, std::size_t, std::size_t);
template void box_v(std::span<const Rgb>, std::span<Rgb>, std::size_t, std::size_t, std::size_t);
template void box_v(std::span<const Rgba>, std::span<Rgba>, std::size_t, std::size_t, std::size_t);
template Image<float> gaussian(const Image<float>&, float);
template Image<Rgb> gaussian(const Image<Rgb>&, float);
template Image<Rgba> gaussian(const Image<Rgba>&, float);
template std::array<Image<float>, 3> gaussian_planes(std::size_t, std::size_t, float,
                                                     const std::function<void(std::size_t, std::span<float>)>&);
template void gaussian_planes_banded<3>(
    std::size_t, std::size_t, float, const std::function<void(std::size_t, std::span<float>)>&,
    const std::function<void(std::size_t, std::size_t, const std::array<const float*, 3>&)>&);

}  // namespace zorva::raster
