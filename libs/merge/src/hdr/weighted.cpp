// The weighted radiance merge of one output row, and the bilinear reader of the reduced ghost
// maps.

#include <vector>

#include "bilinear_sample.h"
#include "pixel_max.h"
#include "zorva/merge/hdr_steps.h"

namespace zorva::merge::hdr {
namespace {

using detail::smoothstep;
using detail::unit;

// Frame 0 gets this small extra weight so that a pixel near clipping in all frames still has a
// source. The reference's floor is a thousand times smaller and decides the pixel when the other
// weights vanish.
constexpr float DARKEST_FLOOR = 0.000001f;
constexpr float REFERENCE_FLOOR = 0.000000001f;
// 0.6 − 0.35, rounded as single precision rounds it.
constexpr float AGREEMENT_SPAN = 0.6f - 0.35f;

}  // namespace

// An empty plane reads as 0, which leaves a weight unchanged in merge_row.
float sample_plane(const raster::Plane& plane, float x, float y) {
    if (plane.width() == 0 || plane.height() == 0) return 0.0f;
    return features::detail::bilinear_sample(plane, x, y);
}

// The row must be as wide as the frames, because its size is also the stride into their pixels,
// saturation and coverage. Exposures must be nonzero, as their reciprocals are taken.
void merge_row(const MergeInputs& in, std::size_t y, std::span<raster::Rgb> row) {
    const std::size_t n = in.frames.size(), r = in.reference;
    const std::size_t w = row.size();
    // What every pixel of the row needs of each frame, looked up once.
    struct Source {
        const raster::Rgb* pixels;
        const float* saturation;
        const std::uint8_t* covered;  // null: everywhere
        const raster::Plane* ghosts;  // null: no ghost factor
        float e, low, span, inverse;
    };
    std::vector<Source> sources(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Frame& f = in.frames[i];
        const float low = 0.8f * f.clip;
        sources[i] = {f.image.pixels().data() + y * w,
                      in.saturation[i].data() + y * w,
                      in.covered[i] ? in.covered[i]->data() + y * w : nullptr,
                      in.ghosts && i != r ? &in.ghosts->maps[i] : nullptr,
                      in.exposure[i],
                      low,
                      0.96f * f.clip - low,
                      1.0f / in.exposure[i]};
    }
    const raster::Rgb* ref = sources[r].pixels;
    const float ref_high = 0.8f * in.frames[r].clip, ref_e = in.exposure[r];
    const float map_scale = in.ghosts ? static_cast<float>(in.ghosts->scale) : 1.0f;
    const float my = (static_cast<float>(y) + 0.5f) / map_scale;
    for (std::size_t x = 0; x < w; ++x) {
        const float m_r = detail::largest_channel(ref[x]);
        // Zero means the reference is well exposed here and switches the agreement test off.
        const float clipped_level = m_r >= ref_high ? m_r / ref_e : 0.0f;
        double sum_r = 0, sum_g = 0, sum_b = 0, total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Source& f = sources[i];
            if (f.covered && f.covered[x] == 0) continue;
            const float s = f.saturation[x];
            // Weight grows with exposure and fades between 0.8 and 0.96 of clip: with clip 1 and
            // saturation 0.88 the ramp stands at 0.5 and half the exposure remains.
            float weight = f.e * (1.0f - smoothstep(unit((s - f.low) / f.span)));
            if (i == 0) weight += DARKEST_FLOOR;
            if (i == r) {
                weight += REFERENCE_FLOOR;
            } else {
                // Where the reference nears clipping, a frame that shows much less radiance there
                // is faded out. A ratio of 0.475 gives (0.475 - 0.35) / 0.25 = 0.5, hence half the
                // weight.
                if (clipped_level > 0.0f)
                    weight *= smoothstep(unit((s / f.e / clipped_level - 0.35f) / AGREEMENT_SPAN));
                // Pixel centres are converted to map units: at scale 4, x = 5 reads the map at 5.5
                // / 4 = 1.375.
                if (f.ghosts) weight *= 1.0f - sample_plane(*f.ghosts, (static_cast<float>(x) + 0.5f) / map_scale, my);
            }
            if (!(weight > 0.0f)) continue;
            const raster::Rgb v = f.pixels[x];
            // Dividing by exposure brings the frames to one radiance scale. Values 0.1 and 0.4 at
            // exposures 1 and 4 sum to 0.1 + 0.4 = 0.5 over a total weight of 5, which is 0.1.
            sum_r += static_cast<double>((v.r * weight) * f.inverse);
            sum_g += static_cast<double>((v.g * weight) * f.inverse);
            sum_b += static_cast<double>((v.b * weight) * f.inverse);
            total += static_cast<double>(weight);
        }
        // Without a contributing frame, for instance where none is covered, the reference pixel is
        // copied as stored.
        if (total > 0)
            row[x] = {static_cast<float>(sum_r / total), static_cast<float>(sum_g / total), static_cast<float>(sum_b / total)};
        else
            row[x] = ref[x];
    }
}

}  // namespace zorva::merge::hdr
