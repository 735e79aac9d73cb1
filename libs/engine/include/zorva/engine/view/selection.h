#pragma once
// The photos picked in the browser, in the order they were picked, and the active one
// (the photo the loupe and the develop panel show; normally one of the ids, not always).
//
// JSON: {"ids": [...], "active": id or null}; "ids" required, "active" may be missing;
// other keys skipped, a repeated key refused; also the array [ids, active].

#include <optional>
#include <type_traits>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/json/describe.h"

namespace zorva::engine::view {

struct Selection {
    std::vector<catalog::model::PhotoId> ids;
    std::optional<catalog::model::PhotoId> active;
    friend bool operator==(const Selection&, const Selection&) = default;
};

constexpr auto json_record(std::type_identity<Selection>) {
    return json::record("Selection", json::field("ids", &Selection::ids).required(),
                        json::field("active", &Selection::active))
        .positional_minimum(2);
}

}  // namespace zorva::engine::view
