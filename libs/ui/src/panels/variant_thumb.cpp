/*
 * Draws a photo rendered with other settings: builds a job, gives it to the renderer and paints
 * the texture, cropped to fill, once there is one.
 */
#include "panels/variant_thumb.h"

#include <algorithm>

#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::ui::panels {

kit::Rect fill_uv(float a, float b) {
    // Aspect 1.5 into a square: 1 / 1.5 = 0.667, so u runs from 0.167 to 0.833 at full height.
    if (a > b) return {{(1 - b / a) / 2, 0}, {(1 + b / a) / 2, 1}};
    return {{0, (1 - a / b) / 2}, {1, (1 + a / b) / 2}};
}

void variant_thumbnail(const ViewScope& view, kit::Painter& painter, catalog::model::PhotoId photo,
                       const develop::settings::DevelopSettings& settings, unsigned size, kit::Rect rect) {
    auto job = engine::RenderJobs{view.session}.variant(photo, settings, size);
    if (!job) return;
    if (const render::Tex* tex = view.bridge.renderer().variant(std::move(*job))) draw_filling(painter, *tex, rect);
}

void draw_filling(kit::Painter& painter, const render::Tex& tex, kit::Rect rect) {
    // Written as a negation so that a NaN height is turned away too.
    if (!(rect.height() > 0)) return;
    const float a = static_cast<float>(tex.width) / static_cast<float>(std::max<std::uint64_t>(tex.height, 1));
    painter.image(tex.texture, rect, fill_uv(a, rect.width() / rect.height()));
}

}  // namespace zorva::ui::panels
