#pragma once
// The sliders of the crop, remove, red-eye and masking tools as data: the control each is drawn
// with and the one command a new value becomes. A panel draws the slider with
// `widgets::slider` and hands the frame's outcome to `apply`, which brackets the gesture
// into one undo step as the develop slider does.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit::tool_sliders {

struct Command {
    std::string id;
    nlohmann::json params;
};

struct ToolSlider {
    widgets::ControlSpec spec;
    std::function<Command(double)> command;
};

// The gesture of `out`, each new value sent as `slider`'s command through `run_typed`.
void apply(const ViewScope& scope, const ToolSlider& slider, const widgets::SliderOut& out);

// Crop: "crop.straighten" with the angle.
ToolSlider straighten();
// Crop: the geometry controls of the control table except the crop angle, in table order.
std::span<const std::string_view> geometry_keys();
// "develop.set" of one of those keys; an unknown key gives a slider whose control key is empty.
ToolSlider geometry(std::string_view key);

// Remove, for the selected spot: its size (the slider shows thousandths), feather, opacity.
enum class RemoveSetting { Size, Feather, Opacity };
ToolSlider remove(RemoveSetting setting);
// What the remove slider shows for the spot's stored value.
double remove_shown(RemoveSetting setting, double stored);

// Red Eye, for record `record`: "develop.set" of "redEye.<record>.pupilSize" or ".darken".
enum class RedEyeSetting { PupilSize, Darken };
ToolSlider red_eye(std::size_t record, RedEyeSetting setting);

// Masking, for component `component` of the active mask.
ToolSlider color_range_refine(std::size_t component, nlohmann::json samples);
// `shape` is the component's whole shape; kinds without an edge are sent as they are.
ToolSlider ai_edge(std::size_t component, nlohmann::json shape);
ToolSlider luminance_smoothness(std::size_t component, double lo, double hi);
// One local adjustment of the active mask, drawn with the control the masking panel gives.
ToolSlider local_adjustment(const widgets::ControlSpec& spec);
ToolSlider mask_amount();
ToolSlider refine_edges();

}  // namespace zorva::ui::panels::edit::tool_sliders
