#pragma once
// The camera's focus point: a frame in 0..1 coordinates of the image as displayed, with
// the focus mode, autofocus area setting and tracking words the camera recorded.

#include <optional>
#include <string>

#include "zorva/geom/point.h"

namespace zorva::meta::focus {

struct FocusPoint {
    geom::Rect rect;
    std::optional<std::string> mode;
    std::optional<std::string> area;
    std::optional<std::string> tracking;

    friend bool operator==(const FocusPoint&, const FocusPoint&) = default;
};

}  // namespace zorva::meta::focus
