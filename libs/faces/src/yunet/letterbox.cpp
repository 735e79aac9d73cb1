// The detector's input: the picture resized separably (across every row, then down every
// column) into the top-left corner of the network's square canvas, planes blue, green, red.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "zorva/faces/yunet/yunet.h"

namespace zorva::faces::yunet {
namespace resize {

// Four lanes added and multiplied lane by lane: the same operations, in the same order, as
// three scalar channels (the fourth lane is the next pixel's first channel, unused).
typedef float Lanes __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The taps across laid out for the row loop: every tap `k_max` weights long, zero past its
// own end and past the row's. A zero weight on a zero or positive sample adds +0 to a sum that
// is never below +0 (weights and samples are not negative), so it changes no bit.
struct Across {
    std::size_t k_max = 1;
    std::vector<std::size_t> start;
    std::vector<float> weights;
};

Across lay_out(const std::vector<Tap>& taps, std::size_t width) {
    Across a;
    for (const Tap& t : taps) a.k_max = std::max(a.k_max, t.weights.size());
    a.start.resize(taps.size());
    a.weights.assign(taps.size() * a.k_max, 0.0f);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const Tap& t = taps[i];
        a.start[i] = std::min(t.start, width);
        const std::size_t n = std::min(t.weights.size(), t.start < width ? width - t.start : 0);
        std::copy_n(t.weights.begin(), n, a.weights.begin() + static_cast<std::ptrdiff_t>(i * a.k_max));
    }
    return a;
}

// Floats of one row: the row's own, then zeros for the longest tap to run past its end.
std::size_t row_floats(std::size_t width, const Across& a) { return (width + a.k_max) * 3 + 1; }

// One source row (packed R, G, B bytes) resampled across into `out` (three floats per tap),
// four output samples at a time so that their sums do not wait on each other. `floats` holds
// row_floats() values, zero past the row's own.
void resample_row(const std::uint8_t* __restrict row, std::size_t width, const Across& a, float* __restrict floats,
                  float* __restrict out) {
    for (std::size_t i = 0; i < width * 3; ++i) floats[i] = static_cast<float>(row[i]);
    const std::size_t count = a.start.size(), kn = a.k_max;
    const float* w = a.weights.data();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes s0{0, 0, 0, 0}, s1{0, 0, 0, 0}, s2{0, 0, 0, 0}, s3{0, 0, 0, 0};
        const float *p0 = floats + a.start[i] * 3, *p1 = floats + a.start[i + 1] * 3;
        const float *p2 = floats + a.start[i + 2] * 3, *p3 = floats + a.start[i + 3] * 3;
        const float *w0 = w + i * kn, *w1 = w0 + kn, *w2 = w1 + kn, *w3 = w2 + kn;
        for (std::size_t k = 0; k < kn; ++k) {
            s0 += w0[k] * load(p0 + k * 3);
            s1 += w1[k] * load(p1 + k * 3);
            s2 += w2[k] * load(p2 + k * 3);
            s3 += w3[k] * load(p3 + k * 3);
        }
        const Lanes* sums[4] = {&s0, &s1, &s2, &s3};
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t c = 0; c < 3; ++c) out[(i + j) * 3 + c] = (*sums[j])[c];
    }
    for (; i < count; ++i) {
        Lanes sum{0, 0, 0, 0};
        const float* p = floats + a.start[i] * 3;
        for (std::size_t k = 0; k < kn; ++k) sum += w[i * kn + k] * load(p + k * 3);
        for (std::size_t c = 0; c < 3; ++c) out[i * 3 + c] = sum[c];
    }
}

}  // namespace resize

std::vector<Tap> taps(std::size_t source_len, std::size_t target_len) {
    std::vector<Tap> out(target_len);
    if (source_len == 0) return out;
    const float r = static_cast<float>(source_len) / static_cast<float>(target_len);
    const float len = static_cast<float>(source_len);
    for (std::size_t i = 0; i < target_len; ++i) {
        Tap& t = out[i];
        const float fi = static_cast<float>(i);
        if (r >= 1.0f) {
            const float lo = r * fi, hi = r * (fi + 1.0f);
            const float a = std::floor(lo);
            const float b = std::min(std::ceil(hi), len);
            const float end = std::max(b, a + 1.0f);
            for (float k = a; k < end; k += 1.0f) t.weights.push_back(std::max(0.0f, std::min(k + 1.0f, hi) - std::max(k, lo)) / r);
            t.start = std::min(source_len - 1, static_cast<std::size_t>(a));
        } else {
            const float x = std::max(0.0f, r * (fi + 0.5f) - 0.5f);
            const std::size_t i0 = std::min(source_len - 1, static_cast<std::size_t>(std::floor(x)));
            const std::size_t i1 = std::min(source_len - 1, i0 + 1);
            if (i1 == i0) {
                t.weights = {1.0f};
            } else {
                const float f = x - static_cast<float>(i0);
                t.weights = {1.0f - f, f};
            }
            t.start = i0;
        }
    }
    return out;
}

std::expected<Letterbox, DetectError> letterbox(std::span<const std::uint8_t> rgb, std::size_t width, std::size_t height,
                                                std::size_t side) {
    if (width == 0 || height == 0 || width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE)
        return std::unexpected(DetectError::picture(fmt::format("a {} × {} picture cannot be searched", width, height)));
    if (rgb.size() != width * height * 3)
        return std::unexpected(DetectError::picture("the pixel data does not match the picture's size"));
    const float n = static_cast<float>(side);
    const float f = std::min(n / static_cast<float>(width), n / static_cast<float>(height));
    const auto fitted = [&](std::size_t len) {
        const float v = std::round(f * static_cast<float>(len));
        return std::max<std::size_t>(1, std::min(side, static_cast<std::size_t>(v)));
    };
    const std::size_t nw = fitted(width), nh = fitted(height);
    const std::vector<Tap> across = taps(width, nw), down = taps(height, nh);

    auto canvas = net::Tensor::zeros({1, 3, side, side});
    if (!canvas) return std::unexpected(DetectError::of(canvas.error()));
    float* planes = canvas->data().data();
    const std::size_t plane = side * side;

    // The rows resampled across, kept in a ring as long as a column tap may still need them.
    std::size_t ring = 1;
    for (const Tap& t : down) ring = std::max(ring, t.weights.size());
    const resize::Across laid_out = resize::lay_out(across, width);
    std::vector<float> rows(ring * nw * 3), floats(resize::row_floats(width, laid_out), 0.0f), sum(nw * 3);
    std::size_t next_row = 0;  // the first source row not yet resampled
    for (std::size_t r = 0; r < nh; ++r) {
        const Tap& t = down[r];
        const std::size_t count = std::min(t.weights.size(), t.start < height ? height - t.start : 0);
        for (; next_row < t.start + count; ++next_row)
            resize::resample_row(rgb.data() + next_row * width * 3, width, laid_out, floats.data(),
                                 rows.data() + (next_row % ring) * nw * 3);
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t k = 0; k < count; ++k) {
            const float w = t.weights[k];
            const float* src = rows.data() + ((t.start + k) % ring) * nw * 3;
            for (std::size_t i = 0; i < nw * 3; ++i) sum[i] += w * src[i];
        }
        float* b = planes + r * side;
        float* g = b + plane;
        float* red = g + plane;
        for (std::size_t c = 0; c < nw; ++c) {
            red[c] = sum[c * 3];
            g[c] = sum[c * 3 + 1];
            b[c] = sum[c * 3 + 2];
        }
    }
    return Letterbox{std::move(*canvas), f};
}

}  // namespace zorva::faces::yunet
