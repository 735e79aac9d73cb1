/*
 * Applies a hue and saturation table to RGB colours while holding on to each colour's luminance. A
 * colour goes through a matrix into the table's space, through the table and back through the
 * inverse matrix; the result is then scaled to the input's luminance and blended with the input.
 * Single colours, blocks of lanes and whole spans follow the same path, the span version by
 * cutting itself into blocks. The object keeps only a pointer to the table, so the table must
 * outlive it.
 */
#include "zorva/looks/look.h"

#include <algorithm>
#include <cmath>


namespace zorva::looks {
namespace {

constexpr float LUMA_R = 0.2627f;
constexpr float LUMA_G = 0.678f;
constexpr float LUMA_B = 0.0593f;
// 0.25 - 0.15 in single precision.
constexpr float BLEND_SPAN = 0.099999994f;

float luma(float r, float g, float b) { return (LUMA_R * r + LUMA_G * g) + LUMA_B * b; }

// The table's colour `out` at the input's luminance, faded out where the table darkens a
// colour below a quarter of its luminance; the input where nothing usable came out.
std::array<float, 3> keep_luma(const std::array<float, 3>& in, const std::array<float, 3>& out) {
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) return in;
    const float yin = luma(in[0], in[1], in[2]);
    const float yout = luma(out[0], out[1], out[2]);
    // Written as negated comparisons so that a NaN luminance also returns the input.
    if (!(yin > 0.0f) || !(yout > 0.0f)) return in;
    const float ratio = yout / yin;
    if (!std::isfinite(ratio)) return in;
    // Smoothstep over ratios from 0.15 to 0.25. A ratio of 0.2 gives v = 0.5 and w = 0.25 * 2 =
    // 0.5, an even mix of input and scaled colour.
    float v = (ratio - 0.15f) / BLEND_SPAN;
    v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    const float w = v * v * (3.0f - 2.0f * v);
    const float k = yin / yout;
    const std::array<float, 3> scaled{out[0] * k, out[1] * k, out[2] * k};
    if (w >= 1.0f) return scaled;
    if (!(w > 0.0f)) return in;
    return {in[0] + w * (scaled[0] - in[0]), in[1] + w * (scaled[1] - in[1]), in[2] + w * (scaled[2] - in[2])};
}

// m applied to the 16 lanes, each lane as Mat3f::apply computes it.
void apply_matrix(const color::Mat3f& m, Lanes& p) {
    constexpr std::size_t N = raw::profile::LANES;
    for (std::size_t i = 0; i < N; ++i) {
        const auto out = m.apply({p[i], p[N + i], p[2 * N + i]});
        p[i] = out[0];
        p[N + i] = out[1];
        p[2 * N + i] = out[2];
    }
}

}  // namespace

color::Mat3 table_space_matrix() noexcept {
    using namespace zorva::color;
    // Read from right to left: Rec. 2020 to XYZ, white adapted from D65 to D50, then XYZ to
    // ProPhoto.
    return PROPHOTO_RGB.from_xyz().mul(bradford(D65, D50)).mul(REC2020.to_xyz());
}

HueSat::HueSat(const HsvTable& table) {
    const color::Mat3 forward = table_space_matrix();
    if (std::abs(forward.det()) < 1e-300) return;
    table_ = &table;
    to_table_ = forward.to_f32();
    from_table_ = forward.inverse().to_f32();
}

std::array<float, 3> HueSat::apply(const std::array<float, 3>& rgb) const noexcept {
    const auto x = to_table_.apply(rgb);
    const auto y = table_->apply(x);
    return keep_luma(rgb, from_table_.apply(y));
}

void HueSat::apply_lanes(Lanes& planes) const noexcept {
    constexpr std::size_t N = raw::profile::LANES;
    // The table works on a copy, because keep_luma still needs the untouched input from planes
    // afterwards.
    Lanes work = planes;
    apply_matrix(to_table_, work);
    table_->apply_lanes(work);
    apply_matrix(from_table_, work);
    for (std::size_t i = 0; i < N; ++i) {
        const auto out = keep_luma({planes[i], planes[N + i], planes[2 * N + i]}, {work[i], work[N + i], work[2 * N + i]});
        planes[i] = out[0];
        planes[N + i] = out[1];
        planes[2 * N + i] = out[2];
    }
}

void HueSat::apply_all(std::span<std::array<float, 3>> colours) const noexcept {
    constexpr std::size_t N = raw::profile::LANES;
    for (std::size_t at = 0; at < colours.size(); at += N) {
        const std::size_t n = std::min(N, colours.size() - at);
        // Planar layout: all reds, then all greens, then all blues. Zero filling gives the unused
        // lanes of a short last block a defined value, and they are not copied back. With 16
        // lanes, 40 colours make blocks of 16, 16 and 8.
        Lanes planes{};
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < 3; ++k) planes[k * N + i] = colours[at + i][k];
        apply_lanes(planes);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < 3; ++k) colours[at + i][k] = planes[k * N + i];
    }
}

}  // namespace zorva::looks
