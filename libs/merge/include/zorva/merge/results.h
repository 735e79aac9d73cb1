#pragma once
// What the HDR merge and the panorama stitcher give back, their option names, and the
// progress callback their long steps report through.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/merge/align.h"
#include "zorva/merge/frame.h"
#include "zorva/merge/pano/project.h"

namespace zorva::merge {

using frame::Frame;
using frame::FrameColor;

using align::Alignment;

// A fraction 0..1 and a stage text; false asks the step to stop.
using Progress = std::function<bool(float fraction, std::string_view stage)>;

enum class Deghost : std::uint8_t { None, Low, Medium, High };
using pano::project::Projection;

std::string_view name(Deghost level);
std::string_view name(Projection projection);
// By the exact name ("none", "spherical"); none for any other text.
std::optional<Deghost> deghost_named(std::string_view text);
std::optional<Projection> projection_named(std::string_view text);

struct HdrResult {
    raster::RgbImage image;
    FrameColor color;
    meta::Metadata metadata;
    base::Orientation orientation = base::Orientation::Normal;
    std::vector<raw::opcodes::Opcode> opcodes;
    double exposure_offset = 0;
    std::uint64_t reference = 0;  // index of the reference frame
    std::vector<double> ev;
    std::optional<std::vector<double>> ev_exif;
    std::vector<Alignment> alignment;
    std::optional<raster::Plane> ghost_mask;  // 0..1 per pixel
};

// x, y, width, height as fractions of the picture.
using CropBox = std::array<double, 4>;

struct PanoResult {
    raster::RgbImage image;
    FrameColor color;
    meta::Metadata metadata;
    std::vector<raw::opcodes::Opcode> opcodes;
    double exposure_offset = 0;
    std::optional<CropBox> crop;
    std::vector<std::uint64_t> used;  // indexes of the frames kept
    std::array<double, 2> fov{};
    double rms_px = 0;
    std::vector<double> gains;
    double native_megapixels = 0;
    Projection projection = Projection::Auto;
};

// Whether this build can merge; false until the merge steps are built.
bool available();

}  // namespace zorva::merge
