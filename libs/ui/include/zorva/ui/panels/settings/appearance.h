#pragma once
// The Appearance section of the Interface tab: the appearance mode, one card per theme
// family with a painted miniature of the main window, and the favourite themes.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/state/enums.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::settings {

// One painted shape of the miniature, in window points.
struct PreviewShape {
    enum class Kind : std::uint8_t { Fill, Outline, Circle, Line, Triangle };
    Kind kind = Kind::Fill;
    kit::Rect rect;               // Fill, Outline
    float radius = 0;             // corner radius, or the circle's
    kit::Color32 colour;
    std::vector<kit::Pos2> points;  // Circle: its centre; Line: the open polyline; Triangle: three corners
};

// min(round(width × 0.56), 130).
float preview_height(float width);
// The miniature of `kind` over `rect`, in painting order.
std::vector<PreviewShape> preview_shapes(theme::ThemeKind kind, kit::Rect rect);
// Allocates `width` × preview_height(width) and paints the miniature of `kind` in it.
void theme_preview(kit::Ui& ui, theme::ThemeKind kind, float width);

// Whether light is in effect: the light mode, or following a system that says it is light.
bool light_in_effect(state::AppearanceMode mode, std::optional<bool> system_dark);

// One theme family's card, `width` wide: its miniature of the current variant, a radio row
// per variant (setting `current`) and the favourite stars (editing `favorites`).
template <class Family>
void theme_card(kit::Ui& ui, float width, std::string_view title,
                std::span<const std::pair<Family, theme::ThemeKind>> variants, Family& current, bool in_use,
                std::vector<std::string>& favorites, const theme::Tokens& tokens);

// The whole section, at the top of the Interface tab.
void appearance(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);

}  // namespace zorva::ui::panels::settings
