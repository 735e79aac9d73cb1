#include "zorva/raster/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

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

// One horizontal box pass of radius r over a row of `width` pixels of C channels, with the
// row's copy in `scratch`.
template <std::size_t C>
void box_h_row(float* row, float* scratch, std::size_t width, std::size_t r) {
    std::copy(row, row + width * C, scratch);
    const float q = 1.0f / static_cast<float>(2 * r + 1);
    const std::size_t last = width - 1;
    float s[C];
    for (std::size_t c = 0; c < C; ++c) s[c] = 0.0f;
    for (std::size_t k = 0; k <= 2 * r; ++k) {
        // clamp(k - r) into 0 .. width - 1
        const std::size_t j = k < r ? 0 : std::min(k - r, last);
        for (std::size_t c = 0; c < C; ++c) s[c] = s[c] + scratch[j * C + c];
    }
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t add = std::min(x + r + 1, last);
        const std::size_t sub = x >= r ? x - r : 0;
        for (std::size_t c = 0; c < C; ++c) {
            row[x * C + c] = s[c] * q;
            s[c] = (s[c] + scratch[add * C + c]) - scratch[sub * C + c];
        }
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
        for (std::size_t k = 0; k <= 2 * r; ++k) {
            const float* s = a + clamp_row(top + static_cast<std::int64_t>(k)) * row_len;
            for (std::size_t i = 0; i < row_len; ++i) cacc[i] = cacc[i] + s[i];
        }
        for (std::size_t y = y_begin; y < y_end; ++y) {
            float* d = b + y * row_len;
            const float* add = a + std::min<std::size_t>(y + r + 1, height - 1) * row_len;
            const float* sub = a + (y >= r ? y - r : 0) * row_len;
            for (std::size_t i = 0; i < row_len; ++i) {
                d[i] = cacc[i] * q;
                cacc[i] = (cacc[i] + add[i]) - sub[i];
            }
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
    // Working buffer A: each horizontal row kernel first copies its source row in (the copy
    // of step 2, done in parallel so that the pages are first touched by many threads).
    PixelVec<P> a(img.pixel_count());
    const P* source = img.pixels().data();

    // Horizontal passes, one row per kernel call.
    par_rows(std::span<P>(a), w, [&](std::size_t y, std::span<P> row) {
        std::copy(source + y * w, source + y * w + row.size(), row.data());
        std::vector<float> scratch(w * C);
        float* rf = reinterpret_cast<float*>(row.data());
        for (std::size_t r : *radii) {
            if (r != 0) box_h_row<C>(rf, scratch.data(), w, r);
        }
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
    par_rows(std::span<float>(planes[0]), w, [&](std::size_t y, std::span<float> first) {
        std::vector<float> row(w * N), scratch(w * N);
        fill(y, row);
        if (any)
            for (std::size_t r : *radii)
                if (r != 0) box_h_row<N>(row.data(), scratch.data(), w, r);
        for (std::size_t x = 0; x < first.size(); ++x) {
            first[x] = row[x * N];
            for (std::size_t k = 1; k < N; ++k) planes[k][y * w + x] = row[x * N + k];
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
