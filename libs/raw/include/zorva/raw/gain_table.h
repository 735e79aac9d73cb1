// Profile gain table maps (DNG ProfileGainTableMap, tag 52525, and ProfileGainTableMap2,
// tag 52544): a grid of map points over the image, each with a table of gains indexed by a
// weighted measure of the pixel's colour. Read and written here; a value that breaks any
// limit is refused as a whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorva/base/orientation.h"
#include "zorva/tiff/value.h"

namespace zorva::raw::gaintable {

// Limits of every parsed map.
inline constexpr std::uint64_t MAX_MAP_POINTS = 4096;
inline constexpr std::uint64_t MAX_GAINS = 4'194'304;

struct GainTableBytes {
    bool version2 = false;  // store under 52544, else 52525
    std::vector<std::uint8_t> bytes;
};

struct GainTableMap {
    std::size_t points_v = 0;
    std::size_t points_h = 0;
    double spacing_v = 0;
    double spacing_h = 0;
    double origin_v = 0;
    double origin_h = 0;
    std::size_t table_points = 0;
    // Weights of red, green, blue, min(r, g, b) and max(r, g, b); their sum is the table input.
    std::array<float, 5> input_weights{};
    float gamma = 1.0f;
    // Gain for map point (v, h) and table entry k at (v * points_h + h) * table_points + k.
    std::vector<float> gains;

    // The map of a tag value in the given byte order (version 2: the layout of tag 52544);
    // nothing when the value is refused.
    static std::optional<GainTableMap> parse_in(std::span<const std::uint8_t> bytes, tiff::ByteOrder order,
                                                bool version2);

    // The tag value: version 2 (32-bit float gains) exactly when gamma is not 1.
    GainTableBytes to_bytes(tiff::ByteOrder order) const;

    friend bool operator==(const GainTableMap&, const GainTableMap&) = default;
};

struct MapPos {
    double x = 0;
    double y = 0;
    friend bool operator==(const MapPos&, const MapPos&) = default;
};

// Where the rendered image lies in the map's coordinates.
struct SourcePlacement {
    double origin_x = 0;
    double origin_y = 0;
    double width = 1;
    double height = 1;
    base::Orientation orientation = base::Orientation::Normal;

    // The map position of the normalised rendered-image position (u across, v down).
    MapPos active(double u, double v) const noexcept;
};

}  // namespace zorva::raw::gaintable
