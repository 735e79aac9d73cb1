#pragma once
// The Remove tool on the loupe: the photo's retouch spots with their rings and pins (and the
// selected spot's source with its arrow), selecting and dragging them and their sources,
// painting new spots, and placing one from the keyboard. Every change is a spot command.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/gesture.h"
#include "zorva/ui/panels/detail/loupe_scope.h"

namespace zorva::develop::settings {
struct Spot;
}
namespace zorva::ui::state {
struct UiState;
}
namespace zorva::ui::kit {
class Response;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// One pin drawn this frame: its spot, where it is, whether it marks the source, the ring's
// radius in points.
struct SpotPinMark {
    std::size_t spot = 0;
    Pos2 at;
    bool source = false;
    float radius = 0;
};

// What the Remove tool reaches: the loupe's gesture, the UI state (the tool, the new spots'
// size, feather and opacity, when the marks show), the selected spot, the rectangle it draws
// within, whether the pins show as they do under the pointer, and the commands a change runs
// for the user.
struct RemoveTools {
    std::optional<Gesture>& gesture;
    const state::UiState& state;
    std::optional<std::size_t> selected;
    Rect clip;
    bool pins_live = false;
    std::function<void(std::string_view id, nlohmann::json params)> run;
};
// The application's, for the canvas `response` shown through `map`.
RemoveTools remove_tools(const LoupeScope& scope, const kit::Response& response, const CanvasMap& map);

// The pin hit at `q` (within its ring, 8 points at least): the selected spot's first, then the
// nearest, the earlier on a tie. Its place in `pins`.
std::optional<std::size_t> spot_pin_at(std::span<const SpotPinMark> pins, Pos2 q, std::optional<std::size_t> selected);

// The spots' pins and the new-spot placement as keyboard handles; true when the new spot was
// added from the keyboard (the pointer is then left alone this frame).
bool spot_keys(const RemoveTools& tools, kit::Ui& ui, const CanvasMap& map, std::span<const SpotPinMark> pins,
               std::span<const develop::settings::Spot> spots);

// The whole tool for one frame over the canvas `response`.
void remove_overlay(const RemoveTools& tools, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                    std::span<const develop::settings::Spot> spots);

}  // namespace zorva::ui::panels::detail
