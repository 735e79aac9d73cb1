#pragma once
// One retouch spot: an area (one point, or a painted stroke of points) replaced by another
// place of the photo or filled from its surroundings. The document holds a list of them,
// later spots applied over earlier ones. Its diagnostic text (debug_text of the list) keys
// the render's cached retouched picture.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

enum class SpotMode {
    // Replaced by the source area, blended into its surroundings.
    Remove,
    // Rendered as Remove.
    Heal,
    // The source area copied over unchanged, shaped by feather and opacity.
    Clone,
    // Filled from the surroundings; the source offset is not used.
    Fill,
};

constexpr std::string_view debug_name(SpotMode mode) {
    switch (mode) {
        case SpotMode::Remove: return "Remove";
        case SpotMode::Heal: return "Heal";
        case SpotMode::Clone: return "Clone";
        case SpotMode::Fill: return "Fill";
    }
    return "?";
}

struct Spot {
    // The commands refuse a new spot once a photo holds this many.
    static constexpr std::size_t MAX_PER_PHOTO = 1000;
    // The commands keep size within these; the render uses at most MAX_RENDER_SIZE.
    static constexpr double MIN_SIZE = 0.001;
    static constexpr double MAX_SIZE = 0.25;
    static constexpr double MAX_RENDER_SIZE = 2.0;

    SpotMode mode = SpotMode::Remove;
    // Normalised coordinates of the oriented, uncropped photo; no points changes nothing.
    std::vector<geom::Point> points;
    double size = 0.02;  // radius as a fraction of the long edge
    double feather = 50.0;  // percent
    double opacity = 100.0;  // percent
    // From each point to the matching source point (x in widths, y in heights); absent when
    // no source was chosen, and the render then searches one.
    std::optional<geom::Point> source_offset;

    friend bool operator==(const Spot&, const Spot&) = default;
};

constexpr auto json_record(std::type_identity<Spot>) {
    return json::record("Spot", json::field("mode", &Spot::mode), json::field("points", &Spot::points),
                        json::field("size", &Spot::size), json::field("feather", &Spot::feather),
                        json::field("opacity", &Spot::opacity), json::field("source_offset", &Spot::source_offset));
}

constexpr auto json_enum(std::type_identity<SpotMode>) {
    return std::array{json::name(SpotMode::Remove, "remove"), json::name(SpotMode::Heal, "heal"),
                      json::name(SpotMode::Clone, "clone"), json::name(SpotMode::Fill, "fill")};
}

}  // namespace zorva::develop::settings
