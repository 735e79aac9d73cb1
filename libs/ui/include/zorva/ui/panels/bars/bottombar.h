#pragma once
// The bar under the centre view: the view switcher with the sort menu on the left, the
// active photo's rating pill with its flags and the copy/paste-settings buttons in the
// middle, and the current view's own controls on the right.

#include <cstdint>
#include <optional>
#include <string>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/state/enums.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::bottombar {

// Draws the bar along the bottom of `ui` and runs what its controls ask for.
void show(const ViewScope& view, kit::Ui& ui);
// The bar's strip at the bottom of `area`: its 48 points, or all of a lower area.
kit::Rect strip(kit::Context& ctx, kit::Rect area);
// The current view's controls from the right edge of `area` leftwards; the left edge of what
// they took (the area's right edge when nothing).
float right_side(const ViewScope& view, kit::Ui& ui, kit::Rect area, bool narrow);
// The bodies of the sort and click-zoom menus (popups and sub-menus alike).
void sort_menu(const ViewScope& view, kit::Ui& menu);
void click_zoom_menu(const ViewScope& view, kit::Ui& menu);

// ---- geometry and texts ----

// The bar is narrow under 360 points: the click-zoom choice moves into the View menu.
constexpr float NARROW_UNDER = 360;
// The left group shows every view button from 270 points, else the compact View button.
constexpr float FULL_SWITCHER_FROM = 270;
constexpr float PILL_WIDTH = 208;

// Where the rating group goes between the left and right groups: its left edge and whether
// the copy and gear buttons join the pill; none when there is no room for the pill.
struct RatingPlace {
    float x0 = 0;
    bool full = false;
    bool operator==(const RatingPlace&) const = default;
};
// `copy_width` is the copy button's width (bw); `centre_x` the bar's centre.
std::optional<RatingPlace> rating_place(float centre_x, float left_limit, float right_limit, float copy_width);
// The copy button's width for a label `label_width` wide: max(label + 24, 136).
float copy_width(float label_width);

// The thumbnail size for a pointer at `x` over the slider [left, left + width]: 90 to 480.
float thumb_size_at(float left, float width, float x);
// The slider handle's centre for a size.
float thumb_handle_x(float left, float width, float thumb_size);

// "Fit", "Fill" or the rounded percent with "%" (English; translated when drawn).
std::string zoom_label(const state::Zoom& zoom);
// "Click 2:1" for 200 in English, the ratio composed per language.
std::string click_zoom_label(i18n::Locale language, std::uint32_t click_zoom);

}  // namespace zorva::ui::panels::bottombar
