#pragma once
// The toolkit's sRGB colour swatch without alpha: a click opens its picker, whose every
// change of colour this frame is answered.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui::widgets {

using Rgb8 = std::array<std::uint8_t, 3>;

// A square swatch of `current` registered as `name` (its value "#rrggbb"); the colour picked
// this frame when it differs from `current`.
std::optional<Rgb8> colour_button(kit::Ui& ui, const std::string& name, Rgb8 current);

}  // namespace zorva::ui::widgets
