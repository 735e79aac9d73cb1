#pragma once
// The mask-effect drop-down of the selected mask: its row ("Effect" and the matching preset),
// the menu that searches, previews on hover and applies the library's presets, the context
// menu of a preset row with its group menu, and the texts they share (a preset's one-line
// summary, the fields' labels, the single-line form of a name).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/right/tools_scope.h"

namespace zorva::develop::settings {
struct Mask;
}
namespace zorva::engine::cmd::mask_effects {
struct MaskEffect;
}

namespace zorva::ui::panels::mask_effects {

using engine::cmd::mask_effects::MaskEffect;

// What the menu keeps between frames, in the toolkit's memory under MENU_STATE. The effect
// row stores the empty value at every opening.
struct MenuState {
    std::optional<std::size_t> highlight;  // into the frame's rows
    std::string search;
    bool focused = false;  // the search field was given the keyboard
    friend bool operator==(const MenuState&, const MenuState&) = default;
};
inline constexpr std::string_view MENU_STATE = "maskEffectMenuState";

// The favourites section's title (translated where it is shown).
inline constexpr std::string_view FAVORITES = "★ Favorites";

struct MenuRow {
    std::string group;  // the header above it; empty for ungrouped presets
    std::string name;
    std::string widget;  // "maskEffectFav:" or "maskEffect:" and the name
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// The rows for `search`: with a blank search the favourites by name, then every group in menu
// order; otherwise the presets whose name or group holds the lower-cased search.
std::vector<MenuRow> menu_rows(const std::vector<MaskEffect>& effects, std::string_view search);

// The arrow keys and Enter over `count` rows.
struct KeyStep {
    std::optional<std::size_t> highlight;
    bool moved = false;                // an arrow key moved the highlight
    std::optional<std::size_t> chosen;  // Enter's row
};
KeyStep menu_keys(std::optional<std::size_t> highlight, std::size_t count, bool down, bool up, bool enter);

// The menu's body for the selected `mask`; `current` names the preset its settings match.
void menu(const panels::ToolsScope& scope, kit::Ui& ui, const develop::settings::Mask& mask, const std::optional<std::string>& current);

// Applies preset `name` with `params` ("name" set to it); a failure is shown as the error
// toast, a success takes over the brush values the preset carries.
void apply(const ViewScope& scope, kit::Context& ctx, std::string_view name, nlohmann::json params);

// "Exposure +0.50 · Shadows −10", "Color 210°/35", "No change".
std::string summary(const MaskEffect& effect);
// The English label of a mask-effect field; empty for any other name.
std::string_view field_label(std::string_view field);
// The name with every run of white space one space, none at the ends.
std::string display_name(std::string_view name);

// "Effect" with a drop-down naming the matching preset ("Custom" for none) that opens `menu`.
void effect_row(const panels::ToolsScope& scope, kit::Ui& ui, const develop::settings::Mask& mask);
// The context menu of preset `name`'s row.
void row_menu(const ViewScope& scope, kit::Ui& ui, const develop::settings::Mask& mask, std::string_view name, bool favorite);
// The groups presets `names` can move to, "None" and "New Group…".
void group_menu(const ViewScope& scope, kit::Ui& ui, const std::vector<std::string>& names);

}  // namespace zorva::ui::panels::mask_effects
