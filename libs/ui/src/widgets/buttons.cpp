/*
 * Draws the smaller controls: text and icon buttons, arrow buttons, dropdowns and menu entries.
 * Most follow one path: lay out the text, reserve a rectangle, sense the pointer, announce the
 * widget for accessibility, then paint by state. Text buttons, icon buttons and dropdowns take
 * colours from the theme's tokens, while arrow buttons, combo boxes and menu entries read the live
 * ImGui style, so they also follow colours pushed onto ImGui's stack.
 */
#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets {
namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;
using kit::Response;
using kit::Sense;
using kit::Vec2;

// Reads the style as it is at the moment of the call, including pushed colours. Adding 0.5 before
// the cast rounds to nearest, so 0.5 becomes 128.
Color32 style_colour(ImGuiCol which) {
    const ImVec4 c = ImGui::GetStyleColorVec4(which);
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return Color32::from_rgba_unmultiplied(byte(c.x), byte(c.y), byte(c.z), byte(c.w));
}

// The foreground of the toolkit's widget visuals: one stroke for every state.
Color32 foreground() { return style_colour(ImGuiCol_Text); }

// A rectangle of the layout under `id`, sensing `sense` when `enabled`, else only hovering.
Response allocate(kit::Ui& ui, kit::Id id, Vec2 size, Sense sense, bool enabled) {
    const Rect rect = ui.allocate_space(size);
    return ui.ctx().interact(rect, ui.painter().clip_rect(), id, enabled ? sense : Sense::hover(),
                             enabled && ui.is_enabled(), ui.layer_hovered());
}

// Goes by the response's own enabled flag, so a tooltip also appears on a control that cannot be
// clicked.
void hover_text(kit::Ui& ui, const Response& r, std::string_view text) {
    if (r.enabled) {
        ui.on_hover_text(r, text);
    } else {
        ui.on_disabled_hover_text(r, text);
    }
}

// Whether the toolkit is drawing inside a menu or popup now, also in a scroll area of one.
bool inside_menu() {
    // Without an ImGui context the answer is simply no. The root window is checked as well because
    // a scroll area is a child window without the popup flags.
    const ImGuiWindow* w = ImGui::GetCurrentContext() ? ImGui::GetCurrentWindowRead() : nullptr;
    constexpr ImGuiWindowFlags MENU = ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu;
    return w && ((w->Flags & MENU) != 0 || (w->RootWindow && (w->RootWindow->Flags & MENU) != 0));
}

}  // namespace

Response text_button(kit::Ui& ui, std::string_view key, std::string_view label, bool selected) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // Labels under keys starting with "labelSet-" are shown as given, without a lookup in the
    // translations.
    const std::string_view shown = key.starts_with("labelSet-") ? label : i18n::tr(label);
    const kit::Galley g = kit::Galley::layout(shown, {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY});
    // The text gets 18 points of padding in total, with a floor of 37: text 40 wide gives 58, text
    // 10 wide gives 37.
    const Response r = allocate(ui, named_id(ui, "button:", key), {std::max(g.size().x + 18, 37.0f), 24}, Sense::click_only(), true);
    announce_selected(ctx, r, shown, selected);
    register_widget(ctx, "button:", key, r.rect);
    // Selection outranks hovering, so a selected button does not change under the pointer.
    const Color32 fill = selected ? t.control_pressed : r.hovered() ? t.control_hover : t.control;
    ui.painter().rect_filled(r.rect, 4, fill);
    ui.painter().rect_stroke(r.rect.shrink(0.5f), 4, {1, t.control_border});
    ui.painter().galley(r.rect.center() - g.size() * 0.5f, g, t.text);
    return r;
}

// Returns the background first and the icon's square second, both centred in rect. A 30 × 30
// button gives a full-size background and an icon of 18.6; at 48 × 48 the limits apply and give 32
// and 22.
std::pair<Rect, Rect> icon_button_squares(Rect rect) {
    const Vec2 size = rect.size();
    const float side = std::min(std::min(size.x, size.y) * 0.62f, 22.0f);
    return {Rect::from_center_size(rect.center(), {std::min(size.x, 32.0f), std::min(size.y, 32.0f)}),
            Rect::from_center_size(rect.center(), {side, side})};
}

