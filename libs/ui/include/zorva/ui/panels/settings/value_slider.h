#pragma once
// The settings window's numeric control: a track with a knob and, beside it, the value with
// its unit, which can be dragged or clicked and typed into. Values are shown with at most
// one decimal and kept in their range. A gesture (a drag of the track or of the value)
// reports every changed frame and commits once, when it ends; a click, a typed value or a
// keyboard step commits at once.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui::panels::settings {

struct SlideOut {
    std::optional<double> changed;  // the new shown value, when it changed this frame
    bool gesture = false;           // a drag is in progress after this frame
    bool commit = false;            // the value is final: send it
};

// `shown` over `min`..`max` (all in shown units) with `suffix` after the number (" %", "°"),
// registered as `name`. A `logarithmic` track (for a positive `min`) gives equal lengths to
// equal ratios.
SlideOut value_slider(kit::Ui& ui, const std::string& name, double shown, double min, double max, std::string_view suffix,
                      bool logarithmic = false);

// `v` rounded to one decimal and clamped; `min` when not finite.
double slider_value(double v, double min, double max);

}  // namespace zorva::ui::panels::settings
