// The AV1 encoder's input: quantiser and speed mappings, and the planes of 8/16-bit and HDR
// pictures.
#include "zorva/codecs/avif_planes.h"

#include <algorithm>
#include <cmath>

#include "zorva/base/parallel.h"
#include "zorva/codecs/pq.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::encode {

namespace {

// Rounds before clamping, so a value just past either end still lands on a legal code instead of
// wrapping in the 16-bit cast.
std::uint16_t code(float v, float top) { return static_cast<std::uint16_t>(std::clamp(std::round(v), 0.0f, top)); }
std::uint16_t code10(float v) { return code(v, 1023.0f); }

// Leaves alpha empty, which stands for a fully opaque picture; rec601 fills it only when some
// pixel needs it.
YuvPlanes sized(std::uint32_t width, std::uint32_t height, std::uint8_t depth) {
    const std::size_t n = std::size_t{width} * height;
    return {width, height, std::vector<std::uint16_t>(n), std::vector<std::uint16_t>(n), std::vector<std::uint16_t>(n), {}, depth};
}

// `scale` takes a sample to the planes' codes, whose top code is 2^depth - 1.
template <class T>
YuvPlanes rec601(std::span<const T> s, std::uint32_t width, std::uint32_t height, std::size_t ch, std::uint8_t depth,
                 float scale, std::uint32_t full) {
    YuvPlanes p = sized(width, height, depth);
    const std::uint32_t top_code = (1u << depth) - 1;
    const float top = static_cast<float>(top_code);
    // Chroma is signed, so zero is stored at the middle code: 128 at 8 bits, 512 at 10.
    const float mid = static_cast<float>(1u << (depth - 1));
    const std::size_t w = width;
    raster::par_rows(p.y, w, [&](std::size_t row, std::span<std::uint16_t> ys) {
        const T* px = s.data() + row * w * ch;
        for (std::size_t x = 0; x < w; ++x, px += ch) {
            const float r = static_cast<float>(px[0]) * scale;
            // With one or two channels, green and blue copy the grey value, so both chroma planes
            // come out at the middle code.
            const float g = ch >= 3 ? static_cast<float>(px[1]) * scale : r;
            const float b = ch >= 3 ? static_cast<float>(px[2]) * scale : r;
            const float y = 0.299f * r + 0.587f * g + 0.114f * b;
            ys[x] = code(y, top);
            // The factor is 0.5 / (1 - 0.114), which brings b - y into plus or minus half the
            // range. Full 8-bit blue gives 225.93 * 0.5643341 + 128, about 255.5, and the clamp
            // holds that to 255. Rows run in parallel, but each writes just its own slice of cb
            // and cr.
            p.cb[row * w + x] = code((b - y) * 0.5643341f + mid, top);
            p.cr[row * w + x] = code((r - y) * 0.7132668f + mid, top);
        }
    });
    // An even channel count (2 or 4) means that the last channel is alpha.
    if (ch % 2 != 0) return p;
    const std::size_t n = w * height;
    bool below = false;
    // Stops at the first sample that is not fully opaque; if there is none, the alpha plane stays
    // empty.
    for (std::size_t i = 0; i < n && !below; ++i) below = s[i * ch + ch - 1] < full;
    if (!below) return p;
    p.alpha.resize(n);
    raster::par_rows(p.alpha, w, [&](std::size_t row, std::span<std::uint16_t> as) {
        const T* px = s.data() + row * w * ch + ch - 1;
        for (std::size_t x = 0; x < w; ++x, px += ch) {
            // round(a × top / full), halves up, in integers
            as[x] = static_cast<std::uint16_t>((2u * std::uint32_t{*px} * top_code + full) / (2u * full));
        }
    });
    return p;
}

// The HLG signal of one channel's display light `e` (0 to 1), after the inverse system gamma.
double hlg_signal(double e) {
    // The two branches meet at e = 1/12, where both give 0.5. The clamp on e keeps the square root
    // and the logarithm within their domains.
    constexpr double A = 0.17883277, B = 0.28466892, C = 0.55991073;
    e = std::clamp(e, 0.0, 1.0);
    const double v = e <= 1.0 / 12.0 ? std::sqrt(3.0 * e) : A * std::log(12.0 * e - B) + C;
    return std::clamp(v, 0.0, 1.0);
}

// Non-finite and negative samples become 0, so they cannot spread through the power and logarithm
// that follow. A sample of 1.0 becomes 0.203.
float display_light(float x) { return std::isfinite(x) ? std::max(x, 0.0f) * 0.203f : 0.0f; }

// Rounds up and keeps the result between 1 and 10000, so even a black or empty picture reports 1.
std::uint16_t light_level(double nits) { return static_cast<std::uint16_t>(std::clamp(std::ceil(nits), 1.0, 10000.0)); }

}  // namespace

