/*
 * Reads a window's size, place and state from GLFW and turns them into a Frame's measures, then
 * into the ViewportInfo used for placing windows. Sizes are divided by the zoom on the way, so the
 * GUI works in points. The monitors' areas are kept in MonitorAreas, which the frame loop passes
 * in again for each frame instead of asking GLFW anew.
 */
#include "zorva/ui/shell/viewport.h"

#include <cmath>

#include <GLFW/glfw3.h>

namespace zorva::ui::shell {
namespace {

// The result points into the vector, so it is good only until the list is rebuilt.
const MonitorAreas::Area* area_of(const std::vector<MonitorAreas::Area>& areas, GLFWmonitor* monitor) {
    for (const auto& area : areas)
        if (area.monitor == monitor) return &area;
    return nullptr;
}

// The monitor whose area holds the point; none when none does.
const MonitorAreas::Area* area_at(const std::vector<MonitorAreas::Area>& areas, int x, int y) {
    // Right and bottom edges are outside: a monitor 1920 wide at x = 0 holds 0 to 1919, and 1920
    // falls to its neighbour. Where areas overlap, the first listed wins.
    for (const auto& area : areas)
        if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height) return &area;
    return nullptr;
}

}  // namespace

WindowFacts read_window_facts(GLFWwindow* window) {
    WindowFacts facts;
    glfwGetWindowSize(window, &facts.width, &facts.height);
    glfwGetFramebufferSize(window, &facts.framebuffer_width, &facts.framebuffer_height);
    glfwGetWindowPos(window, &facts.x, &facts.y);
    facts.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE;
    facts.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE;
    facts.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    return facts;
}

const std::vector<MonitorAreas::Area>& MonitorAreas::areas() {
    if (known_) return areas_;
    areas_.clear();
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        // A monitor without a video mode is left out, so looking it up later finds nothing.
        if (!mode) continue;
        Area area{monitors[i], 0, 0, mode->width, mode->height};
        glfwGetMonitorPos(monitors[i], &area.x, &area.y);
        areas_.push_back(area);
    }
    // Set even when the list came out empty, so a system without monitors is not asked again for
    // each frame.
    known_ = true;
    return areas_;
}

// zoom must be above zero. A window 1600 wide with a framebuffer of 3200 at zoom 1.25 gives a
// width of 1280 and 2.5 pixels per point; a monitor 3840 wide then measures 1536.
void observe_window(const WindowFacts& facts, GLFWmonitor* fullscreen_on, MonitorAreas& monitors, Frame& frame,
                    float zoom) {
    const int ww = facts.width, wh = facts.height;
    frame.width = static_cast<int>(std::lround(static_cast<float>(ww) / zoom));
    frame.height = static_cast<int>(std::lround(static_cast<float>(wh) / zoom));
    frame.pixels_per_point =
        (ww > 0 ? static_cast<float>(facts.framebuffer_width) / static_cast<float>(ww) : 1.0f) * zoom;
    frame.maximized = facts.maximized;
    frame.minimized = facts.iconified;
    frame.fullscreen = fullscreen_on != nullptr;
    const auto& areas = monitors.areas();
    const MonitorAreas::Area* area =
        fullscreen_on ? area_of(areas, fullscreen_on) : area_at(areas, facts.x + ww / 2, facts.y + wh / 2);
    // A window whose centre lies on no monitor is measured against the primary one. A fullscreen
    // window whose monitor is not listed gets no such substitute.
    if (!area && !fullscreen_on) area = area_of(areas, glfwGetPrimaryMonitor());
    // Zero stands for an unknown monitor; viewport_of then leaves the monitor size unset.
    frame.monitor_width = frame.monitor_height = 0;
    if (area) {
        frame.monitor_width = static_cast<int>(static_cast<float>(area->width) / frame.pixels_per_point);
        frame.monitor_height = static_cast<int>(static_cast<float>(area->height) / frame.pixels_per_point);
    }
}

// Starts with an empty MonitorAreas, so this form asks GLFW for the monitors on each call.
void observe_window(GLFWwindow* window, Frame& frame, float zoom) {
    MonitorAreas monitors;
    observe_window(read_window_facts(window), glfwGetWindowMonitor(window), monitors, frame, zoom);
}

window_place::ViewportInfo viewport_of(const Frame& frame) {
    window_place::ViewportInfo info;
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
    // The sizes stay 0 if GLFW fails to fill them in; opening_size then keeps the size from the
    // options.
    if (w <= 0 || h <= 0) return std::nullopt;
    return window_place::Size{static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace zorva::ui::shell
