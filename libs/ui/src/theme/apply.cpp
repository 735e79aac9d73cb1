/*
 * Turns a ThemeKind into colours and sizes, and makes one theme current for the whole UI.
 * visuals_for() starts from the ImGui stock look, lays the kind's tokens over it and hands back a
 * Visuals; install() copies that into an ImGuiStyle. apply_kind() ties the two together and also
 * stores an Applied record in the context's memory under one fixed id. The query functions at the
 * end read that record back, so they answer with defaults or nothing until apply_kind() has run on
 * the same context.
 */
#include <cmath>

#include "quarn/ui/theme/palette.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::theme {
namespace {

// The context's memory keeps one value per id: the theme's values travel as one record.
struct Applied {
    // Kept beside the kind so that tokens() can hand them out without building them again from the
    // colour table.
    Tokens tokens;
    ThemeKind kind;
    InputOptions input;
    Spacing spacing;
};

// Writer and readers must all go through this one id; a different string in one place would make
// the readers miss the record and fall back to their defaults.
kit::Id applied_id() { return kit::Id::of("zorva-theme"); }

// Clamps before scaling, because a style colour outside 0 to 1 would otherwise wrap when narrowed
// to a byte. Rounds to nearest: 0.5 gives 127.5 and so 128.
Color32 from_imgui(const ImVec4& c) {
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return Color32::from_rgba_unmultiplied(byte(c.x), byte(c.y), byte(c.z), byte(c.w));
}

ImVec4 to_imgui(Color32 c) { return ImGui::ColorConvertU32ToFloat4(c.to_imgui()); }

// Builds the baseline look from a local ImGuiStyle, so the live style is neither read nor changed
// and no ImGui context has to exist.
Visuals stock(bool dark) {
    ImGuiStyle style;
    if (dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    const auto col = [&style](ImGuiCol i) { return from_imgui(style.Colors[i]); };
    const Stroke text{1, col(ImGuiCol_Text)};
    // A frame border of zero width would make the widget borders vanish, so zero is replaced by 1.
    const Stroke border{style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f, col(ImGuiCol_Border)};
    Visuals v;
    v.dark_mode = dark;
    v.window_shadow = {0, 0, 0, 0, col(ImGuiCol_BorderShadow)};
    v.popup_shadow = v.window_shadow;
    v.window_stroke = {style.WindowBorderSize, col(ImGuiCol_Border)};
    v.selection_stroke = {1, col(ImGuiCol_NavHighlight)};
    v.selection_fill = col(ImGuiCol_TextSelectedBg);
    v.faint_bg_color = col(ImGuiCol_TableRowBgAlt);
    v.extreme_bg_color = col(ImGuiCol_FrameBg);
    v.window_rounding = style.WindowRounding;
    v.menu_rounding = style.PopupRounding;
    v.window_fill = col(ImGuiCol_WindowBg);
    v.panel_fill = col(ImGuiCol_WindowBg);
    const float r = style.FrameRounding;
    // The five entries follow the order that install() unpacks: non-interactive, inactive,
    // hovered, active, open. Reordering them here would put colours in the wrong ImGui slots
    // there.
    v.widgets[0] = {col(ImGuiCol_WindowBg), col(ImGuiCol_WindowBg), {1, col(ImGuiCol_Separator)}, r, text};
    v.widgets[1] = {col(ImGuiCol_FrameBg), col(ImGuiCol_Button), border, r, text};
    v.widgets[2] = {col(ImGuiCol_FrameBgHovered), col(ImGuiCol_ButtonHovered), border, r, text};
    v.widgets[3] = {col(ImGuiCol_FrameBgActive), col(ImGuiCol_ButtonActive), border, r, text};
    v.widgets[4] = {col(ImGuiCol_Header), col(ImGuiCol_Header), border, r, text};
    return v;
}

// Accent at 60 % opacity, premultiplied: each channel times 0.6 rounded half up, capped.
Color32 selection_fill(Color32 accent) {
    // For the accent 0x0165dd the channels 1, 101 and 221 become 1, 61 and 133. The alpha of 153
    // is 255 times 0.6, so no channel exceeds it, as premultiplied colour requires.
    const auto mul = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, (v * 6 + 5) / 10)); };
    return Color32::from_rgba_premultiplied(mul(accent.r), mul(accent.g), mul(accent.b), 153);
}

}  // namespace

Visuals Visuals::stock_dark() { return stock(true); }
Visuals Visuals::stock_light() { return stock(false); }

