#pragma once
// The tone curve of a camera look fitted from (scene luma, display luma) pairs, its DNG tone
// curve form, and the kernel that renders raw colour through a DNG profile's tables before a
// tone fit on a DNG.

#include <optional>
#include <vector>

#include "zorva/pipeline/tone.h"
#include "zorva/raster/image.h"

namespace zorva::raw::profile {
struct ProfileTables;
struct ToneCurve;
}  // namespace zorva::raw::profile

namespace zorva::engine::camera_preview {

// x: luma of the colour model's output (scene-referred); y: the preview's luma (display).
struct TonePair {
    double x = 0;
    double y = 0;
};

struct ToneFit {
    // 32 knots over bins of equal count, by quantile mapping or, with `conditional`, by the
    // bins' medians made monotone. None with fewer than 128 pairs, any x not finite and
    // positive or y not finite, or knots spanning less than a factor 1.5 in x.
    static std::optional<pipeline::tone::CameraTone> fit(bool conditional, std::vector<TonePair> pairs);
};

// The tone sampled at (0, 0) and 257 inputs from 2^-12 to 1, outputs capped at 1.
std::optional<raw::profile::ToneCurve> dng_tone_curve(const pipeline::tone::CameraTone& tone);

// One pixel through the profile's tables at exposure scale `scale`, in place.
void fit_dng_tone(raster::Rgb& pixel, const raw::profile::ProfileTables& tables, float scale) noexcept;
// Every pixel of the image, rows in parallel.
void fit_dng_tone(raster::RgbImage& image, const raw::profile::ProfileTables& tables, float scale);

}  // namespace zorva::engine::camera_preview
