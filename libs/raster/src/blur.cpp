#include "zorva/raster/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <memory>
#include <vector>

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

}  // namespace

template <FloatPixel P>
void box_v(std::span<const P> src, std::span<P> dst, std::size_t width, std::size_t height, std::size_t r) {
    constexpr std::size_t C = float_channels<P>::value;
    if (width == 0 || height == 0) return;
    if (src.size() < width * height || dst.size() < width * height) {
        throw RasterFailure("box_v: buffers smaller than width x height");
    }
    const float q = 1.0f / static_cast<float>(2 * r + 1);
    const std::size_t row_len = width * C;
    const float* a = reinterpret_cast<const float*>(src.data());
    float* b = reinterpret_cast<float*>(dst.data());
    const auto last = static_cast<std::int64_t>(height - 1);
    const auto clamp_row = [last](std::int64_t y) { return static_cast<std::size_t>(y < 0 ? 0 : (y > last ? last : y)); };
    par_rows(dst.first(width * height), BLUR_BAND_ROWS * width, [&](std::size_t band, std::span<P> rows) {
        std::vector<float> acc(row_len, 0.0f);
        float* cacc = acc.data();
        const std::size_t y_begin = band * BLUR_BAND_ROWS;
        const std::size_t y_end = y_begin + rows.size() / width;
        const auto top = static_cast<std::int64_t>(y_begin) - static_cast<std::int64_t>(r);
        for (std::size_t k = 0; k <= 2 * r; ++k)
            add_rows(cacc, a + clamp_row(top + static_cast<std::int64_t>(k)) * row_len, row_len);
        for (std::size_t y = y_begin; y < y_end; ++y) {
            const float* add = a + std::min<std::size_t>(y + r + 1, height - 1) * row_len;
            const float* sub = a + (y >= r ? y - r : 0) * row_len;
            slide_rows(b + y * row_len, cacc, add, sub, row_len, q);
        }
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

template void box_v(std::span<const float>, std::span<float>, std::size_t, std::size_t, std::size_t);
template void box_v(std::span<const Rgb>, std::span<Rgb>, std::size_t, std::size_t, std::size_t);
template void box_v(std::span<const Rgba>, std::span<Rgba>, std::size_t, std::size_t, std::size_t);
template Image<float> gaussian(const Image<float>&, float);
template Image<Rgb> gaussian(const Image<Rgb>&, float);
template Image<Rgba> gaussian(const Image<Rgba>&, float);
template std::array<Image<float>, 3> gaussian_planes(std::size_t, std::size_t, float,
                                                     const std::function<void(std::size_t, std::span<float>)>&);

}  // namespace zorva::raster
