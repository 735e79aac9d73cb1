#pragma once
// The kinds of JSON numbers that export parameters tell apart: an integer is a number
// read without fraction or exponent (85 is one, 85.0 and 1e2 are not).

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace zorva::engine::export_::detail {

// A JSON integer from 0 up.
inline std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0) return static_cast<std::uint64_t>(n);
    }
    return std::nullopt;
}

// Any JSON number.
inline std::optional<double> number(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

}  // namespace zorva::engine::export_::detail