Response icon_button(kit::Ui& ui, std::string_view key, icons::Icon icon, bool active, bool enabled,
                     std::string_view hover, float width, float height) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // An empty hover text skips the translation and later means no tooltip. The same string is
    // announced as the button's name.
    const std::string_view tip = hover.empty() ? hover : i18n::tr(hover);
    const Response r = allocate(ui, named_id(ui, "icon:", key), {width, height}, Sense::click_only(), enabled);
    announce_selected(ctx, r, tip, active);
    register_widget(ctx, "icon:", key, r.rect);
    const auto [background, square] = icon_button_squares(r.rect);
    if (active) {
        ui.painter().rect_filled(background, 4, t.selected);
    } else if (r.hovered() && r.enabled) {
        ui.painter().rect_filled(background, 4, theme::scaled(t.control_hover, 0.7f));
    }
    // Disabled comes first, so an active but disabled button keeps its background and shows a
    // greyed icon.
    const Color32 colour = !r.enabled ? t.text_disabled : active ? t.text_strong : r.hovered() ? t.text : t.icon;
    icons::paint_with(ui.painter(), square, icon, colour);
    if (!tip.empty()) hover_text(ui, r, tip);
    return r;
}

// Must add up the same parts as arrow_button(), so that a caller can reserve the width beforehand.
// With text of 40, an inner spacing of 4 and a frame padding of 8 it gives 40 + 4 + 16 + 16 = 76.
float arrow_button_width(std::string_view label) {
    const kit::Galley g = kit::Galley::layout(label);
    return g.size().x + ImGui::GetStyle().ItemInnerSpacing.x + 16 + 2 * ImGui::GetStyle().FramePadding.x;
}

Response arrow_button(kit::Ui& ui, std::string_view label, icons::Icon icon, bool icon_first, std::string_view accessible) {
    const kit::Galley g = kit::Galley::layout(label);
    const Vec2 padding{ImGui::GetStyle().FramePadding.x, ImGui::GetStyle().FramePadding.y};
    const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
    const Vec2 content{g.size().x + gap + 16, std::max(g.size().y, 16.0f)};
    const Response r = ui.allocate_exact_size(content + padding * 2, Sense::click_only()).second;
    const kit::Id element = ui.next_auto_id().with("arrow");
    (void)element;  // the icon's place is ours: the toolkit's button has no content elements
    const ImGuiCol fill = !r.enabled ? ImGuiCol_FrameBg
                          : r.is_pointer_button_down_on() ? ImGuiCol_ButtonActive
                          : r.hovered()                   ? ImGuiCol_ButtonHovered
                                                          : ImGuiCol_Button;
    ui.painter().rect_filled(r.rect, ImGui::GetStyle().FrameRounding, style_colour(fill));
    const Pos2 at = r.rect.min + padding;
    const float mid = r.rect.center().y;
    // Both orders fill the same content width; only the places of icon and text are swapped.
    const float icon_x = icon_first ? at.x : at.x + g.size().x + gap;
    const float text_x = icon_first ? at.x + 16 + gap : at.x;
    ui.painter().galley({text_x, mid - g.size().y / 2}, g, foreground());
    icons::paint_with(ui.painter(), Rect::from_min_size({icon_x, mid - 8}, {16, 16}), icon, foreground());
    // The visible label is used as given, while the accessible name is translated here, so callers
    // pass it untranslated.
    const std::string_view name = accessible.empty() ? label : i18n::tr(accessible);
    ui.ctx().register_widget({r.id, kit::Role::Button, std::string(name), std::nullopt, false, r.enabled, std::nullopt, r.rect});
    return r;
}

