#pragma once
// The tests behind RuleSet::check: one field rule at a time, each giving the first
// problem found as a code and an English message (rules/problem.h lists the codes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog::query {
class CatalogContext;
}  // namespace zorva::catalog::query

namespace zorva::catalog::rules {

using CodedMessage = std::pair<std::uint8_t, std::string>;

// With an album, an album rule is also refused when it would make that album include itself.
std::optional<CodedMessage> field_problem(std::string_view field, std::string_view op, const nlohmann::json& value,
                                          const query::CatalogContext& catalog,
                                          std::optional<model::AlbumId> album);

// A number (or, for shutterSpeed, a shutter time) that the field can compare.
std::optional<CodedMessage> number_problem(std::string_view field, const nlohmann::json& value);

// A string that reads as a rule date.
std::optional<CodedMessage> date_problem(std::string_view field, const nlohmann::json& value);

}  // namespace zorva::catalog::rules
