// The GeoNames text files: tab-separated columns, one record a line. Fields are found in the
// bytes as read; only the fields kept are made well-formed UTF-8, which gives what decoding
// the whole text first would (a replaced sequence never takes in a tab or a line feed).

#include <charconv>
#include <cmath>

#include "zorva/base/unicode.h"
#include "cells.h"
#include "zorva/geocode/geonames.h"

namespace zorva::geocode {
namespace {

constexpr std::size_t FIELD_CHARS = 200;

// The next line of `text` from `at`, without its line feed and a carriage return before it;
// false when the text is done.
bool next_line(std::string_view text, std::size_t& at, std::string_view& line) {
    if (at >= text.size()) return false;
    const std::size_t end = text.find('\n', at);
    line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    return true;
}

// Up to `wanted` tab-separated fields of a line; the count of fields the line has, counted
// no further than `wanted`.
std::size_t split_fields(std::string_view line, std::string_view* fields, std::size_t wanted) {
    std::size_t n = 0;
    while (n < wanted) {
        const std::size_t tab = line.find('\t');
        fields[n++] = line.substr(0, tab);
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return n;
}

// Trimmed of Unicode white space, well-formed, and at most 200 scalar values.
std::string clean(std::string_view field) {
    field = base::trim_white(field);
    std::string text = base::is_valid_utf8(field) ? std::string(field) : base::to_valid_utf8(field);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;
        if (chars++ == FIELD_CHARS) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::optional<double> number(std::string_view field) {
    field = base::trim_white(field);
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return value;
}

}  // namespace

void GeoNames::add_cities(std::string_view text) {
    std::string_view line;
    std::string_view f[11];
    for (std::size_t at = 0; cities_.size() < MAX_CITIES && next_line(text, at, line);) {
        const std::size_t n = split_fields(line, f, 11);
        if (n < 9) continue;
        const auto lat = number(f[4]);
        const auto lon = number(f[5]);
        if (!lat || !lon) continue;
        if (!std::isfinite(*lat) || !std::isfinite(*lon) || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) continue;
        std::string name = clean(f[1]);
        if (name.empty()) continue;
        const auto index = static_cast<std::uint32_t>(cities_.size());
        grid_[cell_key(detail::lat_cell(*lat), detail::lon_cell(*lon))].push_back(index);
        cities_.push_back({std::move(name), upper_ascii(clean(f[8])), n >= 11 ? clean(f[10]) : std::string(), *lat, *lon});
    }
}

GeoNames GeoNames::parse(std::string_view cities, std::optional<std::string_view> divisions,
                         std::optional<std::string_view> countries) {
    GeoNames out;
    out.add_cities(cities);
    std::string_view line;
    if (divisions) {
        for (std::size_t at = 0; next_line(*divisions, at, line);) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            const auto rest = line.substr(tab + 1);
            out.admin1_names_[clean(line.substr(0, tab))] = clean(rest.substr(0, rest.find('\t')));
        }
    }
    if (countries) {
        std::string_view f[5];
        for (std::size_t at = 0; next_line(*countries, at, line);) {
            if (line.starts_with('#') || split_fields(line, f, 5) < 5) continue;
            out.country_names_[upper_ascii(clean(f[0]))] = clean(f[4]);
        }
    }
    return out;
}

}  // namespace zorva::geocode
