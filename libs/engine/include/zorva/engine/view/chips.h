#pragma once
// The filter bar's chips: the active parts of a browser filter, each with its English text
// and the partial filter that switches exactly that part off; and the readable text of a
// date-group key that the chips show.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/json/boxed.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::query {
struct Filter;
}

namespace zorva::engine::view {

struct FilterChip {
    std::string caption;  // English
    json::Boxed clear;    // a JSON object: filter keys (ascending) → the values that remove the chip
};

// The chips of `filter` in the bar's fixed order, at most one per kind of condition.
std::vector<FilterChip> filter_chips(const catalog::query::Filter& filter, const catalog::Catalog& catalog);

// "2024" stays, "2024-03" gives "March 2024", "2024-03-05" gives "March 5, 2024"; any
// other text (a month not 1 to 12, more parts) is returned unchanged.
std::string date_label(std::string_view text);

// A part of a date key as a number: decimal digits with an optional leading "+".
std::optional<unsigned> date_part(std::string_view text);

}  // namespace zorva::engine::view