Visuals visuals_for(ThemeKind kind) {
    const Tokens t = Tokens::for_kind(kind);
    const bool dark = is_dark(kind);
    // The stock look supplies what is not overwritten below, notably the borders of the hovered,
    // active and open widgets.
    Visuals v = dark ? Visuals::stock_dark() : Visuals::stock_light();
    // install() prefers this over the widgets' own text colour, so plain ImGui text comes out in
    // the dim shade too.
    v.override_text_color = t.text_dim;
    // Shadows are black in both cases but far weaker on light themes, 60 against 160 here and 50
    // against 140 for popups.
    v.window_shadow = {0, 8, 30, 0, Color32::from_rgba_unmultiplied(0, 0, 0, dark ? 160 : 60)};
    v.window_stroke = {1, t.control_border};
    v.popup_shadow = {0, 4, 16, 0, Color32::from_rgba_unmultiplied(0, 0, 0, dark ? 140 : 50)};
    v.selection_stroke = {1, t.accent};
    v.selection_fill = selection_fill(t.accent);
    v.faint_bg_color = t.row;
    v.extreme_bg_color = t.field;
    v.window_rounding = 6;
    v.menu_rounding = 6;
    v.window_fill = t.panel;
    v.panel_fill = t.panel;
    // The copy has to be taken before the palette runs, since apply_to() overwrites the borders
    // that the loop below puts back.
    const Visuals stock_look = v;
    quarn::ui::theme::WidgetPalette{{t.panel, t.control, t.control_hover, t.control_pressed, t.control_hover}}.apply_to(
        v.widgets, 4, {1, t.control_border});
    // The palette sets every border; the theme keeps its own two and the stock hovered,
    // active and open ones, and draws text dimmed.
    for (std::size_t i = 0; i < v.widgets.size(); ++i) {
        v.widgets[i].fg_stroke = {1, t.text_dim};
        // Entries 0 and 1 are skipped because they get the theme's own borders right after the
        // loop.
        if (i >= 2) v.widgets[i].bg_stroke = stock_look.widgets[i].bg_stroke;
    }
    v.widgets[0].bg_stroke = {1, t.divider};
    v.widgets[1].bg_stroke = {1, t.control_border};
    return v;
}

// Writes only to the style passed in, so it can fill a style that is not the live one. Colours
// come from the visuals and spacing from s; corner radii and border widths are taken from the
// visuals as well.
void install(const Visuals& v, const Spacing& s, ImGuiStyle& style) {
    // Without an override, the text colour of an inactive widget stands in.
    const Color32 text = v.override_text_color.value_or(v.widgets[1].fg_stroke.color);
    // The binding names all five widget states, so it stops compiling if the array changes length.
    const auto& [non_interactive, inactive, hovered, active, open] = v.widgets;
    // Every colour of the toolkit's style, from the visuals.
    const std::pair<ImGuiCol, Color32> colours[] = {
        {ImGuiCol_Text, text},
        {ImGuiCol_WindowBg, v.window_fill},
        {ImGuiCol_ChildBg, v.panel_fill},
        {ImGuiCol_PopupBg, v.window_fill},
        {ImGuiCol_MenuBarBg, v.panel_fill},
        {ImGuiCol_TitleBg, v.panel_fill},
        {ImGuiCol_TitleBgActive, v.panel_fill},
        {ImGuiCol_TitleBgCollapsed, v.panel_fill},
        {ImGuiCol_Border, v.window_stroke.color},
        {ImGuiCol_FrameBg, v.extreme_bg_color},
        {ImGuiCol_FrameBgHovered, hovered.bg_fill},
        {ImGuiCol_FrameBgActive, active.bg_fill},
        {ImGuiCol_Button, inactive.weak_bg_fill},
        {ImGuiCol_ButtonHovered, hovered.weak_bg_fill},
        {ImGuiCol_ButtonActive, active.weak_bg_fill},
        {ImGuiCol_Header, open.bg_fill},
        {ImGuiCol_HeaderHovered, hovered.bg_fill},
        {ImGuiCol_HeaderActive, active.bg_fill},
        {ImGuiCol_ScrollbarBg, v.faint_bg_color},
        {ImGuiCol_ScrollbarGrab, inactive.bg_fill},
        {ImGuiCol_ScrollbarGrabHovered, hovered.bg_fill},
        {ImGuiCol_ScrollbarGrabActive, active.bg_fill},
        {ImGuiCol_CheckMark, inactive.fg_stroke.color},
        {ImGuiCol_SliderGrab, inactive.bg_stroke.color},
        {ImGuiCol_SliderGrabActive, active.bg_stroke.color},
        {ImGuiCol_Separator, non_interactive.bg_stroke.color},
        {ImGuiCol_SeparatorHovered, hovered.bg_stroke.color},
        {ImGuiCol_SeparatorActive, active.bg_stroke.color},
        {ImGuiCol_ResizeGrip, inactive.bg_fill},
        {ImGuiCol_ResizeGripHovered, hovered.bg_fill},
        {ImGuiCol_ResizeGripActive, active.bg_fill},
        {ImGuiCol_Tab, inactive.bg_fill},
        {ImGuiCol_TabHovered, hovered.bg_fill},
        {ImGuiCol_TabActive, active.bg_fill},
        {ImGuiCol_TabUnfocused, non_interactive.bg_fill},
        {ImGuiCol_TabUnfocusedActive, inactive.bg_fill},
        {ImGuiCol_TableHeaderBg, v.faint_bg_color},
        {ImGuiCol_TableBorderStrong, non_interactive.bg_stroke.color},
        {ImGuiCol_TableBorderLight, non_interactive.bg_stroke.color},
        {ImGuiCol_TableRowBg, kit::TRANSPARENT},
        {ImGuiCol_TableRowBgAlt, v.faint_bg_color},
        {ImGuiCol_TextSelectedBg, v.selection_fill},
        {ImGuiCol_NavHighlight, v.selection_stroke.color},
    };
    // Touches only the slots named in the table; any other slot keeps the colour that style came
    // with.
    for (const auto& [slot, colour] : colours) style.Colors[slot] = to_imgui(colour);
    style.WindowRounding = v.window_rounding;
    style.ChildRounding = v.window_rounding;
    style.PopupRounding = v.menu_rounding;
    // ImGui has one radius for frames in every state, so the inactive widget's radius speaks for
    // all of them, and for grabs and tabs.
    style.FrameRounding = inactive.rounding;
    style.GrabRounding = inactive.rounding;
    style.TabRounding = inactive.rounding;
    style.WindowBorderSize = v.window_stroke.width;
    style.PopupBorderSize = v.window_stroke.width;
    style.FrameBorderSize = inactive.bg_stroke.width;
    style.ItemSpacing = {s.item_x, s.item_y};
    // Widgets of body text are the interaction height high: 8 × 4.5 at 13 points.
    style.FramePadding = {s.button_padding_x, (s.interact_height - s.body_text) / 2};
}

