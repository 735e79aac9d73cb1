#pragma once
// The person views' keys: what they do with the frame's key presses before the shortcuts.

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Context;
}

namespace zorva::ui::panels::person {

// True when the person views used this frame's key press (the shortcuts then run none).
// The people views take no keys of their own yet.
bool handle_bulk_key(ZorvaApp& app, kit::Context& ctx);

}  // namespace zorva::ui::panels::person
