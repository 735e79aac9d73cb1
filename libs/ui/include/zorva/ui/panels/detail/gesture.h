#pragma once
// The loupe's on-canvas drag in progress: one variant per tool, kept by the application
// object between frames, one drag at a time. A tool sets its variant when its drag starts,
// reads it each frame of the drag and takes it when the drag stops.

#include <array>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/develop/mask_shape.h"
#include "zorva/ui/kit/geometry.h"

namespace zorva::ui::panels::detail {

// A point in normalised photo coordinates.
using NormPoint = std::pair<double, double>;

namespace gesture {

// The mask brush.
struct MaskStroke {
    std::vector<NormPoint> points;
    std::vector<float> pressures;
};
// The remove brush.
struct SpotStroke {
    std::vector<NormPoint> points;
};
// A spot's pin (or its source's) being dragged.
struct SpotPin {
    std::uint64_t spot = 0;
    bool source = false;
};
// A crop handle, or the whole crop, being dragged.
struct CropDrag {
    std::array<double, 4> start{0, 0, 1, 1};  // left, top, right, bottom
    double start_angle = 0;                   // degrees
    std::uint8_t handle = 0;
};
// A straighten line being drawn.
struct Straighten {
    kit::Pos2 start;
};
// Rotating outside the crop box.
struct CropRotate {
    double start_angle = 0;    // degrees
    double pointer_angle = 0;  // radians, of the pointer at the press
    kit::Pos2 press;
};
// A mask shape moved or reshaped.
struct ShapeDrag {
    develop::settings::MaskShape shape;  // as it was when the drag started
    std::size_t component = 0;
    std::uint32_t mask = 0;
    std::uint8_t handle = 0;
};
// An upright guide being drawn, in the displayed, perspective-corrected photo.
struct UprightGuide {
    NormPoint start;
};
// A red-eye ellipse being drawn.
struct RedEye {
    NormPoint start;
};
// The targeted adjustment tool: what part of a step is not sent yet.
struct Targeted {
    NormPoint start;
    float accum = 0;
};

}  // namespace gesture

using Gesture = std::variant<gesture::MaskStroke, gesture::SpotStroke, gesture::SpotPin, gesture::CropDrag,
                             gesture::Straighten, gesture::CropRotate, gesture::ShapeDrag, gesture::UprightGuide,
                             gesture::RedEye, gesture::Targeted>;

}  // namespace zorva::ui::panels::detail
