#pragma once
// The Overlays section of the Slideshow settings: the identity plate, the rating stars, up to
// sixteen text overlays and the watermark. Each edit is sent as a partial "slideshow.overlays"
// patch holding only what changed; a dragged slider changes the session's overlays frame by
// frame and sends once, when let go.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::slideshow::overlay {
struct Placement;
}

namespace zorva::ui::panels::slide_overlays {

using Rgb = std::array<std::uint8_t, 3>;
// The command's parameters for a new value of one control.
using BoolPatch = std::function<nlohmann::json(bool)>;
using NumberPatch = std::function<nlohmann::json(double)>;
using ColourPatch = std::function<nlohmann::json(const nlohmann::json& rgb)>;
using TextPatch = std::function<nlohmann::json(const std::string& text)>;
// Wraps an item's own patch ({"anchor": …}) for its owner ({"identityPlate": {…}}).
using Wrap = std::function<nlohmann::json(nlohmann::json)>;

// The anchors by grid index, row by row: their names and glyphs.
inline constexpr std::array<std::string_view, 9> ANCHOR_NAMES{"topLeft", "top",        "topRight", "left",       "center",
                                                             "right",   "bottomLeft", "bottom",   "bottomRight"};
inline constexpr std::array<std::string_view, 9> ANCHOR_GLYPHS{"↖", "↑", "↗", "←", "•", "→", "↙", "↓", "↘"};

void sections(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens);

// A check box registered as "check:settings." + `id`; sends `patch` of the new flag when
// toggled; the flag after this frame's click.
bool toggle(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view label, bool current,
            const BoolPatch& patch);
// A slider of `current` over `min`..`max` (stored units): shown times 100 in " %", or as
// degrees, registered as "slider:" + `id`.
void slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, bool degrees, const NumberPatch& patch, double current,
            double min, double max);
// A colour button registered as "button:" + `id`; sends [r, g, b] at every change.
void colour(const ViewScope& scope, kit::Ui& ui, std::string_view id, Rgb current, const ColourPatch& patch);
// A text field registered as "field:" + `id`; sends once per accepted edit, never on Escape.
void text(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view stored, std::string_view hint,
          const TextPatch& patch);
// The 3 × 3 anchor buttons "button:" + `id` + "-" + index; whether a click moved `anchor`.
bool anchor_grid(kit::Ui& ui, std::string_view id, std::size_t& anchor);
// {"texts": [{}, …, patch at `index`, …]} for a list of `count` overlays.
nlohmann::json text_change(std::size_t index, std::size_t count, nlohmann::json patch);
// The rows "Position", "Anchored to", "Offset X" and "Offset Y" of one item.
void placement(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, std::string_view prefix,
               const ::zorva::slideshow::overlay::Placement& current, const Wrap& wrap);

}  // namespace zorva::ui::panels::slide_overlays
