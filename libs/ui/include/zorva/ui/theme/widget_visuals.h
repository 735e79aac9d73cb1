#pragma once
// One widget state's look as the toolkit's style knows it: fills, border, corner radius and
// foreground stroke.

#include "zorva/ui/kit/color.h"

namespace zorva::ui::theme {

struct WidgetVisuals {
    kit::Color32 bg_fill, weak_bg_fill;
    kit::Stroke bg_stroke;
    float rounding = 0;
    kit::Stroke fg_stroke;
    bool operator==(const WidgetVisuals&) const = default;
};

}  // namespace zorva::ui::theme
