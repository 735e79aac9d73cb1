#pragma once
// The numeric controls of the photo dialogs: a number dragged sideways or typed after a click,
// and the auto-stack gap slider (logarithmic, shown as a time gap, typed as seconds).

#include <optional>
#include <string>
#include <string_view>

namespace zorva::ui::kit {
class Ui;
}

namespace zorva::ui::panels::dialogs {

struct DragNumber {
    std::string_view id;  // registry name of the box (and of its typing field)
    double lo = 0, hi = 0;
    double speed = 1;       // value per point dragged
    int decimals = 0;       // shown and kept
    std::string_view suffix;  // after the shown value (" d")
    float width = 70;
};

// The value shown in the box: `decimals` digits, then the suffix.
std::string drag_text(const DragNumber& spec, double value);
// A typed value: a decimal number within the range (clamped), rounded to the decimals; none
// for any other text.
std::optional<double> typed_number(const DragNumber& spec, std::string_view text);

// The new value in the frame it changed.
std::optional<double> drag_number_field(kit::Ui& ui, const DragNumber& spec, double value);

inline constexpr double GAP_MAX_SECONDS = 86400;

// The gap's knob position 0..1: 0 for no gap, then logarithmic from 1 s to a day.
double gap_position(double seconds);
double gap_at(double position);
// Text typed into the gap's value: seconds, white space around and trailing "s" dropped;
// none unless the rest is a decimal number.
std::optional<double> typed_gap(std::string_view text);

// The gap slider across the row, its value box at the right end: the gap after this frame.
std::optional<double> gap_slider(kit::Ui& ui, std::string_view id, std::string_view label, double seconds);

}  // namespace zorva::ui::panels::dialogs
