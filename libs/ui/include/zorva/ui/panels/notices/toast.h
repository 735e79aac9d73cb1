#pragma once
// The toast: one short message at a time over the central view, fading out over its last
// quarter second, tinted when it reports a colour label.

#include <array>
#include <cstdint>
#include <optional>

namespace zorva::ui {
struct FrameGeometry;
}
namespace zorva::ui::kit {
class Context;
}
namespace zorva::ui::state {
struct UiState;
}

namespace zorva::ui::panels::toast {

// How long a short notice stays, in seconds: the toasts commands and menus show.
inline constexpr double SHORT_SECONDS = 1.4;

// Paints the UI state's toast over the frame's canvas, or clears it once expired at the input
// time `now`; after everything else in the frame.
void show(state::UiState& state, const FrameGeometry& geometry, kit::Context& kit, double now);

// The fade at `clock` of a toast ending at `expiry`: 1, falling to 0 over the last 0.25 s.
float fade(double expiry, double clock);
// Background and text colours (RGBA) of a toast with that label (none: untinted) at a fade;
// `text` is the theme's text colour.
struct Colors {
    std::array<std::uint8_t, 4> back, text;
};
Colors colors(std::optional<std::uint8_t> label, std::array<std::uint8_t, 3> text, float fade);

}  // namespace zorva::ui::panels::toast
