#pragma once
// A number in a small framed box: dragged sideways it moves by a speed per point, clicked (or
// reached with Tab) it turns into a text edit whose text is read back on Return or when the
// edit is left, and put back on Escape. The value is rounded to its decimals and kept in its
// range; the caller owns it.

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/kit/response.h"

namespace zorva::ui::kit {

class Ui;

struct DragValue {
    double speed = 1;  // value per point dragged
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    int decimals = 2;
    std::string_view suffix;  // shown after the number, not part of the typed text
    // The number as shown (before the suffix); fixed decimals when not given.
    std::function<std::string(double)> format;
    // Typed text to a value (none refuses it); a plain number when not given.
    std::function<std::optional<double>(std::string_view)> parse;
};

// The box for `value` under `salt`. The response is changed when `value` changed; a drag
// reports its start and stop; a typed edit that ends reports its focus lost.
Response drag_value(Ui& ui, std::string_view salt, double& value, const DragValue& options);

}  // namespace zorva::ui::kit
