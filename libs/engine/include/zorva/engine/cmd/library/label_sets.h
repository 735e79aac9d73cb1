#pragma once
// Colour-label sets: a name and five label names (red, yellow, green, blue, purple; an empty
// text is the colour's own name) applied in one step. Two are built in; the user's own are
// kept in the library's preferences. Also the JSON the label commands and menus show of the
// sets and of the catalog's label names.

#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::manage {

struct LabelSet {
    std::string name;
    std::array<std::string, 5> names;  // red, yellow, green, blue, purple

    friend bool operator==(const LabelSet&, const LabelSet&) = default;
};

// Both keys are required; the array form [name, names] reads as well.
constexpr auto json_record(std::type_identity<LabelSet>) {
    return json::record("LabelSet", json::field("name", &LabelSet::name).required(),
                        json::field("names", &LabelSet::names).required());
}

// "Colors" (every colour its own name), then "Review".
std::vector<LabelSet> builtin_label_sets();

// The catalog's own name of each label in order, an empty text where it has none.
std::array<std::string, 5> current_label_names(const catalog::Catalog& catalog);

// [{"custom": own name or null, "label": "red", "name": the name shown}] for the five labels.
nlohmann::json label_names_json(const catalog::Catalog& catalog);

// {"current": the first set whose names equal the current ones (white space trimmed), or
// null; "sets": the built-in sets, then the saved ones, each {"builtin", "name", "names"}}.
nlohmann::json label_sets_json(const Session& session);

}  // namespace zorva::engine::cmd::manage
