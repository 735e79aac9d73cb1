/*
 * Draws a check box and a radio option by hand: reserve the space, sense clicks under an id made
 * from the name, register the result, then paint. No state is kept between frames. The caller
 * passes in whether the control is on and must store the answer, so a change shows at the next
 * call made with the new value. Both check box functions go through one shared routine and differ
 * in how text, colour and weight are chosen.
 */
#include <algorithm>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets {

namespace {

// `shown` arrives already translated, while `hover` is still translated here when `translate` is
// set. The answer is the flipped value in the frame of a click or activation, and nullopt
// otherwise, so a caller can write back whatever it gets.
std::optional<bool> labelled_box(kit::Ui& ui, std::string_view name, std::string_view shown, bool checked,
                                 std::string_view hover, bool translate, std::optional<kit::Color32> colour,
                                 bool strong) {
    constexpr float HEIGHT = 24, BOX = 14;
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    kit::TextLayout font{.size = 13, .family = strong ? theme::SEMIBOLD_FAMILY : kit::PROPORTIONAL_FAMILY};
    kit::Galley g = kit::Galley::layout(shown, font);
    // A label wider than the room left wraps there rather than running past the edge.
    if (const float room = ui.available_width() - BOX - 8; room > 0 && g.size().x > room) {
        // With 200 points available the text gets 200 - 14 - 8 = 178. The second layout replaces
        // `g`, so the height reserved below is that of the wrapped text.
        font.wrap_width = room;
        g = kit::Galley::layout(shown, font);
    }
    // Text up to 16 points high keeps the row at 24; wrapped text of 32 makes it 40. The box and
    // the text are both centred on this height.
    const kit::Rect rect = ui.allocate_space({BOX + 8 + g.size().x, std::max(HEIGHT, g.size().y + 8)});
    const kit::Response r = ui.interact(rect, named_id(ui, name), kit::Sense::click_only());
    ctx.register_widget({r.id, kit::Role::CheckBox, std::string(shown), std::nullopt, checked, r.enabled, std::nullopt,
                         rect});
    register_widget(ctx, std::string(name), rect);
    kit::Painter& p = ui.painter();
    const kit::Rect box = kit::Rect::from_min_size({rect.min.x, rect.center().y - BOX / 2}, {BOX, BOX});
    const kit::Color32 fill = checked ? t.accent : r.hovered() ? t.control_hover : t.control;
    p.rect_filled(box, 3, r.enabled ? fill : theme::scaled(fill, 0.7f));
    if (!checked) p.rect_stroke(box, 3, {1, t.control_border});
    if (checked) icons::paint_with(p, box.shrink(1), icons::Icon::Check, kit::Color32{255, 255, 255, 255});
    p.galley({box.max.x + 8, rect.center().y - g.size().y / 2}, g, r.enabled ? colour.value_or(t.text) : t.text_disabled);
    if (!hover.empty()) {
        // A box that is off limits says why as well.
        const std::string_view text = translate ? i18n::tr(hover) : hover;
        ui.on_hover_text(r, text);
        ui.on_disabled_hover_text(r, text);
    }
    if (r.enabled && (r.clicked() || r.activated())) return !checked;
    return std::nullopt;
}

}  // namespace

std::optional<bool> check_box(kit::Ui& ui, std::string_view name, std::string_view label, bool checked,
                              std::string_view hover, bool translate) {
    return labelled_box(ui, name, translate ? i18n::tr(label) : label, checked, hover, translate, std::nullopt, false);
}

std::optional<bool> check_box_in(kit::Ui& ui, std::string_view name, std::string_view label, bool checked,
                                 kit::Color32 colour, bool strong) {
    return labelled_box(ui, name, i18n::tr(label), checked, {}, true, colour, strong);
}

// `shown` is drawn as given, so the caller translates it. Activating an option that is already
// selected returns false, hence true means that the choice moves to this one.
bool radio(kit::Ui& ui, std::string_view name, std::string_view shown, bool selected, const theme::Tokens& t) {
    constexpr float HEIGHT = 24, DOT = 14;
    kit::Context& ctx = ui.ctx();
    const kit::Galley g = kit::Galley::layout(shown, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
    const kit::Rect rect = ui.allocate_space({DOT + 6 + g.size().x, HEIGHT});
    const kit::Response r = ui.interact(rect, named_id(ui, name), kit::Sense::click_only());
    ctx.register_widget({r.id, kit::Role::Selectable, std::string(shown), std::nullopt, selected, r.enabled, std::nullopt, rect});
    register_widget(ctx, std::string(name), rect);
    kit::Painter& p = ui.painter();
    const kit::Pos2 centre{rect.min.x + DOT / 2, rect.center().y};
    if (selected) {
        p.circle_filled(centre, DOT / 2, t.accent);
        p.circle_filled(centre, 3, kit::Color32{255, 255, 255, 255});
    } else {
        p.circle_filled(centre, DOT / 2, r.hovered() ? t.control_hover : t.control);
        p.circle_stroke(centre, DOT / 2 - 0.5f, {1, t.control_border});
    }
    p.galley({rect.min.x + DOT + 6, rect.center().y - g.size().y / 2}, g, t.text);
    kit::note_drawn(shown);
    return !selected && (r.clicked() || r.activated());
}

}  // namespace zorva::ui::widgets
