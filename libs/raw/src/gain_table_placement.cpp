// Mapping a rendered-image position back into gain table map coordinates.
#include "zorva/raw/gain_table.h"

namespace zorva::raw::gaintable {

MapPos SourcePlacement::active(double u, double v) const noexcept {
    using base::Orientation;
    // An optional mirror of u, then quarter-turn steps (x, y) -> (1 - y, x).
    bool mirror = false;
    int steps = 0;
    switch (orientation) {
        case Orientation::Normal: break;
        case Orientation::FlipH: mirror = true; break;
        case Orientation::Rotate180: steps = 2; break;
        case Orientation::FlipV: mirror = true; steps = 2; break;
        case Orientation::Transpose: mirror = true; steps = 3; break;
        case Orientation::Rotate90: steps = 3; break;
        case Orientation::Transverse: mirror = true; steps = 1; break;
        case Orientation::Rotate270: steps = 1; break;
    }
    double x = mirror ? 1.0 - u : u;
    double y = v;
    for (int i = 0; i < steps; ++i) {
        const double nx = 1.0 - y;
        y = x;
        x = nx;
    }
    return {origin_x + x * width, origin_y + y * height};
}

}  // namespace zorva::raw::gaintable