// Higher quality gives a lower quantiser: 100 maps to 0 and 1 maps to 252. Quality 0 is treated as
// 1, and values over 100 as 100.
std::uint8_t av1_quantiser(std::uint8_t quality) {
    const float q = quality == 0 ? 1.0f : static_cast<float>(std::min<int>(quality, 100));
    const float x = q / 100.0f;
    // Three straight segments. Quality 80 takes the middle one: 0.875 - 0.4 = 0.475, times 255 is
    // 121. Quality 82 takes the steep one: 0.18 * 2.6 = 0.468, which gives 119.
    const float f = x >= 0.82f ? (1.0f - x) * 2.6f : x > 0.25f ? 0.875f - 0.5f * x : 1.0f - x;
    return static_cast<std::uint8_t>(std::min(std::round(f * 255.0f), 255.0f));
}

std::uint8_t av1_speed(std::uint8_t speed) { return speed == 0 ? 1 : std::min<std::uint8_t>(speed, 10); }

YuvPlanes rec601_planes(const EncodeImage& image) {
    if (const auto* u8 = std::get_if<U8>(&image.samples)) {
        return rec601(*u8, image.width, image.height, image.channels, 8, 1.0f, 255u);
    }
    // 16-bit samples become 10-bit codes; the scale is 1023 / 65535.
    return rec601(std::get<U16>(image.samples), image.width, image.height, image.channels, 10, 0.01560998f, 65535u);
}

// Expects three floats per pixel, width * height * 3 in all. Light levels are measured on the
// light of the samples, before the choice between HLG and PQ, so `hlg` does not change them.
HdrPlanes hdr_planes(std::uint32_t width, std::uint32_t height, std::span<const float> samples, bool hlg) {
    HdrPlanes out{sized(width, height, 10)};
    YuvPlanes& p = out.planes;
    const std::size_t w = width;
    // Per-row statistics, combined in row order so the result does not depend on scheduling.
    std::vector<float> row_max(height, 0.0f);
    std::vector<double> row_sum(height, 0.0);
    raster::par_rows(p.y, w, [&](std::size_t row, std::span<std::uint16_t> ys) {
        const float* px = samples.data() + row * w * 3;
        float maxc = 0.0f;
        double sum = 0.0;
        for (std::size_t x = 0; x < w; ++x, px += 3) {
            const float r = pq_nits(px[0]), g = pq_nits(px[1]), b = pq_nits(px[2]);
            maxc = std::max(maxc, std::max(r, std::max(g, b)));
            sum += static_cast<double>(0.2627f * r) + static_cast<double>(0.678f * g) + static_cast<double>(0.0593f * b);
            float rp, gp, bp;
            if (hlg) {
                const float er = display_light(px[0]), eg = display_light(px[1]), eb = display_light(px[2]);
                const float yd = std::min(0.2627f * er + 0.678f * eg + 0.0593f * eb, 1.0f);
                // All three channels share one gain taken from the luminance, so their ratios
                // survive. Zero luminance would make the power infinite, hence the explicit 0. A
                // neutral 1.0 has yd = 0.203 and k of about 1.304, giving a signal near 0.75 and a
                // luma code of 767.
                const float k = yd > 0.0f ? std::pow(yd, -1.0f / 6.0f) : 0.0f;
                rp = static_cast<float>(hlg_signal(static_cast<double>(er) * k));
                gp = static_cast<float>(hlg_signal(static_cast<double>(eg) * k));
                bp = static_cast<float>(hlg_signal(static_cast<double>(eb) * k));
            } else {
                rp = pq_signal(r);
                gp = pq_signal(g);
                bp = pq_signal(b);
            }
            const float yp = 0.2627f * rp + 0.678f * gp + 0.0593f * bp;
            ys[x] = code10(1023.0f * yp);
            // The divisor is 2 * (1 - 0.0593), so pure blue at full signal reaches exactly the top
            // of the range; 1.4746 does the same for red.
            p.cb[row * w + x] = code10(1023.0f * ((bp - yp) / 1.8814f + 0.5f));
            p.cr[row * w + x] = code10(1023.0f * ((rp - yp) / 1.4746f + 0.5f));
        }
        row_max[row] = maxc;
        row_sum[row] = sum;
    });
    float maxc = 0.0f;
    double sum = 0.0;
    for (std::size_t r = 0; r < height; ++r) {
        maxc = std::max(maxc, row_max[r]);
        sum += row_sum[r];
    }
    const double n = static_cast<double>(w) * height;
    out.max_cll = light_level(maxc);
    out.max_fall = light_level(n > 0 ? sum / n : 0.0);
    return out;
}

}  // namespace zorva::codecs::encode
