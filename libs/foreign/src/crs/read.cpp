// Reading Camera Raw property values, and the per-thread record of what a conversion read.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/foreign/crs.h"

namespace zorva::foreign::crs {

namespace {

// Parses property text into numbers, booleans and curves, writes values into nested JSON by dotted
// path, and keeps a record of which names were read. The readers call note before looking a
// property up, so a name is recorded whether or not it was present or valid. The record lives in
// two thread-local slots that are filled only while a Recording exists; without one, note and
// skipped do nothing. A Recording must be created before the conversion, and take called after it
// on the same thread. Recordings do not nest, because a second one on the thread starts the slots
// afresh and clears them when it ends.
thread_local std::optional<std::set<std::string, std::less<>>> read_slot;
thread_local std::optional<std::vector<std::string>> skipped_slot;

// ±∞ or ±0 for a decimal text whose value lies outside the double's range: which one follows
// from the decimal exponent of its leading non-zero digit.
double beyond_range(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t e_at = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e_at);
    long long exponent = 0;
    if (e_at != std::string_view::npos) {
        std::string_view digits = text.substr(e_at + 1);
        bool minus = false;
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            minus = digits.front() == '-';
            digits.remove_prefix(1);
        }
        // Stopping early also keeps the sum from overflowing long long on a very long exponent.
        for (const char c : digits) {
            exponent = exponent * 10 + (c - '0');
            if (exponent > 1'000'000'000) break;  // far beyond any double either way
        }
        if (minus) exponent = -exponent;
    }
    // Without a point, the mantissa ends where the point would be. The leading digit's exponent is
    // then its distance from there: "123.4" gives 2 and "0.005" gives -3.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t lead = mantissa.find_first_not_of("0.");
    long long lead_exponent = 0;
    if (lead != std::string_view::npos)
        lead_exponent = lead < point ? static_cast<long long>(point - lead) - 1 : -static_cast<long long>(lead - point);
    // The sign of the sum is enough, since the value is already known to be out of range. "1e400"
    // gives 400 and so infinity; "1e-400" gives -400 and so 0.
    const double magnitude = lead_exponent + exponent > 0 ? HUGE_VAL : 0.0;
    return negative ? -magnitude : magnitude;
}

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Absent, without values and blank all come back as no value, so callers may look at the first
// character unchecked. Values after the first are ignored.
std::optional<std::string_view> first_value(const meta::xmp::PropertyMap& props, std::string_view name) {
    const auto found = props.find(name);
    if (found == props.end() || found->second.empty()) return std::nullopt;
    const std::string_view text = base::trim(found->second.front());
    if (text.empty()) return std::nullopt;
    return text;
}

// Whether every part of the text split at "," is the same once trimmed ("0, 0").
bool same_parts(std::string_view value) {
    // The parts are compared as text, not as numbers, so "0, 0.0" does not count as the same.
    const std::string_view head = base::trim(value.substr(0, value.find(',')));
    std::size_t start = 0;
    while (true) {
        const std::size_t at = value.find(',', start);
        const std::size_t len = at == std::string_view::npos ? std::string_view::npos : at - start;
        if (base::trim(value.substr(start, len)) != head) return false;
        if (at == std::string_view::npos) return true;
        start = at + 1;
    }
}

// Needed because from_chars accepts "inf" and "nan", and decimal can return infinity for a text
// such as "1e400".
std::optional<double> finite(std::optional<double> v) {
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

// The divisor shrinks as the shift grows, so the result rises with it; a shift of 50 takes 40 off
// the divisor. This holds while the shift stays below RELATIVE_WB_BASE / 0.8.
double relative_kelvin(double shift) { return 1000000.0 / (RELATIVE_WB_BASE - 0.8 * shift); }

// The whole text must be a number: "12px", a leading space and a leading "+" all give no value. A
// number too large or too small for a double is not a failure but becomes an infinity or a zero,
// so callers that need a finite value pass the result through finite.
std::optional<double> decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double v = 0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, v, std::chars_format::general);
    if (end != last) return std::nullopt;
    if (ec == std::errc{}) return v;
    if (ec == std::errc::result_out_of_range) return beyond_range(text);
    return std::nullopt;
}

