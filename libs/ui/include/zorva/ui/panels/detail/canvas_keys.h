#pragma once
// The keyboard twin of a draggable point on the loupe: a small widget over the point that
// Tab reaches, shows a focus ring while it has the focus, and reports arrow-key nudges and
// Return or Space activations for the tool to turn into the commands a drag would send.

#include <array>
#include <optional>
#include <string_view>

#include "zorva/ui/kit/geometry.h"

namespace zorva::ui::kit {
class Context;
class Ui;
}  // namespace zorva::ui::kit

namespace zorva::ui::canvas_keys {

struct HandleKeys {
    // (dx, dy) in normalised photo coordinates.
    std::optional<std::array<double, 2>> nudge;
    bool activated = false;
    bool focused = false;  // this handle holds the keyboard focus
};

// One handle per call and frame, after the tool drew its point at `at`. `id` is unique among
// the frame's handles ("crop:3"); `label` and `value` are what accessibility reads.
HandleKeys handle(kit::Ui& ui, std::string_view id, std::string_view label, std::string_view value, kit::Pos2 at);

// A canvas handle holds the keyboard focus (other key handlers leave its keys alone).
bool has_focus(const kit::Context& ctx);
// The keyboard focus is on a handle drawn in this frame or the last, also before the handle
// drew itself this frame (the focus may have moved to it at the last frame's end).
bool focus_on_handle(const kit::Context& ctx);

}  // namespace zorva::ui::canvas_keys
