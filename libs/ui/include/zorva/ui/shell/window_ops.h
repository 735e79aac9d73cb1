#pragma once
// The four things a drawn title bar asks of the window: start moving it now (it follows the
// pointer while the button is held), maximise it, restore it, and tell whether it is
// maximised. An empty entry does nothing (answers false).

#include <functional>

namespace zorva::ui {

struct WindowOps {
    std::function<void()> start_move, maximize, restore;
    std::function<bool()> maximized;

    // The open window's, through the window shell.
    static WindowOps of_shell();
};

}  // namespace zorva::ui
