#pragma once
// Perspective correction: the upright mode with its guides and stored analysis result,
// the manual transform sliders, and whether the crop is kept inside the picture.

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorva/geom/homography.h"
#include "zorva/geom/point.h"
#include "zorva/json/describe.h"
#include "zorva/json/rare.h"

namespace zorva::develop::settings {

enum class Upright { Off, Auto, Guided, Level, Vertical, Full };

// The modes whose transform comes from analysing the picture (and is stored).
constexpr bool is_automatic(Upright mode) {
    return mode == Upright::Auto || mode == Upright::Level || mode == Upright::Vertical || mode == Upright::Full;
}

// A line of the photo that should come out vertical or horizontal, from its first point to
// its second, in normalised picture coordinates.
using Guide = std::pair<geom::Point, geom::Point>;

struct Geometry {
    // Only this many guides take part in a guided correction.
    static constexpr std::size_t MAX_GUIDES = 4;
    // vertical and horizontal ±100 tilt by this many radians.
    static constexpr double MAX_TILT_RAD = 0.5;
    // aspect scales one axis by 2^(aspect / ASPECT_DIVISOR) and the other by its inverse.
    static constexpr double ASPECT_DIVISOR = 200.0;
    // The scale factor is held within these when applied.
    static constexpr double MIN_SCALE_FACTOR = 0.1;
    static constexpr double MAX_SCALE_FACTOR = 10.0;

    Upright upright = Upright::Off;
    std::vector<Guide> guides;
    // The analysis result of the current automatic mode, in the frame's centred coordinates;
    // out of line, as most documents have none.
    json::Rare<geom::homography::Homography> upright_transform;
    double vertical = 0.0;
    double horizontal = 0.0;
    double rotate = 0.0;  // degrees
    double aspect = 0.0;
    double scale = 100.0;  // percent
    double offset_x = 0.0;
    double offset_y = 0.0;
    bool constrain_crop = false;

    // Any upright mode keeps the crop inside the transformed picture, whatever the switch says.
    constexpr bool crops_to_picture() const { return constrain_crop || upright != Upright::Off; }

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

constexpr auto json_record(std::type_identity<Geometry>) {
    using G = Geometry;
    return json::record("Geometry", json::field("upright", &G::upright), json::field("guides", &G::guides),
                        json::field("upright_transform", &G::upright_transform),
                        json::field("vertical", &G::vertical), json::field("horizontal", &G::horizontal),
                        json::field("rotate", &G::rotate), json::field("aspect", &G::aspect),
                        json::field("scale", &G::scale), json::field("offset_x", &G::offset_x),
                        json::field("offset_y", &G::offset_y), json::field("constrain_crop", &G::constrain_crop));
}

constexpr auto json_enum(std::type_identity<Upright>) {
    return std::array{json::name(Upright::Off, "off"),       json::name(Upright::Auto, "auto"),
                      json::name(Upright::Guided, "guided"), json::name(Upright::Level, "level"),
                      json::name(Upright::Vertical, "vertical"), json::name(Upright::Full, "full")};
}

}  // namespace zorva::develop::settings
