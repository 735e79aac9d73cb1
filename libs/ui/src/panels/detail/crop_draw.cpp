// The crop tool's frame drawn from its plan: the darkening around the crop, the outline, the
// composition guides and the handles.

#include <fmt/format.h>

#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/detail/crop_plan.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::detail {

namespace {

constexpr kit::Color32 CROP_GUIDE{150, 150, 150, 150};

void plus_handle(kit::Painter& painter, Pos2 at, float half) {
    painter.rect_filled({{at.x - half, at.y - 1.5f}, {at.x + half, at.y + 1.5f}}, 0, kit::WHITE);
    painter.rect_filled({{at.x - 1.5f, at.y - half}, {at.x + 1.5f, at.y + half}}, 0, kit::WHITE);
}

}  // namespace

void draw_crop(kit::Context& ctx, kit::Painter& painter, const CropPlan& plan) {
    outside_crop_mesh(painter, plan.quad, plan.map.rect, plan.flip_h, plan.flip_v);
    painter.closed_line(plan.quad, {1, kit::WHITE});
    for (const auto& line : plan.guides) painter.line(line, {0.8f, CROP_GUIDE});
    for (std::uint8_t i = 0; i < 8; ++i) {
        widgets::register_widget(ctx, fmt::format("cropHandle:{}", i), Rect::from_center_size(plan.handles[i], {14, 14}));
        plus_handle(painter, plan.handles[i], i < 4 ? 6.0f : 4.5f);
    }
}

}  // namespace zorva::ui::panels::detail
