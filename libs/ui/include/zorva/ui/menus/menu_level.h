#pragma once
// One level of a drawn menu (a drop-down or a submenu) that stays on screen: no taller than
// the room below its top, or beside the row that opened it, and scrolled by arrow rows when
// its content is taller than that.

#include <cstdint>
#include <functional>
#include <optional>

#include "zorva/ui/kit/geometry.h"

namespace zorva::ui::kit {
class Context;
class Ui;
}

namespace zorva::ui::menu_level {

// The row that opened the submenu at a depth, and the pass it was drawn in.
struct Anchor {
    kit::Rect row;
    std::uint64_t pass = 0;
};

struct Room {
    kit::Rect screen;
    float margins = 0;  // the menu's top and bottom margins together
    float top = 0;      // the level's top edge
    std::uint32_t depth = 1;
    std::optional<kit::Rect> anchor;         // recorded in the pass just before, for depth > 1
    std::optional<float> content;            // the content height of the last frame
};

struct Fit {
    float max_height = 64;  // of the scrolled content, arrow rows left out
    bool overflows = false;
};

inline constexpr float MIN_HEIGHT = 64;
inline constexpr float ARROW_ROW = 16;
inline constexpr float ARROW_SPEED = 600;  // points per second

// How tall a level may be in `room`.
Fit fit(const Room& room);
// The scroll offset after resting `dt` seconds (clamped to 1/120 … 0.1) on an arrow row
// (`direction` -1 up, +1 down), kept within [0, max_offset].
float arrow_step(float offset, int direction, double dt, float max_offset);

// Records the row opening the submenu of `depth` for the next frame's fit.
void record_anchor(kit::Context& ctx, std::uint32_t depth, kit::Rect row);

// The level's body: `content` in a scroll area without bars, `top` its top edge (the screen's
// top when none), registered as "menu_level:" + depth.
void level(kit::Ui& ui, std::uint32_t depth, std::optional<float> top, const std::function<void(kit::Ui&)>& content);

}  // namespace zorva::ui::menu_level
