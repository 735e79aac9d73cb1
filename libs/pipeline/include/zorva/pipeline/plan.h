// The render plan: what every stage of one render needs, worked out once per render.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/redeye.h"

namespace zorva::pipeline {

// The geometry frame, the inner window of a grown render and the photo's segmentation
// mattes join this record with the modules that define them.
struct Plan {
    // The resolved settings: the caller's document itself when resolving changed nothing.
    develop::settings::SettingsHandle settings;
    std::vector<redeye::EyeK> eyes;     // in render pixels
    std::optional<float> airlight;      // the whole frame's, for windowed renders that dehaze
    std::uint64_t render_width = 0;
    std::uint64_t render_height = 0;
    double scale = 0;                   // the photo's long side in output pixels
    std::uint64_t source_long_side = 0;
    std::uint64_t sample_key = 0;
    std::uint64_t nr_key = 0;
    std::uint64_t linear_key = 0;
    float nr_scale = 0;                 // 0..1: how far the render is reduced from full size
};

}  // namespace zorva::pipeline
