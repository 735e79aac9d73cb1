#pragma once
// Groupings of photos that leave the files alone. An album is a hand-made album, a smart
// album (its filter decides membership), a folder of albums or the quick collection; a
// stack is an ordered pile of photos shown as its top photo.
//
// JSON: album "id" and "name" are required; "parent" and "cover" are written as null when
// absent, "smart" and "order" only when present, "quick" only when true. Stack "id" and
// "photos" are required, "collapsed" is false when missing. The positional forms may
// leave off every value after the required ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/record_json.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {

struct Album {
    AlbumId id;
    std::string name;
    std::optional<AlbumId> parent;  // the folder holding it; none at the top level
    bool folder = false;
    std::vector<PhotoId> photos;  // a regular album's photos, as stored
    std::optional<PhotoId> cover;
    std::optional<query::Filter> smart;  // present for a smart album
    bool quick = false;
    std::optional<std::uint32_t> order;  // hand-set position among its siblings, from 0

    friend bool operator==(const Album&, const Album&) = default;
};

struct Stack {
    StackId id;
    std::vector<PhotoId> photos;  // the first is the top photo
    bool collapsed = false;

    // The index of the first entry equal to `photo`; 0 is the top photo.
    std::optional<std::size_t> position(PhotoId photo) const;

    friend bool operator==(const Stack&, const Stack&) = default;
};

constexpr auto json_record(std::type_identity<Album>) {
    using A = Album;
    using json::field;
    return json::record("Album", field("id", &A::id).required(), field("name", &A::name).required(),
                        field("parent", &A::parent), field("folder", &A::folder), field("photos", &A::photos),
                        field("cover", &A::cover), field("smart", &A::smart).omit_if_none(),
                        field("quick", &A::quick).omit_when(detail::IsFalse{}),
                        field("order", &A::order).omit_if_none())
        .positional_minimum(2);
}

constexpr auto json_record(std::type_identity<Stack>) {
    return json::record("Stack", json::field("id", &Stack::id).required(),
                        json::field("photos", &Stack::photos).required(),
                        json::field("collapsed", &Stack::collapsed))
        .positional_minimum(2);
}

}  // namespace zorva::catalog::model

