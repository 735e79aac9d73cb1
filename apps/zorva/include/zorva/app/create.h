#pragma once
// The second half of start-up, run once by the window on its UI thread when the window
// and its renderer exist: the engine session with its library, the UI application object,
// its services and settings writer.

#include <memory>

#include "zorva/app/startup.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::app {

std::unique_ptr<ui::shell::App> create_app(LaunchState launch);

// The window's icon (512 × 512), decoded from the built-in picture; empty when that fails.
ui::softpaint::ImageRgba window_icon();

}  // namespace zorva::app
