#pragma once
// The merges' option names and kinds, the crop box of a panorama, and the progress callback
// the long merge steps report through.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/json/describe.h"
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
// Read as the name, or as a one-key object naming it with a null value.
constexpr auto json_enum(std::type_identity<Deghost>) {
    return std::array{json::name(Deghost::None, "none"), json::name(Deghost::Low, "low"),
                      json::name(Deghost::Medium, "medium"), json::name(Deghost::High, "high")};
}
using pano::project::Projection;

std::string_view name(Deghost level);
std::string_view name(Projection projection);
// By the exact name ("none", "spherical"); none for any other text.
std::optional<Deghost> deghost_named(std::string_view text);
std::optional<Projection> projection_named(std::string_view text);

// x, y, width, height as fractions of the picture.
using CropBox = std::array<double, 4>;

// In this order: it indexes the merged files' name suffixes.
enum class MergeKind : std::uint8_t { Hdr, Panorama, HdrPanorama };

// Whether this build can make merges of that kind.
bool available(MergeKind kind);

}  // namespace zorva::merge
