/*
 * Turns Deghost and Projection values into their names and back, using tables indexed by the
 * enum's value; each table must therefore keep the order of its enumerators.
 */
#include "zorva/merge/results.h"

#include <array>

namespace zorva::merge {
namespace {

constexpr std::array<std::string_view, 4> DEGHOST_NAMES{"none", "low", "medium", "high"};
constexpr std::array<std::string_view, 4> PROJECTION_NAMES{"auto", "spherical", "cylindrical", "perspective"};

template <class E>
std::optional<E> named(const std::array<std::string_view, 4>& names, std::string_view text) {
    // The match is exact, including case: "medium" gives the value 2, while "Medium" gives none.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

// The value indexes the table unchecked, so it must lie within 0 to 3.
std::string_view name(Deghost level) { return DEGHOST_NAMES[static_cast<std::size_t>(level)]; }
std::string_view name(Projection projection) { return PROJECTION_NAMES[static_cast<std::size_t>(projection)]; }
std::optional<Deghost> deghost_named(std::string_view text) { return named<Deghost>(DEGHOST_NAMES, text); }
std::optional<Projection> projection_named(std::string_view text) {
    return named<Projection>(PROJECTION_NAMES, text);
}

bool available(MergeKind) { return true; }

}  // namespace zorva::merge
