/*
 * Checks the colours and sizes of each theme, from the raw tokens to the style the toolkit draws
 * with. Tokens are compared with a golden text file, then with the visuals derived from them, and
 * finally with ImGui's own style after apply_kind. Applying a kind stores it in a kit context,
 * from which tokens, kind and input options are read back, so those tests make a fresh context.
 * Colours are premultiplied by their alpha, which matters only for the translucent ones.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "imgui_headless.h"
#include "quarn/ui/theme/palette.h"
#include "zorva/ui/theme/theme.h"

namespace {

using namespace zorva::ui::theme;
using zorva::ui::kit::Color32;
using zorva::ui::kit::Context;

// Writes the colour as in the golden table. The buffer fits exactly: "#", six digits and the
// terminating zero make 8. Alpha is left out, so callers that care check it separately.
std::string hex(Color32 c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
    return s;
}

// Ties a name in the golden file to the token it stands for, through a pointer to member, so one
// loop can check every colour in every kind.
struct Field {
    const char* name;
    Color32 Tokens::* member;
};
// A new colour token needs a row here and a line in the golden file; the row count at the end of
// the test fails if only one of them is added.
constexpr Field FIELDS[] = {
    {"panel", &Tokens::panel}, {"panel_dark", &Tokens::panel_dark}, {"inset", &Tokens::inset},
    {"sunken", &Tokens::sunken}, {"bar_edge", &Tokens::bar_edge}, {"divider", &Tokens::divider},
    {"row", &Tokens::row}, {"field", &Tokens::field}, {"field_border", &Tokens::field_border},
    {"control", &Tokens::control}, {"control_border", &Tokens::control_border},
    {"control_hover", &Tokens::control_hover}, {"control_pressed", &Tokens::control_pressed},
    {"selected", &Tokens::selected}, {"text", &Tokens::text}, {"text_dim", &Tokens::text_dim},
    {"text_weak", &Tokens::text_weak}, {"text_disabled", &Tokens::text_disabled}, {"icon", &Tokens::icon},
    {"track", &Tokens::track}, {"knob", &Tokens::knob}, {"knob_hover", &Tokens::knob_hover},
    {"accent", &Tokens::accent}, {"star", &Tokens::star}, {"text_strong", &Tokens::text_strong},
    {"danger", &Tokens::danger}, {"warning", &Tokens::warning},
};

TEST(ThemeTokens, EveryKindMatchesTheGoldenTable) {
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/theme_tokens.txt");
    ASSERT_TRUE(in) << "golden table missing";
    std::size_t rows = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with "#" are skipped and don't count as rows.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name;
        words >> name;
        const Field* field = nullptr;
        for (const Field& f : FIELDS)
            if (name == f.name) field = &f;
        // Has to be an ASSERT: the pointer is dereferenced just below, and an unknown name leaves
        // it null.
        ASSERT_NE(field, nullptr) << name;
        for (ThemeKind kind : ALL_KINDS) {
            std::string want;
            // The columns after the name are read in the order of ALL_KINDS, so reordering the
            // kinds means reordering the file. A missing column leaves the word empty and fails
            // the comparison.
            words >> want;
            const Color32 got = Tokens::for_kind(kind).*(field->member);
            EXPECT_EQ(hex(got), want) << name << " of kind " << int(kind);
            EXPECT_EQ(got.a, 255) << name << ": token colours are opaque";
        }
        ++rows;
    }
    EXPECT_EQ(rows, std::size(FIELDS)) << "every colour token is in the golden table";
    for (ThemeKind kind : ALL_KINDS) {
        const Tokens t = Tokens::for_kind(kind);
        // This colour and the sizes below aren't in the golden file; they are the same in every
        // kind.
        EXPECT_EQ(t.alert_tint, Color32::from_rgba_premultiplied(97, 14, 21, 110));
        const float sizes[] = {t.top_bar_height, t.bottom_bar_height, t.wide_extent, t.tool_strip_width,
                               t.slider_height, t.small_extent, t.medium_extent};
        EXPECT_EQ(std::vector<float>(std::begin(sizes), std::end(sizes)),
                  (std::vector<float>{42, 48, 270, 48, 45, 57, 166}));
    }
    EXPECT_TRUE(is_dark(ThemeKind::Charcoal) && is_dark(ThemeKind::Midnight));
    EXPECT_FALSE(is_dark(ThemeKind::Silver) || is_dark(ThemeKind::Paper));
}

// Each channel, alpha included, is multiplied, rounded to the nearest whole number and held at
// 255. For the panel's 45, × 1.06 = 47.7 gives 48 (0x30) and × 1.15 = 51.75 gives 52 (0x34).
TEST(ThemeTokens, ScaledColoursRoundEachPremultipliedChannel) {
    const Tokens c = Tokens::for_kind(ThemeKind::Charcoal);
    struct Case {
        const char* name;
        Color32 got, want;
    };
    const Case cases[] = {
        {"section_hover", scaled(c.panel, 1.06f), Color32{0x30, 0x30, 0x30, 255}},
        {"flyout_tile", scaled(c.panel, 1.15f), Color32{0x34, 0x34, 0x34, 255}},
        {"flyout_hover", scaled(c.control_hover, 0.8f), Color32{46, 46, 46, 204}},
        {"star_highlight", scaled(c.control_hover, 0.7f), Color32{41, 41, 41, 179}},
        {"capped", scaled(Tokens::for_kind(ThemeKind::Paper).field, 1.2f), Color32{255, 255, 255, 255}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.got, k.want);
    }
}

// The tokens fall back to Charcoal while kind stays empty, so a caller can still tell "nothing
// applied" from "Charcoal applied".
TEST(ThemeApply, AContextWithoutAThemeGivesCharcoal) {
    Context ctx;
    EXPECT_EQ(tokens(ctx), Tokens::for_kind(ThemeKind::Charcoal));
    EXPECT_EQ(kind(ctx), std::nullopt);
}

TEST(ThemeApply, TheAppliedKindIsReadBackAndReplacedByTheNext) {
    Context ctx;
    apply_kind(ctx, ThemeKind::Paper);
    EXPECT_EQ(hex(tokens(ctx).panel), "#fafafa");
    EXPECT_EQ(hex(tokens(ctx).accent), "#0a62d0");
    EXPECT_EQ(kind(ctx), ThemeKind::Paper);
    // Applying a kind also stores the scroll and zoom settings, which are absent from a context
    // until then or this ASSERT would prove nothing about apply_kind.
    const auto input = input_options(ctx);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->line_scroll_points, 100);
    EXPECT_FLOAT_EQ(input->zoom_speed, 0.002f);
    // A second call replaces the first completely; nothing of Paper may be left in the tokens.
    apply_kind(ctx, ThemeKind::Midnight);
    EXPECT_EQ(tokens(ctx), Tokens::for_kind(ThemeKind::Midnight));
    EXPECT_EQ(kind(ctx), ThemeKind::Midnight);
}

// Marks on a surface that is dark in every theme (the black band under a thumbnail's stars,
// the filmstrip's fixed dark strip) must be light under every theme: a light theme's own texts
// and stars are dark and vanish there.
TEST(ThemeApply, MarksOnDarkSurfacesAreLightInEveryTheme) {
    // The weights add up to 1000, so the result runs from 0 for black to 255 for white; 150 is the
    // least brightness accepted for a mark.
    const auto luma = [](Color32 c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; };
    for (const ThemeKind k : ALL_KINDS) {
        Context ctx;
        apply_kind(ctx, k);
        const Tokens t = tokens_on_dark(ctx);
        if (is_dark(k)) EXPECT_EQ(t, tokens(ctx)) << "a dark theme keeps its own";
        for (const Color32 mark : {t.text, t.star, t.text_strong, t.text_dim})
            EXPECT_GE(luma(mark), 150) << static_cast<int>(k) << " " << hex(mark);
    }
}

// 60% of 255 is 153, the alpha in both rows. The colour channels are already multiplied by the
// same share, so none of them can exceed 153.
TEST(ThemeVisuals, SelectionFillIsTheAccentPremultipliedAtSixtyPercent) {
    EXPECT_EQ(visuals_for(ThemeKind::Charcoal).selection_fill, (Color32{1, 61, 133, 153}));
    EXPECT_EQ(visuals_for(ThemeKind::Silver).selection_fill, (Color32{6, 59, 125, 153}));
}

TEST(ThemeVisuals, OverridesOnTopOfTheStockLookOfTheKindsMode) {
    for (ThemeKind kind : ALL_KINDS) {
        SCOPED_TRACE(int(kind));
        const bool dark = is_dark(kind);
        const Tokens t = Tokens::for_kind(kind);
        const Visuals v = visuals_for(kind);
        // The kind's own mode gives the base look, and the other mode is kept at hand to show
        // below that the two weren't mixed up.
        const Visuals stock = dark ? Visuals::stock_dark() : Visuals::stock_light();
        const Visuals other = dark ? Visuals::stock_light() : Visuals::stock_dark();
        EXPECT_EQ(v.dark_mode, dark);
        EXPECT_EQ(v.override_text_color, t.text_dim);
        EXPECT_EQ(v.window_shadow.color.a, dark ? 160 : 60);
        EXPECT_EQ(v.popup_shadow.color.a, dark ? 140 : 50);
        EXPECT_EQ(v.window_shadow.offset_y, 8);
        EXPECT_EQ(v.popup_shadow.blur, 16);
        EXPECT_EQ(v.faint_bg_color, t.row);
        EXPECT_EQ(v.extreme_bg_color, t.field);
        EXPECT_EQ(v.window_fill, t.panel);
        // One fill for each widget state in index order; the last state, open, reuses the hover
        // fill.
        const Color32 fills[] = {t.panel, t.control, t.control_hover, t.control_pressed, t.control_hover};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(v.widgets[i].bg_fill, fills[i]) << i;
            EXPECT_EQ(v.widgets[i].weak_bg_fill, fills[i]) << i;
            EXPECT_EQ(v.widgets[i].rounding, 4) << i;
            EXPECT_EQ(v.widgets[i].fg_stroke.color, t.text_dim) << i;
        }
        EXPECT_EQ(v.widgets[0].bg_stroke.color, t.divider);
        EXPECT_EQ(v.widgets[1].bg_stroke.color, t.control_border);
        // Hovered, active and open borders stay the stock ones of the kind's own mode.
        for (std::size_t i = 2; i < 5; ++i) {
            EXPECT_EQ(v.widgets[i].bg_stroke, stock.widgets[i].bg_stroke) << i;
            // The stock borders of the two modes differ, so a light kind built on the dark base
            // would be caught here.
            EXPECT_NE(v.widgets[i].bg_stroke.color, other.widgets[i].bg_stroke.color) << i;
        }
    }
}

TEST(ThemeVisuals, ThePaletteChangesOnlyFillsRadiusAndBorder) {
    Visuals v = Visuals::stock_dark();
    const Visuals before = v;
    // Five different colours, so a palette entry applied to the wrong state can't go unnoticed.
    const quarn::ui::theme::WidgetPalette palette{{Color32{1, 1, 1, 255}, Color32{2, 2, 2, 255}, Color32{3, 3, 3, 255},
                                                   Color32{4, 4, 4, 255}, Color32{5, 5, 5, 255}}};
    palette.apply_to(v.widgets, 7, {2, Color32{9, 9, 9, 255}});
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v.widgets[i].bg_fill, palette.colors[i]);
        EXPECT_EQ(v.widgets[i].weak_bg_fill, palette.colors[i]);
        EXPECT_EQ(v.widgets[i].rounding, 7);
        EXPECT_EQ(v.widgets[i].bg_stroke, (Stroke{2, Color32{9, 9, 9, 255}}));
        EXPECT_EQ(v.widgets[i].fg_stroke, before.widgets[i].fg_stroke);
    }
    // With the widgets put back, the whole struct must equal the copy taken before, which shows
    // that apply_to touched nothing outside them.
    v.widgets = before.widgets;
    EXPECT_EQ(v, before);
}

TEST(ThemeApply, TheToolkitsStyleTakesTheColoursWithoutConversion) {
    // ImGui keeps its style in the current context, so one has to exist before apply_kind writes
    // to it and GetStyle reads it.
    zorva_ui_test::Headless headless;
    Context ctx;
    for (ThemeKind kind : ALL_KINDS) {
        SCOPED_TRACE(int(kind));
        apply_kind(ctx, kind);
        const Tokens t = Tokens::for_kind(kind);
        const ImGuiStyle& style = ImGui::GetStyle();
        // ImGui stores style colours as floats. Packing them back rounds to the nearest byte, so a
        // channel that went in as n/255 comes out as n and exact comparison works. The tokens used
        // here are opaque, so their premultiplied and straight values are the same.
        const auto u32 = [&style](ImGuiCol c) { return ImGui::ColorConvertFloat4ToU32(style.Colors[c]); };
        EXPECT_EQ(u32(ImGuiCol_WindowBg), t.panel.to_imgui());
        EXPECT_EQ(u32(ImGuiCol_Text), t.text_dim.to_imgui());
        EXPECT_EQ(u32(ImGuiCol_Border), t.control_border.to_imgui());
        EXPECT_EQ(u32(ImGuiCol_FrameBg), t.field.to_imgui());
        EXPECT_EQ(u32(ImGuiCol_ButtonHovered), t.control_hover.to_imgui());
        EXPECT_EQ(style.WindowRounding, 6);
        EXPECT_EQ(style.PopupRounding, 6);
        EXPECT_EQ(style.FrameRounding, 4);
        EXPECT_EQ(style.ItemSpacing.x, 6);
        EXPECT_EQ(style.ItemSpacing.y, 4);
        EXPECT_EQ(style.FramePadding.x, 8);
        EXPECT_EQ(style.FramePadding.y, 4.5f);
    }
}

}  // namespace
