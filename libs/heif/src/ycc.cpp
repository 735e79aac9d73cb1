/*
 * Converts decoded luma and chroma planes to interleaved 16-bit RGB, with an optional alpha
 * channel. to_rgb16 works row by row: it fetches the luma row, has chroma_at bring both chroma
 * planes up to full width, scales the samples to floats, applies the colour matrix and stores the
 * result. Rows go through par_rows, so each one has its own working buffers and reports failure
 * through a shared atomic flag. put_alpha runs after that on the four-channel result, replacing
 * the opaque alpha that to_rgb16 writes.
 */
#include "zorva/heif/ycc.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "zorva/raster/par_rows.h"

namespace zorva::heif::ycc {

namespace {

enum class Kind { Identity, YCgCo, Matrix };

struct Coefficients {
    Kind kind = Kind::Matrix;
    float a = 0, b = 0, c = 0, d = 0;
};

// Derives the factors from the red and blue luma weights. For 0.299 and 0.114, green is 0.587 and
// the factors are about 1.402, 0.344, 0.714 and 1.772. Matrix codes not listed use these same
// weights.
Coefficients coefficients(std::uint16_t matrix) {
    float kr = 0.299f, kb = 0.114f;
    switch (matrix) {
        case 0: return {Kind::Identity};
        case 8: return {Kind::YCgCo};
        case 1: kr = 0.2126f; kb = 0.0722f; break;
        case 4: kr = 0.30f; kb = 0.11f; break;
        case 7: kr = 0.212f; kb = 0.087f; break;
        case 9:
        case 10: kr = 0.2627f; kb = 0.0593f; break;
        default: break;
    }
    const float kg = (1.0f - kr) - kb;
    return {Kind::Matrix, 2.0f * (1.0f - kr), 2.0f * kb * (1.0f - kb) / kg, 2.0f * kr * (1.0f - kr) / kg,
            2.0f * (1.0f - kb)};
}

std::uint16_t store(float v) {
    // Written as a negated test because a comparison with NaN is false; v <= 0 would let NaN
    // through to the integer cast, which is undefined for it.
    if (!(v > 0.0f)) v = 0.0f;  // NaN too
    if (v > 1.0f) v = 1.0f;
    const float s = v * 65535.0f + 0.5f;
    return static_cast<std::uint16_t>(std::min(static_cast<std::uint32_t>(s), std::uint32_t{65535}));
}

}  // namespace

// Fills out with one full-width row of chroma plane p + 1, for luma row y. near and far must each
// hold a whole chroma row and must not overlap, since for a tiled image both rows lie in them at
// once. Returns false when a row is missing or out is wider than the chroma covers.
bool chroma_at(const Planes& planes, unsigned p, std::uint32_t y, bool interpolate, std::span<std::uint16_t> near,
               std::span<std::uint16_t> far, std::span<std::uint16_t> out) {
    const std::uint8_t cf = planes.chroma_format();
    const unsigned hs = chroma_hs(cf), vs = chroma_vs(cf);
    const std::uint32_t cw = chroma_width(planes.width(), cf);
    const std::uint32_t ch = chroma_height(planes.height(), cf);
    if (cw == 0 || ch == 0 || near.size() < cw || far.size() < cw) return false;
    const std::uint32_t r0 = y >> vs;
    const auto nrow = planes.row(p + 1, r0, cw, near);
    if (!nrow) return false;
    const auto n = *nrow;
    const std::size_t w = out.size();
    // Full-size chroma has nothing to interpolate, so it takes the plain copy too, with a shift of
    // 0.
    if (!interpolate || (cf != 1 && cf != 2)) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = x >> hs;
            if (i >= cw) return false;
            out[x] = n[i];
        }
        return true;
    }
    std::span<const std::uint16_t> f;
    if (cf == 1) {
        // The second row is the neighbour nearer to y: row 5 lies in chroma row 2 and leans to 3,
        // row 4 leans to 1. At the top and bottom edges the row is paired with itself.
        const std::uint32_t r1 = (y & 1) ? std::min(r0 + 1, ch - 1) : (r0 == 0 ? 0 : r0 - 1);
        const auto frow = planes.row(p + 1, r1, cw, far);
        if (!frow) return false;
        f = *frow;
    }
    for (std::size_t x = 0; x < w; ++x) {
        const std::size_t b = x >> 1;
        // The same rule across the row: x = 5 blends samples 2 and 3, while x = 0 uses sample 0
        // twice and returns it unchanged.
        const std::size_t m = (x & 1) ? std::min<std::size_t>(b + 1, cw - 1) : (b == 0 ? 0 : b - 1);
        if (b >= cw || m >= cw) return false;
        if (cf == 2) {
            out[x] = static_cast<std::uint16_t>((3u * n[b] + n[m] + 2u) >> 2);
        } else {
            // Weights of 3/4 and 1/4 in each direction multiply to 9, 3, 3 and 1 sixteenths; the 8
            // rounds to nearest. The sum for 16-bit samples fits easily in 32 bits.
            out[x] = static_cast<std::uint16_t>((9u * n[b] + 3u * n[m] + 3u * f[b] + f[m] + 8u) >> 4);
        }
    }
    return true;
}