std::optional<double> num(const meta::xmp::PropertyMap& props, std::string_view name) {
    note(name);
    std::optional<std::string_view> text = first_value(props, name);
    if (!text) return std::nullopt;
    std::string_view t = *text;
    // decimal does not accept a plus sign, so one is removed here. Only the front of the text gets
    // this: "+1/2" is 0.5, but "1/+2" gives no value.
    if (t.front() == '+') t.remove_prefix(1);
    if (const std::size_t slash = t.find('/'); slash != std::string_view::npos) {
        const auto a = decimal(base::trim(t.substr(0, slash)));
        const auto b = decimal(base::trim(t.substr(slash + 1)));
        // Fractions such as "26/10" give 2.6. A divisor too small for a double has already become
        // 0, so this test catches it as well.
        if (!a || !b || *b == 0) return std::nullopt;
        return finite(*a / *b);
    }
    return finite(decimal(t));
}

std::optional<bool> boolean(const meta::xmp::PropertyMap& props, std::string_view name) {
    note(name);
    const std::optional<std::string_view> text = first_value(props, name);
    if (!text) return std::nullopt;
    // A single character is true only for "1". Longer text is true only for "true" in any case, so
    // "yes" reads as false rather than as no value.
    if (text->size() == 1) return *text == "1";
    return ascii_iequals(*text, "true");
}

// Each value is one "x, y" point on a 0 to 255 scale, stored as 0 to 1: "51, 255" becomes 0.2 and
// 1. One bad point rejects the whole curve, as does having fewer than two.
std::optional<nlohmann::json> curve(const meta::xmp::PropertyMap& props, std::string_view name) {
    note(name);
    const auto found = props.find(name);
    if (found == props.end()) return std::nullopt;
    nlohmann::json points = nlohmann::json::array();
    bool diagonal = true;
    for (const std::string& value : found->second) {
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos) return std::nullopt;
        const auto x = finite(decimal(base::trim(std::string_view(value).substr(0, comma))));
        const auto y = finite(decimal(base::trim(std::string_view(value).substr(comma + 1))));
        if (!x || !y) return std::nullopt;
        points.push_back({{"x", std::clamp(*x / 255.0, 0.0, 1.0)}, {"y", std::clamp(*y / 255.0, 0.0, 1.0)}});
        if (!same_parts(value)) diagonal = false;
    }
    if (points.size() < 2) return std::nullopt;
    // Two points with equal parts, such as "0, 0" and "255, 255", lie on the diagonal and are
    // returned as an empty array. Three or more points are kept even when all are on it.
    if (points.size() == 2 && diagonal) return nlohmann::json::array();
    return points;
}

// Creates missing objects along the path and overwrites what is at its end. If a step on the way
// holds something other than an object, the write is dropped silently and that value stays.
void put(nlohmann::json& partial, std::string_view dotted, nlohmann::json value) {
    nlohmann::json* at = &partial;
    while (true) {
        const std::size_t dot = dotted.find('.');
        const std::string segment(dotted.substr(0, dot));
        if (!at->is_object()) return;
        if (dot == std::string_view::npos) {
            (*at)[segment] = std::move(value);
            return;
        }
        const auto found = at->find(segment);
        if (found == at->end())
            at = &((*at)[segment] = nlohmann::json::object());
        else
            at = &*found;
        dotted.remove_prefix(dot + 1);
    }
}

void note(std::string_view name) {
    if (read_slot) read_slot->emplace(name);
}

void skipped(std::string text) {
    if (skipped_slot) skipped_slot->push_back(std::move(text));
}

Recording::Recording() {
    read_slot.emplace();
    skipped_slot.emplace();
}

// Clears the slots even when the conversion throws, so its names cannot leak into later work on
// this thread.
Recording::~Recording() {
    read_slot.reset();
    skipped_slot.reset();
}

// Moves the record out and closes the slots, so names read afterwards are not recorded and a
// second call returns nothing.
Recorded Recording::take() {
    Recorded out;
    if (read_slot) out.read = std::move(*read_slot);
    if (skipped_slot) out.skipped = std::move(*skipped_slot);
    read_slot.reset();
    skipped_slot.reset();
    return out;
}

}  // namespace zorva::foreign::crs
