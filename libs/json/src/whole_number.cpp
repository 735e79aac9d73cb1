/*
 * Extracts numbers by stored kind: a float such as 3.0 is no whole number, while `number` takes
 * every numeric kind and may round large integers.
 */
#include "zorva/json/whole_number.h"

#include <nlohmann/json.hpp>

namespace zorva::json {

std::optional<std::uint64_t> whole_number(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A non-negative int is stored as signed, so it needs this branch.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::optional<double> number(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

}  // namespace zorva::json
