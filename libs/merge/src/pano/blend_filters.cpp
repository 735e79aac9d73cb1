// The resampling filters of the blender and the hole filler, and the buffer they work in.
#include <cmath>
#include <stdexcept>
#include <string>

#include "blend_rows.h"
#include "zorva/merge/pano/blend.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::pano::blend {

namespace {

// The five taps sum to 1 (2 × 0.0625 + 2 × 0.25 + 0.375), so a constant image keeps its level.
constexpr float T0 = 0.0625f, T1 = 0.25f, T2 = 0.375f;  // taps for offsets ±2, ±1 and 0

// A product that wraps would allocate too small a buffer for the later row writes, so overflow is
// reported as a failed allocation.
std::size_t value_count(std::size_t width, std::size_t height, std::size_t channels) {
    std::size_t n = 0;
    if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, channels, &n)) throw std::bad_alloc();
    return n;
}

// The filters clamp indices to the last row and column, which needs at least one of both. The size
// check also catches a buffer whose fields were changed without its data.
void require_pixels(const Buf& b, const char* what) {
    if (b.width == 0 || b.height == 0 || b.channels == 0 || b.data.size() != b.width * b.height * b.channels) {
        throw std::logic_error(std::string(what) + ": the buffer must hold at least one pixel and one channel, " +
                               std::to_string(b.width) + " x " + std::to_string(b.height) + " x " +
                               std::to_string(b.channels) + " with " + std::to_string(b.data.size()) + " values");
    }
}

// Row y of T: ceil(w/2) outputs, output i centred on source column 2i, c channels.
template <std::size_t C>
void down_row(const float* s, float* t, std::size_t w, std::size_t channels) {
    // A nonzero C fixes the channel count at compile time for the inner loops; 0 selects the count
    // passed at run time.
    const std::size_t c = C != 0 ? C : channels;
    const std::size_t out_w = (w + 1) / 2;
    const auto tap = [&](std::ptrdiff_t col, std::size_t ch) {
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(w) - 1;
        // Columns beyond an edge repeat the edge pixel, so the taps keep their full sum there.
        const std::ptrdiff_t k = col < 0 ? 0 : (col > last ? last : col);
        return s[static_cast<std::size_t>(k) * c + ch];
    };
    for (std::size_t i = 0; i < out_w; ++i) {
        const auto m = static_cast<std::ptrdiff_t>(2 * i);
        float* o = t + i * c;
        // True when the five taps lie inside the row, so no clamping is needed. For w = 5 the
        // outputs sit on columns 0, 2 and 4, and just column 2 takes this path. Both branches add
        // in the same order, which keeps their rounding alike.
        if (m >= 2 && m + 2 < static_cast<std::ptrdiff_t>(w)) {
            const float* p = s + (2 * i - 2) * c;
            for (std::size_t ch = 0; ch < c; ++ch) {
                float sum = 0.0f;
                sum += T0 * p[ch];
                sum += T1 * p[c + ch];
                sum += T2 * p[2 * c + ch];
                sum += T1 * p[3 * c + ch];
                sum += T0 * p[4 * c + ch];
                o[ch] = sum;
            }
        } else {
            for (std::size_t ch = 0; ch < c; ++ch) {
                float sum = 0.0f;
                sum += T0 * tap(m - 2, ch);
                sum += T1 * tap(m - 1, ch);
                sum += T2 * tap(m, ch);
                sum += T1 * tap(m + 1, ch);
                sum += T0 * tap(m + 2, ch);
                o[ch] = sum;
            }
        }
    }
}

}  // namespace

Buf::Buf(std::size_t width_, std::size_t height_, std::size_t channels_) : Buf(unset(width_, height_, channels_)) {
    // Zeroes the storage from unset in parallel rows. The minimum of 1 keeps the row length
    // nonzero for an empty buffer.
    raster::par_rows(std::span<float>(data), std::max<std::size_t>(row_length(), 1), [](std::size_t, std::span<float> row) {
        std::fill(row.begin(), row.end(), 0.0f);
    });
}

// Callers must write the values before reading them; use the constructor where zeros are needed.
Buf Buf::unset(std::size_t width, std::size_t height, std::size_t channels) {
    Buf b;
    b.data = raster::PixelVec<float>(value_count(width, height, channels));
    b.width = width;
    b.height = height;
    b.channels = channels;
    return b;
}

