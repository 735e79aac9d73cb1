#pragma once
// Filter presets: named copies of the browser's filter, brought back in one step.

#include <string>
#include <type_traits>
#include <vector>

#include "zorva/catalog/query/filter.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/json/describe.h"

namespace zorva::engine::cmd::filters {

struct FilterPreset {
    std::string name;  // unique in the list whatever the case of ASCII letters
    catalog::query::Filter filter;

    friend bool operator==(const FilterPreset&, const FilterPreset&) = default;
};

constexpr auto json_record(std::type_identity<FilterPreset>) {
    using json::field;
    return json::record("FilterPreset", field("name", &FilterPreset::name).required(),
                        field("filter", &FilterPreset::filter).required());
}

// "filter.presets", "filter.savePreset", "filter.applyPreset", "filter.deletePreset".
std::vector<CommandSpec> specs();

}  // namespace zorva::engine::cmd::filters
