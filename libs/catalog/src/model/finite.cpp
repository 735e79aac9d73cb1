/*
 * Words the errors for NaN and infinite numbers, and builds pairs whose halves are both finite.
 */
#include "zorva/catalog/model/finite.h"

#include <string>

namespace zorva::catalog::model {

Error not_finite(std::string_view what, double v) {
    // Presumes that the value already failed the finite check: only NaN and the sign are tested,
    // so 2.5 would be shown as infinite.
    const std::string shown = std::isnan(v) ? "not a number" : (v > 0 ? "infinite" : "minus infinite");
    return Error{std::string(what) + " must be a finite number, but it is " + shown};
}

json::Error not_finite_value(double v) {
    const char* shown = std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf");
    return json::invalid_value(std::string("floating point `") + shown + "`", "a finite number");
}

std::expected<FinitePair, Error> finite_pair(double first, double second, std::string_view what) {
    // Both halves carry the same name in an error, and a bad first half hides a bad second one.
    auto a = Finite<double>::make(first, what);
    if (!a) return std::unexpected(a.error());
    auto b = Finite<double>::make(second, what);
    if (!b) return std::unexpected(b.error());
    return FinitePair{*a, *b};
}

}  // namespace zorva::catalog::model
