#pragma once
// The masking tab's small control groups: how a brush paints (add or erase, Auto Mask, pen
// pressure), the colour samples of a colour-range component, and how masks are shown over the
// photo. They change only the UI state, directly or through the UI's own commands; no photo.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::masking {

// The overlay colours offered as swatches, in their order.
inline constexpr std::array<std::array<std::uint8_t, 3>, 5> OVERLAY_SWATCHES{{
    {230, 30, 40}, {40, 200, 70}, {40, 110, 240}, {250, 210, 30}, {255, 255, 255}}};

// The row "Brush  Add  Erase" with the Auto Mask and Pen Pressure check boxes below it.
void brush_options(ZorvaApp& app, kit::Ui& ui);

// The samples count and the Pick button of the colour-range component at `component`.
void color_samples_row(ZorvaApp& app, kit::Ui& ui, std::size_t component, std::size_t samples);

// The overlay mode, colour, opacity and the mask pins, with the tool-overlay row while pins show.
void overlay_options(ZorvaApp& app, kit::Ui& ui);

// "{n} sample(s)" in the interface language.
std::string samples_text(std::uint64_t n);
// A colour as six lower-case hexadecimal digits.
std::string hex6(const std::array<std::uint8_t, 3>& rgb);

}  // namespace zorva::ui::panels::masking
