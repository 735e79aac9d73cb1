/*
 * Draws the cells of a picker: a clickable text cell styled by the caller, and a plain semibold
 * label. A cell is sensed before it is painted, so its colours follow this frame's response. Which
 * cell is selected is the caller's to keep and pass in.
 */
#include "zorva/ui/widgets/picker_cells.h"

#include <algorithm>
#include <string>

#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::picker_cells {
namespace {

constexpr kit::Vec2 PADDING{6, 3};
constexpr float SIZE = 13;

}  // namespace

kit::Response cell(kit::Ui& ui, std::string_view registry_name, std::string_view text, const CellStyle& style) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const kit::Galley g = kit::Galley::layout(
        text, {.size = SIZE, .family = style.strong ? theme::SEMIBOLD_FAMILY : theme::PROPORTIONAL});
    // Text 30 wide with a minimum of 24 gives 30 + 12 = 42; text 10 wide gives 24. A full-width
    // cell ignores both and later sets its text at the left instead of the centre.
    const float width = style.full_width ? ui.available_width() : std::max(style.min_width, g.size().x + 2 * PADDING.x);
    kit::Response r;
    // The scope confines the enabled state to this cell, so the ones after it are unaffected.
    ui.scope([&](kit::Ui& inner) {
        inner.set_enabled(style.enabled);
        const kit::Vec2 size{width, g.size().y + 2 * PADDING.y};
        if (style.id) {
            r = inner.interact(inner.allocate_space(size), *style.id, kit::Sense::click_only());
        } else {
            r = inner.allocate_exact_size(size, kit::Sense::click_only()).second;
        }
    });
    const bool live = r.enabled;
    // A selected cell keeps its fill even when disabled, and selection outranks press and hover.
    // Those two tint only a live cell.
    if (style.selected || (live && (r.hovered() || r.is_pointer_button_down_on()))) {
        const kit::Color32 fill = style.selected                 ? t.selected
                                  : r.is_pointer_button_down_on() ? t.control_pressed
                                                                  : t.control_hover;
        ui.painter().rect_filled(r.rect, 3, fill);
    }
    // For the text the order is reversed: disabled outranks selected.
    const kit::Color32 colour = !live ? t.text_disabled : style.selected ? t.text_strong : t.text;
    const float x = style.full_width ? r.rect.min.x + PADDING.x : r.rect.center().x - g.size().x / 2;
    const kit::Pos2 at{x, r.rect.center().y - g.size().y / 2};
    ui.painter().galley(at, g, colour);
    // Strong text is also underlined, across its own width and not the cell's.
    if (style.strong) ui.painter().line_segment({at.x, at.y + g.size().y}, {at.x + g.size().x, at.y + g.size().y}, {1, colour});
    if (live && r.hovered()) ctx.set_cursor(kit::CursorIcon::PointingHand);
    ctx.register_widget({r.id, kit::Role::Selectable, std::string(text), std::nullopt, style.selected, live, std::nullopt,
                         r.rect});
    if (!registry_name.empty()) widgets::register_widget(ctx, std::string(registry_name), r.rect);
    return r;
}

// Takes exactly the text's size, without the padding of a cell, and senses hovering only.
kit::Response strong_label(kit::Ui& ui, std::string_view text, kit::Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, {.size = SIZE, .family = theme::SEMIBOLD_FAMILY});
    const auto [rect, r] = ui.allocate_exact_size(g.size(), kit::Sense::hover());
    ui.painter().galley(rect.min, g, colour);
    ui.ctx().register_widget({r.id, kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, rect});
    return r;
}

}  // namespace zorva::ui::picker_cells
