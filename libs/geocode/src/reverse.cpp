// The nearest place: the cities of three latitude rows of cells, over the longitudes 50 km
// reach at the asked latitude (all of them near a pole), measured by haversine on a sphere of
// 6,371,008.8 m.

#include <algorithm>
#include <cmath>

#include "cells.h"
#include "zorva/geocode/geonames.h"

namespace zorva::geocode {
namespace {

constexpr double TO_RADIANS = 0.017453292519943295;
constexpr double TO_DEGREES = 57.29577951308232;
constexpr double RADIUS_SINE = 0.007847970126136156;  // sin(50 km / radius)
constexpr double DIAMETER = 12'742'017.6;

}  // namespace

// Rows past a pole give an empty range: at latitude 90 the search also asks for row 91, which has
// no number in the grid.
GeoNames::Cell GeoNames::cell(std::int32_t lat_cell, std::int32_t lon_cell) const {
    const std::size_t number = detail::cell_number(lat_cell, lon_cell);
    if (number >= detail::CELLS || cell_cities_.empty()) return {};
    return {cell_cities_.data() + cell_starts_[number], cell_cities_.data() + cell_starts_[number + 1]};
}

std::optional<Place> GeoNames::reverse(LatLon at) const {
    if (!std::isfinite(at.lat) || !std::isfinite(at.lon) || std::fabs(at.lat) > 90 || std::fabs(at.lon) > 180)
        return std::nullopt;
    const double phi = at.lat * TO_RADIANS;
    const double c = std::cos(phi);
    std::int64_t low = -180, high = 179;
    bool wrap = false;
    // Otherwise a pole lies within the radius, the arcsine has no useful answer, and all 360
    // columns are searched.
    if (c > RADIUS_SINE) {
        // The widest longitude offset of the 50 km circle. At latitude 60 it is about 0.9 degrees,
        // so longitude 179.5 gives columns 178 to 180, and 180 wraps to -180. It stays below 90
        // degrees, so no column comes up twice.
        const double delta = std::asin(RADIUS_SINE / c) * TO_DEGREES;
        low = static_cast<std::int64_t>(std::floor(at.lon - delta));
        high = static_cast<std::int64_t>(std::floor(at.lon + delta));
        wrap = true;
    }
    const std::int32_t row = detail::lat_cell(at.lat);
    const City* best = nullptr;
    double best_distance = 0;
    // One row either side is enough, since 50 km is about 0.45 degrees of latitude.
    for (std::int32_t r = row - 1; r <= row + 1; ++r) {
        for (std::int64_t col = low; col <= high; ++col) {
            for (const std::uint32_t i : cell(r, wrap ? detail::wrap_lon_cell(col) : static_cast<std::int32_t>(col))) {
                const City& city = cities_[i];
                const double phi_c = city.lat * TO_RADIANS;
                const double s_lat = std::sin((phi_c - phi) / 2);
                // Needs no wrapping at the date line: the sine is squared below, so a difference
                // of 359.8 degrees counts the same as 0.2.
                const double s_lon = std::sin((city.lon - at.lon) * TO_RADIANS / 2);
                // Rounding could carry the sum just past 1, where the arcsine would give NaN.
                const double h = std::clamp(s_lat * s_lat + c * std::cos(phi_c) * (s_lon * s_lon), 0.0, 1.0);
                const double distance = std::asin(std::sqrt(h)) * DIAMETER;
                if (!best || distance < best_distance) {
                    best = &city;
                    best_distance = distance;
                }
            }
        }
    }
    // The cells reach beyond the circle, so the nearest city found may still be too far. The
    // unrounded distance decides: 50,000.4 m is refused although it would round to 50,000.
    if (!best || best_distance > RADIUS_METRES) return std::nullopt;
    Place place;
    place.city = best->name;
    if (!best->admin1.empty()) {
        const auto state = admin1_names_.find(best->country + "." + best->admin1);
        if (state != admin1_names_.end()) place.state = state->second;
    }
    const auto country = country_names_.find(best->country);
    place.country = country != country_names_.end() ? country->second : best->country;
    place.iso = best->country;
    place.distance = std::round(best_distance);
    return place;
}

}  // namespace zorva::geocode
