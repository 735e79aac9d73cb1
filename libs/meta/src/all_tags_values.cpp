/*
 * Turns a tag's typed value into one line of text and its number into a name. value_text
 * dispatches on the stored type: integers and floats go to the list functions, fractions to
 * rational, byte blocks to a guess between text, numbers and a size. Names and units depend on the
 * tag number and are therefore skipped for the GPS group, whose numbers mean something else.
 * Numbers are formatted with to_chars, which ignores the locale; only the fractional case of
 * rational uses snprintf.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "all_tags_names.h"
#include "text.h"
#include "zorva/meta/all_tags.h"

namespace zorva::meta::tags {

namespace {

using tiff::Value;

// The fewest significant digits that read back to the same value, written out without an
// exponent: 1e20f is 100000000000000000000, 1.5e-7 is 0.00000015.
template <class T>
std::string float_text(T v) {
    // Infinity and NaN have no digits or exponent to take apart, so they must leave before the
    // parsing below.
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-inf" : "inf");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, r.ptr);
    const auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    const bool negative = sci.front() == '-';
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a "+" is stepped over.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // digits d0 d1 d2 ... stand for d0.d1d2... x 10^exponent
    std::string out;
    // 1234.5 is "1.2345e+03": digits 12345, exponent 3, point 4, so the split gives "1234" and
    // "5". With 1.5e-7 point is -6, which puts six zeros between "0." and "15".
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    if (out == "0") return negative ? "-0" : "0";
    return negative ? "-" + out : out;
}

template <class T>
std::string number_text(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        return float_text(v);
    } else {
        // to_chars writes 8-bit integers as numbers, where a stream would print characters. The
        // longest 64-bit integer takes 20 characters.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    }
}

template <class T>
std::string joined(std::span<const T> v) {
    std::string out;
    // Long arrays are cut to keep the row readable: 20 values show the first 16 and then the
    // total, while exactly 16 show in full with no suffix.
    const std::size_t shown = std::min<std::size_t>(v.size(), 16);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += ", ";
        out += number_text(v[i]);
    }
    if (v.size() > 16) out += " … (" + std::to_string(v.size()) + " values)";
    return out;
}

bool printable_or_nul(std::uint8_t b) { return b == 0 || (b >= 0x20 && b <= 0x7E); }

std::string bytes_text(std::span<const std::uint8_t> b) {
    if (b.empty()) return {};
    // NUL counts as printable so that padded strings still pass as text. The bytes 48, 50, 51, 48
    // become "0230"; 2, 3, 0, 0 fail the test and are listed as numbers. From nine bytes on, only
    // the size is given.
    if (b.size() <= 64 && std::all_of(b.begin(), b.end(), printable_or_nul)) {
        const std::string text = meta::detail::utf8_lossy(b);
        return std::string(meta::detail::trim(meta::detail::trim_nul_end(text)));
    }
    if (b.size() < 9) {
        std::string out;
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (i) out += ", ";
            out += std::to_string(b[i]);
        }
        return out;
    }
    return "(" + std::to_string(b.size()) + " bytes)";
}

template <class P>
std::string rationals(const std::vector<P>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += rational(static_cast<double>(items[i].first), static_cast<double>(items[i].second));
    }
    return out;
}

// The caller guarantees a nonzero d. Zero is sent to rational, as its reciprocal below would be
// infinite. 10/600 gives 1/60 after rounding, and 3/2 stays "1.5 s".
std::string exposure_time(double n, double d) {
    if (n == 0 || n / d >= 1) return rational(n, d) + " s";
    return "1/" + number_text(static_cast<std::int64_t>(std::round(1 / (n / d)))) + " s";
}

// A single RATIONAL outside the GPS group, for the three tags with a unit.
std::optional<std::string> single_rational(std::uint16_t tag, std::pair<std::uint32_t, std::uint32_t> r) {
    const double n = r.first, d = r.second;
    // With a zero denominator no case here takes the exposure time, and value_text falls back to
    // rationals, which shows a dash.
    if (tag == 33434 && d != 0) return exposure_time(n, d);
    if (tag == 33437) return "f/" + rational(n, d);
    if (tag == 37386) return rational(n, d) + " mm";
    return std::nullopt;
}

template <class E>
std::string unsigned_text(bool gps, std::uint16_t tag, const std::vector<E>& items) {
    if (items.size() != 1) return list(std::span<const E>(items));
    // Only a lone value can be an enumerated one; a pair or longer array is listed above.
    if (!gps)
        if (auto name = detail::enumerated_name(tag, items[0])) return std::string(*name);
    return number_text(items[0]);
}

}  // namespace

std::string rational(double numerator, double denominator) {
    if (denominator == 0) return "—";
    const double v = numerator / denominator;
    // The tolerance absorbs division error, so whole results print without decimals.
    if (std::abs(v - std::round(v)) < 1e-9) return number_text(static_cast<std::int64_t>(std::round(v)));
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    // The loop stops at the point, so zeros of the integer part survive: 10.00001 prints as
    // "10.0000", shrinks to "10." and ends as "10".
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Each element type has its own overload so that nothing is widened first: the float 0.1 prints as
// "0.1", where its double value would need many more digits.
std::string list(std::span<const std::int8_t> v) { return joined(v); }
std::string list(std::span<const std::uint8_t> v) { return joined(v); }
std::string list(std::span<const std::int16_t> v) { return joined(v); }
std::string list(std::span<const std::uint16_t> v) { return joined(v); }
std::string list(std::span<const std::int32_t> v) { return joined(v); }
std::string list(std::span<const std::uint32_t> v) { return joined(v); }
std::string list(std::span<const std::int64_t> v) { return joined(v); }
std::string list(std::span<const std::uint64_t> v) { return joined(v); }
std::string list(std::span<const float> v) { return joined(v); }
std::string list(std::span<const double> v) { return joined(v); }

std::string value_text(std::string_view group, std::uint16_t tag, const Value& value) {
    const bool gps = group == "GPS";
    return std::visit(
        [&]<class V>(const V& v) -> std::string {
            if constexpr (std::is_same_v<V, Value::Ascii>) {
                return std::string(meta::detail::trim(v.text));
            } else if constexpr (std::is_same_v<V, Value::Short> || std::is_same_v<V, Value::Long>) {
                return unsigned_text(gps, tag, v.items);
            } else if constexpr (std::is_same_v<V, Value::Rational>) {
                // Units are for a single unsigned fraction; several, or signed ones, are written
                // as plain numbers.
                if (!gps && v.items.size() == 1)
                    if (auto s = single_rational(tag, v.items[0])) return *s;
                return rationals(v.items);
            } else if constexpr (std::is_same_v<V, Value::SRational>) {
                return rationals(v.items);
            } else if constexpr (std::is_same_v<V, Value::Byte> || std::is_same_v<V, Value::Undefined>) {
                return bytes_text(v.items);
            } else if constexpr (std::is_same_v<V, Value::Ifd> || std::is_same_v<V, Value::Ifd8>) {
                return "(IFD at " + list(std::span(v.items.data(), v.items.size())) + ")";
            } else {
                // Takes the remaining types. Each needs a list overload for its element type, or
                // this does not compile.
                return list(std::span(v.items.data(), v.items.size()));
            }
        },
        value.data());
}

std::string name(std::string_view group, std::uint16_t tag) {
    if (auto n = detail::tag_name(group, tag)) return std::string(*n);
    char buf[16];
    std::snprintf(buf, sizeof buf, "Tag 0x%04X", unsigned{tag});
    return buf;
}

}  // namespace zorva::meta::tags
