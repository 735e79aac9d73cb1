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
// `acc` holds row_len values of scratch.
template <class Src, class Dst>
void box_v_band(const Src& src, const Dst& dst, std::size_t row_len, std::size_t height, std::size_t r,
                std::size_t y_begin, std::size_t y_end, float* acc) {
    const float q = 1.0f / static_cast<float>(2 * r + 1);
    const auto last = static_cast<std::int64_t>(height - 1);
    const auto clamp_row = [last](std::int64_t y) { return static_cast<std::size_t>(y < 0 ? 0 : (y > last ? last : y)); };
    std::fill_n(acc, row_len, 0.0f);
    float* cacc = acc;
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
        std::vector<float> acc(row_len);
        box_v_band([&](std::size_t y) { return a + y * row_len; }, [&](std::size_t y) { return b + y * row_len; },
                   row_len, height, r, y_begin, y_begin + rows.size() / width, acc.data());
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

// Rows of `len` values, row y in slot y % rows: a level of the tiled blur keeps the rows it
// made that later tiles still read, and writes new ones over those no tile reads again.
struct RowRing {
    std::size_t len = 0, rows = 1;
    PixelVec<float> data;

    // Room for `count` rows, made once: every value is written before it is read.
    void hold(std::size_t count, std::size_t row_len) {
        len = row_len;
        rows = std::max<std::size_t>(count, 1);
        data = PixelVec<float>(rows * len);
    }
    float* row(std::size_t y) { return data.data() + (y % rows) * len; }
};

std::size_t band_floor(std::size_t y) { return y / BLUR_BAND_ROWS * BLUR_BAND_ROWS; }
std::size_t band_ceil(std::size_t y, std::size_t height) {
    return std::min(height, (y + BLUR_BAND_ROWS - 1) / BLUR_BAND_ROWS * BLUR_BAND_ROWS);
}

// Output bands of rows made per tile. Each tile is one parallel loop, whose last pieces leave
// threads idle, so tiles are not made short; but the planes blurred together hold two tiles of
// three values a pixel, so theirs are some times the blur's reach, within these bands (a 24 MP
// photo's colour noise blur takes 32 tiles); one plane's blur runs where a render holds the
// most, so its tiles hold fewer rows.
constexpr std::size_t TILE_BANDS = 16;
constexpr std::size_t PLANE_TILE_BANDS = 8;
constexpr std::size_t REACHES_PER_TILE = 4;
constexpr std::size_t FEWEST_TILE_BANDS = 4;
// Values of a row that one vertical task takes: its columns of every level stay in the
// processor's own cache from one pass to the next.
constexpr std::size_t COLUMN_VALUES = 240;

using Span = std::pair<std::size_t, std::size_t>;

// The blur in tiles of `tile_bands` output bands, top to bottom; every row of every level (0:
// rows blurred across; j: vertical pass j) is made once. The rows across are made eight per
// task into a ring that the strips share. The vertical passes run a strip of columns per task
// through every pass (they work column by column) in rows of the task's thread, which stay in
// its cache; the rows a later tile reads again are kept aside, and the last pass's rows are
// handed over a band at a time; `tile_done(y0, y1)` once all of a tile's are. The next tile's
// rows across are made beside this tile's strips, in one loop.
template <std::size_t N>
void rows_in_tiles(std::size_t w, std::size_t h, float sigma,
                   const std::function<void(std::size_t, std::span<float>)>& fill, const BlurredRowsFn& take,
                   std::size_t tile_bands, const std::function<void(std::size_t, std::size_t)>& tile_done = {}) {
    if (w == 0 || h == 0) return;
    std::vector<std::size_t> passes;
    if (const auto radii = radii_for(w, h, sigma))
        for (std::size_t r : *radii)
            if (r != 0) passes.push_back(r);
    BoxRadii h_radii{};
    for (std::size_t i = 0; i < passes.size(); ++i) h_radii[i] = passes[i];
    const std::size_t levels = passes.size() + 1, row_len = N * w, tile = tile_bands * BLUR_BAND_ROWS;
    // The rows level j - 1 must hold to make rows [lo, hi) of level j: whole bands of the
    // pass (but for the rows across), which reads r rows above and r + 1 below.
    const auto input_of = [&](std::size_t j, Span made) -> Span {
        const std::size_t r = passes[j - 1];
        const Span in{made.first > r ? made.first - r : 0, std::min(h, made.second + r + 1)};
        return j == 1 ? in : Span{band_floor(in.first), band_ceil(in.second, h)};
    };
    // Per tile, from the last level back: the rows each level makes (those not made yet) and
    // the rows it holds for the next level's.
    struct Step {
        std::vector<Span> make, hold;
    };
    std::vector<Step> steps;
    std::vector<std::size_t> made_to(levels, 0);
    for (std::size_t t0 = 0; t0 < h; t0 += tile) {
        Step s{std::vector<Span>(levels), std::vector<Span>(levels)};
        s.make[levels - 1] = s.hold[levels - 1] = {t0, std::min(h, t0 + tile)};
        for (std::size_t j = levels - 1; j > 0; --j) {
            const std::size_t done = made_to[j - 1];
            if (s.make[j].first >= s.make[j].second) {
                s.make[j - 1] = s.hold[j - 1] = {done, done};
                continue;
            }
            s.hold[j - 1] = input_of(j, s.make[j]);
            s.make[j - 1] = {std::max(s.hold[j - 1].first, done), std::max(s.hold[j - 1].second, done)};
        }
        for (std::size_t j = 0; j < levels; ++j) made_to[j] = std::max(made_to[j], s.make[j].second);
        steps.push_back(std::move(s));
    }
    const std::size_t column = std::max<std::size_t>(16, COLUMN_VALUES / N / 16 * 16);
    const std::size_t strips = (w + column - 1) / column, strip_len = column * N;
    // The rows across, shared by the strips: the most a tile holds, and those the next tile
    // makes meanwhile. Without a pass they are the last level's, a tile's own rows.
    RowRing across;
    {
        std::size_t most = 0;
        for (std::size_t t = 0; t < steps.size(); ++t) {
            std::size_t hi = steps[t].hold[0].second;
            if (t + 1 < steps.size()) hi = std::max(hi, steps[t + 1].make[0].second);
            most = std::max(most, hi - steps[t].hold[0].first);
        }
        across.hold(most, row_len);
    }
    // The levels between the rows across and the last: each strip makes a tile's rows of them
    // in a buffer of its thread, and keeps in `carry` the rows the next tile reads again.
    std::vector<RowRing> carry(levels);
    std::size_t private_rows = 0;
    for (std::size_t j = 1; j + 1 < levels; ++j) {
        std::size_t most = 0;
        for (std::size_t t = 0; t < steps.size(); ++t) {
            private_rows = std::max(private_rows, steps[t].hold[j].second - steps[t].hold[j].first);
            if (t + 1 < steps.size() && steps[t + 1].hold[j].first < steps[t].make[j].second)
                most = std::max(most, steps[t].make[j].second - steps[t + 1].hold[j].first);
        }
        carry[j].hold(most, row_len);
    }
    // Scratch of one thread of the pool, made at its first use. A task that finds its
    // thread's in use (a loop nested in `fill` or `take` ran another on it) takes its own.
    struct Scratch {
        std::unique_ptr<float[]> across;  // the horizontal passes': a megabyte or so for a photo
        std::unique_ptr<float[]> strip;   // acc, the last level's band, then the levels between
        bool busy = false;
    };
    std::vector<Scratch> scratch(base::concurrency());
    const std::size_t strip_floats = strip_len * (1 + BLUR_BAND_ROWS + (levels > 2 ? (levels - 2) * private_rows : 0));
    const auto with_scratch = [&](std::unique_ptr<float[]> Scratch::*which, std::size_t floats, const auto& use) {
        Scratch& own = scratch[base::worker_slot()];
        if (own.busy) {
            const auto spare = std::make_unique_for_overwrite<float[]>(floats);
            return use(spare.get());
        }
        if (!(own.*which)) own.*which = std::make_unique_for_overwrite<float[]>(floats);
        own.busy = true;
        use((own.*which).get());
        own.busy = false;
    };
    const auto make_across = [&](Span rows, std::size_t group) {
        const std::size_t g0 = rows.first + group * ROW_LANES, count = std::min(ROW_LANES, rows.second - g0);
        float* at[ROW_LANES];
        for (std::size_t g = 0; g < count; ++g) {
            at[g] = across.row(g0 + g);
            fill(g0 + g, std::span<float>(at[g], row_len));
        }
        if (passes.empty()) return;
        with_scratch(&Scratch::across, 2 * row_len * ROW_LANES, [&](float* both) {
            if constexpr (N == 1) box_h_group_1(at, at, count, w, h_radii, both);
            else box_h_group_3(at, at, count, w, h_radii, both);
        });
    };
    const auto groups_of = [](Span rows) { return (rows.second - rows.first + ROW_LANES - 1) / ROW_LANES; };
    // A strip of columns of tile t through the vertical passes, handed over.
    const auto make_strip = [&](std::size_t t, std::size_t strip) {
        const Step& s = steps[t];
        const std::size_t x0 = strip * column, x1 = std::min(w, x0 + column), v0 = x0 * N, len = (x1 - x0) * N;
        const auto [t0, t1] = s.make[levels - 1];
        if (levels == 1) {
            for (std::size_t y = t0; y < t1; ++y) take(y, x0, x1, across.row(y) + v0);
            return;
        }
        with_scratch(&Scratch::strip, strip_floats, [&](float* mine) {
            float* acc = mine;
            float* band = acc + strip_len;
            // Row y of level j: the rows across, the rows between (those made before this tile
            // where they were kept, this tile's in the thread's rows), or the last band.
            const auto at = [&](std::size_t j, std::size_t y, std::size_t band_y) -> float* {
                if (j == 0) return across.row(y) + v0;
                if (j + 1 == levels) return band + (y - band_y) * len;
                if (y < s.make[j].first) return carry[j].row(y) + v0;
                return band + BLUR_BAND_ROWS * strip_len + (j - 1) * private_rows * strip_len +
                       (y - s.hold[j].first) * len;
            };
            for (std::size_t j = 1; j < levels; ++j) {
                const bool last = j + 1 == levels;
                for (std::size_t y = s.make[j].first; y < s.make[j].second; y += BLUR_BAND_ROWS) {
                    const std::size_t y_end = std::min(s.make[j].second, y + BLUR_BAND_ROWS);
                    box_v_band([&](std::size_t row) { return at(j - 1, row, 0); },
                               [&](std::size_t row) { return at(j, row, y); }, len, h, passes[j - 1], y, y_end, acc);
                    if (last)
                        for (std::size_t row = y; row < y_end; ++row) take(row, x0, x1, at(j, row, y));
                }
            }
            // The rows the next tile reads again, once this one has read the kept ones.
            if (t + 1 == steps.size()) return;
            for (std::size_t j = 1; j + 1 < levels; ++j)
                for (std::size_t y = std::max(steps[t + 1].hold[j].first, s.make[j].first); y < s.make[j].second; ++y)
                    std::copy_n(at(j, y, 0), len, carry[j].row(y) + v0);
        });
    };
    base::par_for(groups_of(steps[0].make[0]), [&](std::size_t g) { make_across(steps[0].make[0], g); });
    for (std::size_t t = 0; t < steps.size(); ++t) {
        const bool next = t + 1 < steps.size();
        const std::size_t ahead = next ? groups_of(steps[t + 1].make[0]) : 0;
        base::par_for(strips + ahead, [&](std::size_t i) {
            if (i < strips) make_strip(t, i);
            else make_across(steps[t + 1].make[0], i - strips);
        });
        if (tile_done) tile_done(steps[t].make[levels - 1].first, steps[t].make[levels - 1].second);
    }
}

}  // namespace

