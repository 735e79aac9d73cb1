#pragma once
// The window system this test program keeps up between its windows (window_system_kept.cpp).

#include <functional>

namespace zorva_test {

// Runs `body` with the program's hold on the window system let go, so that a window it opens
// ends the window system as it closes, as the application's window does; kept again after.
void without_the_kept_window_system(const std::function<void()>& body);

}  // namespace zorva_test
