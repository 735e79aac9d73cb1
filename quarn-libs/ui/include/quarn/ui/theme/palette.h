#pragma once
// The colours of the toolkit's five widget states, written into its widget visuals. The
// application's theme fills one from its tokens; the toolkit includes this header alone, so
// its workings stay here, inline.

#include <array>
#include <cstddef>

#include "zorva/ui/kit/color.h"
#include "zorva/ui/theme/widget_visuals.h"

namespace quarn::ui::theme {

struct WidgetPalette {
    // Non-interactive, inactive, hovered, active, open.
    std::array<zorva::ui::kit::Color32, 5> colors;

    // Each state's fill and weak fill become its colour, its corner radius `radius` and its
    // border `stroke`; the foreground stroke is left as it was.
    void apply_to(std::array<zorva::ui::theme::WidgetVisuals, 5>& widgets, float radius,
                  zorva::ui::kit::Stroke stroke) const {
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            widgets[i].bg_fill = colors[i];
            widgets[i].weak_bg_fill = colors[i];
            widgets[i].rounding = radius;
            widgets[i].bg_stroke = stroke;
        }
    }
};

}  // namespace quarn::ui::theme
