/*
 * Turns numbers into text for messages and builds and tests the range limits that callers report.
 */
#include "zorva/print/numbers.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace zorva::print {

std::string number_text(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf");
    if (v == 0) v = 0;  // no "-0"
    // The longest finite doubles need about 330 characters in fixed notation, so to_chars can't
    // run out of room and its error code is not looked at.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string two_decimals(double v) { return fmt::format("{:.2f}", v); }

PrintError range_error(std::string_view name, double min, double max) {
    return PrintError(base::ErrorKind::Invalid, fmt::format("{} must be a number from {} to {}", name, number_text(min), number_text(max)));
}

// Both ends are included; NaN and the infinities fail.
bool in_range(double v, double min, double max) { return std::isfinite(v) && v >= min && v <= max; }

}  // namespace zorva::print
