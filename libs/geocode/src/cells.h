#pragma once
// Whole-degree cells: floor of latitude, and floor of longitude wrapped into -180..179.

#include <cmath>
#include <cstdint>

namespace zorva::geocode::detail {

inline std::int32_t lat_cell(double lat) { return static_cast<std::int32_t>(std::floor(lat)); }

inline std::int32_t wrap_lon_cell(std::int64_t cell) {
    return static_cast<std::int32_t>(((cell + 180) % 360 + 360) % 360 - 180);
}

inline std::int32_t lon_cell(double lon) { return wrap_lon_cell(static_cast<std::int64_t>(std::floor(lon))); }

}  // namespace zorva::geocode::detail
