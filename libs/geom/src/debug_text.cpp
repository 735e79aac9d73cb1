// The diagnostic text forms: type name, then the fields as "name: value".

#include <cmath>
#include <string>

#include "zorva/geom/crop.h"
#include "zorva/geom/homography.h"
#include "zorva/geom/point.h"
#include "zorva/json/number.h"

namespace zorva::geom {

// JSON has no spelling for NaN or the infinities, so they are caught before the JSON formatter is
// used. The sign of a NaN is dropped.
std::string debug_number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return json::f64_text(v);
}

std::string debug_text(const Point& p) {
    return "Point { x: " + debug_number(p.x) + ", y: " + debug_number(p.y) + " }";
}

std::string debug_text(const Rect& r) {
    return "Rect { x0: " + debug_number(r.x0) + ", y0: " + debug_number(r.y0) + ", x1: " + debug_number(r.x1) +
           ", y1: " + debug_number(r.y1) + " }";
}

namespace homography {
std::string debug_text(const Homography& h) {
    std::string s = "Homography([";
    // The nine entries come out in row order, with the separator written before every entry but
    // the first.
    for (std::size_t i = 0; i < h.m.size(); ++i) {
        if (i > 0) s += ", ";
        s += debug_number(h.m[i]);
    }
    return s + "])";
}
}  // namespace homography

namespace crop {
std::string debug_text(const CropGeometry& c) {
    // The rectangle's own text is nested whole, as in "CropGeometry { rect: Rect { x0: 0.0, … },
    // angle: 0.0 }".
    return "CropGeometry { rect: " + geom::debug_text(c.rect) + ", angle: " + debug_number(c.angle) + " }";
}
}  // namespace crop

}  // namespace zorva::geom
