#pragma once
// The shared slider over a row of the develop control table, or a row built like one: the
// row's range, step, default, text, knob curve and track handed to the toolkit's slider.

#include <optional>
#include <string>
#include <string_view>

#include "zorva/develop/controls.h"
#include "zorva/ui/widgets/slider.h"

namespace zorva::ui::widgets {

using develop::controls::ControlSpec;

// One slider row for the control `spec` showing `value`; `label` (English) replaces the control's own label.
SliderOut slider(kit::Ui& ui, const ControlSpec& spec, bool enabled, std::optional<std::string_view> label, double value);

// As the toolkit's forms of the same name, for the control: the temperature shows whole
// kelvins and its arrow-key step is 50 K.
std::string shown_value(const ControlSpec& spec, double value);
std::optional<double> typed_value(const ControlSpec& spec, std::string_view text);
double nudged(const ControlSpec& spec, double value, double steps);
double snapped(const ControlSpec& spec, double value);

// The colour stops of a control's track (none for plain and centred tracks).
TrackStops track_stops(const develop::controls::Track& track);
// The track's colour at `t` (0 to 1).
kit::Color32 track_colour(const develop::controls::Track& track, double t);

}  // namespace zorva::ui::widgets
