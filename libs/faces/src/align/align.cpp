// The similarity fit, the two ways of placing a face, and the resampler: all in 32-bit floats
// in the order written, so a transcription of them gives the same bytes.

#include "zorva/faces/align/align.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::faces::align {
namespace resampling {

// Looks at the four parameters by themselves: large finite ones pass, though their squares may
// overflow, which is why `warp` also tests a² + b².
bool finite(const Similarity& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.tx) && std::isfinite(t.ty);
}

// A neighbour's index, clamped into 0 … n − 1 (the fraction comes from the unclamped point).
std::size_t clamped(float i, std::size_t n) {
    // The negated comparison also catches NaN, whose conversion to an integer would be undefined,
    // as would a negative value's. With n = 4, −1 gives 0, 2 gives 2, and 3 or more gives 3; n
    // must be at least 1.
    if (!(i > 0.0f)) return 0;
    const float last = static_cast<float>(n - 1);
    return i >= last ? n - 1 : static_cast<std::size_t>(i);
}

// Rounded half away from zero into 0 … 255 (nothing a finite transform gives is NaN, but a
// far one may overflow: it comes out 0).
std::uint8_t level(float v) {
    // The cap comes before the cast because a float outside the target type's range has no defined
    // conversion: 254.5 rounds to 255, and 300 is cut to 255.
    const float r = std::round(v);
    return r >= 0.0f ? static_cast<std::uint8_t>(std::min(r, 255.0f)) : 0;
}

}  // namespace resampling

// Least-squares fit of x' = a·x − b·y + tx, y' = b·x + a·y + ty, so rotation, one scale and a
// shift, without mirroring. Centring both sets on their means makes a and b plain ratios of sums,
// and the shift follows from the means. From (0,0), (2,0) to (1,1), (1,5): s = 2, p = 0, q = 4,
// hence a = 0, b = 2, tx = 1, ty = 1.
std::optional<Similarity> fit_similarity(std::span<const Point> from, std::span<const Point> to) {
    const std::size_t n = from.size();
    if (n != to.size() || n < 2) return std::nullopt;
    float mx = 0, my = 0, ux = 0, uy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mx += from[i].x;
        my += from[i].y;
        ux += to[i].x;
        uy += to[i].y;
    }
    const float count = static_cast<float>(n);
    mx /= count;
    my /= count;
    ux /= count;
    uy /= count;
    float s = 0, p = 0, q = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float sx = from[i].x - mx, sy = from[i].y - my;
        const float tx = to[i].x - ux, ty = to[i].y - uy;
        s += sx * sx + sy * sy;
        p += sx * tx + sy * ty;
        q += sx * ty - sy * tx;
    }
    // s is the spread of `from` about its mean; coinciding points make it 0 and would leave
    // nothing to divide by.
    if (!std::isfinite(s) || s <= 1e-9f) return std::nullopt;
    Similarity t;
    t.a = p / s;
    t.b = q / s;
    t.tx = ux - (t.a * mx - t.b * my);
    t.ty = uy - (t.b * mx + t.a * my);
    // Bad coordinates in `to` don't reach s, so they are caught here.
    if (!resampling::finite(t)) return std::nullopt;
    return t;
}

std::optional<std::vector<std::uint8_t>> align_to_template(const Picture& picture, const std::array<Point, 5>& landmarks,
                                                           std::size_t out_width, std::size_t out_height) {
    std::array<Point, 5> target{};
    // The template is laid out for 112 × 112: an output 224 wide and 112 high doubles its x values
    // and keeps its y values.
    const float sx = static_cast<float>(out_width) / 112.0f, sy = static_cast<float>(out_height) / 112.0f;
    for (std::size_t i = 0; i < 5; ++i) target[i] = {TEMPLATE[i].x * sx, TEMPLATE[i].y * sy};
    const auto t = fit_similarity(landmarks, target);
    if (!t) return std::nullopt;
    const float scale = std::sqrt(t->a * t->a + t->b * t->b);
    if (!std::isfinite(scale) || scale < 0.01f || scale > 100.0f) return std::nullopt;
    return warp(picture, *t, out_width, out_height);
}