// Makes kind the current theme. Calling it again replaces the whole record under the same id, so
// tokens, kind, input options and spacing cannot drift apart.
void apply_kind(kit::Context& ctx, ThemeKind kind) {
    const Applied applied{Tokens::for_kind(kind), kind, InputOptions{}, Spacing{}};
    shell::set_input_options(applied.input.line_scroll_points, applied.input.zoom_speed);
    ctx.insert_temp(applied_id(), applied);
    // Without an ImGui context there is no style to fill, but the record is stored already, so
    // tokens() and kind() still answer for the new theme.
    if (ImGui::GetCurrentContext() != nullptr) install(visuals_for(kind), applied.spacing, ImGui::GetStyle());
}

// Falls back to Charcoal, so a widget drawn before a theme is applied still gets usable colours.
// The result is a copy and stays valid when the theme changes.
Tokens tokens(kit::Context& ctx) {
    if (const Applied* a = ctx.get_temp<Applied>(applied_id())) return a->tokens;
    return Tokens::for_kind(ThemeKind::Charcoal);
}

// For surfaces that stay dark under a light theme: with Silver or Paper applied, or nothing
// applied, it gives Charcoal's tokens, while a dark theme keeps its own.
Tokens tokens_on_dark(kit::Context& ctx) {
    const Applied* a = ctx.get_temp<Applied>(applied_id());
    if (a && is_dark(a->kind)) return a->tokens;
    return Tokens::for_kind(ThemeKind::Charcoal);
}

// Unlike tokens(), this shows the difference between Charcoal having been applied and nothing
// having been applied.
std::optional<ThemeKind> kind(kit::Context& ctx) {
    if (const Applied* a = ctx.get_temp<Applied>(applied_id())) return a->kind;
    return std::nullopt;
}

kit::TextLayout text_style(kit::Context& ctx, TextStyle style) {
    const Applied* a = ctx.get_temp<Applied>(applied_id());
    // Default spacing gives sizes to text laid out before a theme is applied.
    const Spacing s = a ? a->spacing : Spacing{};
    switch (style) {
        case TextStyle::Small: return {.size = s.small_text, .family = PROPORTIONAL};
        case TextStyle::Body: return {.size = s.body_text, .family = PROPORTIONAL};
        case TextStyle::Button: return {.size = s.button_text, .family = PROPORTIONAL};
        case TextStyle::Heading: return {.size = s.heading_text, .family = SEMIBOLD_FAMILY};
        // Leaves the switch for the return below, which also catches a value outside the enum.
        case TextStyle::Monospace: break;
    }
    return {.size = s.monospace_text, .family = MONOSPACE};
}

// Empty until a theme is applied, so a caller can tell defaults that were set from none at all.
std::optional<InputOptions> input_options(kit::Context& ctx) {
    if (const Applied* a = ctx.get_temp<Applied>(applied_id())) return a->input;
    return std::nullopt;
}

}  // namespace zorva::ui::theme
