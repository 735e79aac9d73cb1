#pragma once
// The frame's pixels per point as Dear ImGui reports it; 1 outside a frame or when unusable.

#include <cmath>

#include <imgui.h>

namespace zorva::ui::panels {

inline float pixels_per_point() {
    if (!ImGui::GetCurrentContext()) return 1;
    const float s = ImGui::GetIO().DisplayFramebufferScale.x;
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

}  // namespace zorva::ui::panels
