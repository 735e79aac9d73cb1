#pragma once
// The kinds of JSON numbers that export parameters tell apart: an integer is a number
// read without fraction or exponent (85 is one, 85.0 and 1e2 are not).

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"

namespace zorva::engine::export_::detail {

// A JSON integer from 0 up.
using cmd::whole_number;

// Any JSON number.
inline std::optional<double> number(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

}  // namespace zorva::engine::export_::detail
