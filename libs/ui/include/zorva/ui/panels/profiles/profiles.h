#pragma once
// The profile browser the tools panel shows in place of the Edit panel: the photo's current
// profile with its amount, then every profile in groups (favourites, the looks' groups, the
// imported LUT profiles' groups) as thumbnails of the photo rendered with it. A click applies
// one, its star marks it a favourite, resting on it previews it on the canvas. Between frames
// it keeps only each group's open state and the profile hovered last, in GUI memory.

#include <string_view>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::ui::panels::profiles {

using catalog::model::PhotoId;
using develop::settings::DevelopSettings;

void show(const panels::ToolsScope& scope, kit::Ui& ui, PhotoId photo);

// `doc` showing the profile `id`: unchanged when it already names it, else that profile at
// amount 100.
DevelopSettings with_profile_id(DevelopSettings doc, std::string_view id);

// The cells of a group, two a row, in an area `width` points wide.
struct CellGeometry {
    float width = 0;         // at least 40
    float thumb_height = 0;  // three quarters of the width, rounded
    float row_height = 0;    // the thumbnail and its label
    float first_x = 0, second_x = 0;  // from the area's left edge
};
CellGeometry cell_geometry(float width);

// The star's square of a cell whose thumbnail starts at `top_left`, and whether `p` lies in it
// (its edges included).
kit::Rect star_square(kit::Pos2 top_left, float cell_width);
bool on_star(kit::Rect star, kit::Pos2 p);

// The thumbnail request size, in pixels along the long edge.
inline constexpr unsigned THUMB_SIZE = 256;

}  // namespace zorva::ui::panels::profiles
