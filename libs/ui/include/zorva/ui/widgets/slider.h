#pragma once
// The program's one numeric control, bound to a row of the develop control table: a label and
// the value above a thin track with a ring knob. The value changes by dragging the track
// (Shift: ten times finer), scrubbing the value text sideways, clicking the track, typing a
// number, the arrow keys, a sideways swipe, the wheel once the track has focus, and the
// accessibility steps; a double-click resets it. Nothing of the value is kept: each call
// returns the new value with flags that group one gesture into one undo step.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/develop/controls.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::widgets {

using develop::controls::ControlSpec;

struct SliderOut {
    std::optional<double> changed;  // the new value, when it changed this frame
    bool started = false;  // a gesture began (or a one-shot change happened)
    bool ended = false;    // a gesture ended (or a one-shot change happened)
    bool reset = false;    // double-clicked back to the default
};

// One slider row for the control `spec` showing `value`; `label` (English) replaces the control's own label.
SliderOut slider(kit::Ui& ui, const ControlSpec& spec, bool enabled, std::optional<std::string_view> label, double value);

// The value as the slider shows it.
std::string shown_value(const ControlSpec& spec, double value);
// A typed number read (decimal comma, trailing %, K), snapped and clamped; none when the text
// is not a finite number.
std::optional<double> typed_value(const ControlSpec& spec, std::string_view text);
// The value moved by `steps` nudge units (one two-hundredth of the range in whole steps,
// 50 K for the temperature), snapped and clamped.
double nudged(const ControlSpec& spec, double value, double steps);
// Rounded to the control's step (halves away from zero) and clamped to its range.
double snapped(const ControlSpec& spec, double value);
// "#rrggbb" as an opaque colour; mid grey for anything else.
kit::Color32 hex(std::string_view text);
// The widget with keyboard focus is the slider track that last took it.
bool slider_has_focus(kit::Context& ctx);

// The colour stops of a track drawn in segments (none for plain and centred tracks).
struct TrackStops {
    std::array<kit::Color32, 7> colours{};
    std::size_t count = 0;
    // The colour at `t` (0 to 1): the two stops around it mixed.
    kit::Color32 at(double t) const;
};
TrackStops track_stops(const develop::controls::Track& track);
// The track's colour at `t` (0 to 1).
kit::Color32 track_colour(const develop::controls::Track& track, double t);
// The label's hover text and its accessibility announcement, in `language`.
std::string reset_hint(i18n::Locale language, std::string_view label);
std::string reset_announcement(i18n::Locale language, std::string_view label);

}  // namespace zorva::ui::widgets
