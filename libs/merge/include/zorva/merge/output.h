#pragma once
// The merged linear RGB image written as the bytes of a linear DNG that the library imports
// like any raw file: scaled so that it does not clip, with the scaling recorded in
// BaselineExposure, the frames' colour description and the lens opcodes they did not apply.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zorva/base/orientation.h"
#include "zorva/merge/error.h"
#include "zorva/merge/frame.h"
#include "zorva/meta/metadata.h"
#include "zorva/raster/image.h"
#include "zorva/raw/color_data.h"
#include "zorva/raw/opcode.h"

namespace zorva::merge::output {

// The values are the written sample format's: 16-bit floats, 32-bit floats (both white at
// 1.0) and 16-bit unsigned integers (white at 65535).
enum class SampleFormat : std::uint8_t { Float16 = 0, Float32 = 1, Uint16 = 2 };

// `baseline_exposure` is the result's BaselineExposure in EV before the scaling. Errors are
// Write errors: "empty image" or the DNG writer's own text.
std::expected<std::vector<std::uint8_t>, MergeError> write_linear_dng(
    const raster::RgbImage& image, const frame::FrameColor& color, base::Orientation orientation,
    const meta::Metadata& metadata, SampleFormat format, std::span<const raw::opcodes::Opcode> opcodes,
    double baseline_exposure);

// The colour data written with an image of that colour description: a raw frame's own
// without its gain table map, or for a decoded image one matrix pair under D65.
raw::ColorData color_data(const frame::FrameColor& color);

}  // namespace zorva::merge::output
