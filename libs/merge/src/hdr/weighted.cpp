// The weighted radiance merge of one output row, and the bilinear reader of the reduced ghost
// maps.

#include "bilinear_sample.h"
#include "pixel_max.h"
#include "zorva/merge/hdr_steps.h"

namespace zorva::merge::hdr {
namespace {

using detail::smoothstep;
using detail::unit;

constexpr float DARKEST_FLOOR = 0.000001f;
constexpr float REFERENCE_FLOOR = 0.000000001f;
// 0.6 − 0.35, rounded as single precision rounds it.
constexpr float AGREEMENT_SPAN = 0.6f - 0.35f;

}  // namespace

float sample_plane(const raster::Plane& plane, float x, float y) {
    if (plane.width() == 0 || plane.height() == 0) return 0.0f;
    return features::detail::bilinear_sample(plane, x, y);
}

void merge_row(const MergeInputs& in, std::size_t y, std::span<raster::Rgb> row) {
    const std::size_t n = in.frames.size(), r = in.reference;
    const std::size_t w = row.size();
    const Frame& ref = in.frames[r];
    const float ref_clip = ref.clip;
    const float map_scale = in.ghosts ? static_cast<float>(in.ghosts->scale) : 1.0f;
    const float my = static_cast<float>(y) + 0.5f;
    for (std::size_t x = 0; x < w; ++x) {
        const std::size_t p = y * w + x;
        const float m_r = detail::largest_channel(ref.image.pixels()[p]);
        const float clipped_level = m_r >= 0.8f * ref_clip ? m_r / in.exposure[r] : 0.0f;
        double sum_r = 0, sum_g = 0, sum_b = 0, total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Frame& f = in.frames[i];
            if (in.covered[i] && (*in.covered[i])[p] == 0) continue;
            const float e = in.exposure[i];
            const float s = in.saturation[i][p];
            const float low = 0.8f * f.clip;
            const float t = unit((s - low) / (0.96f * f.clip - low));
            float weight = e * (1.0f - smoothstep(t));
            if (i == 0) weight += DARKEST_FLOOR;
            if (i == r) {
                weight += REFERENCE_FLOOR;
            } else {
                if (clipped_level > 0.0f) weight *= smoothstep(unit((s / e / clipped_level - 0.35f) / AGREEMENT_SPAN));
                if (in.ghosts) {
                    const float g = sample_plane(in.ghosts->maps[i], (static_cast<float>(x) + 0.5f) / map_scale,
                                                 my / map_scale);
                    weight *= 1.0f - g;
                }
            }
            if (!(weight > 0.0f)) continue;
            const float inverse = 1.0f / e;
            const raster::Rgb v = f.image.pixels()[p];
            sum_r += static_cast<double>((v.r * weight) * inverse);
            sum_g += static_cast<double>((v.g * weight) * inverse);
            sum_b += static_cast<double>((v.b * weight) * inverse);
            total += static_cast<double>(weight);
        }
        if (total > 0)
            row[x] = {static_cast<float>(sum_r / total), static_cast<float>(sum_g / total), static_cast<float>(sum_b / total)};
        else
            row[x] = ref.image.pixels()[p];
    }
}

}  // namespace zorva::merge::hdr
