#pragma once
// Proposals from a photo's linear source image (before white balance), each on a reduced
// copy: the light section's sliders, a white balance, and a black-and-white mix. They change
// nothing; the develop commands write them into the settings.

#include <optional>
#include <utility>

#include "zorva/develop/document.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {

struct SourceInfo;

struct AutoTone {
    double exposure = 0;
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double whites = 0;
    double blacks = 0;
    double vibrance = 0;
    double saturation = 0;

    // Writes the eight sliders into the settings.
    void apply_to(develop::settings::DevelopSettings& settings) const;
    friend bool operator==(const AutoTone&, const AutoTone&) = default;
};

// The mean log2 luminance relative to middle grey of the white-balanced scene (the caller's
// process and white balance, default exposure); none without a finite pixel.
std::optional<double> scene_log_mean(const raster::RgbImage& image, const SourceInfo& source,
                                     const develop::settings::DevelopSettings& settings);

// Exposure from the scene's mean log luminance, and fixed values for the other sliders.
AutoTone auto_tone(const raster::RgbImage& image, const SourceInfo& source,
                   const develop::settings::DevelopSettings& settings);

// (temperature, tint) that makes the near-grey mid-tones neutral; the as-shot white when
// there are none.
std::pair<double, double> auto_wb(const raster::RgbImage& image, const SourceInfo& source);

// Colours lighter than the picture's mean lightness lighter, darker ones darker.
develop::settings::BwMix auto_bw_mix(const raster::RgbImage& image, const SourceInfo& source,
                                     const develop::settings::DevelopSettings& settings);

}  // namespace zorva::pipeline