std::optional<std::vector<std::uint16_t>> to_rgb16(const Planes& planes, std::uint16_t matrix, bool full_range,
                                                   bool with_alpha, bool interpolate) {
    const std::uint32_t W = planes.width(), H = planes.height();
    const unsigned bd = planes.bit_depth();
    const std::uint8_t cf = planes.chroma_format();
    const std::size_t channels = with_alpha ? 4 : 3;
    std::uint64_t total = 0;
    // The depth limits keep the shifts below valid, and the overflow test guards the size of the
    // output vector.
    if (W == 0 || H == 0 || bd < 8 || bd > 16 || cf > 3 ||
        __builtin_mul_overflow(std::uint64_t{W} * H, channels, &total) || total > SIZE_MAX)
        return std::nullopt;

    // Scales the 8-bit range limits to the real depth. At 10 bits s is 4, so limited-range luma
    // runs from 64 to 940 and chroma is centred on 512.
    const float s = static_cast<float>(1u << (bd - 8));
    const float mid = static_cast<float>(1u << (bd - 1));
    const float luma_offset = full_range ? 0.0f : 16.0f * s;
    const float luma_scale = full_range ? 1.0f / static_cast<float>((1u << bd) - 1) : 1.0f / (219.0f * s);
    const float chroma_scale = full_range ? 1.0f / static_cast<float>((1u << bd) - 1) : 1.0f / (224.0f * s);
    const Coefficients k = coefficients(matrix);
    const std::uint32_t cw = chroma_width(W, cf);

    std::vector<std::uint16_t> out(static_cast<std::size_t>(total));
    std::atomic<bool> failed{false};
    raster::par_rows(std::span<std::uint16_t>(out), std::size_t{W} * channels, [&](std::size_t y, std::span<std::uint16_t> dst) {
        // Just a shortcut that saves work once a row has failed; the result is decided by the test
        // after par_rows.
        if (failed.load(std::memory_order_relaxed)) return;
        std::vector<std::uint16_t> scratch(W);
        const auto luma = planes.row(0, static_cast<std::uint32_t>(y), W, scratch);
        if (!luma) {
            failed = true;
            return;
        }
        std::vector<std::uint16_t> cb, cr, near, far;
        if (cf != 0) {
            cb.resize(W);
            cr.resize(W);
            near.resize(cw);
            far.resize(cw);
            // Both calls can share near and far because the first has already written its result
            // to cb.
            if (!chroma_at(planes, 0, static_cast<std::uint32_t>(y), interpolate, near, far, cb) ||
                !chroma_at(planes, 1, static_cast<std::uint32_t>(y), interpolate, near, far, cr)) {
                failed = true;
                return;
            }
        }
        const std::size_t n = std::min<std::size_t>(W, dst.size() / channels);
        for (std::size_t x = 0; x < n; ++x) {
            const float Y = static_cast<float>((*luma)[x]);
            const float yv = (Y - luma_offset) * luma_scale;
            // Without chroma planes these values stand, giving grey.
            float r = yv, g = yv, b = yv;
            if (cf != 0) {
                const float Cb = static_cast<float>(cb[x]);
                const float Cr = static_cast<float>(cr[x]);
                if (k.kind == Kind::Identity) {
                    // The planes hold green, blue and red in that order, so the chroma planes are
                    // scaled like luma, with no centre subtracted.
                    r = (Cr - luma_offset) * luma_scale;
                    b = (Cb - luma_offset) * luma_scale;
                } else if (k.kind == Kind::YCgCo) {
                    // The second plane carries the green difference and the third the orange one.
                    const float cg = (Cb - mid) * chroma_scale;
                    const float co = (Cr - mid) * chroma_scale;
                    const float t = yv - cg;
                    r = t + co;
                    g = yv + cg;
                    b = t - co;
                } else {
                    const float cbv = (Cb - mid) * chroma_scale;
                    const float crv = (Cr - mid) * chroma_scale;
                    r = yv + k.a * crv;
                    g = (yv - k.b * cbv) - k.c * crv;
                    b = yv + k.d * cbv;
                }
            }
            std::uint16_t* px = dst.data() + x * channels;
            px[0] = store(r);
            px[1] = store(g);
            px[2] = store(b);
            if (channels == 4) px[3] = 65535;
        }
    });
    if (failed) return std::nullopt;
    return out;
}

// rgba must have four samples per pixel and the same width as alpha, because the row length is
// taken from alpha. Alpha rows beyond the buffer are ignored, and pixels below the last alpha row
// keep their value.
bool put_alpha(const Planes& alpha, std::span<std::uint16_t> rgba) {
    const std::uint32_t wa = alpha.width(), ha = alpha.height();
    const unsigned da = alpha.bit_depth();
    // Holding the depth within 1 to 16 keeps max above zero and the shift valid.
    const unsigned e = da == 0 ? 1 : (da < 16 ? da : 16);
    const float max = static_cast<float>((std::uint32_t{1} << e) - 1);
    const std::size_t row_len = std::size_t{wa} * 4;
    std::vector<std::uint16_t> scratch(wa);
    for (std::uint32_t m = 0; m < ha; ++m) {
        if (row_len == 0 || (std::size_t{m} + 1) * row_len > rgba.size()) break;
        const auto src = alpha.row(0, m, wa, scratch);
        if (!src) return false;
        std::uint16_t* dst = rgba.data() + std::size_t{m} * row_len;
        for (std::uint32_t x = 0; x < wa; ++x) {
            // An 8-bit sample of 128 becomes 128 / 255 * 65535, stored as 32896. Samples above max
            // count as opaque.
            const float v = std::min(static_cast<float>((*src)[x]) / max, 1.0f);
            const float s = v * 65535.0f + 0.5f;
            dst[x * 4 + 3] = static_cast<std::uint16_t>(std::min(static_cast<std::uint32_t>(s), std::uint32_t{65535}));
        }
    }
    return true;
}

}  // namespace zorva::heif::ycc