Response dropdown_within(kit::Ui& ui, std::string_view key, std::string_view current, const kit::TextLayout& font,
                         Color32 colour, float width) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    // Of the width, 20 points are held back for the 16-point chevron, which is centred 10 from the
    // right edge and so leaves 2 on either side.
    const kit::Galley g = one_line(current, font, width - 20);
    const Response r = allocate(ui, named_id(ui, "dropdown:", key), {g.size().x + 20, std::max(g.size().y, 20.0f)},
                                Sense::click_only(), true);
    ctx.register_widget({r.id, kit::Role::ComboBox, std::string(current), std::string(current), false, true, std::nullopt,
                         r.rect});
    register_widget(ctx, "dropdown:", key, r.rect);
    const Color32 c = r.hovered() ? t.text : colour;
    ui.painter().galley({r.rect.min.x, r.rect.center().y - g.size().y / 2}, g, c);
    icons::paint_with(ui.painter(), Rect::from_center_size({r.rect.max.x - 10, r.rect.center().y}, {16, 16}),
                      icons::Icon::ChevronDown, c);
    // The full text is offered only when the line had to be cut short.
    if (g.elided()) ui.on_hover_text(r, current);
    return r;
}

Response combo_box(kit::Ui& ui, std::string_view salt, std::string_view selected_text, float width,
                   const std::function<void(kit::Ui&)>& add) {
    // The toolkit runs the list itself; the callback only replaces its arrow with the theme's
    // chevron.
    return ui.combo(
        salt, selected_text, width,
        [](kit::Painter& painter, Rect indicator, bool) {
            icons::paint_with(painter, Rect::from_center_size(indicator.center(), {16, 16}), icons::Icon::ChevronDown,
                              foreground());
        },
        add);
}

// The 8 is half the icon's side, so the chevron's right edge sits exactly padding_x inside the
// entry: with an edge at 200 and a padding of 8 the centre is 184.
Pos2 sub_menu_chevron_centre(Rect entry, float padding_x) { return {entry.max.x - padding_x - 8, entry.center().y}; }

// At the top level this is the toolkit's menu button; inside a menu it becomes a sub-menu entry
// with its own label and chevron. open is true only in a frame where the menu is showing.
MenuOpen menu_button_shown(kit::Ui& ui, std::string_view label, const std::function<void(kit::Ui&)>& add) {
    MenuOpen out;
    if (!inside_menu()) {
        out.response = ui.menu_button(label, [&](kit::Ui& menu) {
            out.open = true;
            add(menu);
        });
        return out;
    }
    // The toolkit's sub-menu entry, its own text and arrow hidden: ours are drawn over it,
    // the label with room for the chevron.
    const Pos2 top = ui.cursor();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
    std::string entry(label);
    entry += "    ";
    bool text_popped = false;
    const kit::Ui::SubMenu sub = ui.sub_menu(entry, [&](kit::Ui& menu) {
        // The hidden text colour must go before the contents are drawn, or the sub-menu's own
        // entries would be invisible too.
        ImGui::PopStyleColor();
        text_popped = true;
        add(menu);
    });
    // A closed sub-menu never runs the callback, so the colour is popped here instead. It has to
    // be popped exactly once either way, or ImGui's style stack ends up unbalanced.
    if (!text_popped) ImGui::PopStyleColor();
    out.open = sub.open;
    const Rect rect = sub.entry;
    const kit::Galley g = kit::Galley::layout(label);
    const float pad = ImGui::GetStyle().FramePadding.x;
    // Read after the pop, since foreground() would otherwise return the transparent colour pushed
    // above.
    const Color32 colour = ui.is_enabled() ? foreground() : style_colour(ImGuiCol_TextDisabled);
    ui.painter().galley({top.x, rect.center().y - g.size().y / 2}, g, colour);
    icons::paint_with(ui.painter(), Rect::from_center_size(sub_menu_chevron_centre(rect, pad), {16, 16}),
                      icons::Icon::ChevronRight, colour);
    // In this branch only the rectangle and the enabled flag are filled in; the rest of the
    // response keeps its defaults.
    out.response.rect = rect;
    out.response.enabled = ui.is_enabled();
    return out;
}

}  // namespace zorva::ui::widgets
