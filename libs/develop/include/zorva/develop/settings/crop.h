#pragma once
// Which part of the oriented, corrected picture becomes the output: the crop rectangle
// with its straighten angle, an optional locked aspect, and mirroring of the result.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "zorva/geom/crop.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

// Width to height; the terms are compared, not the ratio ([2, 4] differs from [1, 2]).
using AspectRatio = std::pair<std::uint32_t, std::uint32_t>;

struct Crop {
    // The rectangle and angle always describe the unmirrored picture.
    geom::crop::CropGeometry geometry;
    std::optional<AspectRatio> aspect;
    bool flip_h = false;
    bool flip_v = false;

    friend bool operator==(const Crop&, const Crop&) = default;
};

constexpr auto json_record(std::type_identity<Crop>) {
    return json::record("Crop", json::field("geometry", &Crop::geometry), json::field("aspect", &Crop::aspect),
                        json::field("flip_h", &Crop::flip_h), json::field("flip_v", &Crop::flip_v));
}

}  // namespace zorva::develop::settings
