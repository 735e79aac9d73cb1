#pragma once
// The stored result of assisted culling for one photo: sharpness and clipping scores, the
// group of similar photos it fell into and whether it is the best of that group.
//
// JSON: "sharpness", "clipped", "group", "best", all four always written ("group" null
// when absent); the scores and "best" are required.

#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>

#include "zorva/catalog/error.h"
#include "zorva/catalog/model/finite.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {

struct Analysis {
    Finite<float> sharpness;  // higher is sharper
    Finite<float> clipped;
    std::optional<std::uint32_t> group;
    bool best = false;

    // Refuses a score that is not finite.
    static std::expected<Analysis, Error> make(float sharpness, float clipped, std::optional<std::uint32_t> group,
                                               bool best);

    friend bool operator==(const Analysis&, const Analysis&) = default;
};

constexpr auto json_record(std::type_identity<Analysis>) {
    return json::record("Analysis", json::field("sharpness", &Analysis::sharpness).required(),
                        json::field("clipped", &Analysis::clipped).required(),
                        json::field("group", &Analysis::group), json::field("best", &Analysis::best).required());
}

}  // namespace zorva::catalog::model
