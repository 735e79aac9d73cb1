#pragma once
// The browser's sort: which photo comes first. Every key falls back on the file name
// and then the id, so two different photos never compare equal and any sort algorithm
// gives the same order.
//
// JSON: {"key", "ascending", "group", "seed"} in that order; every key optional, unknown
// keys skipped, a repeated key refused; also the positional array of up to four values.

#include <compare>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/query/sort_key.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {

struct Sort {
    SortKey key = SortKey::CaptureDate;
    bool ascending = false;  // the default shows the newest capture first
    dates::GroupBy group = dates::GroupBy::Auto;  // headers of the grid; no part in the order
    std::uint64_t seed = 0;  // fixes the random order's shuffle

    // Less puts `a` before `b`.
    std::strong_ordering order(const model::Photo& a, const model::Photo& b) const;

    // The photos put in this order: the result of sorting by order(), with compact keys taken
    // from each record once, so that most comparisons never reach the scattered records.
    void arrange(std::span<const model::Photo*> photos) const;
    // The same as positions: the first photo in this order is photos[result[0]].
    std::vector<std::size_t> arrangement(std::span<const model::Photo* const> photos) const;

    friend bool operator==(const Sort&, const Sort&) = default;
};

constexpr auto json_record(std::type_identity<Sort>) {
    using json::field;
    return json::record("Sort", field("key", &Sort::key), field("ascending", &Sort::ascending),
                        field("group", &Sort::group), field("seed", &Sort::seed));
}

// Texts compared character by character after each character's full lower-case
// mapping, by code point; a prefix comes first. Nothing else is normalised: "IMG_10"
// sorts before "IMG_9", "Ä" after "A".
std::strong_ordering cmp_name(std::string_view a, std::string_view b);

// The random order's key of a photo: SplitMix64's finaliser over the seed, then over the id.
std::uint64_t random_key(std::uint64_t seed, model::PhotoId id);

}  // namespace zorva::catalog::query
