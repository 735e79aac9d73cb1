// The render plan: what every stage of one render needs, worked out once per render.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/redeye.h"
#include "zorva/pipeline/request.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {

namespace masks {
class Mattes;
}
struct SourceInfo;

struct Plan {
    // The geometry, narrowed to the rendered area for windowed renders.
    geometry::Frame frame;
    // Where the requested window lies inside a rendered area grown beyond it.
    std::optional<PixelWindow> inner;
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
    std::shared_ptr<const masks::Mattes> mattes;
    float nr_scale = 0;                 // 0..1: how far the render is reduced from full size
};

// Resolves the settings (repaired, effective look, automatic upright stored, adjusted for the
// overlay, spots without a source given the one the search finds; the caller's handle itself
// when nothing changed), builds the frame, fits the
// requested size to the crop, narrows everything to the request's window (with the whole
// frame's dehaze airlight when the window dehazes), and keys the stages: sample_key changes
// with the geometry and the render size, linear_key also with white balance, spots, red eye,
// optics and local tone, nr_key also with the noise reduction. Never fails.
Plan plan(const raster::RgbImage& source, const SourceInfo& info, const develop::settings::SettingsHandle& settings,
          const RenderRequest& request);

}  // namespace zorva::pipeline
