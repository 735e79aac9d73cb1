/*
 * Computes the network's layers on square planes stored one after another. The convolution and the
 * transposed convolution go through the pixels in chunks: each chunk is gathered into im2col,
 * multiplied by the weights into product, then given bias and slope on its way to the output.
 * Pooling and shuffling copy straight from input to output. Scratch is overwritten by every chunk,
 * so two calls running at once need separate scratch, and an output must not overlap its input.
 */
#include "cpu/layers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorva/denoise/cpu/net_runner.h"

namespace zorva::denoise::cpu {

namespace {

// Without a slope the value passes unchanged. With slope 0.1, -2 becomes -0.2 and 3 stays 3. A NaN
// fails the comparison and passes through, so a later finite check can still see it.
float activate(float v, std::optional<float> slope) { return slope && v < 0.0f ? v * *slope : v; }

// Row r = (c·k + ky)·k + kx of the column matrix for pixels p0 … p0 + w − 1: channel c of the
// plane shifted by (ky − pad, kx − pad), zeros outside it. Copied in runs along source rows.
void fill_row(std::span<const float> plane, std::size_t s, std::ptrdiff_t dy, std::ptrdiff_t dx, std::size_t p0,
              std::size_t w, float* row) {
    // Signed arithmetic is needed because a shifted row or column can be negative.
    const auto side = static_cast<std::ptrdiff_t>(s);
    std::size_t j = 0;
    while (j < w) {
        const std::size_t p = p0 + j;
        const auto y = static_cast<std::ptrdiff_t>(p / s), x = static_cast<std::ptrdiff_t>(p % s);
        // A run stops at the end of the source row or of the chunk, whichever is nearer. With s =
        // 4, p0 = 2 and w = 5, the runs are 2 and then 3 pixels long.
        const auto run = static_cast<std::ptrdiff_t>(std::min(s - static_cast<std::size_t>(x), w - j));
        float* to = row + j;
        const std::ptrdiff_t sy = y + dy;
        if (sy < 0 || sy >= side) {
            std::fill_n(to, run, 0.0f);
        } else {
            // Source columns x + dx … x + dx + run − 1, the part inside [0, side) copied.
            const std::ptrdiff_t from = x + dx;
            // With side 8, x = 0, dx = -1 and run 8, from is -1, so lo is 1 and hi is 8: one zero,
            // then seven values from column 0 on. With dx = 1, lo is 0 and hi is 7, so the zero
            // comes last.
            const std::ptrdiff_t lo = std::clamp<std::ptrdiff_t>(-from, 0, run);
            // Using lo as the lower bound keeps hi from falling below it, so a run wholly outside
            // the plane copies nothing and is still zeroed in full.
            const std::ptrdiff_t hi = std::clamp<std::ptrdiff_t>(side - from, lo, run);
            std::fill_n(to, lo, 0.0f);
            if (hi > lo) std::memcpy(to + lo, plane.data() + sy * side + from + lo, sizeof(float) * (hi - lo));
            std::fill_n(to + hi, run - hi, 0.0f);
        }
        j += static_cast<std::size_t>(run);
    }
}

}  // namespace

std::expected<void, net::NetError> convolve(std::span<const Source> sources, const Filter& f, std::span<float> out,
                                            const Scratch& scratch) {
    if (sources.empty()) return std::unexpected(bad("no input"));
    const std::size_t s = sources.front().side, area = s * s, k = f.kernel;
    // For kernel 3 the pad is 1 and the shifts run from -1 to 1, which centres the window on the
    // output pixel.
    const auto pad = static_cast<std::ptrdiff_t>(k / 2);
    const std::size_t rows = f.in_channels * k * k;
    std::size_t channels = 0;
    // All sources must share one side, and their channels must add up to the filter's: 32 and 16
    // need in_channels of 48.
    for (const Source& src : sources) {
        if (src.side != s || src.values.size() < src.channels * area) return std::unexpected(bad("short source row"));
        channels += src.channels;
    }
    if (channels != f.in_channels || f.weights.size() != f.out_channels * rows || f.bias.size() != f.out_channels)
        return std::unexpected(bad("missing source tensor"));
    if (out.size() < f.out_channels * area) return std::unexpected(bad("short convolution output"));
    // Chunks bound the scratch by CHUNK_PIXELS columns instead of the whole area. The last chunk
    // may be shorter, so w, not CHUNK_PIXELS, is the row stride in both matrices.
    for (std::size_t p0 = 0; p0 < area; p0 += CHUNK_PIXELS) {
        const std::size_t w = std::min(CHUNK_PIXELS, area - p0);
        if (scratch.im2col.size() < rows * w) return std::unexpected(bad("short im2col storage"));
        if (scratch.product.size() < f.out_channels * w) return std::unexpected(bad("short product storage"));
        // Counts channels across all sources without restarting, so the second source's rows
        // follow the first's, in the order the weights expect.
        std::size_t c = 0;
        for (const Source& src : sources)
            for (std::size_t sc = 0; sc < src.channels; ++sc, ++c) {
                const std::span<const float> plane = src.values.subspan(sc * area, area);
                for (std::size_t ky = 0; ky < k; ++ky)
                    for (std::size_t kx = 0; kx < k; ++kx)
                        fill_row(plane, s, static_cast<std::ptrdiff_t>(ky) - pad, static_cast<std::ptrdiff_t>(kx) - pad, p0,
                                 w, scratch.im2col.data() + ((c * k + ky) * k + kx) * w);
            }
        const std::span<float> product = scratch.product.first(f.out_channels * w);
        if (auto r = multiply(f.weights, scratch.im2col.first(rows * w), product, f.out_channels, rows, w); !r) return r;
        for (std::size_t o = 0; o < f.out_channels; ++o) {
            const float b = f.bias[o];
            const float* from = product.data() + o * w;
            float* to = out.data() + o * area + p0;
            // The bias goes in before the slope is applied, since it can change the sign.
            for (std::size_t j = 0; j < w; ++j) to[j] = activate(from[j] + b, f.slope);
        }
    }
    return {};
}

std::expected<void, net::NetError> up(const Source& in, const Filter& f, std::span<float> out, const Scratch& scratch) {
    const std::size_t s = in.side, area = s * s, outs = 2 * s, out_area = outs * outs;
    if (in.channels != f.in_channels || in.values.size() < in.channels * area) return std::unexpected(bad("short up input"));
    if (f.weights.size() != 4 * f.out_channels * f.in_channels || f.bias.size() != f.out_channels)
        return std::unexpected(bad("missing up weights"));
    if (out.size() < f.out_channels * out_area) return std::unexpected(bad("short up output"));
    // Each output channel has four product rows, one for each position in the 2 × 2 block an input
    // pixel expands to.
    const std::size_t rows = 4 * f.out_channels;
    for (std::size_t p0 = 0; p0 < area; p0 += CHUNK_PIXELS) {
        const std::size_t w = std::min(CHUNK_PIXELS, area - p0);
        if (scratch.im2col.size() < in.channels * w) return std::unexpected(bad("short up input storage"));
        if (scratch.product.size() < rows * w) return std::unexpected(bad("short up product storage"));
        for (std::size_t c = 0; c < in.channels; ++c)
            std::memcpy(scratch.im2col.data() + c * w, in.values.data() + c * area + p0, sizeof(float) * w);
        const std::span<float> product = scratch.product.first(rows * w);
        if (auto r = multiply(f.weights, scratch.im2col.first(in.channels * w), product, rows, in.channels, w); !r) return r;
        for (std::size_t o = 0; o < f.out_channels; ++o) {
            const float b = f.bias[o];
            float* plane = out.data() + o * out_area;
            for (std::size_t q = 0; q < 4; ++q) {
                const std::size_t dy = q / 2, dx = q % 2;
                const float* from = product.data() + (o * 4 + q) * w;
                for (std::size_t j = 0; j < w; ++j) {
                    const std::size_t p = p0 + j, y = p / s, x = p % s;
                    // Stride and kernel are both 2, so blocks don't overlap and each output is
                    // assigned once, with no summing. With s = 4, input pixel 5 is (1, 1), and q =
                    // 3 puts it at (3, 3), index 27 of the 8 × 8 plane.
                    plane[(2 * y + dy) * outs + 2 * x + dx] = activate(from[j] + b, f.slope);
                }
            }
        }
    }
    return {};
}

std::expected<void, net::NetError> pool(const Source& in, std::span<float> out) {
    // An odd side rounds down, so side 5 gives 2 and the last row and column are ignored.
    const std::size_t s = in.side, h = s / 2;
    if (in.values.size() < in.channels * s * s) return std::unexpected(bad("short pool input"));
    if (out.size() < in.channels * h * h) return std::unexpected(bad("short output buffer"));
    for (std::size_t c = 0; c < in.channels; ++c) {
        const float* plane = in.values.data() + c * s * s;
        float* to = out.data() + c * h * h;
        for (std::size_t y = 0; y < h; ++y) {
            const float* top = plane + 2 * y * s;
            const float* below = top + s;
            // std::fmax prefers a number to a NaN, so this layer can hide one. The runner checks
            // every tensor for finite values before a later layer reads it.
            for (std::size_t x = 0; x < h; ++x)
                to[y * h + x] =
                    std::fmax(std::fmax(std::fmax(top[2 * x], top[2 * x + 1]), below[2 * x]), below[2 * x + 1]);
        }
    }
    return {};
}

std::expected<void, net::NetError> shuffle(const Source& in, std::span<float> out) {
    const std::size_t s = in.side, outs = 2 * s, channels = in.channels / 4;
    if (in.values.size() < in.channels * s * s) return std::unexpected(bad("short shuffle input"));
    if (out.size() < channels * outs * outs) return std::unexpected(bad("short shuffle output"));
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t q = 0; q < 4; ++q) {
            // Input plane 4c + q fills one position of each 2 × 2 block in output plane c. Plane 6
            // (c = 1, q = 2) fills the odd rows and even columns of output plane 1.
            const std::size_t i = q / 2, j = q % 2;
            const float* from = in.values.data() + (4 * c + q) * s * s;
            float* plane = out.data() + c * outs * outs;
            for (std::size_t y = 0; y < s; ++y) {
                float* row = plane + (2 * y + i) * outs + j;
                for (std::size_t x = 0; x < s; ++x) row[2 * x] = from[y * s + x];
            }
        }
    return {};
}

}  // namespace zorva::denoise::cpu
