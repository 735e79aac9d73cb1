#pragma once
// The kinds of JSON numbers that parameters tell apart: an integer is a number read without
// fraction or exponent (85 is one, 85.0 and 1e2 are not).

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace zorva::json {

// A JSON integer from 0 (written without fraction or exponent: 85, not 85.0 nor 1e2). Integers
// made in code are signed even when not negative, so both kinds are taken.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value);

// Any JSON number.
std::optional<double> number(const nlohmann::json& value);

}  // namespace zorva::json
