#pragma once
// Luminance and colour noise reduction on the linear working image of a render, after
// white balance and spots, before the prepare stage.
//
// Luminance: log luminance smoothed by the self-guided filter, the change applied to each
// pixel as one factor on its RGB. Colour: the chromaticity (RGB over luminance) blurred,
// each pixel keeping its own luminance. Radii are in render pixels, proportional to the
// render's size relative to the full-size photo; below one pixel a part runs at one pixel
// with its effect scaled down, and below 1 % it is left out. The GPU path takes the same
// parameters from nr_params.

#include <optional>

#include "zorva/develop/document.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::local {

struct NrLuminance {
    float sigma = 1;          // guided filter radius, at least 1
    float eps = 0;            // guided filter regularisation
    float strength = 0;       // share of the filtered change applied, 0..1
    float contrast = 0;       // strength of the contrast restoration, 0..1
    float restore_sigma = 0;  // radius of the contrast restoration blur
    friend bool operator==(const NrLuminance&, const NrLuminance&) = default;
};

struct NrColor {
    float sigma = 1;   // at least 1
    float amount = 0;  // 0..1
    friend bool operator==(const NrColor&, const NrColor&) = default;
};

struct NrParams {
    std::optional<NrLuminance> luminance;
    std::optional<NrColor> color;
    friend bool operator==(const NrParams&, const NrParams&) = default;
};

// From the detail section and the plan's nr_scale z (0..1, 1 at 100 % zoom; negative counts
// as 0, NaN and infinities as 1).
NrParams nr_params(const develop::settings::DevelopSettings& settings, float nr_scale);

// The luminance part, then the colour part, in place; an absent part is skipped. With
// profiling on each part prints its time ("nr luminance", "nr colour").
void apply_nr(raster::RgbImage& image, const std::optional<NrLuminance>& luminance,
              const std::optional<NrColor>& color);

// f − contrast · blur(f − l, restore_sigma): gives back part of the local contrast the
// filter took from the log-luminance plane l.
raster::Plane nr_restore_contrast(const raster::Plane& l, const raster::Plane& f, const NrLuminance& params);

}  // namespace zorva::pipeline::local
