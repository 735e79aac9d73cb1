/*
 * Works out what the mask overlays show, apart from any painting: screen positions for the lines,
 * outlines, pins and handles of each mask component, and the dots of object masks. mask_plan walks
 * the masks in order, turns each component's normalised shape into marks through the CanvasMap,
 * and lists the same positions as handles. Nothing is kept between calls, so a plan is valid only
 * for the map it was made with.
 */
#include "zorva/ui/panels/detail/mask_plan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorva/develop/mask.h"
#include "zorva/engine/models.h"
#include "panels/detail/marks.h"

namespace zorva::ui::panels::detail {

namespace {

using develop::settings::Mask;
using develop::settings::MaskShape;

// across is perpendicular to the line from start to end and 3000 points long: a direction of (3,
// 4) gives (-2400, 1800). If both ends coincide it stays zero, which avoids dividing by zero.
MaskMarks::Linear linear_marks(const CanvasMap& map, const MaskShape::Linear& linear) {
    const Pos2 start = map.screen(linear.start.x, linear.start.y), end = map.screen(linear.end.x, linear.end.y);
    const Vec2 d = end - start;
    const float len = std::hypot(d.x, d.y);
    // Long enough to cross any canvas.
    const Vec2 across = len > 0 ? Vec2{-d.y / len * 3000, d.x / len * 3000} : Vec2{};
    return {start, end, across};
}

MaskMarks::Radial radial_marks(const CanvasMap& map, const MaskShape::Radial& radial) {
    const MaskAspect k = mask_aspect(map);
    const double t = radial.angle * std::numbers::pi / 180;
    // The rotation handle lies 0.08 beyond the rx radius, along the shape's angle, so it stays
    // clear of the outline. The ex and ey factors adjust each axis for the map's aspect.
    const Pos2 rotation = map.screen(radial.center.x + k.ex * (radial.rx + 0.08) * std::cos(t),
                                     radial.center.y + k.ey * (radial.rx + 0.08) * std::sin(t));
    return {radial_outline(map, radial), rotation};
}

// The handles of one component's marks, in the order they are drawn.
void list_handles(const MaskMarks& m, std::vector<MaskHandle>& out) {
    if (m.linear) {
        out.push_back({m.mask, m.component, mask_handle::START, m.linear->start});
        out.push_back({m.mask, m.component, mask_handle::END, m.linear->end});
    }
    if (m.radial) {
        // Uses the same step of 16 outline points as the drawing code; the two must change
        // together or handles will not match their rings.
        for (std::uint8_t code = mask_handle::START; code <= mask_handle::TOP; ++code)
            out.push_back({m.mask, m.component, code, m.radial->outline[static_cast<std::size_t>(code - 1) * 16]});
        out.push_back({m.mask, m.component, mask_handle::ROTATION, m.radial->rotation});
    }
    if (m.pin) out.push_back({m.mask, m.component, mask_handle::PIN, *m.pin});
}

}  // namespace

// The pin is a radial's centre, a linear's midpoint or the first point of a brush's first painting
// stroke. Other shapes have none.
std::optional<geom::Point> pin_of(const MaskShape& shape) {
    if (const auto* radial = std::get_if<MaskShape::Radial>(&shape.value)) return radial->center;
    if (const auto* linear = std::get_if<MaskShape::Linear>(&shape.value))
        return geom::Point{(linear->start.x + linear->end.x) / 2, (linear->start.y + linear->end.y) / 2};
    if (const auto* brush = std::get_if<MaskShape::Brush>(&shape.value)) {
        for (const auto& stroke : brush->strokes) {
            if (stroke.erase) continue;
            // An empty painting stroke ends the search; later strokes are not tried.
            if (stroke.points.empty()) return std::nullopt;
            return stroke.points.front();
        }
    }
    return std::nullopt;
}

MaskPlan mask_plan(const CanvasMap& map, std::span<const Mask> masks, const MaskPlanInputs& in) {
    MaskPlan plan;
    // Under Auto the pins are not drawn while painting, but they stay in the marks and handles.
    plan.pins_drawn = !(in.overlay == state::ToolOverlay::Auto && in.painting);
    for (const Mask& mask : masks) {
        const bool selected = in.selected == mask.id;
        for (std::size_t c = 0; c < mask.components.size(); ++c) {
            const MaskShape& shape = mask.components[c].shape;
            // Each component gets an entry, even one with nothing to draw. Lines and outlines are
            // filled in only for the selected mask, while pins follow the overlay setting.
            MaskMarks m{.mask = mask.id, .component = c, .selected = selected};
            if (const auto* linear = std::get_if<MaskShape::Linear>(&shape.value); linear && selected)
                m.linear = linear_marks(map, *linear);
            if (const auto* radial = std::get_if<MaskShape::Radial>(&shape.value); radial && selected)
                m.radial = radial_marks(map, *radial);
            if (in.pins && marks::overlay_shows(in.overlay, in.live, selected))
                if (const auto pin = pin_of(shape)) m.pin = map.screen(pin->x, pin->y);
            // Has to come before the push below, which moves m away.
            list_handles(m, plan.handles);
            plan.marks.push_back(std::move(m));
        }
    }
    return plan;
}

// Gives the dots of the selected mask only, and none if nothing is selected or the id is not
// found.
std::vector<ObjectDot> object_dots(const CanvasMap& map, std::span<const Mask> masks, std::optional<std::uint32_t> selected,
                                   const engine::segment::PendingClicks* computing) {
    std::vector<ObjectDot> out;
    const auto mask = std::find_if(masks.begin(), masks.end(), [&](const Mask& m) { return selected == m.id; });
    if (mask == masks.end()) return out;
    const bool ours = computing && computing->mask == mask->id;
    for (std::size_t i = 0; i < mask->components.size(); ++i) {
        const auto* object = std::get_if<MaskShape::Object>(&mask->components[i].shape.value);
        if (!object) continue;
        // While clicks for this very component are being computed, they replace its stored points,
        // so the dots show the new clicks before a result arrives. Other components keep their
        // stored ones.
        const bool pending = ours && computing->component == i;
        for (const auto& p : pending ? computing->include : object->hint) out.push_back({map.screen(p.x, p.y), false});
        for (const auto& p : pending ? computing->exclude : object->exclude) out.push_back({map.screen(p.x, p.y), true});
    }
    return out;
}

}  // namespace zorva::ui::panels::detail