template <std::size_t N>
void gaussian_rows_banded(std::size_t w, std::size_t h, float sigma,
                          const std::function<void(std::size_t, std::span<float>)>& fill, const BlurredRowsFn& take) {
    // The rows a tile holds beside its own (its reach above and below) stay a small part of
    // them; the ring of a 6000 px wide photo's rows takes 24 MiB instead of 76 at the most bands.
    std::size_t reach = 0;
    if (const auto radii = radii_for(w, h, sigma))
        for (std::size_t r : *radii) reach += r + 1;
    const std::size_t bands = (REACHES_PER_TILE * reach + BLUR_BAND_ROWS - 1) / BLUR_BAND_ROWS;
    rows_in_tiles<N>(w, h, sigma, fill, take, std::clamp(bands, FEWEST_TILE_BANDS, TILE_BANDS));
}

namespace {

// Whether a plane's blur in tiles holds less than the two planes of the whole blur: the rows
// held (two tiles across with their reach, and a band of each pass) against them.
bool tiles_lighter(std::size_t w, std::size_t h, float sigma) {
    std::size_t reach = 0;
    if (const auto radii = radii_for(w, h, sigma))
        for (std::size_t r : *radii) reach += r;
    return (2 * PLANE_TILE_BANDS + 3) * BLUR_BAND_ROWS + 2 * reach < 2 * h;
}

}  // namespace

