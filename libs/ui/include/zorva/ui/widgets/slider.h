#pragma once
// The program's one numeric control: a label and the value above a thin track with a ring
// knob. The value changes by dragging the track (Shift: ten times finer), scrubbing the value
// text sideways, clicking the track, typing a number, the arrow keys, a sideways swipe, the
// wheel once the track has focus, and the accessibility steps; a double-click resets it.
// Nothing of the value is kept: each call returns the new value with flags that group one
// gesture into one undo step. What it edits comes as a plain description, so the toolkit
// knows no setting; the develop controls' form is panels/control_slider.h.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::widgets {

// The colour stops of a track drawn in segments (none for a plain track).
struct TrackStops {
    std::array<kit::Color32, 7> colours{};
    std::size_t count = 0;
    // The colour at `t` (0 to 1): the two stops around it mixed.
    kit::Color32 at(double t) const;
    bool operator==(const TrackStops&) const = default;
};

// How the numbers of a slider read: its owner's text of a value and where the knob sits.
class SliderScale {
public:
    // The value's text; the slider shows "+0.00", "-0.00", "+0" and "-0" as "0".
    virtual std::string text(double value) const = 0;
    // The knob's place along the track (0 to 1) for a value, and the value at a place.
    virtual double position(double value) const = 0;
    virtual double value_at(double position) const = 0;

protected:
    ~SliderScale() = default;
};

// What a slider edits: a range walked in steps, a default, a text and knob place, a track.
struct SliderSpec {
    std::string_view id;     // names the slider's widgets ("slider:" and the id)
    std::string_view label;  // English, translated when drawn
    double min = 0.0;
    double max = 1.0;
    double default_value = 0.0;
    double step = 1.0;
    double nudge = 0.0;  // one arrow-key step; 0: a two-hundredth of the range in whole steps
    TrackStops track;
    const SliderScale* scale = nullptr;  // never none
};

struct SliderOut {
    std::optional<double> changed;  // the new value, when it changed this frame
    bool started = false;  // a gesture began (or a one-shot change happened)
    bool ended = false;    // a gesture ended (or a one-shot change happened)
    bool reset = false;    // double-clicked back to the default
};

// One slider row showing `value`; `label` (English) replaces the described setting's own label.
SliderOut slider(kit::Ui& ui, const SliderSpec& spec, bool enabled, std::optional<std::string_view> label, double value);

// The value as the slider shows it.
std::string shown_value(const SliderSpec& spec, double value);
// A typed number read (decimal comma, trailing %, K), snapped and clamped; none when the text
// is not a finite number.
std::optional<double> typed_value(const SliderSpec& spec, std::string_view text);
// The value moved by `steps` nudge units, snapped and clamped.
double nudged(const SliderSpec& spec, double value, double steps);
// Rounded to the description's step (halves away from zero) and clamped to its range.
double snapped(const SliderSpec& spec, double value);
// "#rrggbb" as an opaque colour; mid grey for anything else.
kit::Color32 hex(std::string_view text);
// Opaque `a` moved toward `b` by `f` (0 to 1), each channel rounded.
kit::Color32 mixed(kit::Color32 a, kit::Color32 b, double f);
// The widget with keyboard focus is the slider track that last took it.
bool slider_has_focus(kit::Context& ctx);

// The label's hover text and its accessibility announcement, in `language`.
std::string reset_hint(i18n::Locale language, std::string_view label);
std::string reset_announcement(i18n::Locale language, std::string_view label);

}  // namespace zorva::ui::widgets
