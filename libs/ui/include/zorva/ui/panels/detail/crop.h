#pragma once
// The crop tool on the loupe: the crop box under its composition guides with the darkened
// photo around it, its eight handles and their keyboard twins, dragging a handle or the box,
// turning the crop by dragging outside it (with its own pointer and an angle readout), and a
// double click to finish. While the tool's "straighten" or "guidedUpright" is chosen, or a
// drag begins with the shortcut modifier held, the line tools run instead. The crop itself
// only changes through the crop commands.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/geom/point.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/detail/tools.h"
#include "zorva/ui/state/enums.h"

namespace zorva::ui::kit {
class Painter;
class Response;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// What the crop tool reaches: the line tools (with the loupe's gesture, the UI state's "tool"
// and the commands run for the user), the composition guides shown, the opening of the crop's
// interaction (false after a refusal, which leaves its message as the status and nothing
// open), and the photo's crop as its settings hold it now.
struct CropTools {
    LineTools lines;
    state::CropOverlay guides = state::CropOverlay::Thirds;
    std::uint8_t guides_orientation = 0;
    std::function<bool()> begin;
    std::function<geom::crop::CropGeometry()> crop_now;
};
// The application's, for the photo `photo`.
CropTools crop_tools(const LoupeScope& scope, catalog::model::PhotoId photo);

// One frame of the crop tool. `frame` is the loupe's (built without the crop while the tool
// is open), `map` its canvas mapping, `response` the canvas's.
void crop_overlay(const CropTools& tools, kit::Ui& ui, const kit::Response& response, const CanvasMap& map,
                  const pipeline::geometry::Frame& frame, const develop::settings::DevelopSettings& settings);

// A normalised photo point in the straightened frame of a crop turned by `angle` degrees, on
// a W × H pixel photo.
geom::Point to_straight(double x, double y, double angle, double W, double H);

// The angle readout's text: the "crop.angle" control's own form with a degree sign ("0.00°"
// for zero).
std::string crop_angle_label(double angle);

// The corners of the crop on screen, top-left, top-right, bottom-right, bottom-left.
using CropQuad = std::array<Pos2, 4>;

// The parts of the photo rectangle outside the crop, as convex polygons that do not overlap;
// none when the crop is degenerate or anything is not finite. The mirror flags say in which
// order the corners show on screen.
std::vector<std::vector<Pos2>> outside_crop_pieces(const CropQuad& quad, Rect photo, bool flip_h, bool flip_v);
// Those pieces darkened, one mesh on `painter`.
void outside_crop_mesh(kit::Painter& painter, const CropQuad& quad, Rect photo, bool flip_h, bool flip_v);

// The handles' points: corners 0 … 3, edge midpoints 4 … 7, the box's centre 8.
std::array<Pos2, 9> crop_handle_points(const CropQuad& quad);
// The first handle (0 … 7) within 12 points of `p`.
std::optional<std::uint8_t> crop_handle_at(const std::array<Pos2, 9>& handles, Pos2 p);
// The pointer's shape over a handle.
kit::CursorIcon crop_handle_cursor(std::uint8_t handle);

// How far the rotate pointer turns (radians): it points away from the nearest point of the
// crop's outline, outwards when the pointer is outside the crop.
float rotate_cursor_turn(const CropQuad& quad, Pos2 pointer, bool inside);

// Where a readout of `size` sits beside the pointer: below right, flipped left and up before
// it crosses the canvas's right or bottom edge, and kept inside it.
Rect angle_readout_box(Pos2 pointer, Vec2 size, Rect canvas);

}  // namespace zorva::ui::panels::detail
