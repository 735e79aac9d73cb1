#pragma once
// Whole-degree cells: floor of latitude, and floor of longitude wrapped into -180..179.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zorva::geocode::detail {

inline std::int32_t lat_cell(double lat) { return static_cast<std::int32_t>(std::floor(lat)); }

inline std::int32_t wrap_lon_cell(std::int64_t cell) {
    // Cells of stored cities and of search windows lie within a turn of the range.
    if (cell >= -180 && cell < 180) return static_cast<std::int32_t>(cell);
    return static_cast<std::int32_t>(((cell + 180) % 360 + 360) % 360 - 180);
}

inline std::int32_t lon_cell(double lon) { return wrap_lon_cell(static_cast<std::int64_t>(std::floor(lon))); }

// Cells by number: latitude cells -90..90, longitude cells -180..179.
inline constexpr std::int32_t LAT_CELLS = 181;
inline constexpr std::int32_t LON_CELLS = 360;
inline constexpr std::size_t CELLS = std::size_t{LAT_CELLS} * LON_CELLS;

// The cell's number; CELLS for a latitude cell outside -90..90.
inline std::size_t cell_number(std::int32_t lat_cell, std::int32_t lon_cell) {
    if (lat_cell < -90 || lat_cell > 90) return CELLS;
    return std::size_t(lat_cell + 90) * LON_CELLS + std::size_t(lon_cell + 180);
}

}  // namespace zorva::geocode::detail
