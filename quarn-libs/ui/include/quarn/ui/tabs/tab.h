#pragma once
// One tab of a strip, drawn by its caller's painter and sensed through the toolkit: a
// selectable label for assistive technology, with a focus ring while it has keyboard focus.

#include <functional>
#include <optional>
#include <string>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/response.h"
#include "zorva/ui/kit/ui.h"

namespace quarn::ui::tabs {

namespace kit = zorva::ui::kit;

struct Tab {
    kit::Id id;
    std::string label;
    std::optional<kit::Stroke> focus_stroke;  // else the toolkit's selection stroke
    bool selected = false;                    // the group's active tab
    kit::Sense sense = kit::Sense::click_only();

    // Draws the tab's background and label.
    using Paint = std::function<void(kit::Ui& ui, const kit::Rect& rect, const kit::Response& response, bool selected)>;

    // A rectangle that is not finite, not positive or larger than 1,000,000 points senses and
    // paints nothing.
    kit::Response show_at(kit::Ui& ui, kit::Rect rect, const Paint& paint) const;
};

}  // namespace quarn::ui::tabs
