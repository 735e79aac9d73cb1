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

// One source row (packed R, G, B bytes) resampled across into `out` (`across.size()` × 3).
void resample_row(const std::uint8_t* __restrict row, std::size_t width, const std::vector<Tap>& across,
                  float* __restrict floats, float* __restrict out) {
    for (std::size_t i = 0; i < width * 3; ++i) floats[i] = static_cast<float>(row[i]);
    floats[width * 3] = 0.0f;
    for (std::size_t i = 0; i < across.size(); ++i) {
        const Tap& t = across[i];
        Lanes sum{0.0f, 0.0f, 0.0f, 0.0f};
        const std::size_t n = std::min(t.weights.size(), t.start < width ? width - t.start : 0);
        const float* p = floats + t.start * 3;
        for (std::size_t k = 0; k < n; ++k) sum += t.weights[k] * load(p + k * 3);
        out[i * 3] = sum[0];
        out[i * 3 + 1] = sum[1];
        out[i * 3 + 2] = sum[2];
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
    std::vector<float> rows(ring * nw * 3), floats(width * 3 + 1), sum(nw * 3);
    std::size_t next_row = 0;  // the first source row not yet resampled
    for (std::size_t r = 0; r < nh; ++r) {
        const Tap& t = down[r];
        const std::size_t count = std::min(t.weights.size(), t.start < height ? height - t.start : 0);
        for (; next_row < t.start + count; ++next_row)
            resize::resample_row(rgb.data() + next_row * width * 3, width, across, floats.data(),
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
