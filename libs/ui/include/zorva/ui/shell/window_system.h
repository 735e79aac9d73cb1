#pragma once
// The window system (GLFW and its display connection, with the display's OpenGL set-up) kept
// up between runs of the shell.

namespace zorva::ui::shell {

// While one exists, the window system stays up from one run to the next instead of ending with
// each window: a program that opens many windows one after another, as the window tests do,
// starts it once. A run under it still starts from what a fresh start shows (no clipboard text
// of its own, no events or errors left over). UI thread, between runs.
class WindowSystemKept {
public:
    WindowSystemKept();
    ~WindowSystemKept();
    WindowSystemKept(const WindowSystemKept&) = delete;
    WindowSystemKept& operator=(const WindowSystemKept&) = delete;
};

// Ends a kept window system now, between runs (the next run starts it again): for what is read
// only when it starts (the display, the software OpenGL's thread count).
void end_window_system();

}  // namespace zorva::ui::shell
