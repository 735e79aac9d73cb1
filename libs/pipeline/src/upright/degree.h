// One degree in radians, for the upright analysis and solve.
#pragma once

#include <numbers>

namespace zorva::pipeline::upright {

inline constexpr double DEG = std::numbers::pi / 180.0;

}  // namespace zorva::pipeline::upright
