#pragma once
// The loupe's pointer tools besides the crop box: the straighten line, the guided-upright
// guide editor, the white-balance and point-colour pickers, the targeted adjustment and the
// red-eye tool, and the dispatch of a frame's canvas input to the tool the right panel and
// the UI state's "tool" choose.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/gesture.h"
#include "zorva/ui/panels/detail/loupe_scope.h"

namespace zorva::develop::settings {
struct RedEye;
}
namespace zorva::ui::kit {
class Response;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// The mapping a pointer position goes through: the main pane's, or in the two-pane modes the
// first pane's while the pointer lies in that pane.
struct PointerMaps {
    CanvasMap main;
    std::optional<std::pair<Rect, CanvasMap>> first;  // the first pane and its mapping
    const CanvasMap& at(std::optional<Pos2> pointer) const;
};

// What the tools of one loupe frame work on.
struct ToolFrame {
    const pipeline::geometry::Frame& frame;
    const develop::settings::DevelopSettings& settings;
    catalog::model::PhotoId photo;
    PointerMaps maps;
    bool fullscreen = false;
};

// Runs the tool of the open right panel (none in full screen), else the picker or targeted
// adjustment "tool" names; false when none takes the canvas (click zoom and drag pan then do).
bool canvas_tools(const LoupeScope& scope, kit::Ui& ui, const kit::Response& response, const ToolFrame& tools);

// What the line tools reach: the loupe's gesture, the UI state's "tool", and the command a
// finished line runs for the user (its failure shown as the toast).
struct LineTools {
    std::optional<Gesture>& gesture;
    std::string& tool;
    std::function<void(std::string_view id, nlohmann::json params)> run;
};
// The application's.
LineTools line_tools(const LoupeScope& scope);

// The straighten line: drawn by dragging, it sets the crop angle that makes it level or
// plumb. `held` while the shortcut modifier turned a crop drag into it; otherwise the tool
// ends after one line or a double click (automatic straightening).
void straighten_overlay(const LineTools& tools, kit::Ui& ui, const kit::Response& response, bool held);
// The crop angle (degrees, two decimals) that levels a line from `a` to `b` on screen.
double straighten_angle(Pos2 a, Pos2 b);

// The photo's upright guides on screen: each line's two ends, from the corrected image through
// the shown geometry and the canvas.
std::vector<std::array<Pos2, 2>> upright_guides_on_screen(const CanvasMap& map, const pipeline::geometry::Frame& frame,
                                                          const develop::settings::DevelopSettings& settings);
// The upright guides of the photo, and a new one drawn by dragging.
void upright_guide_editor(const LineTools& tools, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                          const pipeline::geometry::Frame& frame, const develop::settings::DevelopSettings& settings);

// The red-eye spots drawn, new ones drawn by dragging, one selected by a click.
void red_eye_tool(const LoupeScope& scope, kit::Ui& ui, const kit::Response& response, const PointerMaps& maps,
                  std::span<const develop::settings::RedEye> spots);

// The selection an adding command's answer leaves: its "index" when that is an unsigned
// integer, else 0; `current` after an error.
std::uint64_t answered_index(const std::expected<nlohmann::json, CommandError>& answer, std::uint64_t current);

}  // namespace zorva::ui::panels::detail
