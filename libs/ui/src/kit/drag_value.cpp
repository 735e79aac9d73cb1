/*
 * Shows a number that can be dragged sideways or typed over. Each drag_value call is in one of two
 * modes, chosen by whether a DragTyping is stored under the widget's typing id: with one it runs a
 * text edit, without one it draws the number and follows the drag. A click, an activation or focus
 * by Tab stores the DragTyping, so the edit appears from the next call on; when the edit loses the
 * focus, the text is read back and the entry removed.
 */
#include "zorva/ui/kit/drag_value.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <imgui.h>

#include "zorva/ui/kit/decimal.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::kit {
namespace {

constexpr float DRAG_MIN_WIDTH = 50, DRAG_HEIGHT = 20, DRAG_PADDING = 6;

// The text being typed, and whether the edit has taken the focus yet.
struct DragTyping {
    std::string text;
    bool started = false;
    bool selected = false;  // the whole text was selected once the pointer let go
};

// Characters, as the toolkit's edit counts them (ASCII digits and signs here, but any text).
int characters(std::string_view s) {
    int n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx; counting the other bytes counts each character
    // once, however many bytes it has.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return n;
}

// Rounds first and clamps last, so the result stays in range even when rounding leaves it. With a
// maximum of 0.25 and one decimal, 0.25 rounds to 0.3 and is clamped back to 0.25. The range needs
// min no greater than max, as std::clamp demands.
double drag_kept(const DragValue& o, double v) {
    const double rounded = rounded_decimal(v, std::clamp(o.decimals, 0, 15));
    return std::clamp(std::isfinite(rounded) ? rounded : v, o.min, o.max);
}

std::string drag_shown(const DragValue& o, double v) {
    if (o.format) return o.format(v);
    return fmt::format("{:.{}f}", v, std::clamp(o.decimals, 0, 15));
}

// Without a custom parser the whole text has to be one finite number, with trailing spaces
// allowed: "12 " gives 12, while "12px", "inf" and empty text give nothing and leave the value as
// it was.
std::optional<double> drag_typed(const DragValue& o, std::string_view text) {
    if (o.parse) return o.parse(text);
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(v)) return std::nullopt;
    while (*end == ' ') ++end;
    if (*end != '\0') return std::nullopt;
    return v;
}

}  // namespace

Response drag_value(Ui& ui, std::string_view salt, double& value, const DragValue& o) {
    Context& ctx = ui.ctx();
    const Id id = ui.make_persistent_id(salt);
    const Id typing_id = id.with("typing"), edit_id = id.with("edit"), drag_id = id.with("drag");
    const std::string shown = drag_shown(o, value) + std::string(o.suffix);

    if (DragTyping* typing = ctx.get_temp<DragTyping>(typing_id)) {
        // key_pressed skips consumed keys, so Escape is read before the edit gets a chance to
        // consume it.
        const bool escape = ctx.input().key_pressed(GLFW_KEY_ESCAPE);
        const Galley g = Galley::layout(typing->text);
        TextEditOptions options{.width = std::max(DRAG_MIN_WIDTH, g.size().x + 2 * DRAG_PADDING),
                                .margin_left = DRAG_PADDING, .margin_right = DRAG_PADDING};
        options.focus_now = !typing->started;
        if (!typing->started) ctx.request_focus(edit_id);
        const TextEditOutput edit = text_edit(ui, edit_id, typing->text, options);
        Response r = edit.response;
        // Callers see the widget's own id, not that of the edit standing in for it.
        r.id = id;
        ctx.register_widget({id, Role::Slider, std::string(salt), typing->text, false, ui.is_enabled(),
                             WidgetRange{o.min, o.max, std::pow(10.0, -o.decimals)}, r.rect});
        if (edit.focused) {
            typing->started = true;
            // Typing replaces the number: the whole text selected, after the click that opened it.
            if (!typing->selected && !ctx.input().any_down()) {
                const int n = characters(typing->text);
                set_text_edit_selection(edit_id, {0, n, n}, n, true);
                typing->selected = true;
            }
            return r;
        }
        if (!typing->started) return r;  // the edit has not taken the focus yet
        // The edit ended: read back unless Escape put it away.
        const std::string text = std::move(typing->text);
        // typing points into the stored entry, so the text is moved out before the entry is
        // removed, and typing must not be used afterwards.
        ctx.remove_temp(typing_id);
        r.mark_lost_focus();
        if (!escape)
            if (const auto v = drag_typed(o, text)) {
                const double next = drag_kept(o, *v);
                if (next != value) {
                    value = next;
                    r.mark_changed();
                }
            }
        return r;
    }

    const Galley g = Galley::layout(shown);
    const Vec2 size{std::max(DRAG_MIN_WIDTH, g.size().x + 2 * DRAG_PADDING), std::max(DRAG_HEIGHT, g.size().y + 4)};
    const Rect rect = ui.allocate_space(size);
    Response r = ui.interact(rect, id, Sense::click_and_drag());
    const double before = value;
    if (ui.is_enabled()) {
        // The drag adds up in an unrounded copy. At a speed of 0.1 with no decimals, moving 3
        // points a frame from 10 gives 10.3, 10.6 and 10.9, shown as 10, 11 and 11; adding to the
        // rounded value would fall back to 10 each time.
        if (r.drag_started()) ctx.insert_temp(drag_id, value);
        if (r.dragged())
            if (double* precise = ctx.get_temp<double>(drag_id)) {
                *precise = std::clamp(*precise + double(r.drag_delta().x) * o.speed, o.min, o.max);
                value = drag_kept(o, *precise);
            }
        if (r.drag_stopped()) ctx.remove_temp(drag_id);
        // A requested value is rounded and clamped like a dragged one; a non-finite one is
        // ignored.
        if (const auto asked = r.value_requested(); asked && std::isfinite(*asked)) value = drag_kept(o, *asked);
        // Focus that came by Tab opens the edit; a press's own focus waits to see a click or a drag.
        if ((r.clicked() && !r.drag_stopped()) || r.activated() || (r.gained_focus() && !r.is_pointer_button_down_on()))
            ctx.insert_temp(typing_id, DragTyping{drag_shown(o, value), false, false});
    }
    if (value != before) r.mark_changed();

    // The text is made again only if the value changed, so the new number shows in this same
    // frame.
    const std::string now = value == before ? shown : drag_shown(o, value) + std::string(o.suffix);
    Painter& p = ui.painter();
    const int fill = !ui.is_enabled() ? ImGuiCol_FrameBg : r.dragged() || r.hovered() ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg;
    p.rect_filled(rect, 3, style_color(fill));
    const Galley text = Galley::layout(now);
    p.galley({rect.center().x - text.size().x / 2, rect.center().y - text.size().y / 2}, text,
             style_color(ui.is_enabled() ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    if (ui.is_enabled() && (r.hovered() || r.dragged())) ctx.set_cursor(CursorIcon::ResizeHorizontal);
    ctx.register_widget({id, Role::Slider, std::string(salt), now, false, ui.is_enabled(),
                         WidgetRange{o.min, o.max, std::pow(10.0, -o.decimals)}, rect});
    return r;
}

}  // namespace zorva::ui::kit
