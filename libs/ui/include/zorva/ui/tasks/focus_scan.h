#pragma once
// Drives the engine's focus-point scan at a pace that follows the user's activity.

#include <string_view>

namespace zorva::engine {
class Session;
}
namespace zorva::ui {
class Caches;
namespace shell {
struct Frame;
}
}  // namespace zorva::ui

namespace zorva::ui::focus_scan {

// "light" while minimized; "pause" within 0.4 s of pointer activity, "light" within 3 s of a
// scroll (focused only); else "normal".
std::string_view pace(bool minimized, bool focused, double now, double last_pointer, double last_scroll);

// Per frame: "focus.pump" at most every 0.25 s while the scan is active, paced by the pointer
// and scroll times `caches` keeps.
void pump(engine::Session& session, Caches& caches, const shell::Frame& frame);

}  // namespace zorva::ui::focus_scan
