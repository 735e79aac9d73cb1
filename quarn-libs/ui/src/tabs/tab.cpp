/*
 * Shows one tab at a given rect: it takes the interaction, registers the tab as a selectable
 * widget, lets the caller paint it and draws a focus ring on top. A rect that fails the geometry
 * check is still registered, at zero size and with hover sense, but nothing is painted for it.
 */
#include "quarn/ui/tabs/tab.h"

#include <algorithm>
#include <cmath>

#include "quarn/ui/layout/geometry.h"
#include "zorva/ui/theme/theme.h"

namespace quarn::ui::tabs {

namespace {

kit::Stroke visuals_stroke(kit::Context& ctx) {
    const auto kind = zorva::ui::theme::kind(ctx);
    return (kind ? zorva::ui::theme::visuals_for(*kind) : zorva::ui::theme::Visuals::stock_dark()).selection_stroke;
}

}  // namespace

kit::Response Tab::show_at(kit::Ui& ui, kit::Rect rect, const Paint& paint) const {
    const bool valid = layout::geometry::sane(rect);
    if (!valid) rect = kit::Rect{{0, 0}, {0, 0}};
    const kit::Response response = ui.interact(rect, id, valid ? sense : kit::Sense::hover());
    ui.ctx().register_widget(
        {response.id, kit::Role::Selectable, label, std::nullopt, selected, response.enabled, std::nullopt, rect});
    if (!valid) return response;
    if (paint) paint(ui, rect, response, selected);
    if (response.has_focus() && rect.width() > 4 && rect.height() > 4) {
        const kit::Rect ring = rect.shrink(2);
        kit::Stroke stroke = focus_stroke.value_or(visuals_stroke(ui.ctx()));
        // Half the ring's shorter side is the limit, so opposite edges of the stroke cannot
        // overlap on a very small tab.
        stroke.width = std::min(stroke.width, std::min(ring.width(), ring.height()) / 2);
        if (std::isfinite(stroke.width) && stroke.width > 0) ui.painter().rect_stroke(ring, 0, stroke);
    }
    return response;
}

}  // namespace quarn::ui::tabs
