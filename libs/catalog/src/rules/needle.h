#pragma once
// What a text, name or choice rule looks for: a string trimmed and lower-cased, null as
// the empty text, any other value as its compact JSON text lower-cased.

#include <string>

#include <nlohmann/json.hpp>

namespace zorva::catalog::rules {

std::string needle(const nlohmann::json& value);

}  // namespace zorva::catalog::rules
