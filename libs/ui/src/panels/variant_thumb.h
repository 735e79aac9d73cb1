#pragma once
// The profile browser's and presets panel's thumbnails: a variant render of the photo with
// other settings, drawn to fill its rectangle once the render bridge has it.

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/painter.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::render {
struct Tex;
}

namespace zorva::ui::panels {

// The part of a picture of aspect `a` (width over height) that fills a rectangle of aspect
// `b`: a centred band across the longer side.
kit::Rect fill_uv(float a, float b);

// Asks for the variant of `photo` with `settings` at `size` pixels and draws it over `rect`
// when it is ready; nothing for a photo the catalog lacks.
void variant_thumbnail(const ViewScope& view, kit::Painter& painter, catalog::model::PhotoId photo,
                       const develop::settings::DevelopSettings& settings, unsigned size, kit::Rect rect);
// A drawn variant's texture over `rect`, filling it.
void draw_filling(kit::Painter& painter, const render::Tex& tex, kit::Rect rect);

}  // namespace zorva::ui::panels
