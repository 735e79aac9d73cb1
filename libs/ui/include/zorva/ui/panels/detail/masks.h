#pragma once
// The masking tool on the loupe: the selected mask's gradient lines and handles, a pin on
// each mask's shape, an object selection's points, the brush with its live stroke, and the
// pointer and keys turned into mask commands (a drag or a key press one undo step).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/develop/mask_shape.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/loupe_scope.h"

namespace zorva::develop::settings {
struct Mask;
}
namespace zorva::ui::kit {
class Context;
class Response;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// Handle codes: what a drag of the handle does.
namespace mask_handle {
inline constexpr std::uint8_t PIN = 0;       // moves the whole shape
inline constexpr std::uint8_t START = 1;     // linear start; radial right edge (0°)
inline constexpr std::uint8_t END = 2;       // linear end; radial bottom edge (90°)
inline constexpr std::uint8_t LEFT = 3;      // radial left edge (180°)
inline constexpr std::uint8_t TOP = 4;       // radial top edge (270°)
inline constexpr std::uint8_t ROTATION = 5;  // radial rotation handle
inline constexpr std::uint8_t FRESH = 6;     // never drawn: draws a fresh gradient out
}  // namespace mask_handle

// One handle drawn this frame.
struct MaskHandle {
    std::uint32_t mask = 0;
    std::size_t component = 0;
    std::uint8_t code = 0;
    Pos2 at;
};

// How a radial's shape units scale into normalised coordinates on this canvas, so that its
// radii are fractions of the longer shown side and equal radii make a circle on screen.
struct MaskAspect {
    double ex = 1, ey = 1;
};
MaskAspect mask_aspect(const CanvasMap& map);

// The radial's outline on screen: 64 points from its 0° edge on.
std::vector<Pos2> radial_outline(const CanvasMap& map, const develop::settings::RadialShape& radial);

// The handle hit at `p` (closer than 10 points): the nearest, the earlier on a tie, and the
// selected mask's over another's. Its place in `handles`.
std::optional<std::size_t> mask_handle_at(std::span<const MaskHandle> handles, Pos2 p, std::optional<std::uint32_t> selected);

// The shape after handle `code` moved by (dx, dy) to (x, y), in normalised coordinates; the
// Option key scales a radial's other radius with the one dragged (and draws a fresh one as a
// circle).
develop::settings::MaskShape moved_shape(const develop::settings::MaskShape& shape, std::uint8_t code,
                                         const CanvasMap& map, bool option, double dx, double dy, double x, double y);

// One pressure per point once any arrived: `force` (or the last value again) for the new
// point; the first force fills in the `count` points before it.
void record_pressure(std::vector<float>& pressures, std::size_t count, std::optional<float> force);

// The force of the frame's last touch that carries a finite one.
std::optional<float> pen_force(const kit::Context& ctx);

// The colour-range tool: a click samples the colour there (Shift adds a sample).
void color_range_pick(const ViewScope& scope, kit::Ui& ui, const kit::Response& response, const CanvasMap& map);

// The whole tool for one frame over the canvas `response`.
void mask_overlay(const LoupeScope& scope, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                  std::span<const develop::settings::Mask> masks);

}  // namespace zorva::ui::panels::detail
