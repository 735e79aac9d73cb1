/*
 * Gives the outline of the fixed-height rounded tag box as points, and paints such a box from a
 * baked shape when its size fits, or as a plain rounded rectangle otherwise.
 */
#include "zorva/ui/widgets/tag_box.h"

#include <cmath>
#include <numbers>

#include "zorva/ui/kit/fonts.h"

namespace zorva::ui {

std::vector<kit::Pos2> tag_box_outline() {
    constexpr float S = TAG_BOX_HEIGHT, R = TAG_BOX_ROUNDING;
    constexpr int STEPS = 8;  // per quarter
    const kit::Pos2 centres[] = {{S - R, R}, {S - R, S - R}, {R, S - R}, {R, R}};
    std::vector<kit::Pos2> out;
    // Nine points a corner, both ends included, so 36 in total; corner 0 starts at -90 degrees,
    // the point (S - R, 0).
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= STEPS; ++i) {
            // Clockwise on the screen, from the top right corner's top end.
            const float a = std::numbers::pi_v<float> / 2 * (static_cast<float>(corner) - 1 +
                                                              static_cast<float>(i) / STEPS);
            out.push_back({centres[corner].x + R * std::cos(a), centres[corner].y + R * std::sin(a)});
        }
    return out;
}

void paint_tag_box(kit::Painter& painter, kit::Rect box, kit::Color32 fill) {
    // Another height, a box narrower than it is high, or a missing baked shape falls through to
    // rect_filled.
    if (std::abs(box.height() - TAG_BOX_HEIGHT) < 1e-3f && box.width() >= TAG_BOX_HEIGHT)
        if (const kit::InstalledFonts* fonts = kit::installed_fonts())
            if (const kit::BakedShape* baked = fonts->shape(BAKED_TAG_BOX, TAG_BOX_HEIGHT))
                return painter.baked_band(*baked, box, fill);
    painter.rect_filled(box, TAG_BOX_ROUNDING, fill);
}

}  // namespace zorva::ui
