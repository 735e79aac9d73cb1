#pragma once
// What travels with a decoded linear source image: its as-shot white, camera colour data,
// lens model, segmentation mattes, local tone map, camera tone curve and raw flags. Built
// by the media layer for every decoded source, read-only afterwards and shared between the
// threads of a render.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zorva/color/matrix.h"
#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/pipeline/tone.h"
#include "zorva/raw/color_data.h"

namespace zorva::pipeline {

namespace masks {
class Mattes;
}
namespace local_tone {
struct LocalTone;
}

// The camera's colour data and its as-shot white, handed whole to the camera-colour
// operations (white balance re-balancing, automatic white balance).
struct CameraColor {
    raw::ColorData data;
    color::Xy as_shot_xy;
};

struct SourceInfo {
    // The full-size photo's long side when the source is a reduced copy.
    std::optional<std::uint64_t> full_long_side;
    std::optional<develop::settings::EmbeddedLens> lens;
    // The white the source is balanced for (6500 and 0 when the photo records none).
    double as_shot_temp = 6500.0;
    double as_shot_tint = 0.0;
    std::shared_ptr<const CameraColor> camera;
    std::shared_ptr<const masks::Mattes> mattes;
    std::shared_ptr<const local_tone::LocalTone> local_tone;
    std::optional<tone::CameraTone> camera_tone;
    // Treated as a camera raw: its as-shot white and camera colour data apply.
    bool raw = false;
    // Its white balance is relative to the as-shot white (no spectral data, no kelvin presets).
    bool relative_wb = false;
    // It gets the fitted camera look, and its white balance is not relative.
    bool fitted_look = false;
    // What is wrong with the file when it decoded only in part (the user is told beside the
    // picture): cut short, or with image data that could not be read.
    std::optional<std::string> damage;
};

}  // namespace zorva::pipeline
