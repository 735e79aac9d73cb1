// BT.709 limited range on the gamma-encoded 8-bit values, in single precision throughout.
#include "zorva/codecs/video/yuv.h"

#include <algorithm>

#include "zorva/codecs/video/boxes.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::video {

namespace {

// Clamp to a byte and round half away from zero: the fraction of a value in 0..255 is exact,
// so this is std::round, in a form that vectorises.
inline std::uint8_t code(float v) {
    const float c = std::min(std::max(v, 0.0f), 255.0f);
    const int whole = static_cast<int>(c);
    return static_cast<std::uint8_t>(whole + static_cast<int>(c - static_cast<float>(whole) >= 0.5f));
}

constexpr float kYScale = 0.85882354f;  // 219 / 255
constexpr float kCScale = 0.8784314f;   // 224 / 255

// Through a signed integer: the processor converts those to floats directly.
inline float byte(std::uint32_t p, int shift) { return static_cast<float>(static_cast<std::int32_t>((p >> shift) & 0xFF)); }
inline float red(std::uint32_t p) { return byte(p, 0); }
inline float green(std::uint32_t p) { return byte(p, 8); }
inline float blue(std::uint32_t p) { return byte(p, 16); }

inline float luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

inline void luma_row(const std::uint32_t* px, std::uint8_t* y, std::size_t w) {
    for (std::size_t x = 0; x < w; ++x) y[x] = code(luma(red(px[x]), green(px[x]), blue(px[x])) * kYScale + 16.0f);
}

// Two luma rows of `w` pixels and the chroma row of their 2 × 2 blocks.
inline void row_pair(const std::uint32_t* top, std::size_t w, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
    const std::uint32_t* bottom = top + w;
    luma_row(top, y, w);
    luma_row(bottom, y + w, w);
    for (std::size_t x = 0; x < w / 2; ++x) {
        const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        const float r = 0.25f * red(a) + 0.25f * red(b) + 0.25f * red(c) + 0.25f * red(d);
        const float g = 0.25f * green(a) + 0.25f * green(b) + 0.25f * green(c) + 0.25f * green(d);
        const float bl = 0.25f * blue(a) + 0.25f * blue(b) + 0.25f * blue(c) + 0.25f * blue(d);
        const float yl = luma(r, g, bl);
        u[x] = code((bl - yl) / 1.8556f * kCScale + 128.0f);
        v[x] = code((r - yl) / 1.5748f * kCScale + 128.0f);
    }
}

#if defined(__x86_64__) && !defined(__clang__)
// The same operations, 8 or 16 floats at a time: IEEE results do not depend on the width (and
// without contraction no fused multiply-add appears).
[[gnu::target("avx2"), gnu::flatten]] void row_pair_avx2(const std::uint32_t* top, std::size_t w, std::uint8_t* y,
                                                        std::uint8_t* u, std::uint8_t* v) {
    row_pair(top, w, y, u, v);
}
[[gnu::target("avx512f,avx512bw,avx512vl,prefer-vector-width=512"), gnu::flatten]] void row_pair_avx512(
    const std::uint32_t* top, std::size_t w, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
    row_pair(top, w, y, u, v);
}
#endif

using RowPair = void (*)(const std::uint32_t*, std::size_t, std::uint8_t*, std::uint8_t*, std::uint8_t*);

RowPair widest_row_pair() {
#if defined(__x86_64__) && !defined(__clang__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
        return row_pair_avx512;
    }
    if (__builtin_cpu_supports("avx2")) return row_pair_avx2;
#endif
    return row_pair;
}

}  // namespace

std::expected<Yuv420, Error> yuv420(std::span<const std::uint32_t> pixels, std::uint32_t width, std::uint32_t height) {
    std::uint64_t n = 0;
    if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 ||
        __builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &n) || n > SIZE_MAX || pixels.size() < n) {
        return std::unexpected(bad("frame size"));
    }
    const std::size_t w = width, cw = w / 2;
    Yuv420 out{std::vector<std::uint8_t>(n), std::vector<std::uint8_t>(n / 4), std::vector<std::uint8_t>(n / 4)};
    static const RowPair rows = widest_row_pair();
    // One chroma row and the two luma rows above it per call; they are its own rows of each plane.
    raster::par_rows(out.u, cw, [&](std::size_t cy, std::span<std::uint8_t> u) {
        rows(pixels.data() + 2 * cy * w, w, out.y.data() + 2 * cy * w, u.data(), out.v.data() + cy * cw);
    });
    return out;
}

}  // namespace zorva::codecs::video
