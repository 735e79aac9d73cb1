#pragma once
// The camera's focus point: a frame in 0..1 coordinates of the image as displayed, with
// the focus mode, autofocus area setting and tracking words the camera recorded.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/geom/point.h"
#include "zorva/json/describe.h"

namespace zorva::meta::focus {

struct FocusPoint {
    geom::Rect rect;
    std::optional<std::string> mode;
    std::optional<std::string> area;
    std::optional<std::string> tracking;

    // Coordinates as doubles (NaN equals nothing), then the texts; absent equals only absent.
    friend bool operator==(const FocusPoint&, const FocusPoint&) = default;

    // mode, area and tracking, those present and not empty, in that order.
    std::vector<std::string> words() const;
    // Corners ordered and clamped to 0..1; none for a non-finite corner or an empty frame.
    std::optional<FocusPoint> sanitized() const;
};

// {"rect":{...},"mode":"AF-C"}: absent texts are left out, never null. The positional
// form may leave the texts off its end.
constexpr auto json_record(std::type_identity<FocusPoint>) {
    return json::record("FocusPoint", json::field("rect", &FocusPoint::rect).required(),
                        json::field("mode", &FocusPoint::mode).omit_if_none(),
                        json::field("area", &FocusPoint::area).omit_if_none(),
                        json::field("tracking", &FocusPoint::tracking).omit_if_none())
        .positional_minimum(1);
}

}  // namespace zorva::meta::focus
