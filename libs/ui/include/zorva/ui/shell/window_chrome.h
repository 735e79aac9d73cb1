#pragma once
// What the app knows of the window it draws in beside the frame's own facts: the monitor's
// size, whether a native menu bar or a drawn title bar stands in for the in-window ones, and
// the one-shot request to focus the search field.

#include "zorva/ui/kit/geometry.h"

namespace zorva::ui::shell {

struct WindowChrome {
    // The size of the monitor the window is on, in points, as the last frame reported it; 0
    // when not known.
    kit::Vec2 monitor_points{};
    // A native menu bar is installed: the in-window one is not drawn.
    bool native_menu = false;
    // The window has no system title bar over its content: the title bar moves and zooms it.
    bool drawn_title_bar = false;
    // The one-shot request to focus the search field.
    bool focus_search = false;
};

}  // namespace zorva::ui::shell
