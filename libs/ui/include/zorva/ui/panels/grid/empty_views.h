#pragma once
// What a view shows when it has nothing to show: a centred two-line message, a fuller
// empty screen with action buttons, and the screen of a library with no photos of its own.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/ui/kit/ui.h"

namespace zorva::engine {
class Session;
}
namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::state {
struct UiState;
}
namespace zorva::ui::panels::grid {
struct GridScope;
}

namespace zorva::ui::panels {

namespace empty_message {
// The translated `title` and `hint`, each on one line, centred in `rect`.
void show(kit::Ui& ui, kit::Rect rect, std::string_view title, std::string_view hint);
}  // namespace empty_message

namespace empty_state {

// One button of an empty screen.
struct EmptyAction {
    std::string_view command;  // run when clicked
    std::string_view label;    // English
    std::string_view id;       // its name in the widget registry
};

// Where the blocks of the screen go.
struct Placement {
    float top = 0;                  // of the title
    float buttons_top = 0;          // of the first button (or where it would be)
    bool column = false;            // the buttons stacked
    std::vector<kit::Rect> buttons;  // one per action
    float hint_top = 0;
};
// The placement for text blocks of the given heights and buttons of the given widths.
Placement place(kit::Rect rect, float title_height, float explanation_height, std::optional<float> hint_height,
                std::span<const float> button_widths);

// Draws the screen; the command of the action clicked this frame (the last one when several).
std::optional<std::string_view> show(kit::Ui& ui, kit::Rect rect, std::string_view title,
                                     std::string_view explanation, const std::optional<std::string>& hint,
                                     std::span<const EmptyAction> actions);

}  // namespace empty_state

namespace empty_library {

// The two actions of the screen, in order.
std::span<const empty_state::EmptyAction> actions();
// The hint line, with the import shortcut when one is bound.
std::string hint(const std::map<std::string, std::string>& keymap, bool mac);
// Whether the screen applies: not in Recently Deleted nor a browsed folder; else when no
// photo of the catalog is the library's own (neither deleted nor Local).
bool shown(const engine::Session& session);
// Draws the screen and runs a clicked action (an error becomes the error toast).
void show(const grid::GridScope& scope, kit::Ui& ui, kit::Rect rect);
// At start-up: an empty library opens on the photo grid (a square grid stays) with the
// sidebar shown.
void open_on_empty_library(const engine::Session& session, state::UiState& state);

}  // namespace empty_library

}  // namespace zorva::ui::panels
