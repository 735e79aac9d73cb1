#pragma once
// The title bar along the top of the main window: panel and navigation buttons, the in-window
// menu bar, the search field in the middle, the filter button, the status and action icons
// and the appearance button; where the window has no system title bar, also the handle that
// moves and zooms the window.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/state/enums.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
struct WindowOps;
}
namespace zorva::ui::state {
struct AppSettings;
}

namespace zorva::ui::panels::topbar {

// Draws the bar over the whole of `ui` and runs what its controls ask for.
void show(ZorvaApp& app, kit::Ui& ui);
// The drawn title bar's handle over `panel`: a double click outside `search` zooms the
// window, a drag that starts on the bar itself moves it; nothing in full screen (`fullscreen`). Interacted
// with after the bar's controls, which keep their own presses.
void window_handle(const WindowOps& window, bool fullscreen, kit::Ui& ui, kit::Rect panel, kit::Rect search);

// ---- geometry and texts ----

// 10 points without the drawn title bar; with it 78, or 16 in full screen.
float left_margin(bool drawn_title_bar, bool fullscreen);
// The search field's width between the inner edges `left` and `right`; with the in-window
// menu bar (`menu_width`, none under a native one) it keeps clear of it.
float search_width(float left, float right, std::optional<float> menu_width);
// "Filter bar — {n} active filter{s}", or "Filter bar" for none.
std::string filter_hover(std::size_t chips);
// The cloud button's text for the changes not yet on disk (count, reason), if any.
std::string cloud_hover(const std::optional<std::pair<std::size_t, std::string>>& unsaved);
// "Import Photos…", with " (" + shortcut + ")" when one is bound.
std::string import_hover(const std::optional<std::string>& shortcut);
// The appearance mode's name ("Sync with System", "Dark Mode", "Light Mode") and icon.
std::string_view appearance_name(state::AppearanceMode mode);
icons::Icon appearance_icon(state::AppearanceMode mode);
// The theme in effect: the dark or light choice by the mode and the system's answer
// (true dark, false light, none: not known, counted as not light).
theme::ThemeKind theme_in_effect(const state::AppSettings& settings, std::optional<bool> system_dark);
// The favourite themes in the menu's two groups: dark kinds, then light kinds, in kind order.
std::pair<std::vector<theme::ThemeKind>, std::vector<theme::ThemeKind>> favourite_groups(
    const std::vector<std::string>& favorites);

}  // namespace zorva::ui::panels::topbar
