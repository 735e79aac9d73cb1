#pragma once
// Small text helpers the panels share.

#include <cstdint>
#include <string_view>

#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels {

// "s" after a count other than one, for the panels' English-only texts.
inline std::string_view plural_s(std::uint64_t n) { return n == 1 ? "" : "s"; }

// `s` laid out at `size` points in the semibold or the proportional family.
inline kit::Galley text(std::string_view s, float size, bool semibold) {
    return kit::Galley::layout(s, {.size = size, .family = semibold ? theme::SEMIBOLD_FAMILY : kit::PROPORTIONAL_FAMILY});
}

// `g` left-aligned at `x`, centred on `centre_y`.
inline void text_centred_at(kit::Painter& painter, const kit::Galley& g, float x, float centre_y, kit::Color32 colour) {
    painter.galley({x, centre_y - g.size().y / 2}, g, colour);
}

}  // namespace zorva::ui::panels