// Centres the box in the output, unrotated. For the box (10,20)–(50,100), factor 1.25 and a 50 ×
// 50 output: side = 100, s = 0.5, tx = 10, ty = −5, and the box centre (30,60) lands on (25,25).
std::optional<std::vector<std::uint8_t>> crop_box(const Picture& picture, std::size_t out_width, std::size_t out_height,
                                                  float x0, float y0, float x1, float y1, float factor) {
    for (const float v : {x0, y0, x1, y1, factor})
        if (!std::isfinite(v)) return std::nullopt;
    // The absolute values make the order of the corners irrelevant.
    const float side = factor * std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    if (!std::isfinite(side) || side < 2.0f) return std::nullopt;
    const float s = static_cast<float>(std::min(out_width, out_height)) / side;
    const Similarity t{s, 0.0f, static_cast<float>(out_width) / 2.0f - s * (x0 + x1) / 2.0f,
                       static_cast<float>(out_height) / 2.0f - s * (y0 + y1) / 2.0f};
    return warp(picture, t, out_width, out_height);
}

// Works backwards: each output pixel is traced through the inverse of `t` into the picture, where
// k × k bilinear samples are averaged, so no output pixel is left unfilled.
std::optional<std::vector<std::uint8_t>> warp(const Picture& picture, const Similarity& t, std::size_t out_width,
                                              std::size_t out_height) {
    const std::size_t w = picture.width, h = picture.height;
    // Dividing the maximum by 3 and h keeps w · h · 3 from wrapping around before it is compared
    // with the buffer's size.
    if (w < 1 || h < 1 || w > std::numeric_limits<std::size_t>::max() / 3 / h || w * h * 3 != picture.rgb.size())
        return std::nullopt;
    if (out_width < 1 || out_width > MAX_SIDE || out_height < 1 || out_height > MAX_SIDE || !resampling::finite(t))
        return std::nullopt;
    const float inverse_scale = 1.0f / std::sqrt(t.a * t.a + t.b * t.b);
    // Picture pixels per output pixel, rounded up to 1 … 4: shrinking by 2.3 takes 3 × 3 samples.
    // An infinite value (a = b = 0) gets 1 because it can't be cast, and the test of v then
    // refuses it.
    const int k = std::isfinite(inverse_scale) ? static_cast<int>(std::clamp(std::ceil(inverse_scale), 1.0f, 4.0f)) : 1;
    const float v = t.a * t.a + t.b * t.b;
    if (!std::isfinite(v) || v <= 1e-12f) return std::nullopt;

    const float kf = static_cast<float>(k);
    const float samples = static_cast<float>(k * k);
    const std::uint8_t* px = picture.rgb.data();
    std::vector<std::uint8_t> out(out_width * out_height * 3, 0);
    for (std::size_t y = 0; y < out_height; ++y) {
        for (std::size_t x = 0; x < out_width; ++x) {
            float sum[3] = {0, 0, 0};
            for (int i = 0; i < k; ++i) {
                for (int j = 0; j < k; ++j) {
                    // Samples sit at the centres of k equal parts of the pixel: k = 1 gives x
                    // itself, k = 2 gives x − 0.25 and x + 0.25.
                    const float X = static_cast<float>(x) + (static_cast<float>(j) + 0.5f) / kf - 0.5f;
                    const float Y = static_cast<float>(y) + (static_cast<float>(i) + 0.5f) / kf - 0.5f;
                    const float dx = X - t.tx, dy = Y - t.ty;
                    const float sx = (t.a * dx + t.b * dy) / v, sy = (t.a * dy - t.b * dx) / v;
                    const float fx0 = std::floor(sx), fy0 = std::floor(sy);
                    const float fx = sx - fx0, fy = sy - fy0;
                    // Beyond an edge both neighbours clamp to the same pixel, so the border colour
                    // is repeated: sx = −2.3 gives fx = 0.7 and c0 = c1 = 0.
                    const std::size_t c0 = resampling::clamped(fx0, w), c1 = resampling::clamped(fx0 + 1.0f, w);
                    const std::size_t r0 = resampling::clamped(fy0, h), r1 = resampling::clamped(fy0 + 1.0f, h);
                    const std::uint8_t* p00 = px + (r0 * w + c0) * 3;
                    const std::uint8_t* p01 = px + (r0 * w + c1) * 3;
                    const std::uint8_t* p10 = px + (r1 * w + c0) * 3;
                    const std::uint8_t* p11 = px + (r1 * w + c1) * 3;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (1.0f - fy) * ((1.0f - fx) * p00[c] + fx * p01[c]) +
                                  fy * ((1.0f - fx) * p10[c] + fx * p11[c]);
                }
            }
            std::uint8_t* o = out.data() + (y * out_width + x) * 3;
            for (int c = 0; c < 3; ++c) o[c] = resampling::level(sum[c] / samples);
        }
    }
    return out;
}

}  // namespace zorva::faces::align
