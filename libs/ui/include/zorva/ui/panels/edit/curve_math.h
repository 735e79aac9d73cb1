#pragma once
// The tone-curve editor's geometry, apart from drawing: the parametric curve as drawn, the
// histogram backdrop, the point list the plot works on and where a dragged point or split
// handle may go. Positions are on the curve's own 0..1 scale unless a plot is given.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/develop/settings/tone_curve.h"
#include "zorva/geom/point.h"
#include "zorva/raster/histogram.h"

namespace zorva::ui::panels::edit::curve {

using develop::settings::ToneCurve;
using geom::Point;

inline constexpr std::size_t PARAMETRIC_SAMPLES = 65;
inline constexpr std::size_t POINT_SAMPLES = 97;
// Screen distance within which the pointer takes a point.
inline constexpr double GRAB_DISTANCE = 10;

// The channel names of the buttons, in their order.
inline constexpr std::array<std::string_view, 5> CHANNELS{"parametric", "master", "red", "green", "blue"};

// The point list a channel edits: "red", "green", "blue" as named, "master" for any other.
std::string_view list_name(std::string_view channel);
const std::vector<Point>& list_of(const ToneCurve& curve, std::string_view channel);

// The drawn parametric curve, sampled at x = i / 64.
std::array<Point, PARAMETRIC_SAMPLES> parametric_samples(const ToneCurve& curve);

// The backdrop's heights (0..1 of the plot) at i / 255, smoothed over five bins; an HDR
// histogram contributes only its bins below SDR white, stretched over the width. None when
// the histogram has nothing to show for the channel.
std::array<double, 256> backdrop_heights(const raster::Histogram& histogram, std::string_view channel);

// Finite points stably sorted by x; the identity pair when fewer than two remain.
std::vector<Point> working_points(std::span<const Point> stored);

// Inserts `p` after every point whose x is at most its x; its index.
std::size_t insert_point(std::vector<Point>& points, Point p);

// Where point `i` of `points` may sit when asked to go to `to` (already in 0..1): x kept
// 0.01 from its neighbours, the midpoint of neighbours closer than 0.02.
Point constrain(std::span<const Point> points, std::size_t i, Point to);

// The plot square on screen and the conversions to it.
struct Plot {
    double left = 0, bottom = 0, w = 1;
    Point to_screen(Point p) const { return {left + w * p.x, bottom - w * p.y}; }
    // A screen position as a curve point, clamped to 0..1.
    Point to_curve(Point s) const;
};

// The point nearest to `at` (screen), the lower index on a tie, when within GRAB_DISTANCE.
std::optional<std::size_t> nearest(const Plot& plot, std::span<const Point> points, Point at);

// The split handle k's range (lo, hi with hi never below lo) with its neighbours' values.
struct Range {
    double lo = 0, hi = 0;
};
Range split_range(std::size_t k, std::span<const double, 3> values, double spec_min, double spec_max);
// The value a drag at screen x asks of a handle in `range`.
double split_value(const Plot& plot, double pointer_x, Range range);

// The text shown while a point is dragged: "128 / 64".
std::string drag_readout(Point p);

}  // namespace zorva::ui::panels::edit::curve
