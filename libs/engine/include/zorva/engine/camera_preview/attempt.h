#pragma once
// One fit attempt's choices, and the colour a camera profile declares for a look fit.

#include <cstdint>
#include <optional>

#include "zorva/engine/camera_preview.h"
#include "zorva/raster/image.h"

namespace zorva::engine::camera_preview {

// One byte each, in this order.
struct Attempt {
    std::uint8_t conditional = 0;      // the tone fit takes conditional medians
    std::uint8_t declared = 0;         // matrix and table from the declared colour, not fitted
    std::uint8_t away_from_edges = 0;  // colour pairs only where both proxies are flat
    std::uint8_t dark_pairs = 0;       // darker preview pixels admitted as colour pairs
    friend bool operator==(const Attempt&, const Attempt&) = default;
};

// A matrix with an optional hue/saturation table that an attempt may use instead of fitting.
struct DeclaredColour {
    color::Mat3 matrix = color::Mat3::identity();
    std::optional<HsvTable> table;
};

// One attempt at a whole look: candidate colours (the declared one, or a fitted matrix with and
// without a fitted table), each with its tone and chroma fitted, compared on the held-out
// pairs; the best only when it clearly beats the default rendering.
std::optional<CameraLook> fit_attempt(const raster::RgbImage& raw_proxy, const raster::RgbImage& preview_proxy,
                                      const std::optional<DeclaredColour>& declared, const Attempt& attempt);

}  // namespace zorva::engine::camera_preview
