// A pass the UI throws away: the frame is drawn again at once from the same input, less what
// must act only once.

#include <algorithm>

#include "zorva/base/log.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::shell {

void request_discard(Frame& frame, std::string reason) {
    if (frame.repeat) {
        base::log::warn("zorva_ui", "a repeated pass asked to be discarded again (" + reason + "): drawn as it is");
        return;
    }
    if (!frame.discard) frame.discard = std::move(reason);
}

bool begin_repeat(Frame& frame) {
    if (frame.repeat || !frame.discard) return false;
    frame.discard.reset();
    frame.repeat = true;
    // Where the pointer is and which modifiers are held stay; what happened once goes.
    std::erase_if(frame.events, [](const Event& e) {
        return !std::holds_alternative<PointerMoved>(e) && !std::holds_alternative<ModifiersChanged>(e);
    });
    frame.dropped.clear();
    return true;
}

}  // namespace zorva::ui::shell
