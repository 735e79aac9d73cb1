/*
 * Turns what GLFW reports about a window into the sizes and flags the shell works with.
 * observe_window fills a Frame from the live window, and viewport_of then works from that Frame
 * alone, so the frame must be observed first for its result to be current. opening_work_area needs
 * no window and asks the primary monitor directly.
 */
#include "zorva/ui/shell_viewport.h"

#include <cmath>

#include <GLFW/glfw3.h>

namespace zorva::ui::shell {
namespace {

// The monitor whose area holds the point; none when none does.
GLFWmonitor* monitor_at(int x, int y) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        // Right and bottom edges are exclusive: with two 1920-wide monitors side by side, x = 1920
        // belongs to the second alone.
        if (mode && x >= mx && y >= my && x < mx + mode->width && y < my + mode->height) return monitors[i];
    }
    return nullptr;
}

}  // namespace

void observe_window(GLFWwindow* window, Frame& frame, float zoom) {
    int ww = 0, wh = 0;
    glfwGetWindowSize(window, &ww, &wh);
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    // Zoom shrinks the size in points and raises the density to match: a 1200-wide window with a
    // 2400-wide framebuffer at zoom 1.5 is 800 points wide at 3 pixels per point.
    frame.width = static_cast<int>(std::lround(static_cast<float>(ww) / zoom));
    frame.height = static_cast<int>(std::lround(static_cast<float>(wh) / zoom));
    frame.pixels_per_point = (ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1.0f) * zoom;
    frame.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
    frame.minimized = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    GLFWmonitor* monitor = glfwGetWindowMonitor(window);
    frame.fullscreen = monitor != nullptr;
    // GLFW names a monitor only for a full-screen window; a windowed one is located by its centre.
    if (!monitor) {
        int x = 0, y = 0;
        glfwGetWindowPos(window, &x, &y);
        monitor = monitor_at(x + ww / 2, y + wh / 2);
    }
    if (!monitor) monitor = glfwGetPrimaryMonitor();
    frame.monitor_width = frame.monitor_height = 0;
    if (monitor) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            frame.monitor_width = static_cast<int>(static_cast<float>(mode->width) / frame.pixels_per_point);
            frame.monitor_height = static_cast<int>(static_cast<float>(mode->height) / frame.pixels_per_point);
        }
    }
}

window_place::ViewportInfo viewport_of(const Frame& frame) {
    window_place::ViewportInfo info;
    // Zeros stand for an unknown monitor size, and info.monitor then keeps its initial value.
    if (frame.monitor_width > 0 && frame.monitor_height > 0)
        info.monitor = window_place::Size{static_cast<float>(frame.monitor_width), static_cast<float>(frame.monitor_height)};
    info.maximized = frame.maximized;
    info.fullscreen = frame.fullscreen;
    info.minimized = frame.minimized;
    return info;
}

std::optional<window_place::Size> opening_work_area() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    return window_place::Size{static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace zorva::ui::shell
