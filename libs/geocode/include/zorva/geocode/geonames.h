#pragma once
// The GeoNames place-name dump in memory: populated places in a whole-degree grid, the names
// of first-level divisions and of countries, and the nearest place within 50 km of a
// position. A loaded index is never changed; share it read-only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/geocode/error.h"

namespace zorva::geocode {

inline constexpr std::string_view CITIES_FILE = "cities15000.txt";
inline constexpr std::string_view DIVISIONS_FILE = "admin1CodesASCII.txt";
inline constexpr std::string_view COUNTRIES_FILE = "countryInfo.txt";

// The largest cities file read, and the largest optional file (a larger one counts as absent).
inline constexpr std::uint64_t MAX_CITIES_BYTES = std::uint64_t{256} << 20;
inline constexpr std::uint64_t MAX_OPTIONAL_BYTES = std::uint64_t{64} << 20;
inline constexpr std::size_t MAX_CITIES = 2'000'000;
inline constexpr double RADIUS_METRES = 50'000.0;

struct LatLon {
    double lat = 0;  // degrees north
    double lon = 0;  // degrees east
};

struct City {
    std::string name;
    std::string country;  // ISO code, upper case
    std::string admin1;   // division code; empty when the line has none
    double lat = 0;
    double lon = 0;
    friend bool operator==(const City&, const City&) = default;
};

struct Place {
    std::string sublocation;  // always empty here
    std::string city;
    std::string state;    // empty when the dataset names no division
    std::string country;  // the name, or the ISO code when the dataset has none
    std::string iso;
    double distance = 0;  // whole metres
    friend bool operator==(const Place&, const Place&) = default;
};

class GeoNames {
public:
    // Never fails: lines that can't be used are skipped; an absent text is an empty map. The
    // texts may hold bytes that are not UTF-8: each kept field is made well-formed.
    static GeoNames parse(std::string_view cities, std::optional<std::string_view> divisions = std::nullopt,
                          std::optional<std::string_view> countries = std::nullopt);
    // The three files of `folder`. Missing "the place names aren't downloaded ({system's
    // words})"; Invalid "the place names file is too large" (over MAX_CITIES_BYTES) or "the
    // place names file holds no places". An optional file that can't be read, or is over
    // MAX_OPTIONAL_BYTES, counts as absent.
    static std::expected<GeoNames, GeocodeError> load(const std::filesystem::path& folder);

    // The nearest city within 50 km (ties: the first met, from the lowest latitude row and
    // the low end of the longitude window, then in file order); none at an invalid position.
    std::optional<Place> reverse(LatLon at) const;

    const std::vector<City>& cities() const { return cities_; }
    std::size_t size() const { return cities_.size(); }

private:
    // The cities of one cell, in file order.
    struct Cell {
        const std::uint32_t* first = nullptr;
        const std::uint32_t* last = nullptr;
        const std::uint32_t* begin() const { return first; }
        const std::uint32_t* end() const { return last; }
    };
    void add_cities(std::string_view text);
    void index_cells();
    Cell cell(std::int32_t lat_cell, std::int32_t lon_cell) const;

    std::vector<City> cities_;
    // The grid: the whole-degree cells (latitude -90..90, longitude -180..179) are few enough
    // to be their own keys, so it is a table indexed by cell, each cell's cities a stretch of
    // `cell_cities_` from `cell_starts_[cell]` to `cell_starts_[cell + 1]`.
    std::vector<std::uint32_t> cell_starts_;
    std::vector<std::uint32_t> cell_cities_;
    std::unordered_map<std::string, std::string> admin1_names_;  // "US.CA"
    std::unordered_map<std::string, std::string> country_names_;
};

}  // namespace zorva::geocode
