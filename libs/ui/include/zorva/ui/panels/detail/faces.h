#pragma once
// The regions of the photo's metadata (faces, pets, focus areas, bar codes...) as boxes on
// the loupe: resized by their handles, removed by their cross, faces named through a small
// field, with the engine's suggested names. Every change is a command; the loupe keeps only
// the box being resized and the open name field.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/geom/orientation.h"
#include "zorva/ui/kit/color.h"
#include "zorva/ui/panels/detail/geometry.h"
#include "zorva/ui/panels/detail/loupe_scope.h"
#include "zorva/ui/panels/faces/faces.h"

namespace zorva::meta {
struct Region;
}

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Context;
class Painter;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::panels::detail {

// Points the edges of a resized box keep between them.
inline constexpr float REGION_MIN_SIDE = 12;

// A region's rectangle on screen: turned from the stored image into the shown orientation,
// its corners mapped through the canvas.
Rect region_on_screen(const CanvasMap& map, geom::Orientation orientation, const geom::Rect& stored);
// A box on screen back in the stored image's coordinates: sorted per axis, within 0 … 1.
geom::Rect region_from_screen(const CanvasMap& map, geom::Orientation orientation, Rect box);
// The box after handle `handle` (0 the top-left corner, clockwise to 7 the left edge) was
// moved to `to`: the edges it moves follow, 12 points short of the opposite edge at most.
Rect resized_region(Rect box, std::uint8_t handle, Pos2 to);

// What a box's label says, on which fill (alpha of its grey) in which colour. "Add name" on
// an unnamed face shows only near the box or while its name field is open.
struct RegionLabel {
    std::string text;
    std::uint8_t alpha = 0;
    kit::Color32 colour;
    bool hover_only = false;
};
// The name; else a face's suggested name and "?"; else "Add name" on a face while no box is
// resized; else none.
std::optional<RegionLabel> region_label(const meta::Region& region, const faces::Hint* hint, bool any_drag);

// What the boxes reach: the open name field, the engine's hints for the photo, the people's
// names and the set-up state the field offers (asked only while it is open), the set-up's
// next step, and the commands a box runs for the user.
struct FaceBoxTools {
    std::optional<state::FaceEditor>& editor;
    std::function<faces::SharedHints()> hints;
    std::function<std::shared_ptr<const std::vector<std::string>>()> names;
    std::function<faces::Setup(kit::Context&)> setup;
    std::function<void(kit::Context&, faces::Setup)> take_step;
    std::function<void(std::string_view id, nlohmann::json params)> run;
};
// The application's, for the photo `photo`.
FaceBoxTools face_box_tools(const LoupeScope& scope, catalog::model::PhotoId photo);

// The boxes of the active photo `photo` over `map`, drawn with the canvas's `painter`.
void face_boxes(const FaceBoxTools& tools, kit::Ui& ui, kit::Painter& painter, const CanvasMap& map,
                const catalog::model::Photo& photo);

}  // namespace zorva::ui::panels::detail
