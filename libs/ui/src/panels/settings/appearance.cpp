// The Appearance section: the mode choice and the two theme cards, each setting its family's
// variant and the favourite themes the top bar's menu offers.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/panels/settings/appearance.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

using state::AppearanceMode;
using state::DarkTheme;
using state::LightTheme;

// Draws the mode choice and the light and dark theme cards from the settings record and writes
// each click straight back into it. appearance() handles the mode first, then asks light_in_effect
// which family applies and hands the answer to theme_card for both families. A card draws a
// preview and one row per variant: the radio writes the family's variant, and favourite_star edits
// the single favourites list both cards share. The cards stand side by side when there is room and
// are stacked otherwise.
constexpr float CARD_ROW_HEIGHT = 24, STAR_BUTTON = 24;

// translated
constexpr Choice<AppearanceMode> MODES[] = {
    {AppearanceMode::Auto, "Sync with System"}, {AppearanceMode::Dark, "Dark Mode"}, {AppearanceMode::Light, "Light Mode"}};

// translated
constexpr std::string_view CARD_TITLES[] = {"Light Theme", "Dark Theme"};

// The order here is the order of the rows on the card, and the first entry is the preview
// theme_card falls back to.
constexpr std::pair<LightTheme, theme::ThemeKind> LIGHT_VARIANTS[] = {{LightTheme::Silver, theme::ThemeKind::Silver},
                                                                      {LightTheme::Paper, theme::ThemeKind::Paper}};
constexpr std::pair<DarkTheme, theme::ThemeKind> DARK_VARIANTS[] = {{DarkTheme::Charcoal, theme::ThemeKind::Charcoal},
                                                                    {DarkTheme::Midnight, theme::ThemeKind::Midnight}};

std::string_view display_name(theme::ThemeKind kind) {
    // translated
    static constexpr std::string_view NAMES[] = {"Charcoal", "Midnight", "Silver", "Paper"};
    // The enum's value is the index, so the names must stay in the enumerators' order, and a new
    // kind needs a name here before it can be drawn.
    return NAMES[static_cast<std::size_t>(kind)];
}

// Lays the text out first, because the space taken is the laid-out size. The same rectangle is
// then registered as a Label, so the painted text also exists as a widget.
void card_text(kit::Ui& ui, std::string_view text, const kit::TextLayout& layout, kit::Color32 colour) {
    const kit::Galley g = kit::Galley::layout(text, layout);
    const kit::Rect r = ui.allocate_space(g.size());
    ui.painter().galley(r.min, g, colour);
    kit::note_drawn(text);
    ui.ctx().register_widget({ui.next_auto_id(), kit::Role::Label, std::string(text), std::nullopt, false, true, std::nullopt, r});
}

// The star toggle of one theme: shown on a favourite or a hovered row, its place kept.
void favourite_star(kit::Ui& ui, theme::ThemeKind kind, bool row_hovered, std::vector<std::string>& favorites,
                    const theme::Tokens& t) {
    // The theme's settings text is what the favourites list stores, so the star compares and edits
    // by that text and not by the enum's value.
    const std::string id(state::theme_text(kind));
    const bool favourite = std::ranges::find(favorites, id) != favorites.end();
    const auto [rect, r] = ui.allocate_exact_size({STAR_BUTTON, STAR_BUTTON}, kit::Sense::click_only());
    // A hidden star stops here: its space is already taken, but it registers no widget and a click
    // on it changes nothing.
    if (!favourite && !row_hovered) return;
    kit::Context& ctx = ui.ctx();
    const std::string_view hover = i18n::tr(favourite ? "Remove from favorites" : "Add to favorites");
    // The theme's name is part of the label because the stars would otherwise read alike, as in
    // "Add to favorites: Paper".
    const std::string label = fmt::format("{}: {}", hover, i18n::tr(display_name(kind)));
    ctx.register_widget({r.id, kit::Role::Button, label, std::nullopt, favourite, r.enabled, std::nullopt, rect});
    widgets::register_widget(ctx, "button:themeFavorite-" + id, rect);
    const kit::Rect star = rect.shrink(4);
    if (favourite)
        icons::paint_with(ui.painter(), star, icons::Icon::StarFilled, t.accent);
    else
        icons::paint_with(ui.painter(), star, icons::Icon::Star, t.text_weak);
    ui.on_hover_text(r, hover);
    // The star was painted from the state before this click, so the changed icon appears in the
    // next frame.
    if (!r.clicked() && !r.activated()) return;
    // Removing drops every copy of the id, while adding appends, so the list keeps the order in
    // which themes were starred.
    if (favourite)
        std::erase(favorites, id);
    else
        favorites.push_back(id);
}

}  // namespace

// With Auto and no answer from the system, an empty optional does not equal false, so the dark
// family applies.
bool light_in_effect(AppearanceMode mode, std::optional<bool> system_dark) {
    return mode == AppearanceMode::Light || (mode == AppearanceMode::Auto && system_dark == false);
}

