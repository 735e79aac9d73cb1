#pragma once
// Decimal floating-point text as users type it: an optional sign, digits with an
// optional point and exponent, or inf, infinity and nan in any case. Nothing else is
// accepted: no blanks, no hexadecimal, no trailing characters.

#include <optional>
#include <string_view>

namespace zorva::catalog::detail {

std::optional<double> parse_decimal(std::string_view text);

}  // namespace zorva::catalog::detail
