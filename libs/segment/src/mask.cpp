// The network input: a separable triangle-filter resize, one pass along rows into a float
// image and one along columns, rounded once at the end.

#include "zorva/segment/mask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zorva/base/parallel.h"

namespace zorva::segment::mask {
namespace {

// A rounded 8-bit value in −1 … 1, each step in single precision.
float level(float v) { return (v / 255.0f - 0.5f) * 2.0f; }

}  // namespace

// Lists, for each output position, the first input sample it uses and the weights from there on.
// For 4 samples to 2, position 0 has its center at 1 and a support of 2, so samples 0 to 2 get
// 0.75, 0.75 and 0.25, which become 0.43, 0.43 and 0.14 after division by their sum.
std::vector<Taps> weights(std::size_t in, std::size_t out) {
    std::vector<Taps> taps(out);
    const double scale = double(in) / double(out);
    // When shrinking, the triangle widens with the scale so that no input sample is skipped; when
    // enlarging, it stays one sample wide on each side.
    const double support = std::max(scale, 1.0), filter_scale = support;
    for (std::size_t i = 0; i < out; ++i) {
        const double center = scale * (double(i) + 0.5);
        const double first = std::max(std::floor(center - support + 0.5), 0.0);
        const double end = std::min(std::floor(center + support + 0.5), double(in));
        Taps& t = taps[i];
        t.first = std::uint64_t(first);
        float sum = 0.0f;
        for (double k = first; k < end; k += 1.0) {
            const float w = static_cast<float>(std::max(1.0 - std::abs((k - center + 0.5) / filter_scale), 0.0));
            t.weights.push_back(w);
            sum += w;
        }
        // The window is cut off at the image edges, so the weights are brought back to a sum of 1
        // to keep the brightness there.
        if (sum > 0.0f)
            for (float& w : t.weights) w /= sum;
    }
    return taps;
}

// Takes interleaved pixels of three bytes and returns three separate side × side planes, one after
// the other, with values from −1 to 1.
std::expected<std::vector<float>, Error> preprocess(std::span<const std::uint8_t> pixels, std::uint64_t width,
                                                    std::uint64_t height, std::size_t side) {
    std::uint64_t count = 0, bytes = 0;
    // Checked before the size comparison, since a wrapped product could be small enough to pass
    // it.
    if (__builtin_mul_overflow(width, height, &count) || __builtin_mul_overflow(count, std::uint64_t{3}, &bytes))
        return std::unexpected(model_error("image too large"));
    if (pixels.size() < bytes || width == 0 || height == 0)
        return std::unexpected(model_error("image buffer of " + std::to_string(pixels.size()) + " bytes for " +
                                           std::to_string(width) + " \u00d7 " + std::to_string(height)));
    const auto across = weights(width, side), down = weights(height, side);
    // Holds the original height but the new width, in unrounded floats. Each block of rows writes
    // only its own part, so the blocks need no locking.
    std::vector<float> wide(height * side * 3);
    (void)base::par_chunks(height, 16, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const std::uint8_t* row = pixels.data() + y * width * 3;
            float* out = wide.data() + y * side * 3;
            for (std::size_t j = 0; j < side; ++j) {
                float s[3] = {0.0f, 0.0f, 0.0f};
                const Taps& t = across[j];
                for (std::size_t k = 0; k < t.weights.size(); ++k)
                    for (int c = 0; c < 3; ++c) s[c] += float(row[(t.first + k) * 3 + c]) * t.weights[k];
                for (int c = 0; c < 3; ++c) out[j * 3 + c] = s[c];
            }
        }
    });
    std::vector<float> planes(3 * side * side);
    (void)base::par_chunks(side, 16, [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) {
            const Taps& t = down[i];
            for (std::size_t j = 0; j < side; ++j)
                for (int c = 0; c < 3; ++c) {
                    float s = 0.0f;
                    for (std::size_t k = 0; k < t.weights.size(); ++k)
                        s += wide[((t.first + k) * side + j) * 3 + c] * t.weights[k];
                    // Rounding to whole 8-bit steps comes before the mapping in level, where 0
                    // becomes −1 and 255 becomes 1.
                    const float v = std::clamp(std::round(s), 0.0f, 255.0f);
                    planes[(std::size_t(c) * side + i) * side + j] = level(v);
                }
        }
    });
    return planes;
}

}  // namespace zorva::segment::mask
