#pragma once
// The four themes: the theme tokens every panel and widget draws with, and the overrides of
// the GUI toolkit's own style that make its stock widgets match. The current tokens live in
// the toolkit context's temporary memory; widgets read them each frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zorva/ui/theme/fonts.h"
#include "zorva/ui/theme/widget_visuals.h"
#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/galley.h"

namespace zorva::ui::theme {

using kit::Color32;
using kit::Stroke;

enum class ThemeKind : std::uint8_t { Charcoal = 0, Midnight = 1, Silver = 2, Paper = 3 };

inline constexpr std::array<ThemeKind, 4> ALL_KINDS{ThemeKind::Charcoal, ThemeKind::Midnight, ThemeKind::Silver,
                                                    ThemeKind::Paper};
constexpr bool is_dark(ThemeKind kind) { return static_cast<std::uint8_t>(kind) < 2; }

// A font of the named family "semibold" at a size (see the UI fonts).
struct FontId {
    float size = 13;
    bool semibold = true;
    bool operator==(const FontId&) const = default;
};
constexpr std::string_view family_of(FontId id) { return id.semibold ? SEMIBOLD_FAMILY : PROPORTIONAL; }

struct Tokens {
    Color32 panel, panel_dark, inset, sunken, bar_edge, divider, row, field, field_border, control, control_border,
        control_hover, control_pressed, selected, text, text_dim, text_weak, text_disabled, icon, track, knob, knob_hover,
        accent, star, text_strong, danger, warning;
    Color32 alert_tint;
    float top_bar_height = 0, bottom_bar_height = 0, wide_extent = 0, tool_strip_width = 0, slider_height = 0,
          small_extent = 0, medium_extent = 0;

    static Tokens for_kind(ThemeKind kind);
    static FontId semibold(float size) { return {size, true}; }
    bool operator==(const Tokens&) const = default;
};

struct Shadow {
    float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
    Color32 color;
    bool operator==(const Shadow&) const = default;
};

// The toolkit's visuals: what the theme sets and what maps onto the toolkit's own style.
struct Visuals {
    bool dark_mode = true;
    std::optional<Color32> override_text_color;
    Shadow window_shadow, popup_shadow;
    Stroke window_stroke;
    Stroke selection_stroke;
    Color32 selection_fill;
    Color32 faint_bg_color, extreme_bg_color;
    float window_rounding = 0, menu_rounding = 0;
    Color32 window_fill, panel_fill;
    // Non-interactive, inactive, hovered, active, open.
    std::array<WidgetVisuals, 5> widgets;

    // The toolkit's stock looks.
    static Visuals stock_dark();
    static Visuals stock_light();
    bool operator==(const Visuals&) const = default;
};

// The spacing and text sizes of every style.
struct Spacing {
    float item_x = 6, item_y = 4;
    float button_padding_x = 8, button_padding_y = 3;
    float interact_height = 22;
    float small_text = 11, body_text = 13, button_text = 13, heading_text = 16;
    float monospace_text = 13;  // the toolkit's own size
    float animation_time = 0.08f;
};

enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };

struct InputOptions {
    float line_scroll_points = 100;
    float zoom_speed = 0.002f;
};

// Applies a theme: input options, tokens and kind stored in the context, the toolkit's
// visuals and style (on the current toolkit context, when there is one).
void apply_kind(kit::Context& ctx, ThemeKind kind);

// The theme's visuals for `kind`, as apply_kind installs them.
Visuals visuals_for(ThemeKind kind);
// Maps visuals and spacing onto the toolkit's style.
void install(const Visuals& visuals, const Spacing& spacing, ImGuiStyle& style);

// The tokens stored by the last apply_kind; Charcoal's when none are.
Tokens tokens(kit::Context& ctx);
// The tokens for marks and texts on a surface that is dark in every theme (a black band over a
// picture, a fixed dark strip): a dark theme's own, Charcoal's under a light theme.
Tokens tokens_on_dark(kit::Context& ctx);
// The kind stored by the last apply_kind, if any.
std::optional<ThemeKind> kind(kit::Context& ctx);
// The input options stored by the last apply_kind, if any.
std::optional<InputOptions> input_options(kit::Context& ctx);

// The font of a text style: its family and size as the last apply_kind set them (the
// defaults when none was applied).
kit::TextLayout text_style(kit::Context& ctx, TextStyle style);

// A token colour times `factor`: each of its four channels (alpha too, the colour being
// premultiplied) multiplied, rounded and limited to 255.
Color32 scaled(Color32 c, float factor);

}  // namespace zorva::ui::theme
