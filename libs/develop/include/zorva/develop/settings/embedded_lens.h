#pragma once
// The lens correction a raw file carries (the DNG WarpRectilinear, WarpRectilinear2 and
// FixVignetteRadial coefficients). Kept by the catalog with the photo, not in the
// develop document. Positions are source pixels before the develop orientation.

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

// The optical centre C and normalising radius R in pixels of a W × H picture.
struct LensFrame {
    static constexpr double MIN_RADIUS = 1e-9;

    geom::Point centre;
    double radius;

    // C = (cx W, cy H); R = max(W, H) × radius, at least MIN_RADIUS.
    static LensFrame of(const geom::Point& center, double radius, double width, double height);
};

// One WarpRectilinear warp. Every key is required.
struct EmbeddedWarp {
    // Per channel (red, green, blue): kr0..kr3 (radial), kt0, kt1 (tangential).
    std::array<std::array<double, 6>, 3> planes{};
    geom::Point center;  // fractions of width and height
    double radius = 0.0;  // fraction of the longer side

    // The source position that output position p samples for channel `plane` (0..2).
    geom::Point source_position(std::size_t plane, const geom::Point& p, double width, double height) const;

    friend bool operator==(const EmbeddedWarp&, const EmbeddedWarp&) = default;
};

// One WarpRectilinear2 warp. Every key is required.
struct EmbeddedWarpStage {
    // Per channel: k0..k14 (radial, powers 0..14 of r), kt0, kt1, r_min, r_max.
    std::array<std::array<double, 19>, 3> planes{};
    geom::Point center;
    double radius = 0.0;
    // The radial factor divides the offset instead of multiplying it.
    bool reciprocal = false;

    static constexpr std::size_t KT0 = 15;
    static constexpr std::size_t KT1 = 16;
    static constexpr std::size_t R_MIN = 17;
    static constexpr std::size_t R_MAX = 18;

    geom::Point source_position(std::size_t plane, const geom::Point& p, double width, double height) const;

    friend bool operator==(const EmbeddedWarpStage&, const EmbeddedWarpStage&) = default;
};

// One FixVignetteRadial gain. Every key is required.
struct EmbeddedVignette {
    std::array<double, 5> k{};  // coefficients of r², r⁴, r⁶, r⁸, r¹⁰
    geom::Point center;
    double radius = 0.0;

    // g = 1 + k0 r² + k1 r⁴ + k2 r⁶ + k3 r⁸ + k4 r¹⁰ at source position p.
    double gain(const geom::Point& p, double width, double height) const;

    friend bool operator==(const EmbeddedVignette&, const EmbeddedVignette&) = default;
};

struct EmbeddedLens {
    std::optional<EmbeddedWarp> warp;
    std::optional<EmbeddedVignette> vignette;
    // In the order the picture underwent them; evaluated from the last to the first.
    std::array<std::optional<EmbeddedWarpStage>, 3> stages;

    bool has_stages() const;

    friend bool operator==(const EmbeddedLens&, const EmbeddedLens&) = default;
};

constexpr auto json_record(std::type_identity<EmbeddedWarp>) {
    using W = EmbeddedWarp;
    return json::record("EmbeddedWarp", json::field("planes", &W::planes).required(),
                        json::field("center", &W::center).required(), json::field("radius", &W::radius).required());
}

constexpr auto json_record(std::type_identity<EmbeddedWarpStage>) {
    using S = EmbeddedWarpStage;
    return json::record("EmbeddedWarpStage", json::field("planes", &S::planes).required(),
                        json::field("center", &S::center).required(), json::field("radius", &S::radius).required(),
                        json::field("reciprocal", &S::reciprocal).required());
}

constexpr auto json_record(std::type_identity<EmbeddedVignette>) {
    using V = EmbeddedVignette;
    return json::record("EmbeddedVignette", json::field("k", &V::k).required(),
                        json::field("center", &V::center).required(), json::field("radius", &V::radius).required());
}

constexpr auto json_record(std::type_identity<EmbeddedLens>) {
    using L = EmbeddedLens;
    return json::record("EmbeddedLens", json::field("warp", &L::warp), json::field("vignette", &L::vignette),
                        json::field("stages", &L::stages));
}

}  // namespace zorva::develop::settings