// Halves both dimensions, rounding up, with the five-tap filter applied along rows and then along
// columns. A single row or column stays single, so repeated calls end at 1 × 1.
Buf down(const Buf& source) {
    require_pixels(source, "down");
    const std::size_t w = source.width, h = source.height, c = source.channels;
    const std::size_t out_w = (w + 1) / 2, out_h = (h + 1) / 2;
    // The intermediate has the reduced width but the full height, because the column pass needs
    // the source rows around its centre.
    Buf t = Buf::unset(out_w, h, c);
    raster::par_rows(std::span<float>(t.data), t.row_length(), [&](std::size_t y, std::span<float> row) {
        // Common channel counts get their own instantiation. Four also occurs when push_pull adds
        // alpha to three colours.
        switch (c) {
            case 1: down_row<1>(source.row(y), row.data(), w, c); break;
            case 3: down_row<3>(source.row(y), row.data(), w, c); break;
            case 4: down_row<4>(source.row(y), row.data(), w, c); break;
            default: down_row<0>(source.row(y), row.data(), w, c); break;
        }
    });
    Buf d = Buf::unset(out_w, out_h, c);
    const std::size_t n = d.row_length();
    raster::par_rows(std::span<float>(d.data), n, [&](std::size_t j, std::span<float> row) {
        const auto at = [&](std::ptrdiff_t r) {
            const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(h) - 1;
            // Rows outside the image repeat the first or last row, matching the treatment of
            // columns. For h = 1 the five pointers are the same row.
            return t.row(static_cast<std::size_t>(r < 0 ? 0 : (r > last ? last : r)));
        };
        const auto m = static_cast<std::ptrdiff_t>(2 * j);
        const float *r0 = at(m - 2), *r1 = at(m - 1), *r2 = at(m), *r3 = at(m + 1), *r4 = at(m + 2);
        float* o = row.data();
        for (std::size_t e = 0; e < n; ++e) {
            float sum = 0.0f;
            sum += T0 * r0[e];
            sum += T1 * r1[e];
            sum += T2 * r2[e];
            sum += T1 * r3[e];
            sum += T0 * r4[e];
            o[e] = sum;
        }
    });
    return d;
}

// For each target position, the two source indices to mix and the fraction belonging to the
// second. The source length must be at least 1, or the clamp has no valid index.
UpTaps up_taps(std::size_t target, std::size_t source) {
    UpTaps taps;
    taps.lo.resize(target);
    taps.hi.resize(target);
    taps.frac.resize(target);
    const auto last = static_cast<std::ptrdiff_t>(source) - 1;
    const auto clamp = [&](std::ptrdiff_t i) { return static_cast<std::size_t>(i < 0 ? 0 : (i > last ? last : i)); };
    for (std::size_t x = 0; x < target; ++x) {
        // The factor is fixed at 2 and does not depend on the two lengths. Position 3 maps to 3.5
        // × 0.5 - 0.5 = 1.25, so it mixes sources 1 and 2 with fraction 0.25.
        const float u = (static_cast<float>(x) + 0.5f) * 0.5f - 0.5f;
        const float fu = std::floor(u);
        const auto x0 = static_cast<std::ptrdiff_t>(fu);
        // Position 0 maps to -0.25, whose floor is -1. Both indices clamp to 0, so its fraction of
        // 0.75 mixes a pixel with itself.
        taps.lo[x] = clamp(x0);
        taps.hi[x] = clamp(x0 + 1);
        taps.frac[x] = u - fu;
    }
    return taps;
}

// Enlarges to the given size, which should be about twice the source because up_taps assumes that
// factor; far larger targets repeat the last pixels.
Buf up(const Buf& source, std::size_t width, std::size_t height) {
    require_pixels(source, "up");
    Buf out = Buf::unset(width, height, source.channels);
    // An empty target returns before the taps are built and the rows are split.
    if (out.empty()) return out;
    const UpTaps cols = up_taps(width, source.width), rows = up_taps(height, source.height);
    raster::par_rows(std::span<float>(out.data), out.row_length(), [&](std::size_t y, std::span<float> row) {
        up_row(source, cols, rows, y, row.data());
    });
    return out;
}

}  // namespace zorva::merge::pano::blend
