#include "zorva/geom/orientation.h"

#include <cmath>

namespace zorva::geom {

namespace {

struct Parts {
    bool mirror;
    unsigned turns;
};

// By ordinal: (mirror, quarter turns clockwise).
constexpr std::array<Parts, 8> PARTS{{{false, 0}, {true, 0}, {false, 2}, {true, 2}, {true, 3}, {false, 1}, {true, 1},
                                      {false, 3}}};

Orientation from_parts(bool mirror, unsigned turns) {
    for (unsigned i = 0; i < PARTS.size(); ++i)
        if (PARTS[i].mirror == mirror && PARTS[i].turns == turns % 4) return static_cast<Orientation>(i);
    return Orientation::Normal;
}

Parts parts_of(Orientation o) { return PARTS[static_cast<unsigned>(o) & 7u]; }

// Stepwise, in this order, so that rounding matches the other users of the mapping.
Point map_point(Orientation o, Point p) {
    const Parts parts = parts_of(o);
    if (parts.mirror) p.x = 1 - p.x;
    for (unsigned i = 0; i < parts.turns; ++i) p = {1 - p.y, p.x};
    return p;
}

}  // namespace

std::string_view name(Orientation o) {
    for (const auto& n : base::json_enum(std::type_identity<Orientation>{}))
        if (n.value == o) return n.name;
    return {};
}

Orientation turned_cw(Orientation o) {
    const Parts p = parts_of(o);
    return from_parts(p.mirror, p.turns + 1);
}

Orientation turned_ccw(Orientation o) {
    const Parts p = parts_of(o);
    return from_parts(p.mirror, p.turns + 3);
}

Orientation inverse(Orientation o) {
    const Parts p = parts_of(o);
    // A mirror before the turns is its own undoing; plain turns go back the other way.
    return p.mirror ? o : from_parts(false, 4 - p.turns);
}

Rect map_norm_rect(Orientation o, const Rect& r) {
    const Point a = map_point(o, {r.x0, r.y0});
    const Point b = map_point(o, {r.x1, r.y1});
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}

}  // namespace zorva::geom
