#pragma once
// Text rules of the lens-database reader: trimming and numbers.

#include <optional>
#include <string_view>

namespace zorva::lensdb::text {

// Without leading and trailing Unicode white space.
std::string_view trim(std::string_view s);

// The trimmed text as a decimal floating-point number (an optional sign, "inf" and "nan"
// included); none when anything else is left.
std::optional<double> number(std::string_view s);

// ASCII letters compared without case.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace zorva::lensdb::text
