#pragma once
// What the window tells of itself each frame, read from GLFW: zoomed is the maximized
// attribute, full screen a monitor set on the window, minimized iconified; the monitor is
// the one under the window's centre. Sizes in points.

#include <optional>

#include "zorva/ui/shell.h"
#include "zorva/ui/window_place.h"

struct GLFWwindow;

namespace zorva::ui::shell {

// Fills the frame's size, pixel scale, window flags and monitor size, in the GUI's points at
// the zoom factor `zoom` (GUI points per window point).
void observe_window(GLFWwindow* window, Frame& frame, float zoom = 1);

// The frame's viewport record for the placement watch.
window_place::ViewportInfo viewport_of(const Frame& frame);

// The work area of the monitor a new window opens on (the primary one), once GLFW has
// started; none when it has no monitor.
std::optional<window_place::Size> opening_work_area();

}  // namespace zorva::ui::shell