template <class Family>
void theme_card(kit::Ui& ui, float width, std::string_view title, std::span<const std::pair<Family, theme::ThemeKind>> variants,
                Family& current, bool in_use, std::vector<std::string>& favorites, const theme::Tokens& t) {
    // The content follows the card's width within limits: a width of 214 gives 196, 100 gives the
    // floor of 120, and 300 gives the cap of 240.
    const float content = std::clamp(width - 18, 120.0f, 240.0f);
    const kit::FrameStyle style{.inner_margin = 8, .rounding = 6, .fill = t.row, .stroke = {1, in_use ? t.accent : t.field_border}};
    ui.frame(style, [&](kit::Ui& card) {
        // A space of no height holds the card at the content's width even when its rows are
        // shorter.
        card.allocate_space({content, 0});
        card.horizontal([&](kit::Ui& header) {
            card_text(header, i18n::tr(title), {.size = 12, .family = theme::SEMIBOLD_FAMILY}, t.text);
            if (in_use) card_text(header, i18n::tr("In Use"), {.size = 11, .family = kit::PROPORTIONAL_FAMILY}, t.accent);
        });
        // The variants must not be empty, since front() is read before the search. The first one
        // is previewed if none matches the current setting.
        theme::ThemeKind shown = variants.front().second;
        for (const auto& [variant, kind] : variants)
            if (variant == current) shown = kind;
        theme_preview(card, shown, content);
        const std::optional<kit::Pos2> pointer = card.ctx().input().pointer();
        for (const auto& [variant, kind] : variants) {
            const kit::Pos2 top = card.cursor();
            // The row's area is worked out before the row is drawn, because the star inside it
            // needs to know whether the pointer is over the row. Without a pointer, no row counts
            // as hovered.
            const kit::Rect hover_zone{top, {top.x + card.available_width(), top.y + CARD_ROW_HEIGHT}};
            const bool hovered = pointer && hover_zone.contains(*pointer);
            card.horizontal([&](kit::Ui& line) {
                // The row's start is kept to place the star: with a content width of 196 its left
                // edge is aimed at start.x + 172. If the radio's text already reaches past that,
                // the added space is 0 and the star follows the text.
                const kit::Pos2 start = line.cursor();
                const std::string name = fmt::format("radio:theme-{}", state::theme_text(kind));
                // This writes through to the settings record. The preview above is already drawn,
                // so it shows the new variant in the next frame.
                if (widgets::radio(line, name, i18n::tr(display_name(kind)), variant == current, t)) current = variant;
                // The star sits at the row's right end.
                line.add_space(std::max(0.0f, start.x + content - STAR_BUTTON - line.cursor().x));
                favourite_star(line, kind, hovered, favorites, t);
            });
        }
    });
}

// The template's body is in this source file, so other files can link only to the families
// instantiated here. A third family would need its own line.
template void theme_card<LightTheme>(kit::Ui&, float, std::string_view, std::span<const std::pair<LightTheme, theme::ThemeKind>>,
                                     LightTheme&, bool, std::vector<std::string>&, const theme::Tokens&);
template void theme_card<DarkTheme>(kit::Ui&, float, std::string_view, std::span<const std::pair<DarkTheme, theme::ThemeKind>>,
                                    DarkTheme&, bool, std::vector<std::string>&, const theme::Tokens&);

void appearance(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    auto& settings = scope.state.settings;
    std::optional<bool> system_dark;
    // The service is optional: without it system_dark stays empty, which light_in_effect takes as
    // not light.
    if (scope.services.dark_appearance) system_dark = scope.services.dark_appearance();
    heading(ui, tokens, "Appearance");
    card_text(ui, i18n::tr("Appearance Mode"), {.size = 13, .family = kit::PROPORTIONAL_FAMILY}, tokens.text_dim);
    choices(ui, "settingsAppearance", std::span(MODES), settings.appearance_mode);
    ui.add_space(4);
    // Worked out after the mode buttons are drawn, so that a mode picked in this frame already
    // moves the "In Use" mark.
    const bool light = light_in_effect(settings.appearance_mode, system_dark);
    const float width = ui.available_width();
    const auto light_card = [&](kit::Ui& u, float w) {
        theme_card<LightTheme>(u, w, CARD_TITLES[0], std::span(LIGHT_VARIANTS), settings.light_theme, light, settings.favorite_themes, tokens);
    };
    const auto dark_card = [&](kit::Ui& u, float w) {
        // The dark card gets the negation, so exactly one of the two cards is marked as in use.
        theme_card<DarkTheme>(u, w, CARD_TITLES[1], std::span(DARK_VARIANTS), settings.dark_theme, !light, settings.favorite_themes, tokens);
    };
    if (width < 440) {
        light_card(ui, width);
        dark_card(ui, width);
    } else {
        // Rounding down keeps the cards on whole widths: both 440 and 441 give 214, with the
        // second card starting 226 to the right of the first.
        const float each = std::floor((width - 12) / 2);
        // The cursor is read once before either child is drawn, so both cards start at the same
        // height.
        const kit::Pos2 at = ui.cursor();
        const float bottom = ui.max_rect().max.y;
        ui.child_at(kit::Rect{at, {at.x + each, bottom}}, kit::Direction::TopDown, [&](kit::Ui& c) { light_card(c, each); });
        ui.child_at(kit::Rect{{at.x + each + 12, at.y}, {at.x + 2 * each + 12, bottom}}, kit::Direction::TopDown,
                    [&](kit::Ui& c) { dark_card(c, each); });
    }
    ui.add_space(2);
}

}  // namespace zorva::ui::panels::settings
