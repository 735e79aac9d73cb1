/*
 * Measures distance with std::hypot, which avoids overflow in the intermediate squares.
 */
#include "zorva/geom/point.h"

#include <cmath>

namespace zorva::geom {

double Point::dist(const Point& q) const { return std::hypot(x - q.x, y - q.y); }

}  // namespace zorva::geom
