#pragma once
// The small rounded box the square grid writes each photo's format in, hundreds of them a
// frame: baked into the glyph atlas at its height and drawn as three quads, or as the
// toolkit's rounded rectangle where none is baked for the height.

#include <string_view>
#include <vector>

#include "zorva/ui/kit/painter.h"

namespace zorva::ui {

inline constexpr std::string_view BAKED_TAG_BOX = "tag box";
inline constexpr float TAG_BOX_HEIGHT = 12;  // 9-point text and its margins
inline constexpr float TAG_BOX_ROUNDING = 2;

// The box's outline on a square of TAG_BOX_HEIGHT points (its corners' arcs finely cut: it is
// rasterised once).
std::vector<kit::Pos2> tag_box_outline();

void paint_tag_box(kit::Painter& painter, kit::Rect box, kit::Color32 fill);

}  // namespace zorva::ui
