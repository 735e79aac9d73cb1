// HsvTable: a DNG hue/saturation/value map and its application to linear RGB colours.
//
// Entries are stored flat, three floats each (hue shift in degrees, saturation scale, value
// scale), value index outermost, then hue, then saturation. Tables are immutable values;
// every operation is pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/json/describe.h"
#include "zorva/json/error.h"

namespace zorva::raw::profile {

using HsvEntry = std::array<float, 3>;

// Sixteen colours as three planes: all red, then all green, then all blue.
inline constexpr std::size_t LANES = 16;
using Lanes = std::array<float, 3 * LANES>;

struct HsvTable {
    std::size_t hue_divisions = 0;
    std::size_t sat_divisions = 0;
    std::size_t val_divisions = 0;
    std::vector<HsvEntry> data;
    bool srgb_value = false;

    // Limits of the DNG tags: 1..4096 hue, 2..4096 saturation, 1..4096 value divisions, at most
    // 1,048,576 entries.
    static constexpr std::size_t MAX_DIVISIONS = 4096;
    static constexpr std::size_t MAX_ENTRIES = 1'048'576;

    // From ProfileHueSatMapDims / ...Data / ...Encoding values; none when they break a limit.
    static std::optional<HsvTable> from_tags(std::span<const std::uint64_t> dims, std::span<const double> values,
                                             std::uint64_t encoding);

    // True when the divisions, entry count and values keep the tag limits.
    bool within_limits() const noexcept;

    // (hue shift, saturation scale, value scale) interpolated at a hue in degrees and a
    // saturation and value in 0..1. Needs hue_divisions >= 1.
    HsvEntry lookup(float hue, float sat, float val) const noexcept;

    // The table applied to one linear RGB colour.
    std::array<float, 3> apply(std::array<float, 3> rgb) const noexcept;

    // Sixteen colours at once, equal lane by lane to `apply`.
    void apply_lanes(Lanes& planes) const noexcept;

    // True when the sixteen-lane path may be used (flat indices stay below 2^23).
    bool fits_lanes() const noexcept;

    // a * w + b * (1 - w) entry by entry, w clamped to 0..1; none when the divisions differ.
    static std::optional<HsvTable> blend(const HsvTable& a, const HsvTable& b, double w);

    friend bool operator==(const HsvTable&, const HsvTable&) = default;
};

// The JSON form of camera profile files, with the tag limits enforced.
json::Result<HsvTable> hsv_table_from_json(std::string_view text);
// The JSON form without the tag limits, for readers that judge a table's use themselves.
json::Result<void> read_hsv_table_as_is(json::Source& s, HsvTable& out);

}  // namespace zorva::raw::profile

// Object {"hue_divisions", "sat_divisions", "val_divisions", "data", "srgb_value"} (all
// required) or the five members as an array; a table that breaks the tag limits is refused.
template <>
struct zorva::json::Codec<zorva::raw::profile::HsvTable> {
    static void write(Writer& w, const zorva::raw::profile::HsvTable& t);
    static Result<void> read(Source& s, zorva::raw::profile::HsvTable& out);
};
