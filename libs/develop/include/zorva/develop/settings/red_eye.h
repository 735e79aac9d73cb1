#pragma once
// One red-eye or pet-eye correction: the eye's outline, the corrected pupil's size and
// darkness, and an optional catchlight. No default: six of the seven keys are required.

#include <optional>
#include <type_traits>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

struct RedEye {
    // A new entry from the commands, unless given otherwise.
    static constexpr double NEW_RX = 0.02;
    static constexpr double NEW_RY = 0.015;
    static constexpr double MIN_RADIUS = 0.0001;
    static constexpr double MAX_RADIUS = 0.5;
    static constexpr double NEW_PUPIL_SIZE = 50.0;
    static constexpr double NEW_DARKEN = 50.0;
    // The catchlight command starts here and keeps each coordinate within ±1.
    static constexpr geom::Point NEW_CATCHLIGHT{-0.35, -0.35};
    // The corrected pupil is never wider than this times the larger radius.
    static constexpr double MAX_PUPIL_TO_OUTLINE = 1.1;

    geom::Point center;  // normalised coordinates of the oriented, uncropped photo
    double rx = 0.0;  // fractions of the long edge
    double ry = 0.0;
    double pupil_size = 0.0;  // 0..100
    double darken = 0.0;  // 0..100
    bool pet = false;
    // Offset from the pupil's centre in pupil radii; drawn only on pet eyes.
    std::optional<geom::Point> catchlight;

    // The pupil found is corrected with its radius multiplied by this (50 keeps it).
    constexpr double pupil_radius_factor() const { return 0.5 + pupil_size / 100.0; }

    friend bool operator==(const RedEye&, const RedEye&) = default;
};

// The positional form may leave the catchlight off the end.
constexpr auto json_record(std::type_identity<RedEye>) {
    return json::record("RedEye", json::field("center", &RedEye::center).required(),
                        json::field("rx", &RedEye::rx).required(), json::field("ry", &RedEye::ry).required(),
                        json::field("pupil_size", &RedEye::pupil_size).required(),
                        json::field("darken", &RedEye::darken).required(),
                        json::field("pet", &RedEye::pet).required(), json::field("catchlight", &RedEye::catchlight))
        .positional_minimum(6);
}

}  // namespace zorva::develop::settings
