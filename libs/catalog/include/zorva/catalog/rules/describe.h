#pragma once
// Rules in English words, as filter descriptions and chips show them.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zorva::catalog::query {
class CatalogContext;
}  // namespace zorva::catalog::query

namespace zorva::catalog::rules {

// The album an album rule names: its name in curly quotes when the catalog has it,
// "#12" for another id, the value's JSON text when it names no id.
std::string album_name(const nlohmann::json& value, const query::CatalogContext* catalog);

}  // namespace zorva::catalog::rules
