#pragma once
// What the window tells of itself each frame, read from GLFW: zoomed is the maximized
// attribute, full screen a monitor set on the window, minimized iconified; the monitor is
// the one under the window's centre. Sizes in points.

#include <optional>
#include <vector>

#include "zorva/ui/shell/shell.h"
#include "zorva/ui/shell/window_place.h"

struct GLFWwindow;
struct GLFWmonitor;

namespace zorva::ui::shell {

// The window as the server last described it: size in window points, framebuffer in pixels,
// position of the inside on the screen, focus and flags.
struct WindowFacts {
    int width = 0, height = 0;
    int framebuffer_width = 0, framebuffer_height = 0;
    int x = 0, y = 0;
    bool focused = false, maximized = false, iconified = false;
};

// Asks the server for all of them, a round trip each: once when the window opens, after which
// GLFW's callbacks keep them, since under load every round trip can stall a frame.
WindowFacts read_window_facts(GLFWwindow* window);

// Each monitor's place on the screen and current mode size, asked of RandR once and kept until
// forgotten (a monitor change, or the window moved or resized, perhaps by a mode change).
class MonitorAreas {
public:
    struct Area {
        GLFWmonitor* monitor = nullptr;
        int x = 0, y = 0, width = 0, height = 0;
    };
    const std::vector<Area>& areas();
    void forget() { known_ = false; }

private:
    std::vector<Area> areas_;
    bool known_ = false;
};

// Fills the frame's size, pixel scale, window flags and monitor size, in the GUI's points at
// the zoom factor `zoom` (GUI points per window point). The monitor is the window's full-screen
// one (`fullscreen_on`), else the one under its centre, else the primary one.
void observe_window(const WindowFacts& facts, GLFWmonitor* fullscreen_on, MonitorAreas& monitors, Frame& frame,
                    float zoom = 1);
// The same, asking the server for everything.
void observe_window(GLFWwindow* window, Frame& frame, float zoom = 1);

// The frame's viewport record for the placement watch.
window_place::ViewportInfo viewport_of(const Frame& frame);

// The work area of the monitor a new window opens on (the primary one), once GLFW has
// started; none when it has no monitor.
std::optional<window_place::Size> opening_work_area();

}  // namespace zorva::ui::shell
