#pragma once
// The people named on photos: face regions with a name, grouped by the name's lower case.

#include <cstdint>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/library_view.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/geom/point.h"

namespace zorva::catalog::query {

struct Person {
    std::string name;  // trimmed, as first met
    std::uint64_t count = 0;  // photos showing the person
    model::PhotoId photo;  // the photo with the largest face (in pixels); the lowest id on a tie
    geom::Rect face;       // that face's region, normalised
    friend bool operator==(const Person&, const Person&) = default;
};

// The people on the photos that `take` accepts, most photos first, then by lower-cased name.
std::vector<Person> people(PhotoWalk photos, json::FunctionRef<bool(const model::Photo&)> take);

// The people on the photos the filter matches, whichever person the filter names.
std::vector<Person> people_in(const Catalog& catalog, const Filter& filter);
// The people of every photo an empty filter matches.
std::vector<Person> people(const Catalog& catalog);

}  // namespace zorva::catalog::query
