#pragma once
// Plane-geometry values shared by the whole application. They carry no unit of their
// own: the record holding them says whether they are pixels or 0..1 fractions.

#include <string>
#include <type_traits>

#include "zorva/json/describe.h"

namespace zorva::geom {

struct Point {
    double x = 0;
    double y = 0;

    // Euclidean distance, without overflow for far-apart points.
    double dist(const Point& q) const;

    friend bool operator==(const Point&, const Point&) = default;
};

// Corners (x0, y0) and (x1, y1); the type does not order them.
struct Rect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Every key is required: a point with a missing coordinate is no point.
constexpr auto json_record(std::type_identity<Point>) {
    return json::record("Point", json::field("x", &Point::x).required(), json::field("y", &Point::y).required());
}

constexpr auto json_record(std::type_identity<Rect>) {
    return json::record("Rect", json::field("x0", &Rect::x0).required(), json::field("y0", &Rect::y0).required(),
                        json::field("x1", &Rect::x1).required(), json::field("y1", &Rect::y1).required());
}

// Diagnostic text: "Point { x: 1.0, y: 2.0 }", "Rect { x0: …, y0: …, x1: …, y1: … }".
std::string debug_text(const Point& p);
std::string debug_text(const Rect& r);
// A number as diagnostic texts show it: JSON digits, or NaN / inf / -inf.
std::string debug_number(double v);

}  // namespace zorva::geom
