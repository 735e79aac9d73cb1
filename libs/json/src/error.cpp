/*
 * Builds the wording of errors met while reading values. One group of functions takes a phrase for
 * what was found and a phrase for what was expected; the describe functions at the end make the
 * found phrase from an actual value. Together they give texts such as "invalid type: integer `5`,
 * expected string or map".
 */
#include "zorva/json/error.h"

#include <fmt/format.h>

#include "zorva/json/number.h"
#include "zorva/json/writer.h"

namespace zorva::json {

Error invalid_type(std::string_view found, std::string_view what) {
    return {fmt::format("invalid type: {}, expected {}", found, what)};
}

Error invalid_value(std::string_view found, std::string_view what) {
    return {fmt::format("invalid value: {}, expected {}", found, what)};
}

// A length of 5 with "3 elements in sequence" gives "invalid length 5, expected 3 elements in
// sequence".
Error invalid_length(std::size_t n, std::string_view what) {
    return {fmt::format("invalid length {}, expected {}", n, what)};
}

Error missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

Error duplicate_field(std::string_view key) { return {fmt::format("duplicate field `{}`", key)}; }

namespace {

// "expected `a` or `b`" / "expected one of `a`, `b`, `c`", or `none` when there are no names.
std::string expected_names(std::span<const std::string_view> names, std::string_view none) {
    // With no names to offer, the caller's sentence stands alone, as in "unknown field `x`, there
    // are no fields".
    if (names.empty()) return std::string(none);
    if (names.size() == 1) return fmt::format("expected `{}`", names[0]);
    if (names.size() == 2) return fmt::format("expected `{}` or `{}`", names[0], names[1]);
    std::string expected = "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) expected += ", ";
        expected += fmt::format("`{}`", names[i]);
    }
    return expected;
}

}  // namespace

Error unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    return {fmt::format("unknown variant `{}`, {}", name, expected_names(names, "there are no variants"))};
}

Error unknown_field(std::string_view key, std::span<const std::string_view> names) {
    return {fmt::format("unknown field `{}`, {}", key, expected_names(names, "there are no fields"))};
}

std::string describe_unsigned(unsigned long long n) { return fmt::format("integer `{}`", n); }
std::string describe_signed(long long n) { return fmt::format("integer `{}`", n); }
// The text comes from f64_text, so a whole value keeps its point: 1.0 reads `1.0`, where an
// integer reads `1`. A NaN or an infinity reads `null`.
std::string describe_float(double x) { return fmt::format("floating point `{}`", f64_text(x)); }
std::string describe_string(std::string_view s) { return "string " + quoted(s); }
std::string describe_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

}  // namespace zorva::json