void gaussian_in_tiles(std::size_t w, std::size_t h, float sigma,
                       const std::function<void(std::size_t, std::span<float>)>& fill,
                       const std::function<void(std::size_t, std::size_t, const float*)>& take) {
    if (!tiles_lighter(w, h, sigma)) {
        Image<float> plane(w, h, PixelVec<float>(w * h));  // every row filled
        par_rows(plane.pixels(), w, [&](std::size_t y, std::span<float> row) { fill(y, row); });
        const Image<float> whole = gaussian(plane, sigma);
        if (h > 0 && w > 0) take(0, h, whole.pixels().data());
        return;
    }
    const std::size_t tile = PLANE_TILE_BANDS * BLUR_BAND_ROWS;
    PixelVec<float> rows(tile * w);  // a tile's rows, every one handed over before it is read
    rows_in_tiles<1>(
        w, h, sigma, fill,
        [&](std::size_t y, std::size_t x0, std::size_t x1, const float* values) {
            std::copy_n(values, x1 - x0, rows.data() + (y % tile) * w + x0);
        },
        PLANE_TILE_BANDS, [&](std::size_t y0, std::size_t y1) { take(y0, y1 - y0, rows.data()); });
}

Image<float> gaussian_banded(const Image<float>& img, float sigma) {
    const std::size_t w = img.width(), h = img.height();
    if (!tiles_lighter(w, h, sigma)) return gaussian(img, sigma);
    PixelVec<float> out(img.pixel_count());  // every row handed over once
    const float* in = img.pixels().data();
    rows_in_tiles<1>(
        w, h, sigma, [&](std::size_t y, std::span<float> row) { std::copy_n(in + y * w, w, row.data()); },
        [&](std::size_t y, std::size_t x0, std::size_t x1, const float* values) {
            std::copy_n(values, x1 - x0, out.data() + y * w + x0);
        },
        PLANE_TILE_BANDS);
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
template void gaussian_rows_banded<3>(std::size_t, std::size_t, float,
                                     const std::function<void(std::size_t, std::span<float>)>&, const BlurredRowsFn&);

}  // namespace zorva::raster
