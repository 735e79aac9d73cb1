#pragma once
// Repairing a develop document (DevelopSettings::sanitize): every number the renderer and
// the panels read made finite and bounded, every list cut to its limit. Surplus entries
// are dropped from the end; nothing is reported.

#include <cstddef>
#include <vector>

#include "zorva/geom/point.h"

namespace zorva::develop::sanitize {

inline constexpr std::size_t MAX_CURVE_POINTS = 256;
inline constexpr std::size_t MAX_POINT_COLORS = 8;
inline constexpr std::size_t MAX_GUIDES = 4;
inline constexpr std::size_t MAX_MASKS = 100;
inline constexpr std::size_t MAX_COMPONENTS = 64;
// Brush strokes of all masks of one document together.
inline constexpr std::size_t MAX_STROKES = 5000;
inline constexpr std::size_t MAX_PATH_POINTS = 100000;
inline constexpr std::size_t MAX_COLOR_SAMPLES = 16;
inline constexpr std::size_t MAX_HINTS = 64;
inline constexpr std::size_t MAX_PEOPLE_PARTS = 64;
inline constexpr std::size_t MAX_SPOTS = 1000;
inline constexpr std::size_t MAX_RED_EYES = 100;
// Coordinates of a path are held within ±this.
inline constexpr double PATH_LIMIT = 1000.0;

// Drops points with a non-finite coordinate, keeps the first `max`, and clamps both
// coordinates of the rest to ±PATH_LIMIT.
void path(std::vector<geom::Point>& points, std::size_t max);

}  // namespace zorva::develop::sanitize
