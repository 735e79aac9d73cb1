#pragma once
// The develop control table: every setting edited as one number on a slider, with its
// key, label, range, default, step, shown decimals, panel section and slider track.
// Rows are constant data; the functions that read and write a setting by its key are in
// control_keys.h.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"

namespace zorva::develop::controls {

enum class Section : std::uint8_t {
    Light,
    Curve,
    Color,
    Mixer,
    BwMix,
    Grading,
    Effects,
    Vignette,
    Grain,
    Detail,
    Optics,
    Geometry,
    Profile,
    Calibration,
    PointColor,
    RedEye,
};

constexpr auto json_enum(std::type_identity<Section>) {
    return std::array{json::name(Section::Light, "light"),       json::name(Section::Curve, "curve"),
                      json::name(Section::Color, "color"),       json::name(Section::Mixer, "mixer"),
                      json::name(Section::BwMix, "bwMix"),       json::name(Section::Grading, "grading"),
                      json::name(Section::Effects, "effects"),   json::name(Section::Vignette, "vignette"),
                      json::name(Section::Grain, "grain"),       json::name(Section::Detail, "detail"),
                      json::name(Section::Optics, "optics"),     json::name(Section::Geometry, "geometry"),
                      json::name(Section::Profile, "profile"),   json::name(Section::Calibration, "calibration"),
                      json::name(Section::PointColor, "pointColor"), json::name(Section::RedEye, "redEye")};
}

enum class TrackKind : std::uint8_t { Plain, Centered, Temp, Tint, Gradient, Hue, Sat, Lum, Rainbow };

// How a slider's track is drawn. `band` counts for Hue, Sat and Lum (0 red … 7 magenta);
// `from` and `to` ("#rrggbb") for Gradient.
struct Track {
    TrackKind kind = TrackKind::Plain;
    std::uint8_t band = 0;
    std::string_view from;
    std::string_view to;

    friend constexpr bool operator==(const Track&, const Track&) = default;
};

struct ControlSpec {
    std::string_view id;
    std::string_view label;
    Section section;
    double min;
    double max;
    double default_value;
    double step;
    std::uint8_t decimals;
    Track track;

    // Finite values clamped into [min, max]; anything else becomes the default.
    double in_range(double v) const;
    // Fixed point with `decimals` digits, rounded on the exact binary value with ties to
    // even; "+" before a positive value of a row whose range goes below zero.
    std::string format(double v) const;
    // Knob position 0..1 of a value; wb.temp is linear up to 7000 K and logarithmic above.
    double position(double v) const;
    // The value at a knob position; the inverse of position.
    double value_at(double p) const;
};

inline constexpr std::size_t CONTROL_COUNT = 122;
inline constexpr std::size_t INDEXED_CONTROL_COUNT = 10;

// In this order: the repair, the merge and the query commands visit the rows in it.
extern const std::array<ControlSpec, CONTROL_COUNT> CONTROLS;
// Per-entry templates, keyed "prefix.field"; an instance key is "prefix.<index>.field".
extern const std::array<ControlSpec, INDEXED_CONTROL_COUNT> INDEXED_CONTROLS;

// JSON values (keys sorted as every value object is).
nlohmann::json to_json(const Track& track);
nlohmann::json to_json(const ControlSpec& spec);

}  // namespace zorva::develop::controls
