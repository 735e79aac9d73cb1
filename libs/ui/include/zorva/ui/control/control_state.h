#pragma once
// What the control channel reads and queues between frames: its requests, injected input and
// waiting screenshots, the named widgets of the last frame, what the UI last put on the
// clipboard, and the view that draws the headless screenshots.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zorva/ui/app/frame_geometry.h"
#include "zorva/ui/control/inbox.h"

namespace zorva::ui::headless {
class HeadlessView;
}

namespace zorva::ui::control {

struct ControlState {
    Inbox inbox;
    std::vector<NamedRect> widget_registry;
    std::optional<std::string> last_copied;
    std::shared_ptr<headless::HeadlessView> headless;  // made at the first headless screenshot
};

}  // namespace zorva::ui::control
