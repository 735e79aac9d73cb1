// The GeoNames text files: tab-separated columns, one record a line. Fields are found in the
// bytes as read; only the fields kept are made well-formed UTF-8, which gives what decoding
// the whole text first would (a replaced sequence never takes in a tab or a line feed).

#include <algorithm>
#include <charconv>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The next line of `text` from `at` cut into up to `wanted` fields, in one pass that finds its
// tabs and its end 16 bytes at a time: the count of fields, as split_fields gives it for the
// line next_line gives; false when the text is done.
bool next_fields(std::string_view text, std::size_t& at, std::string_view* fields, std::size_t wanted, std::size_t& count) {
    if (at >= text.size()) return false;
    const char* data = text.data();
    std::size_t n = 0, field = at, pos = at;
    // The line ends at `end` (a line feed when `feed`); a carriage return before the feed is
    // not part of it.
    const auto line_end = [&](std::size_t end, bool feed) {
        std::size_t stop = end;
        if (feed && stop > at && data[stop - 1] == '\r') --stop;
        if (n < wanted) fields[n++] = std::string_view(data + field, stop - field);
        at = feed ? end + 1 : end;
        count = n;
        return true;
    };
#if defined(__SSE2__)
    const __m128i tabs = _mm_set1_epi8('\t'), feeds = _mm_set1_epi8('\n');
    for (; pos + 16 <= text.size(); pos += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const unsigned feed_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feeds)));
        unsigned bits = feed_bits | (n < wanted ? static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tabs))) : 0u);
        while (bits) {
            const std::size_t hit = pos + static_cast<std::size_t>(__builtin_ctz(bits));
            if (data[hit] == '\n') return line_end(hit, true);
            fields[n++] = std::string_view(data + field, hit - field);
            field = hit + 1;
            bits &= bits - 1;
            if (n == wanted) bits &= feed_bits;
        }
    }
#endif
    for (; pos < text.size(); ++pos) {
        if (data[pos] == '\n') return line_end(pos, true);
        if (data[pos] == '\t' && n < wanted) {
            fields[n++] = std::string_view(data + field, pos - field);
            field = pos + 1;
        }
    }
    return line_end(text.size(), false);
}

// Trimmed of Unicode white space, well-formed, and at most 200 scalar values. ASCII text (most
// fields) can hold only ASCII white space, and is well-formed.
std::string clean(std::string_view field) {
    if (ascii(field)) {
        constexpr std::string_view WHITE = " \t\n\v\f\r";
        const std::size_t first = field.find_first_not_of(WHITE);
        if (first == std::string_view::npos) return {};
        field = field.substr(first, field.find_last_not_of(WHITE) - first + 1);
        return std::string(field.substr(0, FIELD_CHARS));
    }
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

// A plain decimal of at most 15 digits ("-48.85341"), the dump's own form: its digits as a
// whole number and a power of ten, both exact in a double, so one division rounds correctly.
std::optional<double> plain_decimal(std::string_view field) {
    constexpr double TENS[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = field.data();
    const char* const end = p + field.size();
    const bool negative = p != end && *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    const char* const whole = p;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
    std::size_t count = static_cast<std::size_t>(p - whole), decimals = 0;
    if (p != end) {
        if (*p != '.') return std::nullopt;
        const char* const fraction = ++p;
        for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
        if (p != end) return std::nullopt;
        decimals = static_cast<std::size_t>(p - fraction);
        if (decimals == 0) return std::nullopt;
        count += decimals;
    }
    if (count == 0 || count > 15) return std::nullopt;
    const double value = static_cast<double>(digits) / TENS[decimals];
    return negative ? -value : value;
}

std::optional<double> number(std::string_view field) {
    if (const auto quick = plain_decimal(field)) return quick;
    if (!field.empty() && static_cast<unsigned char>(field.front()) > ' ' && static_cast<unsigned char>(field.back()) > ' ' &&
        static_cast<unsigned char>(field.front()) < 0x80 && static_cast<unsigned char>(field.back()) < 0x80) {
        // Nothing to trim.
    } else {
        field = base::trim_white(field);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return value;
}

}  // namespace

void GeoNames::add_cities(std::string_view text) {
    std::string_view line;
    std::string_view f[11];
    // Lines are rarely shorter than 128 bytes; the room is only reserved, not touched.
    cities_.reserve(std::min(MAX_CITIES, cities_.size() + text.size() / 128));
    std::size_t n = 0;
    for (std::size_t at = 0; cities_.size() < MAX_CITIES && next_fields(text, at, f, 11, n);) {
        if (n < 9) continue;
        const auto lat = number(f[4]);
        const auto lon = number(f[5]);
        if (!lat || !lon) continue;
        if (!std::isfinite(*lat) || !std::isfinite(*lon) || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) continue;
        std::string name = clean(f[1]);
        if (name.empty()) continue;
        cities_.push_back({std::move(name), upper_ascii(clean(f[8])), n >= 11 ? clean(f[10]) : std::string(), *lat, *lon});
    }
}

// Each city's index in its cell's list, in file order: counted per cell, then placed.
void GeoNames::index_cells() {
    std::vector<std::uint32_t> numbers(cities_.size());
    cell_starts_.assign(detail::CELLS + 1, 0);
    for (std::size_t i = 0; i < cities_.size(); ++i) {
        numbers[i] = static_cast<std::uint32_t>(
            detail::cell_number(detail::lat_cell(cities_[i].lat), detail::lon_cell(cities_[i].lon)));
        ++cell_starts_[numbers[i] + 1];
    }
    for (std::size_t c = 0; c < detail::CELLS; ++c) cell_starts_[c + 1] += cell_starts_[c];
    cell_cities_.resize(cities_.size());
    std::vector<std::uint32_t> next(cell_starts_.begin(), cell_starts_.end() - 1);
    for (std::size_t i = 0; i < cities_.size(); ++i) cell_cities_[next[numbers[i]]++] = static_cast<std::uint32_t>(i);
}

GeoNames GeoNames::parse(std::string_view cities, std::optional<std::string_view> divisions,
                         std::optional<std::string_view> countries) {
    GeoNames out;
    out.add_cities(cities);
    out.index_cells();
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
